// The presentation members of ExifManager: labels, grouping, display texts, GPS summary, panorama check.
#include "core/exif_manager.h"
#include "core/gps_position.h"

#include "utils/gps_converter.h"
#include "utils/number_text.h"

#include <QSet>

#include <cmath>
#include <optional>

namespace {

struct LabelledField {
    const char* name;
    const char* label; // null: no label
};

// An initializer_list only views its elements; here they live as long as GROUP_TABLE, because the
// table is initialised directly with braces.
struct GroupTable {
    const char* key;
    std::initializer_list<LabelledField> fields;
};

// The one source of both the groups and the labels, so their orders cannot drift apart. A name
// should stand in one group only: get_grouped_exif looks up the members group by group and would
// show a repeated name twice.
const GroupTable GROUP_TABLE[] = {
    {"Image",
     {{"FileName", "文件名称"},
      {"ImageWidth", "图像宽度"},
      {"ImageHeight", "图像高度"},
      {"BitsPerSample", "位深度"},
      {"Compression", "压缩方式"},
      {"Orientation", "方向"},
      {"ImageDescription", "图像描述"},
      {"Make", "相机品牌"},
      {"Model", "相机型号"},
      {"Software", "软件"},
      {"Artist", "作者"},
      {"Copyright", "版权"},
      {"DateTime", "修改时间"},
      {"DateTimeOriginal", "拍摄时间"},
      {"DateTimeDigitized", "数字化时间"},
      {"ExifOffset", "EXIF偏移"},
      {"XResolution", "水平分辨率"},
      {"YResolution", "垂直分辨率"},
      {"ResolutionUnit", "分辨率单位"},
      {"YCbCrPositioning", "YCbCr定位"}}},
    {"Exif",
     {{"ExposureTime", "曝光时间"},
      {"FNumber", "光圈值"},
      {"ExposureProgram", "曝光程序"},
      {"ISOSpeedRatings", "ISO感光度"},
      {"SensitivityType", "感光度类型"},
      {"ExifVersion", "EXIF版本"},
      {"ShutterSpeedValue", "快门速度"},
      {"ApertureValue", "光圈大小"},
      {"BrightnessValue", "亮度值"},
      {"ExposureBiasValue", "曝光补偿"},
      {"MaxApertureValue", "最大光圈"},
      {"MeteringMode", "测光模式"},
      {"LightSource", "光源"},
      {"Flash", "闪光灯"},
      {"FocalLength", "镜头焦距"},
      {"FocalLengthIn35mmFilm", "35mm等效焦距"},
      {"SubjectArea", "主体区域"},
      {"ColorSpace", "色彩空间"},
      {"WhiteBalance", "白平衡"},
      {"DigitalZoomRatio", "数码变焦"},
      {"SceneCaptureType", "场景类型"},
      {"GainControl", "增益控制"},
      {"Contrast", "对比度"},
      {"Saturation", "饱和度"},
      {"Sharpness", "锐度"},
      {"LensSpecification", "镜头规格"},
      {"LensMake", "镜头品牌"},
      {"LensModel", "镜头型号"},
      {"CompositeImage", "全景合成图"}}},
    {"GPS",
     {{"GPSLatitudeRef", "纬度参考"},
      {"GPSLatitude", "纬度"},
      {"GPSLongitudeRef", "经度参考"},
      {"GPSLongitude", "经度"},
      {"GPSAltitudeRef", "海拔参考"},
      {"GPSAltitude", "海拔"},
      {"GPSTimeStamp", "GPS时间戳"},
      {"GPSSpeedRef", "速度单位"},
      {"GPSSpeed", "GPS速度"},
      {"GPSImgDirectionRef", "方向参考"},
      {"GPSImgDirection", "GPS方向"},
      {"GPSDateStamp", "GPS日期"},
      {"GPSStatus", "GPS状态"},
      {"GPSMeasureMode", "GPS测量模式"},
      {"GPSDOP", "GPS精度"},
      {"GPSMapDatum", "GPS地图基准"}}},
    {"XMP",
     {{"ProjectionType", "投影类型"},
      {"GimbalYawDegree", "云台偏航角"},
      {"GimbalPitchDegree", "云台俯仰角"},
      {"GimbalRollDegree", "云台横滚角"},
      {"FlightYawDegree", "飞行器偏航角"},
      {"FlightPitchDegree", "飞行器俯仰角"},
      {"FlightRollDegree", "飞行器横滚角"},
      {"RelativeAltitude", "相对高度"},
      {"AbsoluteAltitude", "绝对高度"},
      {"AltitudeType", "高度类型"},
      {"RtkFlag", "RTK标志"},
      {"ProductName", "产品名称"},
      {"CalibratedFocalLength", "标定焦距"},
      {"CalibratedOpticalCenterX", "标定光心X"},
      {"CalibratedOpticalCenterY", "标定光心Y"}}},
    {"Thumbnail", {{"ThumbnailCompression", nullptr}, {"ThumbnailOrientation", nullptr}}},
};

QList<ExifGroupDef> make_groups() {
    QList<ExifGroupDef> groups;
    for (const GroupTable& g : GROUP_TABLE) {
        ExifGroupDef def{QString::fromUtf8(g.key), {}};
        for (const LabelledField& f : g.fields)
            def.members.append(QString::fromUtf8(f.name));
        groups.append(def);
    }
    return groups;
}

// A field without a label is left out, so looking it up finds nothing and its row shows the
// field's own name instead, as for the two thumbnail fields.
OrderedFields<QString> make_labels() {
    OrderedFields<QString> labels;
    for (const GroupTable& g : GROUP_TABLE) {
        for (const LabelledField& f : g.fields) {
            if (f.label)
                labels.set(QString::fromUtf8(f.name), QString::fromUtf8(f.label));
        }
    }
    return labels;
}

// Counts each UTF-16 unit except a low surrogate that follows a high one. A pair therefore counts
// once and a stray surrogate still counts as one: "A" and an emoji stored as a pair are three
// units but two code points.
qsizetype code_points(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()))
            ++n;
    }
    return n;
}

bool is_number(const ExifValue& v) {
    return v.kind == ExifValue::Kind::Integer || v.kind == ExifValue::Kind::Real;
}

// A pair of numbers as reals; a rational's parts, or a two-element sequence of integers, reals or rationals.
struct NumberPair {
    bool ok = false;      // both elements are numbers
    bool defined = false; // both have a real value (no zero denominator)
    double first = 0.0;
    double second = 0.0;
};

// Callers must test `defined` as well as `ok` before using the numbers, which stay 0 otherwise. A
// plain zero as the second number leaves `defined` true, so whoever divides has to test for it
// separately.
NumberPair number_pair(const ExifValue& value) {
    NumberPair p;
    if (sequence_length(value) != 2)
        return p;
    const ExifValue a = sequence_item(value, 0);
    const ExifValue b = sequence_item(value, 1);
    const auto numeric = [](const ExifValue& v) {
        return is_number(v) || v.kind == ExifValue::Kind::Rational;
    };
    if (!numeric(a) || !numeric(b))
        return p;
    p.ok = true;
    const std::optional<double> x = value_to_real(a);
    const std::optional<double> y = value_to_real(b);
    if (x && y) {
        p.defined = true;
        p.first = *x;
        p.second = *y;
    }
    return p;
}

// "1/{n}s" when n, the truncated quotient, is a finite integer; nothing otherwise.
std::optional<QString> reciprocal_seconds(double q) {
    // The bound lies just under 2^63, about 9.22e18, because converting a double outside the range
    // of long long is undefined behaviour. The quotient is cut, not rounded: 1 / 0.3 is 3.33 and
    // gives "1/3s".
    if (!std::isfinite(q) || std::fabs(q) >= 9.2e18)
        return std::nullopt;
    return QStringLiteral("1/%1s").arg(static_cast<long long>(std::trunc(q)));
}

// An empty result means that the value is neither a number nor a pair of numbers, and
// _format_field then goes on to its later rules. A numeric value that has no usable quotient gives
// its plain text instead, which ends the search there.
std::optional<QString> exposure_time(const ExifValue& value) {
    if (is_sequence_like(value)) {
        const NumberPair p = number_pair(value);
        if (!p.ok)
            return std::nullopt;
        if (!p.defined)
            return value_text(value);
        // Below one second the pair is turned over: 1 and 250 give 250 / 1 and so "1/250s", and 10
        // and 2500 give the same text. From one second up it is divided as it stands, so 5 and 2
        // give 2.5 with three decimals.
        if (p.first < p.second) {
            if (p.first == 0)
                return value_text(value);
            return reciprocal_seconds(p.second / p.first).value_or(value_text(value));
        }
        // Reached when the first number is not below the second, which includes pairs such as 5
        // and 0.
        if (p.second == 0)
            return value_text(value);
        return QString::fromStdString(fixed_real_text(p.first / p.second, 3)) + QLatin1Char('s');
    }
    if (!is_number(value))
        return std::nullopt;
    const double v = value.kind == ExifValue::Kind::Integer ? static_cast<double>(value.integer) : value.real;
    // A single number follows the same split: 0.008 gives 1 / 0.008 and so "1/125s", while 2 keeps
    // its own text and gains only the unit.
    if (v < 1) {
        if (v == 0)
            return value_text(value);
        return reciprocal_seconds(1 / v).value_or(value_text(value));
    }
    return value_text(value) + QLatin1Char('s');
}

// FNumber and the focal lengths: a pair's quotient or a number with `decimals` decimals, between `prefix` and
// `suffix`; a zero divisor shows the value's text alone.
std::optional<QString> quotient_or_number(const ExifValue& value, int decimals, const QString& prefix,
                                          const QString& suffix) {
    // As in exposure_time, an empty result hands the value on to the later rules. With one decimal
    // and the prefix "f/", the pair 28 and 10 gives "f/2.8"; with no decimals and the suffix "mm",
    // 240 and 10 give "24mm".
    if (is_sequence_like(value)) {
        const NumberPair p = number_pair(value);
        if (!p.ok)
            return std::nullopt;
        if (!p.defined || p.second == 0)
            return value_text(value);
        return prefix + QString::fromStdString(fixed_real_text(p.first / p.second, decimals)) + suffix;
    }
    if (!is_number(value))
        return std::nullopt;
    // The dereference relies on value_to_real giving a result for integers and reals, the only
    // kinds that pass the test above.
    return prefix + QString::fromStdString(fixed_real_text(*value_to_real(value), decimals)) + suffix;
}

QString joined_items(const ExifValue& value, const QString& separator) {
    QStringList parts;
    for (qsizetype i = 0; i < sequence_length(value); ++i)
        parts.append(value_text(sequence_item(value, i)));
    return parts.join(separator);
}

struct ThreeReals {
    bool ok = false;
    double a = 0, b = 0, c = 0;
};

ThreeReals three_reals(const ExifValue& value) {
    ThreeReals t;
    // Only a real sequence of exactly three items is accepted. If one of them has no real value
    // the whole is refused, so no partly filled triple gets out with `ok` set.
    if (value.kind != ExifValue::Kind::Sequence || value.items.size() != 3)
        return t;
    const auto a = value_to_real(value.items[0]);
    const auto b = value_to_real(value.items[1]);
    const auto c = value_to_real(value.items[2]);
    if (!a || !b || !c)
        return t;
    return {true, *a, *b, *c};
}

// The decimal value is worked out with the whole record at hand, then split into degrees, minutes
// and seconds, and both forms are shown. The range test must come before the split; a coordinate
// that fails it, or has no decimal value, shows its plain text.
QString coordinate_text(const QString& field_name, const ExifValue& value, const ExifRecord& record) {
    const bool latitude = field_name == QLatin1String("GPSLatitude");
    const std::optional<double> decimal = coordinate_decimal(value, record, latitude);
    if (!decimal || !dms_convertible(*decimal))
        return value_text(value);
    const DmsCoordinate split = decimal_to_dms(*decimal, latitude);
    return QString::fromStdString(
        format_dms_with_decimal(split.degrees, split.minutes, split.seconds, split.ref, *decimal));
}

QString altitude_text(const ExifValue& value, const ExifRecord& record) {
    const std::optional<double> altitude = value_to_real(value);
    if (!altitude)
        return value_text(value);
    double metres = *altitude;
    // EXIF stores the altitude without a sign and marks one below sea level with the reference 1,
    // so 12.5 with that reference becomes -12.5. A missing reference, or one that is not a number,
    // leaves the sign alone.
    if (const ExifValue* ref = record.find(QStringLiteral("GPSAltitudeRef")); ref && is_number(*ref)) {
        const std::optional<long long> whole = value_to_integer(*ref);
        if (whole && *whole == 1)
            metres = -metres;
    }
    return QString::fromStdString(fixed_real_text(metres, 1)) + QLatin1Char('m');
}

// A range that runs past the end gives false, so iso_date_text can probe a position without
// testing the length first. The comparison admits ASCII digits only, whereas QChar::isDigit would
// also take those of other scripts.
bool digits_at(const QString& text, qsizetype from, qsizetype count) {
    if (from + count > text.size())
        return false;
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "2007-06-30T14:02:24Z", XMP's ISO 8601 form, as "2007-06-30 14:02:24 UTC"; an offset ("+02:00") follows the
// time after a space, and a time may lack its seconds or carry a fraction. Empty for any other text.
std::optional<QString> iso_date_text(const QString& text) {
    const auto at = [&text](qsizetype i, char c) { return i < text.size() && text[i] == QLatin1Char(c); };
    // The fixed part fills positions 0 to 15: the date up to 9, "T" at 10, hours and minutes from
    // 11 to 15. Only the shape is tested, not the ranges, so a month of 13 passes.
    if (!digits_at(text, 0, 4) || !at(4, '-') || !digits_at(text, 5, 2) || !at(7, '-') ||
        !digits_at(text, 8, 2) || !at(10, 'T') || !digits_at(text, 11, 2) || !at(13, ':') ||
        !digits_at(text, 14, 2))
        return std::nullopt;
    qsizetype end = 16;
    // `end` moves past the seconds only if both digits are there. A dangling colon therefore stays
    // in the rest and makes the zone test refuse the text.
    if (at(end, ':') && digits_at(text, end + 1, 2)) {
        end += 3;
        // A fraction is taken only after seconds and needs at least one digit. In
        // "2007-06-30T14:02:24.50Z" `end` goes from 19 to 20 past the dot and stops at 22, on the
        // "Z".
        if (at(end, '.') && digits_at(text, end + 1, 1)) {
            ++end;
            while (digits_at(text, end, 1))
                ++end;
        }
    }
    // The rest must be empty, "Z" or a signed offset of exactly six characters. Anything else
    // refuses the whole text, so unknown trailing characters are not silently dropped.
    const QString zone = text.mid(end);
    const bool offset = zone.size() == 6 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-')) &&
                        digits_at(zone, 1, 2) && zone[3] == QLatin1Char(':') && digits_at(zone, 4, 2);
    if (!zone.isEmpty() && zone != QLatin1String("Z") && !offset)
        return std::nullopt;
    // Positions 11 up to `end` hold the time: with `end` at 19 that is eight characters,
    // "14:02:24".
    QString shown = text.left(10) + QLatin1Char(' ') + text.mid(11, end - 11);
    if (zone == QLatin1String("Z"))
        shown += QStringLiteral(" UTC");
    else if (offset)
        shown += QLatin1Char(' ') + zone;
    return shown;
}

} // namespace

const QList<ExifGroupDef>& exif_groups() {
    // Initialised once, even when several threads make the first call together, and alive until
    // the program exits, so callers may keep the reference.
    static const QList<ExifGroupDef> groups = make_groups();
    return groups;
}

const OrderedFields<QString>& exif_cn_map() {
    static const OrderedFields<QString> labels = make_labels();
    return labels;
}

// The rules are tried from top to bottom and the first that gives a text wins, so those for a
// single name must stay above those for a name part or a kind of value. A helper that returns
// nothing lets the value fall through, in the end to value_text. `all_data` serves the position
// fields, whose text can depend on other fields.
QString ExifManager::_format_field(const QString& field_name, const ExifValue& value,
                                   const ExifRecord& all_data) {
    using Kind = ExifValue::Kind;
    if (value.kind == Kind::Null)
        return QStringLiteral("(无)");
    if (field_name == QLatin1String("GPSLatitude") || field_name == QLatin1String("GPSLongitude"))
        return coordinate_text(field_name, value, all_data);
    if (field_name == QLatin1String("GPSAltitude"))
        return altitude_text(value, all_data);
    // Matching a part of the name covers DateTimeOriginal and DateTimeDigitized too.
    if (field_name.contains(QLatin1String("DateTime")) && value.kind == Kind::Text) {
        QString text = value_text(value);
        if (const std::optional<QString> iso = iso_date_text(text))
            return *iso;
        // EXIF writes "2007:06:30 14:02:24", which is 19 characters. Only the first two colons,
        // those of the date, become dashes, giving "2007-06-30 14:02:24"; a shorter text is left
        // to the general rules.
        if (text.contains(QLatin1Char(':')) && code_points(text) >= 19) {
            for (int replaced = 0, i = 0; replaced < 2 && i < text.size(); ++i) {
                if (text[i] == QLatin1Char(':')) {
                    text[i] = QLatin1Char('-');
                    ++replaced;
                }
            }
            return text;
        }
    }
    if (field_name == QLatin1String("ExposureTime")) {
        if (const auto text = exposure_time(value))
            return *text;
    }
    if (field_name == QLatin1String("FNumber")) {
        if (const auto text = quotient_or_number(value, 1, QStringLiteral("f/"), QString()))
            return *text;
    }
    if (field_name == QLatin1String("FocalLength") || field_name == QLatin1String("FocalLengthIn35mmFilm")) {
        if (const auto text = quotient_or_number(value, 0, QString(), QStringLiteral("mm")))
            return *text;
    }
    if (field_name == QLatin1String("ISOSpeedRatings"))
        return is_sequence_like(value) ? joined_items(value, QStringLiteral(", ")) : value_text(value);
    // Covers the gimbal and flight angles by the shared part of their names; a value with no real
    // number keeps its own text.
    if (field_name.contains(QLatin1String("Degree"))) {
        const std::optional<double> degrees = value_to_real(value);
        return degrees ? QString::fromStdString(fixed_real_text(*degrees, 1)) + QChar(0x00B0)
                       : value_text(value);
    }
    if (field_name == QLatin1String("ImageWidth") || field_name == QLatin1String("ImageHeight"))
        return value_text(value) + QStringLiteral(" px");
    if (field_name == QLatin1String("BitsPerSample"))
        return is_sequence_like(value) ? joined_items(value, QStringLiteral(" \u00D7 ")) : value_text(value);
    if (field_name == QLatin1String("RtkFlag")) {
        // A flag that is no integer shows its own text, while an integer outside the cases below
        // gets the default label.
        const std::optional<long long> flag = value_to_integer(value);
        if (!flag)
            return value_text(value);
        // 1 is the older on/off flag; drone makers now write the fix as 0, 16, 34 or 50.
        switch (*flag) {
        case 0:
            return QStringLiteral("无定位");
        case 1:
            return QStringLiteral("已启用");
        case 16:
            return QStringLiteral("单点定位");
        case 34:
            return QStringLiteral("RTK 浮点解");
        case 50:
            return QStringLiteral("RTK 固定解");
        default:
            return QStringLiteral("未启用");
        }
    }
    if (field_name == QLatin1String("ProjectionType"))
        return value_text(value);
    // Latitude, longitude and altitude have already returned, so this sees only the other GPS
    // fields. Those that are not three numbers go on to the general rules.
    if (field_name.startsWith(QLatin1String("GPS"))) {
        const ThreeReals t = three_reals(value);
        if (t.ok)
            return QString::fromStdString(shortest_real_text(t.a)) + QChar(0x00B0) +
                   QString::fromStdString(shortest_real_text(t.b)) + QLatin1Char('\'') +
                   QString::fromStdString(shortest_real_text(t.c)) + QLatin1Char('"');
    }
    if (value.kind == Kind::Bytes)
        return bytes_text(value.bytes);
    if (is_sequence_like(value)) {
        if (sequence_length(value) == 2) {
            const ExifValue a = sequence_item(value, 0);
            const ExifValue b = sequence_item(value, 1);
            // Two integers are read as a fraction, so 1 and 3 give 0.3333. The casts come before
            // the division, which would otherwise cut 1 / 3 to 0; a zero divisor leaves the pair
            // to value_text.
            if (a.kind == Kind::Integer && b.kind == Kind::Integer && b.integer != 0)
                return QString::fromStdString(
                    fixed_real_text(static_cast<double>(a.integer) / static_cast<double>(b.integer), 4));
        }
        return value_text(value);
    }
    return value_text(value);
}

// Works in two passes. The first follows the group table, so rows come in display order whatever
// the record's order, and notes each member's name; the second walks the record and gathers the
// names not noted under "Other", in record order. Groups without rows are left out. `record`
// refers into the cache, so nothing in between may clear this path's entry.
GroupedExif ExifManager::get_grouped_exif(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    GroupedExif grouped;
    QSet<QString> grouped_names;
    const auto row_for = [&record](const QString& name, const ExifValue& value, ExifRow& row) {
        const QString text = _format_field(name, value, record);
        // An overlong field is dropped, not cut short; `row` is then untouched and the caller must
        // not append it.
        if (code_points(text) > MAX_DISPLAY_TEXT)
            return false;
        const QString* label = exif_cn_map().find(name);
        row = ExifRow{name, label ? *label : name, text};
        return true;
    };

    for (const ExifGroupDef& group : exif_groups()) {
        ExifGroup out{group.key, {}};
        for (const QString& member : group.members) {
            // Noted whether or not the record has the field. Without this, a field shown in its
            // group would appear again under "Other".
            grouped_names.insert(member);
            const ExifValue* value = record.find(member);
            ExifRow row;
            if (value && row_for(member, *value, row))
                out.rows.append(row);
        }
        if (!out.rows.isEmpty())
            grouped.append(out);
    }

    ExifGroup other{QStringLiteral("Other"), {}};
    for (const auto& field : record) {
        // Internal names stay out of the rows, so a record that holds only "_error" gives no
        // groups at all.
        if (field.name.startsWith(QLatin1Char('_')) || grouped_names.contains(field.name))
            continue;
        ExifRow row;
        if (row_for(field.name, field.value, row))
            other.rows.append(row);
    }
    if (!other.rows.isEmpty())
        grouped.append(other);
    return grouped;
}

QString ExifManager::get_gps_summary(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    const std::optional<double> lat = record_coordinate(record, true);
    const std::optional<double> lon = record_coordinate(record, false);
    // Both coordinates are needed; one alone is reported as no position.
    if (!lat || !lon)
        return QStringLiteral("No GPS");
    // The letter carries the sign, so the number is shown without one.
    const auto part = [](double decimal, const char* positive, const char* negative) {
        // -33.5 as a latitude gives "33.500000°S". Zero is not below zero and takes the positive
        // letter, N or E.
        return QString::fromStdString(fixed_real_text(std::fabs(decimal), 6)) + QChar(0x00B0) +
               QLatin1String(decimal < 0 ? negative : positive);
    };
    return part(*lat, "N", "S") + QStringLiteral(", ") + part(*lon, "E", "W");
}

// The projection field is asked first and decides alone, so a photo marked equirectangular counts
// whatever its shape. Only without that mark does the ratio of width to height decide.
PanoramaCheck ExifManager::is_panorama(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    const ExifValue* projection = record.find(QStringLiteral("ProjectionType"));
    // Lower case and a search for a part of the text accept the mark in any capitals and with
    // other text around it.
    const QString projection_text = projection ? value_text(*projection).toLower() : QString();
    if (projection_text.contains(QLatin1String("equirectangular")))
        return {true, QStringLiteral("EXIF 标记: equirectangular")};

    const auto dimension = [&record](const char* name) -> long long {
        const ExifValue* v = record.find(QLatin1String(name));
        // Zero stands for a missing or non-integer size. It fails the test for positive sizes
        // below, which also keeps the division away from a zero height.
        return v && v->kind == ExifValue::Kind::Integer ? v->integer : 0;
    };
    const long long width = dimension("ImageWidth");
    const long long height = dimension("ImageHeight");
    if (width > 0 && height > 0) {
        const double ratio = static_cast<double>(width) / static_cast<double>(height);
        const QString ratio_text = QString::fromStdString(fixed_real_text(ratio, 1));
        // The unrounded ratio decides, while the message shows one decimal. A photo of 4000 by
        // 2000 has 2.0 and passes; one of 3840 by 2160 has about 1.78 and does not, though its
        // text rounds to 1.8.
        if (ratio >= 1.8)
            return {true, QStringLiteral("宽高比 %1:1 (≥ 1.8:1)").arg(ratio_text)};
        return {false, QStringLiteral("宽高比 %1:1 (非全景)").arg(ratio_text)};
    }
    return {false, QStringLiteral("无法获取图片尺寸")};
}
