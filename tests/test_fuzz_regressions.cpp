// Inputs that once broke a fuzz target, replayed through the same entry points: each must come back as
// the value listed for it (under the sanitizer build a regression would also stop the run).
#include "exif/exif_reader.h"
#include "metadata/xmp_scan.h"
#include "support/test_files.h"
#include "utils/exif_json.h"
#include "utils/export_xmp_scan.h"
#include "view/jpeg_stream.h"
#include "view/texture_decoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ties three things together by name: the directories under this path, the keys of REPLAYS and the
// rows of EXPECTED. The bytes of a file go to the function registered for its directory, which
// boils the result down to an Outcome, and replay() holds that against the row. One test walks
// from the disk to the table and the other from the table to the disk, so neither an unlisted
// input nor a row without its file goes unnoticed.
const QString REGRESSIONS = QStringLiteral(VELLMARK_TEST_DATA "/fuzz_regressions");

struct Outcome {
    bool ok = false;
    QString message; // the failure's text, or what an accepted input gave
};

// Borrows the array's buffer without copying, so the pointer holds only while the QByteArray lives
// unchanged.
const uint8_t* bytes_of(const QByteArray& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

Outcome replay_exif_reader(const QByteArray& input) {
    const exif::ReadResult r = exif::read_exif_from_jpeg(bytes_of(input), static_cast<size_t>(input.size()));
    return {r.ok, QString::fromStdString(r.error)};
}

// Leaves out the first five bytes before scanning. The min() matters for shorter inputs: substr
// throws when its start lies past the end, while a 3-byte input now starts at 3 and gives an empty
// view. The named string keeps the viewed bytes alive during the scan.
Outcome replay_panel_xmp(const QByteArray& input) {
    const std::string bytes = input.toStdString();
    const XmpFields fields =
        scan_xmp_bytes(std::string_view(bytes).substr(std::min<std::size_t>(5, bytes.size())));
    return {true, QStringLiteral("%1 fields").arg(qsizetype(fields.size()))};
}

Outcome replay_export_xmp(const QByteArray& input) {
    const JsonObject fields =
        exif_json::export_xmp_of_bytes(std::string_view(input.constData(), std::size_t(input.size())));
    return {true, QStringLiteral("%1 fields").arg(fields.size())};
}

// As the fuzz target does: the document's length picks the photo it is written into.
Outcome replay_json_writeback(const QByteArray& input) {
    // Rejected JSON ends the replay here with the parser's message, before a photo is copied.
    const ParsedExifJson parsed =
        parse_json_bytes_for_writeback(std::string_view(input.constData(), std::size_t(input.size())));
    if (!parsed.ok)
        return {false, QString::fromStdString(parsed.message)};
    // The order is part of the test: a 10-byte document gives 10 % 4 = 2 and goes into
    // no_exif.jpg. Reordering the list, or adding even a newline to a stored input, replays it
    // against another photo.
    static const char* const PHOTOS[] = {"photo_3x2.jpg", "maker_note_thumb.jpg", "no_exif.jpg",
                                         "gps_ii.jpg"};
    // The write-back changes the file in place, so it gets a copy; the directory is removed on
    // return.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    if (!QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/") + PHOTOS[input.size() % 4], path))
        return {false, QStringLiteral("cannot copy the photo")};
    const ExifJsonResult written = write_exif_json(path.toStdString(), parsed.document);
    if (!written.ok)
        return {false, QString::fromStdString(written.message)};
    const QByteArray after = read_file(path);
    // A write that reports success is not enough: the photo must still be readable as EXIF
    // afterwards. The message is the writer's if so, otherwise the reader's error.
    const exif::ReadResult back =
        exif::read_exif_from_jpeg(bytes_of(after), static_cast<size_t>(after.size()));
    return {back.ok, QString::fromStdString(back.ok ? written.message : back.error)};
}

Outcome replay_texture_decode(const QByteArray& input) {
    // The || runs the decoder only after preparation succeeded, and the image's size is read only
    // once both have.
    TextureDecoder decoder;
    if (!decoder.prepare_memory(bytes_of(input), static_cast<size_t>(input.size()), 2048, 1024) ||
        !decoder.run({}, nullptr))
        return {false, decoder.cause};
    return {true, QStringLiteral("%1x%2").arg(decoder.image.width).arg(decoder.image.height)};
}

using Replay = Outcome (*)(const QByteArray&);
// A key must equal the directory's name. A target used in EXPECTED has to be here too, since
// value() gives a null function pointer for an unknown key.
const QMap<QString, Replay> REPLAYS = {
    {QStringLiteral("exif_reader"), replay_exif_reader},
    {QStringLiteral("panel_xmp"), replay_panel_xmp},
    {QStringLiteral("export_xmp"), replay_export_xmp},
    {QStringLiteral("json_writeback"), replay_json_writeback},
    {QStringLiteral("texture_decode"), replay_texture_decode},
};

struct Expectation {
    const char* target;
    const char* file;
    bool ok;
    const char* message; // a part of the outcome's message
};

// The accepted row's text reports one updated field, so it also proves that the zero was written
// and not skipped.
const Expectation EXPECTED[] = {
    // "0e070..." once went through RapidJSON's full-precision path (clz of zero) and read as garbage.
    {"json_writeback", "zero_significand_large_exponent.json", false, "root must not be followed"},
    // Read as garbage, that zero was no rational and the write-back refused it.
    {"json_writeback", "zero_real_in_document.json", true, "已更新 1 个字段"},
};

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    void every_input_has_an_expectation();
    void replay_data();
    void replay();
};

// Fails for an input added without a row in EXPECTED, or for a directory without a replay
// function, naming the culprit.
void TestFuzzRegressions::every_input_has_an_expectation() {
    const QDir root(REGRESSIONS);
    QVERIFY(root.exists());
    for (const QString& target : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QVERIFY2(REPLAYS.contains(target), qPrintable(target));
        for (const QString& file : QDir(root.filePath(target)).entryList(QDir::Files)) {
            const bool listed =
                std::any_of(std::begin(EXPECTED), std::end(EXPECTED), [&](const Expectation& e) {
                    return target == QLatin1String(e.target) && file == QLatin1String(e.file);
                });
            QVERIFY2(listed, qPrintable(target + '/' + file));
        }
    }
}

void TestFuzzRegressions::replay_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    for (const Expectation& e : EXPECTED)
        QTest::addRow("%s/%s", e.target, e.file)
            << QString::fromLatin1(e.target) << QString::fromLatin1(e.file) << e.ok
            << QString::fromUtf8(e.message);
}

void TestFuzzRegressions::replay() {
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const QString path = REGRESSIONS + '/' + target + '/' + file;
    // Checked first so that a row whose file is gone fails with its path.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const Outcome outcome = REPLAYS.value(target)(read_file(path));
    QVERIFY2(outcome.ok == ok, qPrintable(outcome.message));
    // Only a part has to match, so the wording around it may change.
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
