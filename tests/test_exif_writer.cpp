// The EXIF writer: value encoding per type, patch and append, new directories, writer-owned pointers,
// the size limit, the APP1 insert and the photo replace, with ExifTool reading back what we wrote.
#include "exif/exif_reader.h"
#include "exif/exif_writer.h"
#include "exif/jpeg_segments.h"
#include "exif/tag_tables.h"
#include "exif_test_support.h"
#include "support/test_files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace exif;
using namespace exif_test;

// Qt Test carries the row values of a data-driven test in QVariant, so a type used in addColumn,
// newRow and QFETCH has to be declared as a metatype, and that has to happen at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(exif::Value)
Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

std::vector<uint8_t> load(const QString& path) {
    const QByteArray all = read_file(path);
    return std::vector<uint8_t>(all.begin(), all.end());
}

// The reinterpret_cast only changes the byte type from unsigned to signed-agnostic char, and the
// explicit size keeps NUL bytes and allows an empty vector.
void save(const QString& path, const std::vector<uint8_t>& bytes) {
    make_file(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// Drops the reader's status and hands back just the data. Tests use it on photos with and without
// a block, so one that depends on the original being readable has to notice that from the
// contents.
ExifData read(const QString& path) {
    return read_exif_from_file(path.toStdString()).exif;
}

// Takes a C string, so the text ends at the first NUL. Rows that need a NUL inside the value build
// it with Value::from_bytes instead.
Value text(const char* s) {
    return Value::from_text(s);
}
// Gives a sequence even for one number: ints({72}) is a list holding 72, not the plain integer 72.
// The RATIONAL rows depend on that difference, because a plain integer is accepted there and a
// one-item list is not.
Value ints(std::initializer_list<int64_t> v) {
    std::vector<Value> items;
    for (int64_t x : v) {
        items.push_back(Value::from_integer(x));
    }
    return Value::from_sequence(items);
}
// Builds a list of two-item lists, so pairs({{300, 1}}) is [[300, 1]] while ints({300, 1}) is the
// flat [300, 1]. The writer has to take both as the rational 300/1.
Value pairs(std::initializer_list<std::pair<int64_t, int64_t>> v) {
    std::vector<Value> items;
    for (const auto& p : v) {
        items.push_back(ints({p.first, p.second}));
    }
    return Value::from_sequence(items);
}
// A single item is returned bare rather than as a list of one, because that is the form in which
// the reader returns an entry with a count of 1. Without this, comparisons such as
// rationals({{300, 1}}) against a value read back would fail.
Value rationals(std::initializer_list<std::pair<int64_t, int64_t>> v) {
    std::vector<Value> items;
    for (const auto& p : v) {
        items.push_back(Value::from_rational(p.first, p.second));
    }
    return items.size() == 1 ? items[0] : Value::from_sequence(items);
}

// ExifTool's warnings for a file, without the count line.
QSet<QString> warnings(const QString& path) {
    // A set, so that the warnings from before an edit can be subtracted from those after it,
    // whatever order they are printed in.
    QSet<QString> out;
    for (const QString& line :
         QString::fromUtf8(exiftool({"-validate", "-warning", "-a", "-s3", path})).split('\n')) {
        // The summary line has to go: its count could differ between two runs, and the differing
        // text would then look like a new warning.
        if (!line.trimmed().isEmpty() && !line.contains(QRegularExpression("^(\\d+ Warnings|OK)"))) {
            out.insert(line.trimmed());
        }
    }
    return out;
}

// Every tag ExifTool decodes (maker notes included), keyed "Group:Name", minus file-system facts.
QJsonObject tags(const QString& path) {
    // ExifTool prints a JSON array with one object per file, and only one file is passed, hence
    // at(0). Binary values are requested too, so that their content is compared and not just a
    // note of their length.
    const QJsonObject all = QJsonDocument::fromJson(exiftool({"-j", "-G1", "-a", "-u", "-n", "-b", path}))
                                .array()
                                .at(0)
                                .toObject();
    QJsonObject out;
    for (auto it = all.begin(); it != all.end(); ++it) {
        // These keys describe the file on disk, its path and the tool itself. They can differ
        // between two runs although no tag has changed, so they would drown the comparison.
        if (!it.key().startsWith("System:") && !it.key().startsWith("ExifTool:") &&
            it.key() != "SourceFile") {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

// Bytes from the first SOS marker to the end: the entropy-coded data.
std::vector<uint8_t> scan_data(const std::vector<uint8_t>& jpeg) {
    // The slice runs to the end of the file and not just to the end of the scan, so anything
    // behind the image data is compared as well.
    const SegmentWalk w = walk_segments(jpeg.data(), jpeg.size());
    return std::vector<uint8_t>(jpeg.begin() + std::ptrdiff_t(w.scan_start), jpeg.end());
}

// One edit as seen from both sides: what the writer is asked to do, and what the outside tool is
// allowed to notice. The list is a permission and not a demand; a key in it may also stay the same
// or be absent.
struct EditCase {
    std::vector<TagEdit> edits;
    QStringList changed; // "Group:Name" keys ExifTool may see changed
};

// The names must match those listed in exifToolSeesOnlyTheEdits_data(). An unknown name falls
// through to a case without edits, which checks nothing but a plain rewrite.
EditCase edit_case(const QString& name) {
    // With its NUL the text takes 3 bytes, which is within the 4 bytes a directory entry can hold
    // itself. For a photo without a block the same edit adds the tag instead.
    if (name == "patch") {
        return {{{IfdKind::Zeroth, 272, text("M1")}}, {"IFD0:Model"}};
    }
    if (name == "append") {
        return {{{IfdKind::Zeroth, 272, text("A much longer camera model name than before")}},
                {"IFD0:Model"}};
    }
    // Adds to two directories in one call, so IFD0 and the Exif directory may both have to grow
    // while the pointer between them stays right.
    if (name == "new tag") {
        return {{{IfdKind::Zeroth, 315, text("Somebody")}, {IfdKind::Exif, 42016, text("0123456789abcdef")}},
                {"IFD0:Artist", "ExifIFD:ImageUniqueID"}};
    }
    if (name == "gps") {
        // The latitude is 33 degrees, 51 minutes and 2440/100 = 24.4 seconds south, the altitude
        // 500/10 = 50. GPSVersionID is allowed to change because the writer adds it to a new GPS
        // directory, and the Composite keys because ExifTool computes them from the edited tags.
        return {{{IfdKind::Gps, 1, text("S")},
                 {IfdKind::Gps, 2, pairs({{33, 1}, {51, 1}, {2440, 100}})},
                 {IfdKind::Gps, 6, ints({500, 10})}},
                {"GPS:GPSLatitudeRef", "GPS:GPSLatitude", "GPS:GPSAltitude", "GPS:GPSVersionID",
                 "Composite:GPSLatitude", "Composite:GPSPosition", "Composite:GPSAltitude"}};
    }
    return {};
}

// The write-back's own sequence: the photo as it is now, the new APP1 in it, the atomic replace.
WriteResult write_exif(const QString& path, const std::vector<uint8_t>& tiff) {
    // Checked before loading, so a missing photo is reported as such and not as a broken JPEG.
    if (!QFileInfo::exists(path)) {
        return {false, "cannot open " + path.toStdString()};
    }
    // These bytes have to stay alive until write_jpeg_file() has returned: the parts made by
    // insert_exif() are views into them, not copies.
    const std::vector<uint8_t> jpeg = load(path);
    const InsertSpansResult inserted = insert_exif(jpeg.data(), jpeg.size(), tiff);
    // Returning here leaves the photo untouched, since nothing has been written yet. The
    // broken-photo test relies on this.
    if (!inserted.ok) {
        return {false, inserted.error};
    }
    return write_jpeg_file(path.toStdString(), inserted.parts);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. Most tests follow one path: read a fixture, pass edits to
// build_tiff(), parse the result with read_tiff() and compare. The later ones go on through
// insert_exif() and write_jpeg_file() to a real file in a temporary directory.
class TestExifWriter : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a directory, a tag and a value, whether the writer must accept it, and what
    // the reader must then return. For refused rows the last column is an empty placeholder that
    // encodes() does not look at.
    void encodes_data() {
        QTest::addColumn<int>("ifd");
        QTest::addColumn<int>("tag");
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Value>("readBack");
        const int z = int(IfdKind::Zeroth), x = int(IfdKind::Exif), g = int(IfdKind::Gps);
        const Value none;
        QTest::newRow("ASCII text") << z << 271 << text("NewMake") << true << text("NewMake");
        // The NUL at the end counts as the terminator and not as content, so the text read back is
        // two characters long.
        QTest::newRow("ASCII bytes with NUL")
            << z << 271 << Value::from_bytes({'A', 'B', 0}) << true << text("AB");
        QTest::newRow("ASCII from a number") << z << 271 << Value::from_integer(5) << false << none;
        QTest::newRow("SHORT") << z << 274 << Value::from_integer(6) << true << Value::from_integer(6);
        QTest::newRow("SHORT from text") << z << 274 << text("6") << false << none;
        QTest::newRow("SHORT 70000") << z << 274 << Value::from_integer(70000) << false << none;
        QTest::newRow("SHORT negative") << z << 274 << Value::from_integer(-1) << false << none;
        // A real is taken for an integer type only if it has no fraction: 3.0 becomes 3, while 3.5
        // in the next row is refused rather than rounded.
        QTest::newRow("SHORT integral real")
            << z << 274 << Value::from_real(3.0) << true << Value::from_integer(3);
        QTest::newRow("SHORT fractional real") << z << 274 << Value::from_real(3.5) << false << none;
        // The next rows cover the forms a rational may arrive in. Two flat integers are numerator
        // and denominator, a list of pairs is one rational per pair, and a plain integer gets the
        // denominator 1, so 96 becomes 96/1.
        QTest::newRow("RATIONAL from 2 integers")
            << z << 282 << ints({300, 1}) << true << rationals({{300, 1}});
        QTest::newRow("RATIONAL from a pair list")
            << z << 282 << pairs({{300, 1}}) << true << rationals({{300, 1}});
        QTest::newRow("RATIONAL from an integer")
            << z << 282 << Value::from_integer(96) << true << rationals({{96, 1}});
        // Reals turn into a reduced fraction: 2.5 gives 5/2 and 0.1 gives 1/10. One third is
        // refused further down instead of being stored as an approximation.
        QTest::newRow("RATIONAL from 2.5")
            << z << 282 << Value::from_real(2.5) << true << rationals({{5, 2}});
        QTest::newRow("RATIONAL from 0.1")
            << z << 282 << Value::from_real(0.1) << true << rationals({{1, 10}});
        QTest::newRow("RATIONAL from 1/3") << z << 282 << Value::from_real(1.0 / 3) << false << none;
        // A zero denominator is passed through as it stands. The writer must neither reject it nor
        // divide by it.
        QTest::newRow("RATIONAL zero denominator") << z << 282 << ints({1, 0}) << true << rationals({{1, 0}});
        // RATIONAL is unsigned, so a negative numerator is an error. The SRATIONAL row below
        // stores -1/3 without trouble.
        QTest::newRow("RATIONAL negative") << z << 282 << ints({-1, 1}) << false << none;
        // A flat list is read as numerator and denominator in turn, so a single item lacks its
        // partner and has no meaning.
        QTest::newRow("RATIONAL odd integers") << z << 282 << ints({72}) << false << none;
        // Reals are accepted one at a time only. In a list they could be meant as two values or as
        // the two halves of one.
        QTest::newRow("RATIONAL from reals")
            << z << 282 << Value::from_sequence({Value::from_real(1.5), Value::from_real(2.5)}) << false
            << none;
        // 0x100000000 is one more than the largest 32-bit number. If it were cut down to 32 bits
        // it would be stored as 0, so it has to be refused.
        QTest::newRow("RATIONAL over 32 bits") << z << 282 << ints({0x100000000LL, 1}) << false << none;
        QTest::newRow("SRATIONAL negative") << x << 37380 << ints({-1, 3}) << true << rationals({{-1, 3}});
        QTest::newRow("three rationals") << g << 2 << pairs({{22, 1}, {30, 1}, {15, 100}}) << true
                                         << rationals({{22, 1}, {30, 1}, {15, 100}});
        QTest::newRow("UNDEFINED bytes")
            << x << 37510 << Value::from_bytes({0, 1, 2, 0xFF}) << true << Value::from_bytes({0, 1, 2, 0xFF});
        QTest::newRow("UNDEFINED from integers") << x << 37510 << ints({1, 2}) << false << none;
        // One byte given as bytes comes back as the integer 1, because the stored type decides the
        // form in which the reader returns a value.
        QTest::newRow("BYTE from bytes")
            << g << 5 << Value::from_bytes({1}) << true << Value::from_integer(1);
        QTest::newRow("BYTE 256") << g << 5 << Value::from_integer(256) << false << none;
        // The tag is neither in the type table nor in the photo, so there is nothing to tell the
        // writer how to encode it. The expected message falls back to the name "Tag_60001".
        QTest::newRow("tag without a known type") << z << 60001 << Value::from_integer(1) << false << none;
        QTest::newRow("empty sequence") << z << 274 << Value::from_sequence({}) << false << none;
    }

    void encodes() {
        QFETCH(int, ifd);
        QFETCH(int, tag);
        QFETCH(Value, value);
        QFETCH(bool, ok);
        QFETCH(Value, readBack);
        const ExifData original = read(fixture("photo_3x2.jpg"));
        const BuildResult b = build_tiff(&original, {{static_cast<IfdKind>(ifd), uint16_t(tag), value}});
        QCOMPARE(b.ok, ok);
        if (!ok) {
            // The error must begin with the tag's name and a colon, so that a user can tell which
            // edit was refused. A tag without a name is reported by its number.
            const char* name = tag_name(static_cast<IfdKind>(ifd), uint16_t(tag));
            const std::string expected = name ? name : "Tag_" + std::to_string(tag);
            // rfind() with position 0 can match at the very start only, which makes it a
            // starts-with test.
            QVERIFY2(b.error.rfind(expected + ": ", 0) == 0, b.error.c_str());
            // A failed build must not leave half a block behind that a caller could write by
            // mistake.
            QVERIFY(b.tiff.empty());
            return;
        }
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QVERIFY2(r.ok, r.error.c_str());
        // The pointer refers into r, so r has to outlive every use of it.
        const Entry* e = r.exif.ifd(static_cast<IfdKind>(ifd)).find(uint16_t(tag));
        QVERIFY(e);
        QCOMPARE(e->value, readBack);
    }

    // An existing entry keeps the type it has in the file, whatever the table says.
    void encodesToTheTypeInTheFile_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Value>("readBack");
        const Value none;
        // 2.5 has an exact single-precision form, so the comparison after the round trip can be
        // exact. 1e300 lies far above the largest float, about 3.4e38, and must be refused rather
        // than stored as infinity.
        QTest::newRow("FLOAT") << int(TYPE_FLOAT) << Value::from_real(2.5) << true << Value::from_real(2.5);
        QTest::newRow("FLOAT from an integer")
            << int(TYPE_FLOAT) << Value::from_integer(3) << true << Value::from_real(3.0);
        QTest::newRow("FLOAT too large") << int(TYPE_FLOAT) << Value::from_real(1e300) << false << none;
        QTest::newRow("DOUBLE") << int(TYPE_DOUBLE) << Value::from_real(0.1) << true << Value::from_real(0.1);
        // The type reaches from -32768 to 32767, so -300 fits and -40000 in the next row does not.
        QTest::newRow("SSHORT negative")
            << int(TYPE_SSHORT) << Value::from_integer(-300) << true << Value::from_integer(-300);
        QTest::newRow("SSHORT -40000") << int(TYPE_SSHORT) << Value::from_integer(-40000) << false << none;
        QTest::newRow("LONG 70000") << int(TYPE_LONG) << Value::from_integer(70000) << true
                                    << Value::from_integer(70000);
        // Two SLONGs take 8 bytes where the entry held one in its own 4-byte field, so here the
        // value has to move out of the entry and the count has to rise from 1 to 2.
        QTest::newRow("SLONG sequence") << int(TYPE_SLONG) << ints({-1, 2}) << true << ints({-1, 2});
        QTest::newRow("SRATIONAL from -0.25")
            << int(TYPE_SRATIONAL) << Value::from_real(-0.25) << true << rationals({{-1, 4}});
        // A signed byte ends at 127. Storing 200 anyway would read back as -56.
        QTest::newRow("SBYTE 200") << int(TYPE_SBYTE) << Value::from_integer(200) << false << none;
        QTest::newRow("unknown type code") << 99 << Value::from_integer(1) << false << none;
    }

    void encodesToTheTypeInTheFile() {
        QFETCH(int, type);
        QFETCH(Value, value);
        QFETCH(bool, ok);
        QFETCH(Value, readBack);
        // Make is ASCII in the table; here the file stores it with another type.
        const std::vector<uint8_t> tiff = mm_tiff({{271, uint16_t(type), 1, 0}});
        // For the types of 8 bytes, the zero in the entry's value field is an offset and points at
        // the header. A row of such a type therefore passes only if the new value goes somewhere
        // else, because overwriting the header would make the block unreadable.
        const ExifData original = read_tiff(tiff.data(), tiff.size()).exif;
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 271, value}});
        QVERIFY2(b.ok == ok, b.error.c_str());
        if (ok) {
            const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
            QVERIFY(r.ok);
            // Comparing the type as well shows that the entry was not quietly turned into the
            // ASCII of the table.
            QCOMPARE(int(r.exif.ifd(IfdKind::Zeroth).find(271)->type), type);
            QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(271)->value, readBack);
        }
    }

    // Two tags sharing one value slot: changing one must not change the other.
    void sharedValueSlotIsNotOverwritten() {
        // Both entries point at offset 38, the first byte behind the directory: 8 bytes of header,
        // 2 for the entry count, 2 x 12 for the entries and 4 for the next offset. The bytes
        // copied there are the big-endian rational 72/1.
        std::vector<uint8_t> tiff = mm_tiff({{282, TYPE_RATIONAL, 1, 38}, {283, TYPE_RATIONAL, 1, 38}}, 0, 8);
        const uint8_t dpi[] = {0, 0, 0, 72, 0, 0, 0, 1};
        std::copy(dpi, dpi + 8, tiff.begin() + 38);
        const ExifData original = read_tiff(tiff.data(), tiff.size()).exif;
        // The new value has the same size as the old one, so by size alone it could be patched in
        // place. That would change tag 283 too; the writer has to see that the slot has a second
        // user and put 300/1 elsewhere.
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 282, ints({300, 1})}});
        QVERIFY2(b.ok, b.error.c_str());
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(282)->value, rationals({{300, 1}}));
        QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(283)->value, rationals({{72, 1}}));
    }

    // Trailing NULs are padding: text equal up to them keeps its bytes, and an UNDEFINED value that
    // arrives with an extra NUL (as text from a document does) keeps its count.
    void trailingNulsArePadding() {
        const ExifData original = read(fixture("photo_3x2.jpg"));
        const BuildResult same =
            build_tiff(&original, {{IfdKind::Exif, 36864, Value::from_bytes({'0', '2', '3', '2', 0})}});
        // The value passed in has 5 bytes and the one in the file 4. If the extra NUL counted, the
        // entry would be rewritten with a count of 5 and the block would differ.
        QVERIFY(same.ok);
        QVERIFY(same.tiff == original.tiff);
        const BuildResult next =
            build_tiff(&original, {{IfdKind::Exif, 36864, Value::from_bytes({'0', '2', '3', '1', 0})}});
        QVERIFY(next.ok);
        const ReadResult r = read_tiff(next.tiff.data(), next.tiff.size());
        QCOMPARE(r.exif.ifd(IfdKind::Exif).find(36864)->value, Value::from_bytes({'0', '2', '3', '1'}));
        // The equal size shows that the changed version was patched into its old place and that
        // the surplus NUL was not appended.
        QCOMPARE(next.tiff.size(), original.tiff.size());
    }

    // Both byte orders, a photo with a thumbnail, one with unknown tags and one with a maker note
    // are covered. documentFormsKeepTheBlock() uses the same list, so a file added here runs in
    // both tests.
    void unchangedValuesKeepTheBlock_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"gps_mm.jpg", "gps_ii.jpg", "photo_3x2.jpg", "thumbnail.jpg",
                              "unknown_tags.jpg", "maker_note_thumb.jpg"}) {
            QTest::newRow(f) << fixture(f);
        }
    }

    // Writing every tag back with the value just read changes no byte, maker notes included.
    void unchangedValuesKeepTheBlock() {
        QFETCH(QString, file);
        const ExifData original = read(file);
        std::vector<TagEdit> edits;
        // The index into ifds is cast straight to IfdKind, so the array has to be in the order of
        // that enum.
        for (std::size_t k = 0; k < IFD_COUNT; ++k) {
            for (const Entry& e : original.ifds[k].entries) {
                edits.push_back({static_cast<IfdKind>(k), e.tag, e.value});
            }
        }
        // The thumbnail is passed as well, so the writer must also recognise an unchanged
        // thumbnail, or an empty one for a photo that has none, and leave the block alone.
        const BuildResult b = build_tiff(&original, edits, &original.thumbnail);
        QVERIFY2(b.ok, b.error.c_str());
        QVERIFY(b.tiff == original.tiff);
    }

    // The same, with each value in the form a JSON document hands it back: texts and printable bytes
    // as their bytes plus one NUL, rationals as integer pairs.
    void documentFormsKeepTheBlock_data() { unchangedValuesKeepTheBlock_data(); }

    void documentFormsKeepTheBlock() {
        QFETCH(QString, file);
        const ExifData original = read(file);
        const auto as_document = [](const Entry& e) {
            // NUL counts as printable here, because padding at the end of a text must not push the
            // value into the binary branch. One other control or high byte is enough to make the
            // whole value binary, and it is then passed on unchanged.
            const auto printable = [](const std::vector<uint8_t>& b) {
                return std::all_of(b.begin(), b.end(),
                                   [](uint8_t c) { return c == 0 || (c >= 0x20 && c < 0x7F); });
            };
            const Value& v = e.value;
            if (e.type == TYPE_ASCII || e.type == TYPE_UNDEFINED) {
                if (!printable(e.raw)) {
                    return Value::from_bytes(e.raw);
                }
                std::vector<uint8_t> b = e.raw;
                // All padding is replaced by exactly one NUL: "AB" followed by three NULs becomes
                // "AB" with one. The check for an empty vector matters when the value consists of
                // NULs only, as back() may not be called once they are all gone.
                while (!b.empty() && b.back() == 0) {
                    b.pop_back();
                }
                b.push_back(0);
                return Value::from_bytes(b);
            }
            if (v.kind == Value::Kind::Rational) {
                return ints({v.rational.num, v.rational.den});
            }
            // Looking at the first item is enough, since all components of an entry share the
            // entry's one type.
            if (v.kind == Value::Kind::Sequence && !v.items.empty() &&
                v.items[0].kind == Value::Kind::Rational) {
                std::vector<Value> items;
                for (const Value& x : v.items) {
                    items.push_back(ints({x.rational.num, x.rational.den}));
                }
                return Value::from_sequence(items);
            }
            return v;
        };
        std::vector<TagEdit> edits;
        for (std::size_t k = 0; k < IFD_COUNT; ++k) {
            for (const Entry& e : original.ifds[k].entries) {
                edits.push_back({static_cast<IfdKind>(k), e.tag, as_document(e)});
            }
        }
        const BuildResult b = build_tiff(&original, edits, &original.thumbnail);
        QVERIFY2(b.ok, b.error.c_str());
        QVERIFY(b.tiff == original.tiff);
    }

    void patchesInPlace() {
        // The fixture holds a maker note. Such notes often contain offsets into the block, which
        // is why a patch that shifts nothing matters most here.
        const ExifData original = read(fixture("maker_note_thumb.jpg"));
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 272, text("EOS 6D")}});
        QVERIFY2(b.ok, b.error.c_str());
        QCOMPARE(b.tiff.size(), original.tiff.size());
        const Entry* old_model = original.ifd(IfdKind::Zeroth).find(272);
        std::size_t differing = 0;
        // The sizes were compared just above and a mismatch ends the test there, so one index can
        // be used for both blocks.
        for (std::size_t i = 0; i < b.tiff.size(); ++i) {
            if (b.tiff[i] != original.tiff[i]) {
                ++differing;
                // A shorter text may change just two places: the bytes of the old value and the
                // count, which takes bytes 4 to 7 of the 12-byte entry. Tag, type and value offset
                // have to stay as they were.
                const bool in_slot =
                    i >= old_model->value_offset && i < old_model->value_offset + old_model->raw.size();
                const bool in_count = i >= old_model->entry_offset + 4 && i < old_model->entry_offset + 8;
                QVERIFY2(in_slot || in_count, qPrintable(QString::number(i)));
            }
        }
        // Without this the loop would also pass if the edit had done nothing at all.
        QVERIFY(differing > 0);
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(272)->value, text("EOS 6D"));
        // Six characters and the terminating NUL, so the count was lowered to fit the new text
        // rather than kept at the old length.
        QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(272)->count, 7u);
    }

    void appendsLargerValues() {
        const ExifData original = read(fixture("gps_ii.jpg"));
        const BuildResult b =
            build_tiff(&original, {{IfdKind::Zeroth, 305, text("A longer software name, v2")}});
        QVERIFY2(b.ok, b.error.c_str());
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QVERIFY(r.ok);
        const Entry* e = r.exif.ifd(IfdKind::Zeroth).find(305);
        QCOMPARE(e->value, text("A longer software name, v2"));
        // The new text does not fit the old slot, so it belongs behind the original block, where
        // it moves nothing else. TIFF wants values to start at an even offset, hence the check
        // that follows.
        QVERIFY(e->value_offset >= original.tiff.size());
        QCOMPARE(e->value_offset % 2, 0u);
        for (std::size_t k = 0; k < IFD_COUNT; ++k) {
            QCOMPARE(r.exif.ifds[k].offset, original.ifds[k].offset);
        }
        // Everything but IFD0's entry for the tag is where it was; the old value is cleared.
        const Entry* old = original.ifd(IfdKind::Zeroth).find(305);
        // Makes sure the old value lay outside its entry. A value of up to 4 bytes sits in the
        // entry itself, and the two ranges below would then overlap.
        QVERIFY(old->raw.size() > 4);
        for (std::size_t i = 0; i < original.tiff.size(); ++i) {
            // Bytes 4 to 11 of the entry are the count and the value offset, the two fields that
            // must follow the value to its new place. Tag and type in bytes 0 to 3 are still
            // compared.
            const bool in_entry = i >= old->entry_offset + 4 && i < old->entry_offset + 12;
            const bool in_slot = i >= old->value_offset && i < old->value_offset + old->raw.size();
            QVERIFY2(in_entry || b.tiff[i] == (in_slot ? 0 : original.tiff[i]),
                     qPrintable(QString::number(i)));
        }
    }

    // A directory cannot grow where it is, because the bytes after it may belong to something
    // else. The writer therefore puts a larger copy at the end and redirects what pointed to the
    // old one, while the other directories and the thumbnail stay at their offsets.
    void newTagMovesOnlyItsDirectory() {
        const ExifData original = read(fixture("maker_note_thumb.jpg"));
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 315, text("Somebody")}});
        QVERIFY2(b.ok, b.error.c_str());
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QVERIFY2(r.ok, r.error.c_str());
        const Ifd& ifd0 = r.exif.ifd(IfdKind::Zeroth);
        QVERIFY(ifd0.offset >= original.tiff.size());
        QCOMPARE(ifd0.offset % 2, 0u);
        QCOMPARE(ifd0.entries.size(), original.ifd(IfdKind::Zeroth).entries.size() + 1);
        // TIFF requires entries in ascending tag order, so the new tag has to be sorted in and not
        // just added last. The strict comparison also rules out a duplicate.
        for (std::size_t i = 1; i < ifd0.entries.size(); ++i) {
            QVERIFY(ifd0.entries[i - 1].tag < ifd0.entries[i].tag);
        }
        QCOMPARE(ifd0.find(315)->value, text("Somebody"));
        for (IfdKind k : {IfdKind::Exif, IfdKind::First}) {
            QCOMPARE(r.exif.ifd(k).offset, original.ifd(k).offset);
        }
        // The moved directory has to take its link to the next one along. If that were lost, IFD1
        // and the thumbnail would still be in the block but out of reach.
        QCOMPARE(r.exif.ifd(IfdKind::First).offset, ifd0.next_offset);
        QVERIFY(r.exif.thumbnail == original.thumbnail);
        // The original block is still there byte for byte, apart from the header's IFD0 offset.
        QVERIFY(std::equal(original.tiff.begin() + 8, original.tiff.end(), b.tiff.begin() + 8));
    }

    void newGpsDirectoryGetsVersionAndPointer() {
        const ExifData original = read(fixture("photo_3x2.jpg"));
        // Guards the fixture: with a GPS directory already there, the test would not exercise the
        // creation of one.
        QVERIFY(!original.ifd(IfdKind::Gps).present);
        const BuildResult b = build_tiff(&original, {{IfdKind::Gps, 1, text("N")}});
        QVERIFY2(b.ok, b.error.c_str());
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QVERIFY2(r.ok, r.error.c_str());
        const Ifd& gps = r.exif.ifd(IfdKind::Gps);
        QVERIFY(gps.present);
        QCOMPARE(gps.offset % 2, 0u);
        // The edit names only tag 1, so this version entry was added by the writer itself.
        QCOMPARE(gps.find(0)->value, ints({2, 3, 0, 0}));
        QCOMPARE(gps.find(1)->value, text("N"));
        // The reader finds the GPS directory through this pointer in IFD0, so IFD0 had to gain an
        // entry as well.
        QVERIFY(r.exif.ifd(IfdKind::Zeroth).find(TAG_GPS_IFD));
        QCOMPARE(r.exif.ifd(IfdKind::Exif).entries.size(), original.ifd(IfdKind::Exif).entries.size());
    }

    void freshBlockForAPhotoWithoutExif() {
        // A null original means there is no block to preserve. The edits are out of order on
        // purpose: Interop comes first, although it hangs below the Exif directory, which hangs
        // below IFD0. The writer must create the parents and their pointers whatever the order of
        // the edits.
        const BuildResult b =
            build_tiff(nullptr, {{IfdKind::Interop, 1, text("R98")},
                                 {IfdKind::Zeroth, 271, text("Maker")},
                                 {IfdKind::Exif, 36864, Value::from_bytes({'0', '2', '3', '2'})},
                                 {IfdKind::Gps, 29, text("2024:01:02")}});
        QVERIFY2(b.ok, b.error.c_str());
        const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.exif.ifd(IfdKind::Zeroth).find(271)->value, text("Maker"));
        QCOMPARE(r.exif.ifd(IfdKind::Exif).find(36864)->value, Value::from_bytes({'0', '2', '3', '2'}));
        QCOMPARE(r.exif.ifd(IfdKind::Interop).find(1)->value, text("R98"));
        QCOMPARE(r.exif.ifd(IfdKind::Gps).find(0)->value, ints({2, 3, 0, 0}));
        // IFD1 describes the thumbnail, and none was given.
        QVERIFY(!r.exif.ifd(IfdKind::First).present);
        // No edits at all must still give a block the reader accepts.
        // failsCleanlyOnAMissingOrBrokenPhoto() builds its input this way.
        const BuildResult empty = build_tiff(nullptr, {});
        QVERIFY(empty.ok);
        QVERIFY(read_tiff(empty.tiff.data(), empty.tiff.size()).ok);
    }

    void pointerTagsBelongToTheWriter() {
        const ExifData original = read(fixture("maker_note_thumb.jpg"));
        // Applied as given, these values would send the reader to wrong places, for example to
        // offset 8 for the Exif directory. A document that lists every tag can contain such
        // entries, so the writer skips them and counts them instead of failing the whole build.
        const std::vector<TagEdit> edits = {
            {IfdKind::Zeroth, TAG_EXIF_IFD, Value::from_integer(8)},
            {IfdKind::Zeroth, TAG_GPS_IFD, Value::from_integer(0)},
            {IfdKind::Exif, TAG_INTEROP_IFD, Value::from_integer(12)},
            {IfdKind::First, TAG_THUMBNAIL_OFFSET, Value::from_integer(0)},
            {IfdKind::First, TAG_THUMBNAIL_LENGTH, Value::from_integer(99999)}};
        const BuildResult b = build_tiff(&original, edits);
        QVERIFY2(b.ok, b.error.c_str());
        QCOMPARE(b.ignored_pointers.size(), edits.size());
        // No thumbnail argument was passed either, and the block is still identical: a null
        // thumbnail means that the existing one is kept, not removed.
        QVERIFY(b.tiff == original.tiff);
    }

    void replacesTheThumbnail() {
        const ExifData original = read(fixture("maker_note_thumb.jpg"));
        const std::vector<uint8_t> bigger = read(fixture("thumbnail.jpg")).thumbnail;
        // Joining the two thumbnails guarantees a size above the original one, whatever the
        // fixtures contain. Together with the 100-byte piece below this covers both shrinking and
        // growing. The writer treats a thumbnail as plain bytes, so neither has to be a proper
        // image.
        std::vector<uint8_t> larger = bigger;
        larger.insert(larger.end(), original.thumbnail.begin(), original.thumbnail.end());
        for (const std::vector<uint8_t>& thumb :
             {std::vector<uint8_t>(original.thumbnail.begin(), original.thumbnail.begin() + 100), larger}) {
            const BuildResult b = build_tiff(&original, {}, &thumb);
            QVERIFY2(b.ok, b.error.c_str());
            const ReadResult r = read_tiff(b.tiff.data(), b.tiff.size());
            QVERIFY(r.ok);
            QVERIFY(r.exif.thumbnail == thumb);
        }
        const ExifData none = read(fixture("gps_mm.jpg"));
        const BuildResult added = build_tiff(&none, {}, &bigger);
        QVERIFY2(added.ok, added.error.c_str());
        const ReadResult r = read_tiff(added.tiff.data(), added.tiff.size());
        QVERIFY(r.ok);
        QVERIFY(r.exif.thumbnail == bigger);
        // This photo had no IFD1, so the writer had to create it, and a new one needs more than
        // offset and length. Compression 6 marks the thumbnail as JPEG.
        QCOMPARE(r.exif.ifd(IfdKind::First).find(259)->value, Value::from_integer(6));
    }

    void sizeLimit() {
        const ExifData original = read(fixture("gps_mm.jpg"));
        // The length field of a JPEG segment has 16 bits, so 70000 characters cannot fit in one
        // APP1 whatever else is in the block. The message has to name the segment.
        const BuildResult huge =
            build_tiff(&original, {{IfdKind::Zeroth, 271, text(std::string(70000, 'x').c_str())}});
        QVERIFY(!huge.ok);
        QVERIFY2(huge.error.find("APP1") != std::string::npos, huge.error.c_str());
        // The space left once the original is kept whole, since a longer value is appended. With a
        // room of 1000, the text that fits has 998 characters, plus a NUL and at most one byte of
        // alignment, which makes 1000. The one that does not has 1001 characters and a NUL, which
        // makes 1002 even without alignment.
        const std::size_t room = MAX_TIFF_SIZE - original.tiff.size();
        const std::string fits(room - 2, 'y'); // one NUL, at most one byte of alignment
        QVERIFY(build_tiff(&original, {{IfdKind::Zeroth, 271, text(fits.c_str())}}).ok);
        const std::string over(room + 1, 'y');
        QVERIFY(!build_tiff(&original, {{IfdKind::Zeroth, 271, text(over.c_str())}}).ok);
    }

    void insertKeepsEverythingElse_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"no_exif.jpg", "gps_mm.jpg", "drone_xmp_attr.jpg", "maker_note_thumb.jpg"}) {
            QTest::newRow(f) << fixture(f);
        }
    }

    void insertKeepsEverythingElse() {
        QFETCH(QString, file);
        const std::vector<uint8_t> jpeg = load(file);
        // A tiny block that differs from those in the fixtures, so the check on the result cannot
        // pass by finding the old block.
        const std::vector<uint8_t> tiff = build_tiff(nullptr, {{IfdKind::Zeroth, 271, text("X")}}).tiff;
        const InsertSpansResult ins = insert_exif(jpeg.data(), jpeg.size(), tiff);
        QVERIFY2(ins.ok, ins.error.c_str());
        const std::vector<uint8_t> out = ins.joined();
        // Collects the raw bytes of each segment that is not Exif, in file order. Comparing the
        // two lists finds a segment that was lost, changed or moved. XMP also travels in APP1,
        // which is why the marker alone is not enough and is_exif_app1() is given the bytes too.
        const auto others = [](const std::vector<uint8_t>& j) {
            std::vector<std::vector<uint8_t>> out;
            for (const Segment& s : walk_segments(j.data(), j.size()).segments) {
                if (!is_exif_app1(j.data(), s)) {
                    out.emplace_back(j.begin() + std::ptrdiff_t(s.start),
                                     j.begin() + std::ptrdiff_t(s.payload + s.length));
                }
            }
            return out;
        };
        QVERIFY(others(out) == others(jpeg));
        QVERIFY(scan_data(out) == scan_data(jpeg));
        const ReadResult r = read_exif_from_jpeg(out.data(), out.size());
        QVERIFY(r.ok);
        QVERIFY(r.exif.tiff == tiff);
        const SegmentWalk w = walk_segments(out.data(), out.size());
        // A new Exif segment goes right after SOI or the JFIF APP0.
        const std::size_t exif_at = w.segments[1].marker == 0xE0 ? 2 : 1;
        QVERIFY(is_exif_app1(out.data(), w.segments[exif_at]));
    }

    // The big parts stay views of the input, also after the result has been moved.
    void insertAsSpansViewsTheInput_data() { insertKeepsEverythingElse_data(); }

    void insertAsSpansViewsTheInput() {
        QFETCH(QString, file);
        const std::vector<uint8_t> jpeg = load(file);
        const std::vector<uint8_t> tiff = build_tiff(nullptr, {{IfdKind::Zeroth, 271, text("X")}}).tiff;
        InsertSpansResult moved;
        {
            // The inner scope destroys the source of the move before the result is used. Were a
            // span still to point into that object, joined() below would read freed memory.
            InsertSpansResult spans = insert_exif(jpeg.data(), jpeg.size(), tiff);
            QVERIFY2(spans.ok, spans.error.c_str());
            moved = std::move(spans);
        }
        const InsertSpansResult again = insert_exif(jpeg.data(), jpeg.size(), tiff);
        QVERIFY(moved.joined() == again.joined());
        // The parts are the start of the photo, the new segment and the rest. The first and the
        // last must point into jpeg itself, so a photo of many megabytes is not copied, and the
        // caller has to keep it alive.
        QCOMPARE(moved.parts.size(), std::size_t(3));
        QVERIFY(moved.parts.front().data == jpeg.data());
        const ByteSpan& rest = moved.parts.back();
        QVERIFY(rest.data > jpeg.data() && rest.data + rest.size == jpeg.data() + jpeg.size());
        // One byte above the limit must be refused, as must a photo cut off after 100 bytes.
        QVERIFY(!insert_exif(jpeg.data(), jpeg.size(), std::vector<uint8_t>(MAX_TIFF_SIZE + 1, 0)).ok);
        QVERIFY(!insert_exif(jpeg.data(), 100, tiff).ok);
    }

    void writesThePartsInOrder_data() {
        QTest::addColumn<std::vector<std::size_t>>("sizes");
        // Several megabytes cross the writer's chunks; empty parts must not shift anything.
        QTest::newRow("one part") << std::vector<std::size_t>{5'000'000};
        // Shaped like a real insert: a short head, a segment near the 64 KiB limit and a long
        // rest. The 1'048'577 in the next row is one more than 2 to the power of 20, so it ends
        // just past a round size.
        QTest::newRow("head, segment, rest") << std::vector<std::size_t>{2, 65'000, 3'000'001};
        QTest::newRow("empty parts") << std::vector<std::size_t>{0, 1'048'577, 0, 7, 0};
        QTest::newRow("nothing") << std::vector<std::size_t>{0};
    }

    void writesThePartsInOrder() {
        QFETCH(std::vector<std::size_t>, sizes);
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg");
        // The target has to exist beforehand with other contents, since the writer replaces a
        // photo and takes over its mode.
        save(photo, {1, 2, 3});
#ifdef Q_OS_UNIX
        // 0604 is not a mode that new files usually get, so finding it afterwards shows that it
        // was copied from the old file.
        QVERIFY(::chmod(photo.toLocal8Bit().constData(), 0604) == 0);
#endif
        std::vector<std::vector<uint8_t>> pieces;
        // The spans stay valid while pieces grows: a reallocation moves the inner vectors, and a
        // moved vector keeps its heap buffer.
        std::vector<ByteSpan> parts;
        std::vector<uint8_t> expected;
        uint32_t noise = 7;
        for (const std::size_t size : sizes) {
            std::vector<uint8_t> piece(size);
            for (uint8_t& b : piece) {
                // A simple generator with a fixed start, so each run writes the same bytes. The
                // multiplication wraps at 32 bits by design, and the top byte is used because the
                // low bits repeat after a short period. Bytes without a visible pattern make a
                // lost, doubled or swapped chunk show up.
                noise = noise * 1664525u + 1013904223u;
                b = uint8_t(noise >> 24);
            }
            // Has to come before the move in the next line, which empties piece.
            expected.insert(expected.end(), piece.begin(), piece.end());
            pieces.push_back(std::move(piece));
            parts.push_back({pieces.back().data(), pieces.back().size()});
        }
        const WriteResult w = write_jpeg_file(photo.toStdString(), parts);
        QVERIFY2(w.ok, w.error.c_str());
        QVERIFY(load(photo) == expected);
#ifdef Q_OS_UNIX
        struct stat st;
        QVERIFY(::stat(photo.toLocal8Bit().constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0604);
#endif
        // One file means that no temporary file was left behind. Hidden files are counted too,
        // because a temporary name may begin with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void exifToolSeesOnlyTheEdits_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("edit");
        for (const char* f :
             {"gps_mm.jpg", "gps_ii.jpg", "photo_3x2.jpg", "thumbnail.jpg", "drone_xmp_attr.jpg",
              "unknown_tags.jpg", "maker_note_thumb.jpg", "no_exif.jpg"}) {
            // Eight photos times four edits give 32 rows. The photo without a block is among them,
            // so there each edit has to create its directories first.
            for (const char* e : {"patch", "append", "new tag", "gps"}) {
                QTest::newRow(qPrintable(QString("%1 %2").arg(f, e))) << fixture(f) << QString(e);
            }
        }
    }

    // The corruption check: no new ExifTool warning, every other tag (maker notes included) reads back
    // identical, the entropy-coded data is unchanged.
    void exifToolSeesOnlyTheEdits() {
        SKIP_WITHOUT_EXIFTOOL("the oracle of the tags");
        QFETCH(QString, file);
        QFETCH(QString, edit);
        QTemporaryDir dir;
        const QString copy = dir.filePath("photo.jpg");
        QVERIFY(QFile::copy(file, copy));
        const std::vector<uint8_t> before = load(copy);
        const ExifData original = read(copy);
        const EditCase c = edit_case(edit);
        const PixelSize size = jpeg_pixel_size(before.data(), before.size());
        // The null thumbnail keeps the one in the photo. This is the one test that also passes the
        // pixel size, which is taken from the JPEG itself and not from the tags.
        const BuildResult b = build_tiff(&original, c.edits, nullptr, &size);
        QVERIFY2(b.ok, b.error.c_str());
        // tags() teaches ExifTool the unknown tags it meets, which changes the warnings' wording, so
        // both warning lists are taken after it.
        const QJsonObject old_tags = tags(copy);
        const QSet<QString> old_warnings = warnings(copy);
        const WriteResult w = write_exif(copy, b.tiff);
        QVERIFY2(w.ok, w.error.c_str());
        // Warnings the photo already gave are not the writer's doing, so only those that were not
        // there before count.
        const QSet<QString> new_warnings = warnings(copy) - old_warnings;
        QVERIFY2(new_warnings.isEmpty(), qPrintable(QStringList(new_warnings.values()).join("; ")));
        const QJsonObject new_tags = tags(copy);
        // Walks the old tags and not the new ones, so a tag that has vanished fails as well:
        // value() then returns an undefined value that equals none of the old ones. Tags that were
        // added are not compared.
        for (auto it = old_tags.begin(); it != old_tags.end(); ++it) {
            // The File group describes the container, which may change with the block, and the
            // warnings were already compared above.
            if (c.changed.contains(it.key()) || it.key().startsWith("File:") ||
                it.key() == "ExifTool:Warning") {
                continue;
            }
            QVERIFY2(new_tags.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        QVERIFY(read(copy).tiff == b.tiff);
        QVERIFY(scan_data(load(copy)) == scan_data(before));
    }

    // Replacing a file by renaming needs write permission on the directory only, so on Unix a
    // read-only photo would not stop it by itself. The writer must refuse on account of the
    // photo's own permission, give a reason, leave the bytes alone and leave no temporary file.
    void refusesAReadOnlyPhoto() {
        QTemporaryDir dir;
        const QString copy = dir.filePath("photo.jpg");
        QVERIFY(QFile::copy(fixture("gps_mm.jpg"), copy));
        // The read-only attribute on Windows.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const std::vector<uint8_t> before = load(copy);
        const BuildResult b = build_tiff(nullptr, {{IfdKind::Zeroth, 271, text("X")}});
        const WriteResult w = write_exif(copy, b.tiff);
        QVERIFY(!w.ok);
        QVERIFY(!w.error.empty());
        QVERIFY(load(copy) == before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

#ifdef Q_OS_UNIX
    void keepsModeAndFollowsSymlinks() {
        QTemporaryDir dir;
        // The target sits in a directory of its own, so the final count there shows whether a
        // temporary file was left next to the real photo.
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/photo.jpg");
        const QString link = dir.filePath("link.jpg");
        QVERIFY(QFile::copy(fixture("gps_mm.jpg"), target));
        QVERIFY(::chmod(target.toLocal8Bit().constData(), 0640) == 0);
        QVERIFY(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0);
        const ExifData original = read(link);
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 271, text("Through a link")}});
        const WriteResult w = write_exif(link, b.tiff);
        QVERIFY2(w.ok, w.error.c_str());
        // A rename onto the link's path would replace the link with a regular file and leave the
        // target as it was. The writer therefore has to resolve the link first and replace the
        // target.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read(target).ifd(IfdKind::Zeroth).find(271)->value, text("Through a link"));
        struct stat st;
        QVERIFY(::stat(target.toLocal8Bit().constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The new file is created by whoever writes; another user's photo must stay theirs.
    void keepsAnotherUsersOwnership() {
        if (::geteuid() != 0) {
            QSKIP("only root can give a file to another user");
        }
        QTemporaryDir dir;
        const QString copy = dir.filePath("photo.jpg");
        QVERIFY(QFile::copy(fixture("gps_mm.jpg"), copy));
        // The ids need not belong to an account, as chown() accepts plain numbers. User and group
        // differ, so mixing them up would show.
        QVERIFY(::chown(copy.toLocal8Bit().constData(), 4321, 4322) == 0);
        const ExifData original = read(copy);
        const BuildResult b = build_tiff(&original, {{IfdKind::Zeroth, 271, text("Owned")}});
        const WriteResult w = write_exif(copy, b.tiff);
        QVERIFY2(w.ok, w.error.c_str());
        QCOMPARE(read(copy).ifd(IfdKind::Zeroth).find(271)->value, text("Owned"));
        struct stat st;
        QVERIFY(::stat(copy.toLocal8Bit().constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), 4321);
        QCOMPARE(int(st.st_gid), 4322);
    }
#endif

    void failsCleanlyOnAMissingOrBrokenPhoto() {
        QTemporaryDir dir;
        const std::vector<uint8_t> tiff = build_tiff(nullptr, {}).tiff;
        // Stopped by the existence check in write_exif(), before the JPEG code is reached.
        QVERIFY(!write_exif(dir.filePath("gone.jpg"), tiff).ok);
        const QString text_file = dir.filePath("notes.jpg");
        save(text_file, {'h', 'e', 'l', 'l', 'o'});
        // The file exists but is no JPEG, so insert_exif() fails and the write does not start. The
        // five bytes must be the same afterwards.
        QVERIFY(!write_exif(text_file, tiff).ok);
        QVERIFY(load(text_file) == std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    }
};

// No application object is created, so the tests must not use anything that needs one, such as an
// event loop. The moc include has to follow the class, because a class with Q_OBJECT defined in a
// .cpp file needs its generated code in the same translation unit.
QTEST_APPLESS_MAIN(TestExifWriter)
#include "test_exif_writer.moc"
