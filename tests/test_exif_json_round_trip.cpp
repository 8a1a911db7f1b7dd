// Write-back on what real cameras write: an exported document written back unchanged changes nothing,
// names that several directories' tables know stay in the photo's own directory, and a photo whose EXIF
// is damaged is refused before anything is written.
#include "exif/exif_reader.h"
#include "exif/tag_tables.h"
#include "exif_test_support.h"
#include "support/test_files.h"
#include "utils/exif_json.h"
#include "utils/json_emitter.h"
#include "utils/json_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace exif_test;

namespace {

// A camera's Exif directory: version, capture time, a maker note and a 264-byte UserComment made only
// of NULs (as many cameras write them), and optionally a CFAPattern of 2×2 colours.
std::vector<uint8_t> camera_photo(bool with_cfa) {
    std::vector<uint8_t> t = mm_block(428);
    // The directory at 8 takes 2 + 2×12 + 4 = 30 bytes, so the Exif directory starts at 38. Make
    // is "Cam" with its NUL, four bytes that fit inside the entry itself.
    put_ifd(t, 8, {{271, exif::TYPE_ASCII, 4, 0x43616D00}, {exif::TAG_EXIF_IFD, exif::TYPE_LONG, 1, 38}});
    // With the optional fifth entry this directory takes 2 + 5×12 + 4 = 66 bytes and ends at 104,
    // where the values begin: the time at 104, the maker note at 124, the comment at 156, the
    // pattern at 420. A longer value here means moving the offsets after it and the block size of
    // 428.
    std::vector<RawEntry> exif_ifd = {{36864, exif::TYPE_UNDEFINED, 4, 0x30323330},
                                      {36867, exif::TYPE_ASCII, 20, 104},
                                      {37500, exif::TYPE_UNDEFINED, 32, 124},
                                      {37510, exif::TYPE_UNDEFINED, 264, 156}};
    if (with_cfa)
        exif_ifd.push_back({41730, exif::TYPE_UNDEFINED, 8, 420});
    put_ifd(t, 38, exif_ifd);
    // Nineteen characters and the closing NUL make the 20 bytes the entry declares.
    std::copy_n("2024:01:02 03:04:05", 20, t.begin() + 104);
    // Two big-endian 16-bit counts, 2 and 2, then the four colours 0, 1, 1, 2.
    const uint8_t cfa[] = {0, 2, 0, 2, 0, 1, 1, 2};
    std::copy_n(cfa, 8, t.begin() + 420);
    return jpeg_with_frame(exif_payload(t), 64, 32);
}

QByteArray bytes_of(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

QString write_photo(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    make_file(path, bytes);
    return path;
}

// A failed export gives a default JsonValue instead of failing the test here, so a caller that
// wants a clear failure checks the result with is_object().
JsonValue exported_document(const QString& photo, const QTemporaryDir& dir) {
    const QString out = dir.filePath("doc.json");
    if (!export_exif_json(photo.toStdString(), out.toStdString()).ok)
        return JsonValue();
    return read_json_text(read_file(out).toStdString()).value;
}

// Gives null both for a failed read and for a tag the directory lacks. The entry belongs to the
// ReadResult passed in, which must outlive the pointer, so the tests keep it in a named local.
const exif::Entry* entry_of(const exif::ReadResult& read, exif::IfdKind ifd, uint16_t tag) {
    return read.ok ? read.exif.ifd(ifd).find(tag) : nullptr;
}

exif::ReadResult read_photo(const QString& path) {
    return exif::read_exif_from_file(QFile::encodeName(path).toStdString());
}

} // namespace

class TestExifJsonRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void unchanged_document_changes_nothing();
    void edited_field_leaves_the_others_alone();
    void names_of_several_tables_stay_in_their_directory_data();
    void names_of_several_tables_stay_in_their_directory();
    void damaged_exif_is_refused();
};

void TestExifJsonRoundTrip::unchanged_document_changes_nothing() {
    QTemporaryDir dir;
    const QByteArray before = bytes_of(camera_photo(true));
    const QString photo = write_photo(dir, "camera.jpg", before);
    const JsonValue doc = exported_document(photo, dir);
    QVERIFY(doc.is_object());
    // The 264 NULs export as an empty text, so the document does not say how long the field was.
    // The comparison of the whole file at the end shows that writing this text back does not
    // shorten it.
    QCOMPARE(doc.members().find("exif")->members().find("EXIF")->members().find("UserComment")->as_string(),
             std::string());
    QVERIFY(check_writeback(photo.toStdString(), doc).empty());
    const ExifJsonResult written = write_exif_json(photo.toStdString(), doc);
    QVERIFY2(written.ok, written.message.c_str());
    // The message opens with "updated" and a count even here, where no byte of the file changes:
    // unchanged fields still lead to the ordinary success message.
    QVERIFY2(QString::fromStdString(written.message).startsWith("已更新 "), written.message.c_str());
    QCOMPARE(read_file(photo), before);
}

void TestExifJsonRoundTrip::edited_field_leaves_the_others_alone() {
    QTemporaryDir dir;
    const QString photo = write_photo(dir, "camera.jpg", bytes_of(camera_photo(true)));
    const exif::ReadResult original = read_photo(photo);
    JsonValue doc = exported_document(photo, dir);
    // "Another" needs eight bytes with its NUL, while "Cam" fitted in the four bytes of the entry,
    // so the new value has to find room outside it.
    doc.members().find("exif")->members().find("Image")->members().set("Make", JsonValue::string("Another"));
    const ExifJsonResult written = write_exif_json(photo.toStdString(), doc);
    QVERIFY2(written.ok, written.message.c_str());
    const exif::ReadResult after = read_photo(photo);
    QCOMPARE(entry_of(after, exif::IfdKind::Zeroth, 271)->value.text, std::string("Another"));
    for (const uint16_t tag : {36864, 36867, 37500, 37510, 41730}) {
        const exif::Entry* old_entry = entry_of(original, exif::IfdKind::Exif, tag);
        const exif::Entry* new_entry = entry_of(after, exif::IfdKind::Exif, tag);
        QVERIFY(new_entry != nullptr);
        QCOMPARE(new_entry->type, old_entry->type);
        QCOMPARE(new_entry->count, old_entry->count);
        QCOMPARE(new_entry->raw, old_entry->raw);
        // Staying at the same offset matters most for the maker note (37500): such notes often
        // hold offsets counted from the start of the EXIF block, which go wrong when the note
        // moves.
        QCOMPARE(new_entry->value_offset, old_entry->value_offset);
    }
}

void TestExifJsonRoundTrip::names_of_several_tables_stay_in_their_directory_data() {
    QTest::addColumn<bool>("photo_has_it");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exif_tag");  // the tag in the Exif directory
    QTest::addColumn<int>("image_tag"); // the id the image directory's table gives the name
    // The two ids differ here, so a CFAPattern put in the image directory would show up there as
    // 33422.
    QTest::newRow("CFAPattern the photo holds") << true << "CFAPattern" << 41730 << 33422;
    QTest::newRow("CFAPattern new") << false << "CFAPattern" << 41730 << 33422;
    // Both tables use the same number for OECF, so just the directory tells a right write from a
    // wrong one.
    QTest::newRow("OECF new") << false << "OECF" << 34856 << 34856;
    QTest::newRow("SpatialFrequencyResponse new") << false << "SpatialFrequencyResponse" << 41484 << 37388;
}

void TestExifJsonRoundTrip::names_of_several_tables_stay_in_their_directory() {
    QFETCH(bool, photo_has_it);
    QFETCH(QString, name);
    QFETCH(int, exif_tag);
    QFETCH(int, image_tag);
    QTemporaryDir dir;
    const QString photo = write_photo(dir, "camera.jpg", bytes_of(camera_photo(photo_has_it)));
    JsonValue doc = exported_document(photo, dir);
    // Bytes that are not text go as base64, as the export writes them.
    doc.members()
        .find("_binary_fields")
        ->members()
        .set(name.toStdString(), JsonValue::string("base64:AAEBAgAC"));
    // The capture time from the XMP group belongs where the photo keeps it too.
    JsonObject xmp;
    xmp.set("DateTimeOriginal", JsonValue::string("2030:01:01 00:00:00"));
    doc.members().find("exif")->members().set("XMP", JsonValue::object(std::move(xmp)));
    // With the EXIF group emptied, the binary member and the XMP group are the sole sources left
    // for the two values checked below.
    doc.members().find("exif")->members().find("EXIF")->members() = JsonObject();
    const ExifJsonResult written = write_exif_json(photo.toStdString(), doc);
    QVERIFY2(written.ok, written.message.c_str());
    const exif::ReadResult after = read_photo(photo);
    const exif::Entry* in_exif = entry_of(after, exif::IfdKind::Exif, uint16_t(exif_tag));
    QVERIFY(in_exif != nullptr);
    // "AAEBAgAC" decodes to these six bytes. In the row where the photo already holds a CFAPattern
    // they replace its eight.
    QCOMPARE(in_exif->raw, (std::vector<uint8_t>{0, 1, 1, 2, 0, 2}));
    // A null would also come from a failed read, but the entry found in the Exif directory just
    // above rules that out.
    QVERIFY(entry_of(after, exif::IfdKind::Zeroth, uint16_t(image_tag)) == nullptr);
    QCOMPARE(entry_of(after, exif::IfdKind::Exif, 36867)->value.text, std::string("2030:01:01 00:00:00"));
    QVERIFY(entry_of(after, exif::IfdKind::Zeroth, 36867) == nullptr);
}

void TestExifJsonRoundTrip::damaged_exif_is_refused() {
    QTemporaryDir dir;
    const QByteArray before = bytes_of(damaged_photo());
    const QString photo = write_photo(dir, "damaged.jpg", before);
    const JsonValue doc = read_json_text(R"({"exif": {"Image": {"Make": "New"}}})").value;
    // Asking beforehand must give the very text the write gives, so a caller can show the refusal
    // without attempting the write.
    const QString refusal = QString::fromStdString(check_writeback(photo.toStdString(), doc));
    QVERIFY2(refusal.contains("已损坏") && refusal.contains(photo), qPrintable(refusal));
    const ExifJsonResult written = write_exif_json(photo.toStdString(), doc);
    QVERIFY(!written.ok);
    QCOMPARE(QString::fromStdString(written.message), refusal);
    QCOMPARE(read_file(photo), before);
    // Reading it stays possible: the export gives what is whole.
    const JsonValue exported = exported_document(photo, dir);
    QCOMPARE(exported.members().find("exif")->members().find("Image")->members().find("Make")->as_string(),
             std::string("Cam"));
}

QTEST_GUILESS_MAIN(TestExifJsonRoundTrip)
#include "test_exif_json_round_trip.moc"
