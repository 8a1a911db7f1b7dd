// The presentation members of ExifManager: labels, grouping, display texts, GPS summary, panorama check.
#include "core/exif_manager.h"
#include "metadata/gps_position.h"

#include "utils/gps_converter.h"
#include "utils/number_text.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace {

struct LabelledField {
    const char* name;
    const char* label; // null: no label
};

// The list's backing array lives as long as the static table because the member is initialised in
// place. Copying a GroupTable copies the view, not the fields behind it.
struct GroupTable {
    const char* key;
    std::initializer_list<LabelledField> fields;
};

// Source of both the grouping and the labels. Groups and fields are displayed in the order written
// here, and a field listed here is kept out of "Other". A name entered in two groups would be
// shown in both.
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

// Keeps the table's order, which get_grouped_exif turns into the display order; the labels go to
// make_labels.
std::vector<ExifGroupDef> make_groups() {
    std::vector<ExifGroupDef> groups;
    for (const GroupTable& g : GROUP_TABLE) {
        ExifGroupDef def{g.key, {}};
        for (const LabelledField& f : g.fields)
            def.members.push_back(f.name);
        groups.push_back(std::move(def));
    }
    return groups;
}

// A field with a null label gets no entry, so ThumbnailCompression is displayed under its own
// name.
OrderedFields<std::string> make_labels() {
    OrderedFields<std::string> labels;
    for (const GroupTable& g : GROUP_TABLE) {
        for (const LabelledField& f : g.fields) {
            if (f.label)
                labels.set(f.name, f.label);
        }
    }
    return labels;
}

// The texts are valid UTF-8: every byte but a continuation byte starts a code point.
std::size_t code_points(const std::string& s) {
    // The mask keeps the top two bits, and continuation bytes are 10xxxxxx: "°C" is the bytes C2
    // B0 43 and counts as 2.
    std::size_t n = 0;
    for (const char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Goes by the stored kind: the text "50" is no number here, although value_to_real would parse it,
// and a rational has to be accepted separately.
bool is_number(const ExifValue& v) {
    return v.kind == ExifValue::Kind::Integer || v.kind == ExifValue::Kind::Real;
}

// A pair of numbers as reals; a rational's parts, or a two-element sequence of integers, reals or rationals.
struct NumberPair {
    bool ok = false;      // both elements are numbers
    bool defined = false; // both have a real value (no zero denominator)
    // Meaningful only when defined is true; both stay 0 otherwise.
    double first = 0.0;
    double second = 0.0;
};

// The two flags separate two failures. Without ok the callers give up and the generic rules apply;
// with ok but not defined they show the raw text, as for ((1, 0), 5). A plain rational is always
// defined, because its parts are read as integers, so 5/0 arrives as first 5 and second 0 and the
// callers must still test for a zero divisor.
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
std::optional<std::string> reciprocal_seconds(double q) {
    // 9.2e18 lies just below the largest long long, about 9.223e18; casting a double beyond that
    // range is undefined behaviour.
    if (!std::isfinite(q) || std::fabs(q) >= 9.2e18)
        return std::nullopt;
    return "1/" + std::to_string(static_cast<long long>(std::trunc(q))) + 's';
}

// Times under one second become a reciprocal and longer ones a decimal: 1/200 gives 200 / 1 and
// "1/200s", 5/2 gives "2.500s". Returns nothing for a value that is neither a number nor a pair of
// numbers, and _format_field then goes on to its generic rules.
std::optional<std::string> exposure_time(const ExifValue& value) {
    if (is_sequence_like(value)) {
        const NumberPair p = number_pair(value);
        if (!p.ok)
            return std::nullopt;
        if (!p.defined)
            return value_text(value);
        if (p.first < p.second) {
            // The numerator becomes the divisor in the reciprocal, so 0/10 is shown as "(0, 10)"
            // instead.
            if (p.first == 0)
                return value_text(value);
            return reciprocal_seconds(p.second / p.first).value_or(value_text(value));
        }
        // 5/0 gets here because 5 is not less than 0; it is shown as "(5, 0)" rather than divided.
        if (p.second == 0)
            return value_text(value);
        return fixed_real_text(p.first / p.second, 3) + 's';
    }
    if (!is_number(value))
        return std::nullopt;
    const double v = value.kind == ExifValue::Kind::Integer ? static_cast<double>(value.integer) : value.real;
    // The reciprocal is truncated, not rounded: 0.25 gives "1/4s" and 0.3 gives 3.33 and so
    // "1/3s".
    if (v < 1) {
        // Zero has no reciprocal, so its text is shown without a unit.
        if (v == 0)
            return value_text(value);
        return reciprocal_seconds(1 / v).value_or(value_text(value));
    }
    return value_text(value) + 's';
}

// FNumber and the focal lengths: a pair's quotient or a number with `decimals` decimals, between `prefix` and
// `suffix`; a zero divisor shows the value's text alone.
std::optional<std::string> quotient_or_number(const ExifValue& value, int decimals, const char* prefix,
                                              const char* suffix) {
    // With one decimal and the prefix "f/", 28/10 becomes "f/2.8". A value that is no number and
    // no pair of numbers, such as text, gives nothing and is left to the caller's generic rules.
    if (is_sequence_like(value)) {
        const NumberPair p = number_pair(value);
        if (!p.ok)
            return std::nullopt;
        // A pair is undefined when one of its elements is a rational with denominator 0; the
        // second test catches a rational whose own denominator is 0.
        if (!p.defined || p.second == 0)
            return value_text(value);
        return prefix + fixed_real_text(p.first / p.second, decimals) + suffix;
    }
    if (!is_number(value))
        return std::nullopt;
    // The dereference holds because value_to_real gives a result for every Integer and Real, the
    // two kinds that pass the check above.
    return prefix + fixed_real_text(*value_to_real(value), decimals) + suffix;
}

// Leaves out the parentheses and quotes that value_text puts around a sequence and its texts: (8,
// 8, 8) with " × " gives "8 × 8 × 8". A value that is not sequence-like has length 0 and gives an
// empty string.
std::string joined_items(const ExifValue& value, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < sequence_length(value); ++i)
        text += (i > 0 ? separator : "") + value_text(sequence_item(value, i));
    return text;
}

struct ThreeReals {
    bool ok = false;
    double a = 0, b = 0, c = 0;
};

// All or nothing: one item that does not convert, such as a rational with denominator 0, leaves ok
// false. The items may be numeric text as well as numbers.
ThreeReals three_reals(const ExifValue& value) {
    ThreeReals t;
    if (value.kind != ExifValue::Kind::Sequence || value.items.size() != 3)
        return t;
    const auto a = value_to_real(value.items[0]);
    const auto b = value_to_real(value.items[1]);
    const auto c = value_to_real(value.items[2]);
    if (!a || !b || !c)
        return t;
    return {true, *a, *b, *c};
}

// Brings text and three-part coordinates to the same look by going through the signed decimal and
// back to degrees, minutes and seconds. Any name other than GPSLatitude is taken as the longitude,
// so the caller must pass one of the two. The raw text is shown when there is no decimal or
// dms_convertible turns it down.
std::string coordinate_text(const std::string& field_name, const ExifValue& value, const ExifRecord& record) {
    const bool latitude = field_name == "GPSLatitude";
    const std::optional<double> decimal = coordinate_decimal(value, record, latitude);
    if (!decimal || !dms_convertible(*decimal))
        return value_text(value);
    const DmsCoordinate split = decimal_to_dms(*decimal, latitude);
    return format_dms_with_decimal(split.degrees, split.minutes, split.seconds, split.ref, *decimal);
}

std::string altitude_text(const ExifValue& value, const ExifRecord& record) {
    const std::optional<double> altitude = value_to_real(value);
    if (!altitude)
        return value_text(value);
    double metres = *altitude;
    // Reference 1 means below the reference level, so 12.5 with reference 1 becomes "-12.5m". A
    // missing reference, or one that is not of kind Integer or Real, leaves the sign as stored.
    if (const ExifValue* ref = record.find("GPSAltitudeRef"); ref && is_number(*ref)) {
        const std::optional<long long> whole = value_to_integer(*ref);
        if (whole && *whole == 1)
            metres = -metres;
    }
    return fixed_real_text(metres, 1) + 'm';
}

// A run that would pass the end of the text is simply no match, which lets iso_date_text probe
// positions without checking the length first.
bool digits_at(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// "2007-06-30T14:02:24Z", XMP's ISO 8601 form, as "2007-06-30 14:02:24 UTC"; an offset ("+02:00") follows the
// time after a space, and a time may lack its seconds or carry a fraction. Empty for any other text.
std::optional<std::string> iso_date_text(const std::string& text) {
    const auto at = [&text](std::size_t i, char c) { return i < text.size() && text[i] == c; };
    // Matches the fixed 16-character head "2007-06-30T14:02" by shape alone; the ranges of month,
    // day, hour and minute are not tested.
    if (!digits_at(text, 0, 4) || !at(4, '-') || !digits_at(text, 5, 2) || !at(7, '-') ||
        !digits_at(text, 8, 2) || !at(10, 'T') || !digits_at(text, 11, 2) || !at(13, ':') ||
        !digits_at(text, 14, 2))
        return std::nullopt;
    // From here `end` is one past the time. Seconds are taken only as a colon with two digits, and
    // a fraction only after seconds and with at least one digit; whatever is left must be a valid
    // zone.
    std::size_t end = 16;
    if (at(end, ':') && digits_at(text, end + 1, 2)) {
        end += 3;
        if (at(end, '.') && digits_at(text, end + 1, 1)) {
            ++end;
            // Stops at the end of the text too, where digits_at returns false.
            while (digits_at(text, end, 1))
                ++end;
        }
    }
    // Every character before `end` is ASCII, so byte positions are character positions there.
    const std::string zone = text.substr(end);
    // Exactly six characters, sign, two digits, colon, two digits. "+0200" does not qualify and
    // makes the whole text no date.
    const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) &&
                        zone[3] == ':' && digits_at(zone, 4, 2);
    if (!zone.empty() && zone != "Z" && !offset)
        return std::nullopt;
    // Position 10 holds the T, which the space replaces. "2007-06-30T14:02+02:00" has `end` at 16
    // and becomes "2007-06-30 14:02 +02:00".
    std::string shown = text.substr(0, 10) + ' ' + text.substr(11, end - 11);
    if (zone == "Z")
        shown += " UTC";
    else if (offset)
        shown += ' ' + zone;
    return shown;
}

} // namespace

// Built on the first call; C++ makes the initialisation of a local static thread-safe, and the
// reference stays valid until the program's statics are destroyed.
const std::vector<ExifGroupDef>& exif_groups() {
    static const std::vector<ExifGroupDef> groups = make_groups();
    return groups;
}

// Built on first use like exif_groups and from the same table, so a label can't name a field that
// belongs to no group.
const OrderedFields<std::string>& exif_cn_map() {
    static const OrderedFields<std::string> labels = make_labels();
    return labels;
}

// The first rule that returns wins, so the special rules must stay ahead of the generic ones at
// the end. The exposure, aperture and focal length rules return only when the value has a fitting
// form and otherwise fall through. The whole record is passed along because coordinates and
// altitude depend on their reference fields.
std::string ExifManager::_format_field(const std::string& field_name, const ExifValue& value,
                                       const ExifRecord& all_data) {
    using Kind = ExifValue::Kind;
    if (value.kind == Kind::Null)
        return "(无)";
    // Must come before the "GPS" prefix rule further down, which would show the three parts
    // without applying the reference.
    if (field_name == "GPSLatitude" || field_name == "GPSLongitude")
        return coordinate_text(field_name, value, all_data);
    if (field_name == "GPSAltitude")
        return altitude_text(value, all_data);
    // The substring test also takes in DateTimeOriginal and DateTimeDigitized. Text that matches
    // neither date form below is shown unchanged by the last rule.
    if (contains(field_name, "DateTime") && value.kind == Kind::Text) {
        std::string text = value_text(value);
        if (const std::optional<std::string> iso = iso_date_text(text))
            return *iso;
        // EXIF's own form is 19 characters long. Only the first two colons are replaced, so
        // "2024:05:01 10:20:30" becomes "2024-05-01 10:20:30" and the time keeps its colons.
        if (contains(text, ":") && code_points(text) >= 19) {
            for (std::size_t replaced = 0, i = 0; replaced < 2 && i < text.size(); ++i) {
                if (text[i] == ':') {
                    text[i] = '-';
                    ++replaced;
                }
            }
            return text;
        }
    }
    if (field_name == "ExposureTime") {
        if (const auto text = exposure_time(value))
            return *text;
    }
    if (field_name == "FNumber") {
        if (const auto text = quotient_or_number(value, 1, "f/", ""))
            return *text;
    }
    if (field_name == "FocalLength" || field_name == "FocalLengthIn35mmFilm") {
        if (const auto text = quotient_or_number(value, 0, "", "mm"))
            return *text;
    }
    // Several ratings are listed without parentheses: (100, 200) is shown as "100, 200".
    if (field_name == "ISOSpeedRatings")
        return is_sequence_like(value) ? joined_items(value, ", ") : value_text(value);
    // Covers the gimbal and flight angles of the XMP group and any other field with "Degree" in
    // its name, PoseHeadingDegrees included.
    if (contains(field_name, "Degree")) {
        const std::optional<double> degrees = value_to_real(value);
        return degrees ? fixed_real_text(*degrees, 1) + "°" : value_text(value);
    }
    if (field_name == "ImageWidth" || field_name == "ImageHeight")
        return value_text(value) + " px";
    if (field_name == "BitsPerSample")
        return is_sequence_like(value) ? joined_items(value, " × ") : value_text(value);
    if (field_name == "RtkFlag") {
        const std::optional<long long> flag = value_to_integer(value);
        if (!flag)
            return value_text(value);
        // 1 is the older on/off flag; drone makers now write the fix as 0, 16, 34 or 50.
        switch (*flag) {
        case 0:
            return "无定位";
        case 1:
            return "已启用";
        case 16:
            return "单点定位";
        case 34:
            return "RTK 浮点解";
        case 50:
            return "RTK 固定解";
        default:
            return "未启用";
        }
    }
    if (field_name == "ProjectionType")
        return value_text(value);
    // Comparing from position 0 is valid for names shorter than three characters too; they just
    // don't match.
    if (field_name.compare(0, 3, "GPS") == 0) {
        const ThreeReals t = three_reals(value);
        if (t.ok)
            return shortest_real_text(t.a) + "°" + shortest_real_text(t.b) + '\'' + shortest_real_text(t.c) +
                   '"';
    }
    if (value.kind == Kind::Bytes)
        return bytes_text(value.bytes);
    if (is_sequence_like(value)) {
        // A rational or a pair of integers is shown as its quotient: 1/8 gives "0.1250". With a
        // zero divisor, or with elements of another kind, the pair is written out by value_text.
        if (sequence_length(value) == 2) {
            const ExifValue a = sequence_item(value, 0);
            const ExifValue b = sequence_item(value, 1);
            if (a.kind == Kind::Integer && b.kind == Kind::Integer && b.integer != 0)
                return fixed_real_text(static_cast<double>(a.integer) / static_cast<double>(b.integer), 4);
        }
        return value_text(value);
    }
    return value_text(value);
}

// Works in two passes: the table's groups in their order, then the record's remaining fields under
// "Other" in the record's order. Groups without a row are left out, so a record with nothing to
// show gives an empty result.
GroupedExif ExifManager::get_grouped_exif(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    GroupedExif grouped;
    std::unordered_set<std::string> grouped_names;
    // Returns false and leaves `row` untouched when the text is over MAX_DISPLAY_TEXT. The limit
    // counts code points, so a Chinese character weighs as much as a Latin letter.
    const auto row_for = [&record](const std::string& name, const ExifValue& value, ExifRow& row) {
        std::string text = _format_field(name, value, record);
        if (code_points(text) > MAX_DISPLAY_TEXT)
            return false;
        const std::string* label = exif_cn_map().find(name);
        row = ExifRow{name, label ? *label : name, std::move(text)};
        return true;
    };

    for (const ExifGroupDef& group : exif_groups()) {
        ExifGroup out{group.key, {}};
        for (const std::string& member : group.members) {
            // Noted before the lookup and whatever its outcome: a field dropped for its length
            // would otherwise be tried again under "Other".
            grouped_names.insert(member);
            const ExifValue* value = record.find(member);
            ExifRow row;
            if (value && row_for(member, *value, row))
                out.rows.push_back(std::move(row));
        }
        if (!out.rows.empty())
            grouped.push_back(std::move(out));
    }

    ExifGroup other{"Other", {}};
    for (const auto& field : record) {
        // Names with a leading underscore are not for display, among them the "_exif_GPSLatitude"
        // that exif_coordinate_name builds.
        if ((!field.name.empty() && field.name[0] == '_') || grouped_names.count(field.name) != 0)
            continue;
        ExifRow row;
        if (row_for(field.name, field.value, row))
            other.rows.push_back(std::move(row));
    }
    if (!other.rows.empty())
        grouped.push_back(std::move(other));
    return grouped;
}

// Needs both coordinates; one alone counts as no position. -33.8568 and 151.2153 give
// "33.856800°S, 151.215300°E", and an exact 0 takes N or E.
std::string ExifManager::get_gps_summary(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    const std::optional<double> lat = record_coordinate(record, true);
    const std::optional<double> lon = record_coordinate(record, false);
    if (!lat || !lon)
        return "No GPS";
    // The letter carries the sign, so the number is shown without one.
    const auto part = [](double decimal, const char* positive, const char* negative) {
        return fixed_real_text(std::fabs(decimal), 6) + "°" + (decimal < 0 ? negative : positive);
    };
    return part(*lat, "N", "S") + ", " + part(*lon, "E", "W");
}

// The projection field is asked first and settles the matter when it names equirectangular,
// whatever the dimensions. Any other projection, or none, leaves the decision to the aspect ratio.
// The text returned with the verdict gives its reason.
PanoramaCheck ExifManager::is_panorama(const std::string& filepath) {
    const ExifRecord& record = read_exif(filepath);
    const ExifValue* projection = record.find("ProjectionType");
    // Lowering only ASCII finds the same word: of the letters that lower to ASCII, the dotted capital I
    // brings a combining dot along, and the Kelvin sign gives a k.
    std::string projection_text = projection ? value_text(*projection) : std::string();
    // The cast to unsigned char is required: std::tolower is undefined for the negative values
    // that UTF-8 bytes have where char is signed.
    for (char& c : projection_text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (contains(projection_text, "equirectangular"))
        return {true, "EXIF 标记: equirectangular"};

    // A missing or non-integer dimension counts as 0 and so ends in the answer for unknown
    // dimensions.
    const auto dimension = [&record](const char* name) -> long long {
        const ExifValue* v = record.find(name);
        return v && v->kind == ExifValue::Kind::Integer ? v->integer : 0;
    };
    const long long width = dimension("ImageWidth");
    const long long height = dimension("ImageHeight");
    if (width > 0 && height > 0) {
        const double ratio = static_cast<double>(width) / static_cast<double>(height);
        const std::string ratio_text = fixed_real_text(ratio, 1);
        // Compares the unrounded ratio, while the text shows one decimal: 1790 × 1000 is 1.79,
        // reads "1.8:1" and is still no panorama. A full 2:1 sphere passes with room to spare.
        if (ratio >= 1.8)
            return {true, "宽高比 " + ratio_text + ":1 (≥ 1.8:1)"};
        return {false, "宽高比 " + ratio_text + ":1 (非全景)"};
    }
    return {false, "无法获取图片尺寸"};
}
