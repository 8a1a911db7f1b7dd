// The EXIF reader against ExifTool on the fixtures, the tag tables, and damaged input.
#include "exif/exif_reader.h"
#include "exif/tag_tables.h"
#include "exif_test_support.h"
#include "support/test_files.h"

#include <QRegularExpression>
#include <QtTest>

using namespace exif;
using namespace exif_test;

namespace {

// One tag as ExifTool prints it, gathered from several lines: the entry line gives directory and
// shown, the "Tag" line gives tag, length, format and count, and the hex dump gives bytes and
// file_offset.
struct ToolEntry {
    QString directory;
    uint16_t tag = 0;
    QString format;
    uint32_t count = 0;
    // Size of the value in bytes. It is set to 0 when the dump was shortened, and the comparison
    // then leaves the raw bytes out.
    uint32_t length = 0;
    // Counted from the start of the file, while the reader's value_offset counts from the TIFF
    // header. It stays -1 until the first dump line is read.
    long file_offset = -1;
    QByteArray bytes; // empty when ExifTool snipped the dump
    QString shown;    // ExifTool's text after "=", as printed by -v3
};

// Entries of the five EXIF directories from `exiftool -v3`, in file order.
std::vector<ToolEntry> exiftool_entries(const QString& path) {
    // Matches a heading such as "| + [ExifIFD directory with 20 entries]". The bars in front give
    // the nesting depth, which is why they are captured.
    static const QRegularExpression dir_re(R"(^([| ]*)\+ \[(\w+) directory with)");
    // Matches "| 3)  Make = Canon"; the part from " = " on is optional, so an entry without a
    // value on that line still counts.
    static const QRegularExpression entry_re(R"(^([| ]*)\d+\)\s+(\S+)(?: = (.*))?)");
    // Matches "- Tag 0x010f (6 bytes, string[6])": number, byte length, format and count.
    static const QRegularExpression tag_re(R"(- Tag 0x([0-9a-f]{4}) \((\d+) bytes, (\w+)\[(\d+)\])");
    // Matches a dump line such as "009e: 43 61 6e", an address followed by byte pairs.
    static const QRegularExpression hex_re(R"(^[| ]*([0-9a-f]{4,}): ((?:[0-9a-f]{2} ?)+))");
    const QStringList wanted = {"IFD0", "ExifIFD", "GPS", "InteropIFD", "IFD1"};
    std::vector<ToolEntry> out;
    // The directories open at the current line, outermost first. ExifTool nests a subdirectory in
    // the middle of its parent's entries, so the parent must be remembered until its own entries
    // go on.
    std::vector<std::pair<int, QString>> stack; // depth of the directory's entries, name
    const QStringList lines = QString::fromUtf8(exiftool({"-v3", path})).split('\n');
    ToolEntry* current = nullptr;
    QString shown;
    for (const QString& line : lines) {
        auto m = dir_re.match(line);
        if (m.hasMatch()) {
            // Entries are indented by one bar more than their directory's heading: a heading with
            // one bar has entries with two.
            const int depth = int(m.captured(1).count('|')) + 1;
            // A new heading ends any directory at the same depth or deeper. With a heading of
            // depth 2, a sibling at 2 is dropped and the parent at 1 stays.
            while (!stack.empty() && stack.back().first >= depth) {
                stack.pop_back();
            }
            stack.push_back({depth, m.captured(2)});
            current = nullptr;
            continue;
        }
        m = entry_re.match(line);
        if (m.hasMatch()) {
            const int depth = int(m.captured(1).count('|'));
            // An entry with fewer bars than the innermost directory means that this directory has
            // ended and the entry belongs to one further out.
            while (!stack.empty() && stack.back().first > depth) {
                stack.pop_back();
            }
            shown = m.captured(3);
            current = nullptr;
            // Other directories, such as one inside a maker note, leave current null, so their tag
            // and dump lines are skipped below.
            if (!stack.empty() && stack.back().first == depth && wanted.contains(stack.back().second)) {
                out.push_back({});
                // Taken after push_back, which may move the earlier elements. The pointer is
                // replaced or cleared at each new entry or heading, so it does not outlive a move.
                current = &out.back();
                current->directory = stack.back().second;
                current->shown = shown;
            }
            continue;
        }
        if (!current) {
            continue;
        }
        m = tag_re.match(line);
        if (m.hasMatch()) {
            current->tag = uint16_t(m.captured(1).toUInt(nullptr, 16));
            current->length = m.captured(2).toUInt();
            current->format = m.captured(3);
            current->count = m.captured(4).toUInt();
            continue;
        }
        // A shortened dump cannot be compared in full, so the bytes gathered so far are dropped.
        // With length 0 the size test below also refuses any dump lines that follow.
        if (line.contains("[snip")) {
            current->bytes.clear();
            current->length = 0; // marks "not comparable"
            continue;
        }
        m = hex_re.match(line);
        // Stops once the announced length is reached, so further dump lines printed under the same
        // entry are not added to its value.
        if (m.hasMatch() && uint32_t(current->bytes.size()) < current->length) {
            // A long value spans several dump lines; the address of the first one is where it
            // begins.
            if (current->file_offset < 0) {
                current->file_offset = long(m.captured(1).toUInt(nullptr, 16));
            }
            current->bytes += QByteArray::fromHex(m.captured(2).toLatin1());
        }
    }
    return out;
}

// Gives the name that ExifTool prints for each TIFF type. An unlisted type gives "?", which equals
// none of those names, so the format check fails for it.
QString format_of(uint16_t type) {
    switch (type) {
    case TYPE_BYTE:
        return "int8u";
    case TYPE_ASCII:
        return "string";
    case TYPE_SHORT:
        return "int16u";
    case TYPE_LONG:
        return "int32u";
    case TYPE_RATIONAL:
        return "rational64u";
    case TYPE_SBYTE:
        return "int8s";
    case TYPE_UNDEFINED:
        return "undef";
    case TYPE_SSHORT:
        return "int16s";
    case TYPE_SLONG:
        return "int32s";
    case TYPE_SRATIONAL:
        return "rational64s";
    case TYPE_FLOAT:
        return "float";
    case TYPE_DOUBLE:
        return "double";
    }
    return "?";
}

// The position in the list is cast straight to IfdKind, so the list must follow the order of that
// enum. A name outside it would give -1; exiftool_entries lets through the same five names and no
// others.
IfdKind kind_of(const QString& directory) {
    static const QStringList names = {"IFD0", "ExifIFD", "GPS", "InteropIFD", "IFD1"};
    return static_cast<IfdKind>(names.indexOf(directory));
}

// What ExifTool's verbose line shows for our decoded value, where the two are comparable:
// integers and texts as they are, rationals as "(n/d n/d ...)" after ExifTool's own conversion.
bool comparable_text(const Value& v, QString& text, bool& rational) {
    // Reals, raw bytes and null values make this function return false, since their printed form
    // is not fixed. The output text should then be ignored.
    rational = false;
    const auto one = [](const Value& x, QString& t) {
        if (x.kind == Value::Kind::Integer) {
            t = QString::number(x.integer);
        } else if (x.kind == Value::Kind::Rational) {
            t = QString("%1/%2").arg(x.rational.num).arg(x.rational.den);
        } else {
            return false;
        }
        return true;
    };
    if (v.kind == Value::Kind::Text) {
        text = QString::fromStdString(v.text);
        return true;
    }
    // A single value is treated as a sequence of one, so both take the same path. Three rationals
    // 22/1, 32/1 and 1050/100 become "22/1 32/1 1050/100".
    const std::vector<Value> items = v.kind == Value::Kind::Sequence ? v.items : std::vector<Value>{v};
    QStringList parts;
    for (const Value& x : items) {
        QString t;
        if (!one(x, t)) {
            return false;
        }
        // The last item decides. An entry has one type for all its elements, so the others agree
        // with it.
        rational = x.kind == Value::Kind::Rational;
        parts << t;
    }
    text = parts.join(' ');
    return true;
}

// Every offset in an EXIF block counts from the TIFF header, which follows the six bytes
// "Exif\0\0". The length is passed explicitly because the literal contains zero bytes. The file
// must contain the marker: otherwise indexOf returns -1 and the result would be 5.
std::size_t tiff_start_in_file(const QString& path) {
    const QByteArray all = read_file(path);
    return std::size_t(all.indexOf(QByteArray("Exif\0\0", 6)) + 6);
}

} // namespace

class TestExifReader : public QObject {
    Q_OBJECT

private slots:
    void agreesWithExifTool_data() {
        QTest::addColumn<QString>("file");
        for (const char* f :
             {"gps_mm.jpg", "gps_ii.jpg", "photo_3x2.jpg", "thumbnail.jpg", "drone_xmp_attr.jpg",
              "drone_xmp_elem.jpg", "unknown_tags.jpg", "maker_note_thumb.jpg"}) {
            QTest::newRow(f) << fixture(f);
        }
    }

    // Checks each entry's tag, count, type, position, raw bytes and decoded value against
    // ExifTool. Both sides keep file order within a directory, so entries are paired by position
    // and not looked up by tag; a reordered or repeated tag is noticed too.
    void agreesWithExifTool() {
        SKIP_WITHOUT_EXIFTOOL("the oracle of the tags");
        QFETCH(QString, file);
        const ReadResult r = read_exif_from_file(file.toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(r.exif.present);
        const std::size_t tiff_start = tiff_start_in_file(file);
        const std::vector<ToolEntry> tool = exiftool_entries(file);
        QVERIFY(!tool.empty());

        // Equal totals mean that the reader has no entries beyond those ExifTool lists, which the
        // walk over ExifTool's entries alone would not reveal.
        std::size_t ours_total = 0;
        for (const Ifd& ifd : r.exif.ifds) {
            ours_total += ifd.entries.size();
        }
        QCOMPARE(ours_total, tool.size());
        // One position per directory, because ExifTool's list switches to a subdirectory and back
        // in the middle of its parent.
        std::size_t next[IFD_COUNT] = {};
        int bytes_compared = 0;
        int values_compared = 0;
        for (const ToolEntry& t : tool) {
            const IfdKind k = kind_of(t.directory);
            const Ifd& ifd = r.exif.ifd(k);
            // Checked before the lookup that follows, since the reader may have fewer entries in
            // this directory than ExifTool.
            QVERIFY2(next[int(k)] < ifd.entries.size(), qPrintable(t.directory));
            const Entry& e = ifd.entries[next[int(k)]++];
            const QString where = QString("%1 tag %2").arg(t.directory).arg(t.tag);
            QVERIFY2(e.tag == t.tag, qPrintable(where));
            QVERIFY2(e.count == t.count, qPrintable(where));
            // ExifTool reads some UNDEFINED tags as bytes ("undef[4] read as int8u[4]").
            QVERIFY2(t.format == format_of(e.type), qPrintable(where + " " + t.format));
            if (t.length > 0) {
                // Both offsets are brought to the same base: with the TIFF header at file position
                // 12, a value at offset 146 is expected at 158.
                QVERIFY2(t.file_offset == long(tiff_start + e.value_offset), qPrintable(where));
                QVERIFY2(QByteArray(reinterpret_cast<const char*>(e.raw.data()), int(e.raw.size())) ==
                             t.bytes,
                         qPrintable(where));
                ++bytes_compared;
            }
            QString text;
            bool rational;
            // For a rational, the part after the last bracket is compared, without the closing
            // one: "0.01 (1/100)" gives "1/100".
            if (!t.shown.isEmpty() && comparable_text(e.value, text, rational)) {
                // ExifTool prints rationals as "value (n/d ...)" and the others as their value.
                const QString expected = rational ? t.shown.section('(', -1).chopped(1) : t.shown;
                // Integers are compared only if ExifTool's text consists of digits, spaces and
                // minus signs; anything else is not a plain list of numbers.
                if (rational || e.value.kind == Value::Kind::Text ||
                    !t.shown.contains(QRegularExpression("[^0-9 -]"))) {
                    QVERIFY2(text == expected, qPrintable(where + ": " + text + " vs " + expected));
                    ++values_compared;
                }
            }
        }
        qInfo("%d raw values and %d decoded values compared", bytes_compared, values_compared);
        // Guards against a test that passes because almost nothing was comparable: with 20
        // entries, at least 11 must have had their raw bytes checked.
        QVERIFY(bytes_compared * 2 > int(tool.size()));
        QVERIFY(values_compared > 0);
    }

    void thumbnailMatchesExifTool_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("thumbnail") << fixture("thumbnail.jpg");
        QTest::newRow("maker note") << fixture("maker_note_thumb.jpg");
    }

    // Compares the extracted thumbnail byte for byte, which covers both where it starts and how
    // long it is.
    void thumbnailMatchesExifTool() {
        SKIP_WITHOUT_EXIFTOOL("the oracle of the tags");
        QFETCH(QString, file);
        const ReadResult r = read_exif_from_file(file.toStdString());
        QVERIFY(r.ok);
        const QByteArray tool = exiftool({"-b", "-ThumbnailImage", file});
        // Without this, no output from ExifTool and no thumbnail from the reader would count as a
        // match.
        QVERIFY(!tool.isEmpty());
        QCOMPARE(
            QByteArray(reinterpret_cast<const char*>(r.exif.thumbnail.data()), int(r.exif.thumbnail.size())),
            tool);
    }

    void decodedKinds() {
        const ReadResult r = read_exif_from_file(fixture("unknown_tags.jpg").toStdString());
        QVERIFY(r.ok);
        QVERIFY(!r.exif.little_endian);
        const Ifd& ifd0 = r.exif.ifd(IfdKind::Zeroth);
        // Tag 60000 is in no name table, as tablesSortedAndUnknownAbsent checks, yet it is
        // decoded: the value depends on the stored type and not on knowing the tag.
        QCOMPARE(ifd0.find(60000)->value, Value::from_integer(123456));
        QCOMPARE(ifd0.find(271)->value, Value::from_text("Vellmark Test"));
        QCOMPARE(ifd0.find(282)->value, Value::from_rational(72, 1));
        const Ifd& gps = r.exif.ifd(IfdKind::Gps);
        QCOMPARE(gps.find(99)->value, Value::from_text("custom"));
        // A count above one gives a sequence, here degrees, minutes and seconds, with 10.5 seconds
        // held as the fraction 1050/100.
        QCOMPARE(gps.find(2)->value,
                 Value::from_sequence({Value::from_rational(22, 1), Value::from_rational(32, 1),
                                       Value::from_rational(1050, 100)}));
        // Four BYTE elements become four integers, while the four UNDEFINED bytes of the next
        // check stay one block of bytes.
        QCOMPARE(gps.find(0)->value, Value::from_sequence({Value::from_integer(2), Value::from_integer(3),
                                                           Value::from_integer(0), Value::from_integer(0)}));
        QCOMPARE(r.exif.ifd(IfdKind::Exif).find(36864)->value, Value::from_bytes({'0', '2', '3', '2'}));
        // Directories that the file lacks are still there to ask for, marked as not present and
        // without causing an error.
        QVERIFY(!r.exif.ifd(IfdKind::Interop).present);
        QVERIFY(!r.exif.ifd(IfdKind::First).present);
        QVERIFY(r.exif.thumbnail.empty());
    }

    // The signed and floating types, which the fixtures lack, decoded from a hand-made big-endian block.
    void decodesEveryType() {
        // IFD0 at 8 with 7 entries ends at 8 + 2 + 84 + 4 = 98; out-of-line values follow from there.
        std::vector<uint8_t> tiff = mm_tiff({{60001, TYPE_SBYTE, 3, 0xFF7F8000},
                                             {60002, TYPE_SSHORT, 2, 0xFFFE0005},
                                             {60003, TYPE_SLONG, 1, 0xFFFFFFFB},
                                             {60004, TYPE_FLOAT, 1, 0x3FC00000},
                                             {60005, TYPE_DOUBLE, 1, 98},
                                             {60006, TYPE_SRATIONAL, 1, 106},
                                             {60007, TYPE_ASCII, 0, 0}},
                                            0, 16);
        // The first eight bytes are the double 0xC004000000000000: negative, exponent 1, fraction
        // 1.25, so -2.5. The other eight are the signed rational -1 over 3.
        const uint8_t tail[] = {0xC0, 0x04, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3};
        // Fills bytes 98 to 113. The DOUBLE entry points at 98 and the SRATIONAL entry at 106, so
        // moving either block means changing both places.
        std::copy(tail, tail + sizeof tail, tiff.begin() + 98);
        const ReadResult r = read_tiff(tiff.data(), tiff.size());
        QVERIFY2(r.ok, r.error.c_str());
        const Ifd& ifd0 = r.exif.ifd(IfdKind::Zeroth);
        // Values of up to four bytes sit in the entry itself, starting at its first byte:
        // 0xFF7F8000 is read as FF, 7F and 80, and the last byte is padding.
        QCOMPARE(ifd0.find(60001)->value,
                 Value::from_sequence(
                     {Value::from_integer(-1), Value::from_integer(127), Value::from_integer(-128)}));
        // Two 16-bit values share the field: 0xFFFE is -2 and 0x0005 is 5.
        QCOMPARE(ifd0.find(60002)->value,
                 Value::from_sequence({Value::from_integer(-2), Value::from_integer(5)}));
        QCOMPARE(ifd0.find(60003)->value, Value::from_integer(-5));
        // 0x3FC00000 is the single-precision form of 1.5, a number that converts to double
        // exactly, so comparing for equality is sound.
        QCOMPARE(ifd0.find(60004)->value, Value::from_real(1.5));
        QCOMPARE(ifd0.find(60005)->value, Value::from_real(-2.5));
        QCOMPARE(ifd0.find(60006)->value, Value::from_rational(-1, 3));
        // A text with count 0 is an empty text, not a null value.
        QCOMPARE(ifd0.find(60007)->value, Value::from_text(""));
    }

    // A JPEG without EXIF is a successful read: ok is true and present is false. Callers must look
    // at both before using the directories.
    void noExif() {
        const ReadResult r = read_exif_from_file(fixture("no_exif.jpg").toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(!r.exif.present);
        for (const Ifd& ifd : r.exif.ifds) {
            QVERIFY(!ifd.present && ifd.entries.empty());
        }
    }

    // A file of another format and a file that cannot be opened both report failure through ok;
    // neither is taken for a photo without EXIF.
    void notJpeg() {
        const ReadResult r = read_exif_from_file(fixture("README.md").toStdString());
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
        QVERIFY(!read_exif_from_file(fixture("missing.jpg").toStdString()).ok);
    }

    void pixelSize_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("2:1") << fixture("drone_xmp_attr.jpg") << 64 << 32;
        QTest::newRow("3:2") << fixture("photo_3x2.jpg") << 48 << 32;
        // The size comes from the JPEG itself, so a file without EXIF has one as well.
        QTest::newRow("no exif") << fixture("no_exif.jpg") << 64 << 32;
    }

    void pixelSize() {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        const QByteArray bytes = read_file(file);
        const PixelSize s =
            jpeg_pixel_size(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
        QVERIFY2(s.ok, s.error.c_str());
        QCOMPARE(s.width, width);
        QCOMPARE(s.height, height);
    }

    void tagNames_data() {
        QTest::addColumn<int>("ifd");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("name");
        const int z = int(IfdKind::Zeroth), x = int(IfdKind::Exif), g = int(IfdKind::Gps);
        // The directory is part of the key: tag 1 is GPSLatitudeRef in GPS but
        // InteroperabilityIndex in Interop, and 34855 carries the same name in two directories.
        // The names are the spellings that the tables must keep.
        const std::vector<std::tuple<int, int, const char*>> rows = {
            {z, 34665, "ExifOffset"},
            {z, 34853, "GPSInfo"},
            {z, 34855, "ISOSpeedRatings"},
            {x, 34855, "ISOSpeedRatings"},
            {z, 258, "BitsPerSample"},
            {z, 259, "Compression"},
            {z, 274, "Orientation"},
            {z, 270, "ImageDescription"},
            {z, 271, "Make"},
            {z, 272, "Model"},
            {z, 305, "Software"},
            {z, 315, "Artist"},
            {z, 33432, "Copyright"},
            {z, 306, "DateTime"},
            {x, 36867, "DateTimeOriginal"},
            {x, 36868, "DateTimeDigitized"},
            {z, 282, "XResolution"},
            {z, 283, "YResolution"},
            {z, 296, "ResolutionUnit"},
            {z, 531, "YCbCrPositioning"},
            {x, 33434, "ExposureTime"},
            {x, 33437, "FNumber"},
            {x, 34850, "ExposureProgram"},
            {x, 34864, "SensitivityType"},
            {x, 36864, "ExifVersion"},
            {x, 37377, "ShutterSpeedValue"},
            {x, 37378, "ApertureValue"},
            {x, 37379, "BrightnessValue"},
            {x, 37380, "ExposureBiasValue"},
            {x, 37381, "MaxApertureValue"},
            {x, 37383, "MeteringMode"},
            {x, 37384, "LightSource"},
            {x, 37385, "Flash"},
            {x, 37386, "FocalLength"},
            {x, 41989, "FocalLengthIn35mmFilm"},
            {x, 37396, "SubjectArea"},
            {x, 40961, "ColorSpace"},
            {x, 41987, "WhiteBalance"},
            {x, 41988, "DigitalZoomRatio"},
            {x, 41990, "SceneCaptureType"},
            {x, 41991, "GainControl"},
            {x, 41992, "Contrast"},
            {x, 41993, "Saturation"},
            {x, 41994, "Sharpness"},
            {x, 42034, "LensSpecification"},
            {x, 42035, "LensMake"},
            {x, 42036, "LensModel"},
            {x, 42080, "CompositeImage"},
            {x, 37500, "MakerNote"},
            {x, 37510, "UserComment"},
            {g, 0, "GPSVersionID"},
            {g, 1, "GPSLatitudeRef"},
            {g, 2, "GPSLatitude"},
            {g, 3, "GPSLongitudeRef"},
            {g, 4, "GPSLongitude"},
            {g, 5, "GPSAltitudeRef"},
            {g, 6, "GPSAltitude"},
            {g, 7, "GPSTimeStamp"},
            {g, 12, "GPSSpeedRef"},
            {g, 13, "GPSSpeed"},
            {g, 16, "GPSImgDirectionRef"},
            {g, 17, "GPSImgDirection"},
            {g, 29, "GPSDateStamp"},
            {g, 9, "GPSStatus"},
            {g, 10, "GPSMeasureMode"},
            {g, 11, "GPSDOP"},
            {g, 18, "GPSMapDatum"},
            {int(IfdKind::Interop), 1, "InteroperabilityIndex"},
            {int(IfdKind::First), 513, "JPEGInterchangeFormat"}};
        for (const auto& [ifd, tag, name] : rows) {
            QTest::newRow(name) << ifd << tag << QString(name);
        }
    }

    // Goes from id to name and back within one directory, so a name listed twice there under
    // different ids would fail for at least one of them.
    void tagNames() {
        QFETCH(int, ifd);
        QFETCH(int, tag);
        QFETCH(QString, name);
        const IfdKind k = static_cast<IfdKind>(ifd);
        QCOMPARE(QString(tag_name(k, uint16_t(tag))), name);
        uint16_t id = 0;
        // The return value is checked apart from the id, because GPSVersionID has id 0, which is
        // also what id starts with.
        QVERIFY(find_tag_id_by_name(k, name.toStdString(), id));
        QCOMPARE(int(id), tag);
    }

    void tablesSortedAndUnknownAbsent() {
        for (std::size_t i = 0; i < IFD_COUNT; ++i) {
            const TagTable t = tag_table(static_cast<IfdKind>(i));
            // An empty table would make begin() + 1 point past its end, so its size is checked
            // before the loop.
            QVERIFY(t.size() > 0);
            for (const TagInfo* p = t.begin() + 1; p < t.end(); ++p) {
                // Strictly ascending, so a repeated tag fails as well as a misplaced one.
                QVERIFY(p[-1].tag < p->tag);
            }
        }
        QVERIFY(tag_name(IfdKind::Zeroth, 60000) == nullptr);
        QVERIFY(tag_name(IfdKind::Gps, 99) == nullptr);
        uint16_t id;
        // Names are looked up in the given directory alone, so Make is not found in GPS, and the
        // case of letters matters.
        QVERIFY(!find_tag_id_by_name(IfdKind::Gps, "Make", id));
        QVERIFY(!find_tag_id_by_name(IfdKind::Zeroth, "make", id));
    }

    // What no reading can mend: the JPEG's own structure.
    void unreadableJpeg_data() {
        QTest::addColumn<std::vector<uint8_t>>("jpeg");
        // The four bytes 0x41424300 are "ABC" with its closing zero, short enough to sit in the
        // entry itself.
        const std::vector<RawEntry> make = {{271, TYPE_ASCII, 4, 0x41424300}};
        // The segment claims 4000 bytes, far more than follow, so the JPEG structure breaks before
        // the valid EXIF inside it can count.
        QTest::newRow("APP1 longer than the file") << jpeg_with_app1(exif_payload(mm_tiff(make)), 4000);
        QTest::newRow("not a JPEG") << std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'};
    }

    void unreadableJpeg() {
        QFETCH(std::vector<uint8_t>, jpeg);
        const ReadResult r = read_exif_from_jpeg(jpeg.data(), jpeg.size());
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
        QVERIFY(!r.exif.present);
    }

    // A damaged entry or directory is left out and named; everything else of the block is read.
    void damageLeavesTheRest_data() {
        // The lists name the tags that must survive in IFD0 and the Exif directory, in order; the
        // two flags tell whether Interop and IFD1 are present. Each row must also leave at least
        // one note in damage.
        QTest::addColumn<std::vector<uint8_t>>("tiff");
        QTest::addColumn<QList<int>>("ifd0");
        QTest::addColumn<QList<int>>("exif_ifd");
        QTest::addColumn<bool>("interop");
        QTest::addColumn<bool>("ifd1");
        const RawEntry make = {271, TYPE_ASCII, 4, 0x43616D00}; // "Cam"

        std::vector<uint8_t> next_outside = mm_block(64);
        // The block has 64 bytes, so the next directory cannot lie at 0x7FFFFFF0. IFD0 keeps its
        // entry and IFD1 is reported as absent.
        put_ifd(next_outside, 8, {make}, 0x7FFFFFF0);
        QTest::newRow("next-IFD offset outside the block")
            << next_outside << QList<int>{271} << QList<int>{} << false << false;

        std::vector<uint8_t> value_outside = mm_block(80);
        // Three entries end at 8 + 2 + 36 + 4 = 50, so the text at 60 is clear of them. The middle
        // entry points far outside and is dropped; the one after it must still be read.
        put_ifd(value_outside, 8, {make, {272, TYPE_ASCII, 20, 0x00FFFF00}, {305, TYPE_ASCII, 6, 60}});
        std::copy_n("Soft", 4, value_outside.begin() + 60);
        QTest::newRow("one value outside the block")
            << value_outside << QList<int>{271, 305} << QList<int>{} << false << false;

        std::vector<uint8_t> bad_interop = mm_block(96);
        // IFD0 with two entries ends at 38 and the Exif directory starts at 40. That one ends at
        // 70, which leaves 80 free for the rational 28/10.
        put_ifd(bad_interop, 8, {make, {TAG_EXIF_IFD, TYPE_LONG, 1, 40}}, 0);
        // The Interop pointer leads outside the block. Its entry stays in the Exif list, since the
        // number itself was readable; only the directory behind it is missing.
        put_ifd(bad_interop, 40,
                {{33437, TYPE_RATIONAL, 1, 80}, {TAG_INTEROP_IFD, TYPE_LONG, 1, 0xFFFFFF00}});
        put_be32(bad_interop, 80, 28);
        put_be32(bad_interop, 84, 10);
        QTest::newRow("bad Interop pointer") << bad_interop << QList<int>{271, TAG_EXIF_IFD}
                                             << QList<int>{33437, TAG_INTEROP_IFD} << false << false;

        std::vector<uint8_t> loop = mm_block(64);
        // The pointer holds 8, where IFD0 itself starts. The Exif directory stays empty instead of
        // repeating IFD0's entries or being followed without end.
        put_ifd(loop, 8, {make, {TAG_EXIF_IFD, TYPE_LONG, 1, 8}});
        QTest::newRow("Exif pointer loops to IFD0")
            << loop << QList<int>{271, TAG_EXIF_IFD} << QList<int>{} << false << false;
        std::vector<uint8_t> wrong_type = mm_block(64);
        // A text cannot serve as an offset, so the entry is kept as a value of IFD0 but not
        // followed.
        put_ifd(wrong_type, 8, {make, {TAG_GPS_IFD, TYPE_ASCII, 4, 0}});
        QTest::newRow("pointer of the wrong type")
            << wrong_type << QList<int>{271, TAG_GPS_IFD} << QList<int>{} << false << false;
        std::vector<uint8_t> next_loop = mm_block(64);
        put_ifd(next_loop, 8, {make}, 8);
        QTest::newRow("next IFD loops to IFD0")
            << next_loop << QList<int>{271} << QList<int>{} << false << false;
        // 0x20000001 rationals are 0x100000008 bytes: 8 after a 32-bit wrap.
        QTest::newRow("count x size overflows 32 bits")
            << mm_tiff({make, {272, TYPE_RATIONAL, 0x20000001, 8}}) << QList<int>{271} << QList<int>{}
            << false << false;
        // Added in 32 bits, 0xFFFFFFF0 + 100 wraps round to 84, a small number that could pass a
        // check of the end alone.
        QTest::newRow("value offset near 4 GB") << mm_tiff({{271, TYPE_ASCII, 100, 0xFFFFFFF0}})
                                                << QList<int>{} << QList<int>{} << false << false;

        // 120 entries that all point at one 60000-byte value would decode 7 MB from a 61 KB block.
        std::vector<RawEntry> shared;
        // 120 entries take 1440 bytes, so IFD0 ends at 8 + 2 + 1440 + 4 = 1454 and the shared
        // value at 1460 does not overlap it.
        for (uint16_t i = 0; i < 120; ++i)
            shared.push_back({uint16_t(50000 + i), TYPE_BYTE, 60000, 1460});
        std::vector<uint8_t> one_value = mm_block(1460 + 60000);
        put_ifd(one_value, 8, shared);
        // The limit is on decoded bytes in total: two values make 120000 and are kept, a third
        // would make 180000 and is dropped along with those after it.
        QTest::newRow("120 entries on one 60000-byte value")
            << one_value << QList<int>{50000, 50001} << QList<int>{} << false << false;

        // Damage that leaves no directory to read: an IFD0 offset past the end, one inside the
        // eight-byte header, an unknown byte-order mark, and a header of three bytes. The names
        // below go with these by position.
        const std::vector<uint8_t> whole_damage[] = {mm_tiff({make}, 0, 16, 0x10000),
                                                     mm_tiff({make}, 0, 16, 2),
                                                     {'X', 'X', 0, 42, 0, 0, 0, 8, 0, 0},
                                                     {'M', 'M', 0}};
        const char* const whole_names[] = {"IFD0 outside the block", "IFD0 inside the header",
                                           "bad byte order", "TIFF header cut"};
        for (int i = 0; i < 4; ++i)
            QTest::newRow(whole_names[i])
                << whole_damage[i] << QList<int>{} << QList<int>{} << false << false;
        std::vector<uint8_t> many = mm_tiff({}, 0, 64);
        // Bytes 8 and 9 hold IFD0's entry count. 65535 entries would need 786420 bytes, so the
        // directory is refused as a whole and the zeros that follow are not read as entries.
        many[8] = 0xFF;
        many[9] = 0xFF;
        QTest::newRow("65535 entries") << many << QList<int>{} << QList<int>{} << false << false;
    }

    // Damage inside the block is not a failed read: ok and present stay true, and damage names
    // what was left out. A caller that needs complete data has to look at damage as well.
    void damageLeavesTheRest() {
        QFETCH(std::vector<uint8_t>, tiff);
        QFETCH(QList<int>, ifd0);
        QFETCH(QList<int>, exif_ifd);
        QFETCH(bool, interop);
        QFETCH(bool, ifd1);
        const std::vector<uint8_t> jpeg = jpeg_with_app1(exif_payload(tiff));
        const ReadResult r = read_exif_from_jpeg(jpeg.data(), jpeg.size());
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(r.exif.present);
        QVERIFY(!r.exif.damage.empty());
        const auto tags = [](const Ifd& ifd) {
            QList<int> out;
            for (const Entry& e : ifd.entries)
                out << e.tag;
            return out;
        };
        QCOMPARE(tags(r.exif.ifd(IfdKind::Zeroth)), ifd0);
        QCOMPARE(tags(r.exif.ifd(IfdKind::Exif)), exif_ifd);
        QCOMPARE(r.exif.ifd(IfdKind::Interop).present, interop);
        QCOMPARE(r.exif.ifd(IfdKind::First).present, ifd1);
        std::size_t decoded = 0;
        for (const Ifd& ifd : r.exif.ifds)
            for (const Entry& e : ifd.entries)
                decoded += e.raw.size();
        // Holds for all rows, not just the one built to exceed it: raw bytes kept across all
        // directories stay within a fixed multiple of the block's size.
        QVERIFY(decoded <= VALUE_BUDGET_FACTOR * tiff.size());
    }

    // Some editors write a directory pointer as a SLONG (a real Canon photo's GPS pointer): followed.
    void slongPointerIsFollowed() {
        std::vector<uint8_t> t = mm_block(64);
        // IFD0 with one entry ends at 8 + 2 + 12 + 4 = 26, and the GPS directory starts right
        // there.
        put_ifd(t, 8, {{TAG_GPS_IFD, TYPE_SLONG, 1, 26}});
        // 0x4E000000 is "N" with its closing zero; count 2 leaves out the two padding bytes.
        put_ifd(t, 26, {{1, TYPE_ASCII, 2, 0x4E000000}});
        const std::vector<uint8_t> jpeg = jpeg_with_app1(exif_payload(t));
        const ReadResult r = read_exif_from_jpeg(jpeg.data(), jpeg.size());
        QVERIFY(r.ok);
        QVERIFY(r.exif.damage.empty());
        QCOMPARE(r.exif.ifd(IfdKind::Gps).entries.size(), std::size_t(1));
        QCOMPARE(r.exif.ifd(IfdKind::Gps).entries[0].value.text, std::string("N"));
    }

    // The counterpart to the damage rows: a whole file must leave the list empty, or callers could
    // not use it to tell the two apart.
    void wholeBlockHasNoDamage() {
        const ReadResult r = read_exif_from_file(fixture("maker_note_thumb.jpg").toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(r.exif.damage.empty());
    }

    // The size of type 99 is unknown, so the reader cannot tell how many bytes belong to it. The
    // entry keeps its tag and type, with a null value and no raw bytes, and its neighbour is read
    // as usual.
    void unknownTypeKeptWithoutValue() {
        const std::vector<uint8_t> j = jpeg_with_app1(
            exif_payload(mm_tiff({{271, TYPE_ASCII, 4, 0x41424300}, {300, 99, 7, 0x12345678}})));
        const ReadResult r = read_exif_from_jpeg(j.data(), j.size());
        QVERIFY2(r.ok, r.error.c_str());
        const Ifd& ifd0 = r.exif.ifd(IfdKind::Zeroth);
        QCOMPARE(ifd0.entries.size(), std::size_t(2));
        QCOMPARE(ifd0.entries[0].value, Value::from_text("ABC"));
        QCOMPARE(int(ifd0.entries[1].type), 99);
        QVERIFY(ifd0.entries[1].value.is_null());
        QVERIFY(ifd0.entries[1].raw.empty());
    }

    // Every prefix of a real file and every single-byte corruption of its EXIF block either reads or
    // fails cleanly; the sanitizer build turns any stray read into a failure.
    void truncationsAndByteFlips() {
        const QByteArray all = read_file(fixture("maker_note_thumb.jpg"));
        QVERIFY(!all.isEmpty());
        std::vector<uint8_t> bytes(all.begin(), all.end());
        int failures = 0;
        // Starts at length 0, so an empty input is covered too. A prefix may still read well, for
        // instance when the cut falls behind the parts the reader needs, so success is allowed but
        // failure must come with a message.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const ReadResult r = read_exif_from_jpeg(bytes.data(), n);
            failures += r.ok ? 0 : 1;
            QVERIFY(r.ok || !r.error.empty());
        }
        // Shows that truncation is noticed for at least some lengths; a reader that accepted
        // everything would pass the loop above.
        QVERIFY(failures > 0);
        const std::size_t start = std::size_t(all.indexOf("Exif"));
        // The 600 bytes start at the EXIF marker, so the marker and the TIFF header behind it are
        // changed too.
        for (std::size_t i = start; i < start + 600 && i < bytes.size(); ++i) {
            // Zero, all bits set, and the top bit flipped: counts and offsets shrink to nothing,
            // grow very large, or change by half their range. A byte of 0x08 becomes 0x00, 0xFF
            // and 0x88.
            for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[i] ^ 0x80)}) {
                // A new copy for each change, so exactly one byte is under test and earlier
                // changes do not pile up.
                std::vector<uint8_t> copy = bytes;
                copy[i] = v;
                const ReadResult r = read_exif_from_jpeg(copy.data(), copy.size());
                QVERIFY(r.ok || !r.error.empty());
            }
        }
    }
};

// The reader and these tests need no application object, so none is created and the test runs
// without a display.
QTEST_APPLESS_MAIN(TestExifReader)
#include "test_exif_reader.moc"
