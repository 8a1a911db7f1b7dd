// Write-back: the fields of an EXIF JSON document into a photo's EXIF, every other byte kept.
#include "utils/exif_json.h"

#include "exif/exif_reader.h"
#include "exif/exif_writer.h"
#include "exif/tag_tables.h"
#include "platform/file_rewrite.h"
#include "platform/path_text.h"
#include "utils/base64_text.h"
#include "utils/export_xmp_scan.h"
#include "utils/number_parse.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <set>
#include <utility>

namespace {

const std::string BASE64_PREFIX = "base64:";

bool starts_with_base64_prefix(const JsonValue& value) {
    return value.is_string() && value.as_string().compare(0, BASE64_PREFIX.size(), BASE64_PREFIX) == 0;
}

// A whole decimal number as text: white space around, a sign, digits of any script with single
// underscores between them, within 64 bits.
std::optional<std::int64_t> read_whole_number(const std::string& utf8) {
    const std::optional<std::string> ascii = ascii_number_form(utf8);
    if (!ascii)
        return std::nullopt;
    const std::optional<WholeNumber> number = parse_whole_number(*ascii, NumberSyntax{true, false});
    if (!number || number->saturated)
        return std::nullopt;
    return number->value;
}

std::optional<std::int64_t> pair_component(const JsonValue& value, std::string& error) {
    if (value.is_integral())
        return value.as_integer();
    if (value.kind() == JsonValue::Kind::Real) {
        const double truncated = std::trunc(value.as_real());
        // 2^63 is exactly representable; anything from it upwards does not fit.
        if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 &&
            truncated < 9223372036854775808.0)
            return static_cast<std::int64_t>(truncated);
        error = "rational component out of range";
        return std::nullopt;
    }
    if (value.is_string()) {
        if (std::optional<std::int64_t> number = read_whole_number(value.as_string()))
            return number;
        error = "rational component is not a whole number: '" + value.as_string() + "'";
        return std::nullopt;
    }
    error = "rational component must be a number";
    return std::nullopt;
}

// "Anything else" goes to the writer as it is, for it to encode or refuse; a JSON object has no
// tag form and becomes a null value, which no tag type accepts.
exif::Value as_is(const JsonValue& value) {
    switch (value.kind()) {
    case JsonValue::Kind::Bool:
    case JsonValue::Kind::Integer:
        return exif::Value::from_integer(value.as_integer());
    case JsonValue::Kind::Real:
        return exif::Value::from_real(value.as_real());
    case JsonValue::Kind::String:
        return exif::Value::from_text(value.as_string());
    case JsonValue::Kind::Array: {
        std::vector<exif::Value> items;
        items.reserve(value.items().size());
        for (const JsonValue& item : value.items())
            items.push_back(as_is(item));
        return exif::Value::from_sequence(std::move(items));
    }
    case JsonValue::Kind::Null:
    case JsonValue::Kind::Object:
        break;
    }
    return exif::Value::null();
}

} // namespace

namespace exif_json {

Conversion _json_to_exif(const JsonValue& value) {
    Conversion conversion;
    if (value.is_null())
        return conversion;
    if (value.is_array() && !value.items().empty() && value.items().front().is_array() &&
        value.items().front().items().size() == 2) {
        std::vector<exif::Value> pairs;
        pairs.reserve(value.items().size());
        for (const JsonValue& element : value.items()) {
            if (!element.is_array() || element.items().size() != 2) {
                conversion.ok = false;
                conversion.error = "expected a list of [numerator, denominator] pairs";
                return conversion;
            }
            const auto numerator = pair_component(element.items()[0], conversion.error);
            const auto denominator =
                numerator ? pair_component(element.items()[1], conversion.error) : std::nullopt;
            if (!denominator) {
                conversion.ok = false;
                return conversion;
            }
            pairs.push_back(exif::Value::from_rational(*numerator, *denominator));
        }
        conversion.value = exif::Value::from_sequence(std::move(pairs));
        return conversion;
    }
    if (value.is_array() && !value.items().empty()) {
        bool all_integers = true;
        for (const JsonValue& element : value.items())
            all_integers = all_integers && element.is_integral();
        if (all_integers) {
            std::vector<exif::Value> integers;
            integers.reserve(value.items().size());
            for (const JsonValue& element : value.items())
                integers.push_back(exif::Value::from_integer(element.as_integer()));
            conversion.value = exif::Value::from_sequence(std::move(integers));
            return conversion;
        }
    }
    if (value.is_number()) {
        conversion.value = value.is_integral() ? exif::Value::from_integer(value.as_integer())
                                               : exif::Value::from_real(value.as_real());
        return conversion;
    }
    if (starts_with_base64_prefix(value)) {
        Base64DecodeResult decoded =
            base64_decode(std::string_view(value.as_string()).substr(BASE64_PREFIX.size()));
        if (!decoded.ok) {
            conversion.ok = false;
            conversion.error = decoded.message;
            return conversion;
        }
        conversion.value =
            exif::Value::from_bytes(std::vector<std::uint8_t>(decoded.bytes.begin(), decoded.bytes.end()));
        return conversion;
    }
    // Text goes as text: an ASCII tag gets it with one NUL, an UNDEFINED one exactly its bytes.
    conversion.value = as_is(value);
    return conversion;
}

} // namespace exif_json

namespace {

using exif_json::Conversion;

std::string number_as_text(const JsonValue& number) {
    return number.is_integral() ? std::to_string(number.as_integer()) : shortest_real_text(number.as_real());
}

struct TagKey {
    exif::IfdKind ifd;
    std::uint16_t tag;
    bool operator<(const TagKey& o) const { return std::pair(ifd, tag) < std::pair(o.ifd, o.tag); }
};

exif::IfdKind ifd_of_key(const std::string& key) {
    exif::IfdKind kind = exif::IfdKind::Zeroth;
    exif::ifd_from_key(key, kind);
    return kind;
}

const exif::IfdKind TABLE_ORDER[] = {exif::IfdKind::Zeroth, exif::IfdKind::Exif, exif::IfdKind::Gps,
                                     exif::IfdKind::Interop, exif::IfdKind::First};

// Where the EXIF standard puts a tag that several directories' tables name: the Exif, GPS and Interop
// directories before the image directory, whose table repeats many Exif tags from TIFF/EP.
const exif::IfdKind HOME_ORDER[] = {exif::IfdKind::Exif, exif::IfdKind::Gps, exif::IfdKind::Interop,
                                    exif::IfdKind::Zeroth, exif::IfdKind::First};

// The photo as read for a write-back: open, its segments up to the image data in memory (the image data is
// streamed when the photo is written), its EXIF and its XMP fields as the export gives them.
struct Photo {
    platform::FileRewrite file;
    exif::ReadResult exif;
    JsonObject xmp;
};

// A path as messages show it: bytes that are no UTF-8 escaped.
std::string shown(const std::string& path) {
    return platform::shown_path(path);
}

// Reads the photo; an empty message means it can take a write-back.
std::string load_photo(const std::string& photo_path, Photo& photo) {
    platform::RewriteResult opened = photo.file.open(photo_path);
    if (opened.ok)
        opened = exif::read_jpeg_head(photo.file);
    if (!opened.ok)
        return "读取 EXIF 失败: " + opened.error;
    const std::vector<std::uint8_t>& head = photo.file.head();
    photo.exif = exif::read_exif_from_jpeg(head.data(), head.size());
    if (!photo.exif.ok)
        return "读取 EXIF 失败: " + shown(photo_path) + ": " + photo.exif.error;
    // Writing into a block that was read only in part would lose what the reader had to leave out.
    if (!photo.exif.exif.damage.empty())
        return "照片的 EXIF 数据已损坏，只能读出一部分，为免丢失数据不予回写: " + shown(photo_path) + ": " +
               photo.exif.exif.damage.front();
    photo.xmp = exif_json::export_xmp_of_bytes(
        std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    return std::string();
}

class WriteBack {
public:
    WriteBack(const exif::ExifData& photo, const JsonObject& xmp) : _photo(photo), _xmp(xmp) {}

    // Refuses a document whose parts have the wrong shape before anything is applied.
    static std::string shape_error(const JsonValue& document) {
        if (!document.is_object())
            return "JSON 格式不正确：顶层不是对象";
        const JsonValue* groups = document.members().find("exif");
        if (groups == nullptr)
            return "JSON 格式不正确：缺少 'exif' 字段";
        if (!groups->is_object())
            return "JSON 格式不正确：'exif' 字段不是对象";
        const JsonValue* binary = document.members().find("_binary_fields");
        if (binary != nullptr && !binary->is_object())
            return "JSON 格式不正确：'_binary_fields' 字段不是对象";
        const JsonObject& members = groups->members();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::string& name = members.name_at(i);
            const bool known = GROUP_TO_IFD.count(name) > 0 || name == "XMP";
            if (known && !members.value_at(i).is_object())
                return "JSON 格式不正确：分组 '" + name + "' 不是对象";
        }
        return std::string();
    }

    void binary_pass(const JsonObject& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& name = fields.name_at(i);
            const JsonValue& value = fields.value_at(i);
            if (!starts_with_base64_prefix(value))
                continue;
            Base64DecodeResult decoded =
                base64_decode(std::string_view(value.as_string()).substr(BASE64_PREFIX.size()));
            if (!decoded.ok) {
                _errors.push_back("_binary_fields." + name + ": " + decoded.message);
                continue;
            }
            std::vector<std::uint8_t> bytes(decoded.bytes.begin(), decoded.bytes.end());
            exif::IfdKind ifd;
            std::uint16_t tag = 0;
            if (place_of(name, ifd, tag)) {
                store(ifd, tag, exif::Value::from_bytes(std::move(bytes)), {true, value});
            } else if (name == "ThumbnailImage") {
                // The photo's own thumbnail is no change.
                if (bytes != _photo.thumbnail) {
                    _thumbnail = std::move(bytes);
                    _has_thumbnail = true;
                }
                ++_updated;
            }
        }
    }

    void directory_group(exif::IfdKind ifd, const JsonObject& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::uint16_t tag = 0;
            if (!exif::find_tag_id_by_name(ifd, fields.name_at(i), tag)) {
                ++_skipped;
                continue;
            }
            convert_and_store(ifd, tag, fields.name_at(i), fields.value_at(i));
        }
    }

    void xmp_group(const JsonObject& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& name = fields.name_at(i);
            exif::IfdKind ifd;
            std::uint16_t tag = 0;
            if (std::find(XMP_TO_EXIF_TAGS.begin(), XMP_TO_EXIF_TAGS.end(), name) == XMP_TO_EXIF_TAGS.end() ||
                !exif::find_tag_id_by_name(exif::IfdKind::Zeroth, name, tag) || !place_of(name, ifd, tag) ||
                _written.count({ifd, tag}) != 0) {
                ++_skipped;
                continue;
            }
            // The photo's own XMP field, as the export gives it, is no change of its EXIF.
            const JsonValue& value = fields.value_at(i);
            const JsonValue* own = _xmp.find(name);
            if (own != nullptr && *own == value) {
                _written.insert({ifd, tag});
                ++_updated;
                continue;
            }
            // The export gives an XMP text that reads as a number as that number; these tags hold text.
            convert_and_store(ifd, tag, name,
                              value.is_number() ? JsonValue::string(number_as_text(value)) : value);
        }
    }

    // The new photo's head when the document changes something: its parts point into the photo's head and
    // into `inserted`. Empty when nothing changes; else the failure message.
    std::string build(const Photo& photo, std::optional<exif::InsertSpansResult>& inserted) const {
        if (_edits.empty() && !_has_thumbnail)
            return std::string();
        const std::vector<std::uint8_t>& head = photo.file.head();
        const exif::ExifData& original = photo.exif.exif;
        // The pixel size fills the size tags of an Exif directory that the writer has to create.
        const exif::PixelSize size = exif::jpeg_pixel_size(head.data(), head.size());
        const exif::BuildResult built = exif::build_tiff(original.present ? &original : nullptr, _edits,
                                                         _has_thumbnail ? &_thumbnail : nullptr, &size);
        if (!built.ok)
            return "写入 JPEG 失败: " + built.error;
        inserted = exif::insert_exif(head.data(), head.size(), built.tiff);
        if (!inserted->ok)
            return "写入 JPEG 失败: " + inserted->error;
        return std::string();
    }

    int updated() const { return _updated; }

    std::string summary() const {
        std::string text = "已更新 " + std::to_string(_updated) + " 个字段";
        if (_skipped > 0)
            text += "，跳过 " + std::to_string(_skipped) + " 个";
        if (!_errors.empty()) {
            text += "\n错误: ";
            for (std::size_t i = 0; i < _errors.size() && i < 3; ++i)
                text += (i > 0 ? "; " : "") + _errors[i];
        }
        return text;
    }

private:
    // The directory and id of a tag by its name: the directory where the photo already holds that tag,
    // else the one where the EXIF standard puts it, so that a name that several tables know never adds
    // a second copy. False when no table has the name.
    bool place_of(const std::string& name, exif::IfdKind& ifd, std::uint16_t& tag) const {
        for (const exif::IfdKind kind : TABLE_ORDER) {
            if (exif::find_tag_id_by_name(kind, name, tag) && _photo.ifd(kind).find(tag)) {
                ifd = kind;
                return true;
            }
        }
        for (const exif::IfdKind kind : HOME_ORDER) {
            if (exif::find_tag_id_by_name(kind, name, tag)) {
                ifd = kind;
                return true;
            }
        }
        return false;
    }

    void convert_and_store(exif::IfdKind ifd, std::uint16_t tag, const std::string& name,
                           const JsonValue& value) {
        Conversion conversion = exif_json::_json_to_exif(value);
        if (!conversion.ok) {
            _errors.push_back(name + ": " + conversion.error);
            ++_skipped;
            return;
        }
        if (!conversion.value) {
            ++_skipped;
            return;
        }
        store(ifd, tag, std::move(*conversion.value), {false, value});
    }

    // The structural pointers stay the writer's: a document's value for them counts as written
    // but never reaches the block, where it would point the directories or the thumbnail astray.
    // A value exactly as the export gives the photo's own entry leaves that entry as it is, type, count
    // and bytes: an exported document written back unchanged changes nothing.
    void store(exif::IfdKind ifd, std::uint16_t tag, exif::Value value,
               const exif_json::ExportedEntry& as_given) {
        _edits.erase(std::remove_if(_edits.begin(), _edits.end(),
                                    [&](const exif::TagEdit& e) { return e.ifd == ifd && e.tag == tag; }),
                     _edits.end());
        if (!exif::is_pointer_tag(ifd, tag) && !unchanged(ifd, tag, as_given))
            _edits.push_back({ifd, tag, std::move(value)});
        _written.insert({ifd, tag});
        ++_updated;
    }

    // A directory may hold one tag more than once; the document holds the value of its last entry.
    bool unchanged(exif::IfdKind ifd, std::uint16_t tag, const exif_json::ExportedEntry& as_given) const {
        const exif::Entry* entry = nullptr;
        for (const exif::Entry& e : _photo.ifd(ifd).entries) {
            if (e.tag == tag)
                entry = &e;
        }
        if (entry == nullptr)
            return false;
        const std::optional<exif_json::ExportedEntry> exported = exif_json::export_entry(*entry);
        return exported && exported->binary == as_given.binary && exported->value == as_given.value;
    }

    const exif::ExifData& _photo;
    const JsonObject& _xmp;
    std::vector<exif::TagEdit> _edits;
    std::vector<std::uint8_t> _thumbnail;
    bool _has_thumbnail = false;
    std::set<TagKey> _written;
    int _updated = 0;
    int _skipped = 0;
    std::vector<std::string> _errors;
};

// A write-back read, applied and encoded, ready to be written.
struct Prepared {
    Photo photo;
    std::optional<WriteBack> write_back;
    std::optional<exif::InsertSpansResult> inserted;
};

// Reads the photo once and encodes the whole new EXIF block: every refusal that does not depend on the
// file system comes here, before any file is made. Empty when it can go on, else the failure message.
std::string prepare(const std::string& photo_path, const JsonValue& document, Prepared& p) {
    if (std::string error = load_photo(photo_path, p.photo); !error.empty())
        return error;
    if (std::string shape = WriteBack::shape_error(document); !shape.empty())
        return shape;
    WriteBack& write_back = p.write_back.emplace(p.photo.exif.exif, p.photo.xmp);
    if (const JsonValue* binary = document.members().find("_binary_fields"))
        write_back.binary_pass(binary->members());
    const JsonObject& groups = document.members().find("exif")->members();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string& name = groups.name_at(i);
        const auto ifd = GROUP_TO_IFD.find(name);
        if (name == "XMP")
            write_back.xmp_group(groups.value_at(i).members());
        else if (ifd != GROUP_TO_IFD.end())
            write_back.directory_group(ifd_of_key(ifd->second), groups.value_at(i).members());
    }
    return write_back.updated() > 0 ? write_back.build(p.photo, p.inserted) : std::string();
}

std::string file_failure(const platform::RewriteResult& result, const std::string& photo_path) {
    if (result.changed_meanwhile)
        return "写入 JPEG 失败: 照片在回写期间被其他程序改动，已放弃回写，照片保持其改动后的内容: " +
               shown(photo_path);
    return (result.backup_failed ? "备份失败: " : "写入 JPEG 失败: ") + result.error;
}

// The whole write-back: read once, encode, check that the photo (and the backup) can be written, then
// the backup and the new photo from that one read. Nothing is changed unless all of it succeeds.
ExifJsonResult write_back(const std::string& photo_path, const JsonValue& document, bool backing_up) {
    try {
        Prepared p;
        if (std::string error = prepare(photo_path, document, p); !error.empty())
            return {false, error};
        const std::string backup_path = backup_path_of(photo_path);
        const std::string* backup = backing_up ? &backup_path : nullptr;
        const std::vector<platform::ByteView>* replacement = p.inserted ? &p.inserted->parts : nullptr;
        // The commit checks first that the photo and the backup can be written, before it makes any file.
        if (const platform::RewriteResult written = p.photo.file.commit(backup, replacement); !written.ok)
            return {false, file_failure(written, photo_path)};
        return {true, p.write_back->summary()};
    } catch (const std::bad_alloc&) {
        return {false, "写入 JPEG 失败: 内存不足: " + shown(photo_path)};
    }
}

} // namespace

std::string backup_path_of(const std::string& photo_path) {
    return photo_path + ".bak";
}

std::string check_writeback(const std::string& photo_path, const JsonValue& document) {
    try {
        Prepared p;
        if (std::string error = prepare(photo_path, document, p); !error.empty())
            return error;
        const std::string backup_path = backup_path_of(photo_path);
        const platform::RewriteResult checked = p.photo.file.check(&backup_path, p.inserted.has_value());
        return checked.ok ? std::string() : file_failure(checked, photo_path);
    } catch (const std::bad_alloc&) {
        return "读取 EXIF 失败: 内存不足: " + shown(photo_path);
    }
}

ExifJsonResult write_exif_json(const std::string& photo_path, const JsonValue& document) {
    return write_back(photo_path, document, false);
}

ExifJsonResult write_exif_json_with_backup(const std::string& photo_path, const JsonValue& document) {
    return write_back(photo_path, document, true);
}
