// Export: the photo's directories and XMP fields as an EXIF JSON document.
#include "utils/exif_json.h"

#include "exif/exif_reader.h"
#include "platform/output_file.h"
#include "platform/path_text.h"
#include "utils/base64_text.h"
#include "utils/export_xmp_scan.h"
#include "utils/json_emitter.h"
#include "utils/time_text.h"

#include <new>

namespace exif_json {

namespace {

// Every byte NUL or printable ASCII.
bool is_plain_text(const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) {
        // Tabs, line breaks and bytes from 0x7F up fail, so a text with them travels as base64 and
        // keeps every byte.
        if (b != 0 && (b < 0x20 || b > 0x7E))
            return false;
    }
    // No bytes at all count as plain and end up as an empty string in the group.
    return true;
}

std::string base64_text(const std::vector<std::uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The write-back tells base64 from plain text by this prefix.
    return "base64:" + base64_encode(view);
}

// A byte string's form: plain text without its trailing NULs in the group, anything else as base64.
ExportedEntry byte_string(const std::vector<std::uint8_t>& bytes) {
    if (is_plain_text(bytes)) {
        // Only the NULs at the end go: "abc\0\0" becomes "abc", while "a\0b\0" keeps its inner NUL
        // as "a\0b".
        std::size_t length = bytes.size();
        while (length > 0 && bytes[length - 1] == 0)
            --length;
        return {false,
                JsonValue::string(std::string(bytes.begin(), bytes.begin() + static_cast<long>(length)))};
    }
    return {true, JsonValue::string(base64_text(bytes))};
}

} // namespace

// Calls itself for the items of a sequence. A rational becomes a two-number array, so 1/125 is [1,
// 125] and a sequence of three rationals is an array of three such pairs, the shape that
// _json_to_exif reads back as rationals.
std::optional<JsonValue> _exif_to_json(const exif::Value& value) {
    switch (value.kind) {
    case exif::Value::Kind::Integer:
        return JsonValue::integer(value.integer);
    case exif::Value::Kind::Real:
        return JsonValue::real(value.real);
    case exif::Value::Kind::Text:
        return JsonValue::string(value.text);
    case exif::Value::Kind::Rational:
        return JsonValue::array(
            {JsonValue::integer(value.rational.num), JsonValue::integer(value.rational.den)});
    case exif::Value::Kind::Sequence: {
        if (value.items.empty())
            return std::nullopt;
        std::vector<JsonValue> items;
        items.reserve(value.items.size());
        for (const exif::Value& item : value.items) {
            // An item with no JSON form is dropped, so the array may be shorter than the sequence.
            std::optional<JsonValue> encoded = _exif_to_json(item);
            if (encoded)
                items.push_back(std::move(*encoded));
        }
        return JsonValue::array(std::move(items));
    }
    case exif::Value::Kind::Null:
    case exif::Value::Kind::Bytes:
        // Bytes have no form here: export_entry hands them to byte_string before it calls this,
        // and inside a sequence they are left out.
        break;
    }
    return std::nullopt;
}

std::optional<ExportedEntry> export_entry(const exif::Entry& entry) {
    // ASCII entries go by their raw bytes so that inner NULs and control bytes count.
    if (entry.type == exif::TYPE_ASCII)
        return byte_string(entry.raw);
    if (entry.value.kind == exif::Value::Kind::Bytes)
        return byte_string(entry.value.bytes);
    if (std::optional<JsonValue> encoded = _exif_to_json(entry.value))
        return ExportedEntry{false, std::move(*encoded)};
    return std::nullopt;
}

JsonValue build_export_document(const ExportInput& input) {
    JsonObject exif_groups;
    JsonObject binary_fields;
    if (input.exif != nullptr) {
        for (const auto& [ifd_key, group_name] : IFD_TO_GROUP) {
            exif::IfdKind kind;
            exif::ifd_from_key(ifd_key, kind);
            const exif::Ifd& ifd = input.exif->ifd(kind);
            if (!ifd.present)
                continue;
            JsonObject group;
            for (const exif::Entry& entry : ifd.entries) {
                std::optional<ExportedEntry> exported = export_entry(entry);
                if (!exported)
                    continue;
                // Binary values of all directories share one flat object without their group's
                // name; the write-back finds the directory again from the tag's name.
                const std::string name = _get_tag_name(kind, entry.tag);
                (exported->binary ? binary_fields : group).set(name, std::move(exported->value));
            }
            // A directory with nothing in plain form gets no group, even if it gave binary fields.
            if (!group.empty())
                exif_groups.set(group_name, JsonValue::object(std::move(group)));
        }
    }
    if (!input.xmp.empty())
        exif_groups.set("XMP", JsonValue::object(input.xmp));
    if (input.exif != nullptr && !input.exif->thumbnail.empty())
        binary_fields.set("ThumbnailImage", JsonValue::string(base64_text(input.exif->thumbnail)));

    JsonObject document;
    document.set("version", JsonValue::string("1.1"));
    document.set("export_time", JsonValue::string(utc_time_text(input.export_time)));
    document.set("source_file", JsonValue::string(input.source_file));
    // Set even when it is empty: parse_json_bytes_for_writeback refuses a document without it.
    document.set("exif", JsonValue::object(std::move(exif_groups)));
    document.set("_binary_fields", JsonValue::object(std::move(binary_fields)));
    return JsonValue::object(std::move(document));
}

} // namespace exif_json

namespace {

std::size_t last_separator(const std::string& path) {
#ifdef _WIN32
    // Windows takes both slashes; elsewhere a backslash is an ordinary character of a name.
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

// The name without its last extension; a leading dot or a trailing one is no extension.
std::string stem_of(const std::string& name) {
    // "a.b.jpg" gives "a.b", while ".jpg" and "a." stay whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot < name.size() - 1)
        return name.substr(0, dot);
    return name;
}

// What follows the last separator, all of it when there is none.
std::string name_of(const std::string& path) {
    const std::size_t cut = last_separator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string default_export_path(const std::string& photo_path, std::chrono::system_clock::time_point moment) {
    const std::size_t cut = last_separator(photo_path);
    // The separator stays on the folder, so "p/a.jpg" gives "p/EXIF_a_{stamp}.json"; a bare name
    // gives a path relative to the current directory.
    const std::string folder = cut == std::string::npos ? std::string() : photo_path.substr(0, cut + 1);
    return folder + "EXIF_" + stem_of(name_of(photo_path)) + "_" + local_stamp_text(moment) + ".json";
}

namespace {

ExifJsonText document_text(const std::string& photo_path) {
    // One look at the photo serves both the EXIF reader and the XMP scan.
    platform::InputFile photo;
    exif::ReadResult read;
    ExifJsonText out;
    // An empty message is the sign of success here; the photo then stays open for the XMP scan
    // below.
    out.message = exif_json::read_photo_exif(photo, photo_path, read);
    if (!out.message.empty())
        return out;

    exif_json::ExportInput input;
    // Points into the local `read`, which lives until the document has been built and emitted.
    input.exif = &read.exif;
    input.xmp = exif_json::export_xmp_of_file(photo);
    // The document is UTF-8 text: a name that is no UTF-8 goes in escaped.
    input.source_file = platform::shown_path(name_of(photo_path));
    // One moment serves both export_time and, through out.moment, the stamp in the default file
    // name, so both mean the same instant.
    out.moment = std::chrono::system_clock::now();
    input.export_time = out.moment;
    out.text = emit_json(exif_json::build_export_document(input));
    out.ok = true;
    return out;
}

} // namespace

ExifJsonText export_exif_json_text(const std::string& photo_path) {
    try {
        return document_text(photo_path);
    } catch (const std::bad_alloc&) {
        // A fresh result, so that nothing half made goes out with the failure.
        ExifJsonText failed;
        failed.message = "内存不足: " + platform::shown_path(photo_path);
        return failed;
    }
}

ExifJsonResult export_exif_json(const std::string& photo_path, const std::string& output_path) {
    const ExifJsonText document = export_exif_json_text(photo_path);
    // Nothing is written unless the whole document is ready, so a photo that cannot be read never
    // touches the target.
    if (!document.ok)
        return {false, document.message};
    const std::string target =
        output_path.empty() ? default_export_path(photo_path, document.moment) : output_path;
    // The view points into document.text, so the document must outlive the call.
    const platform::FileResult written = platform::write_output_file(
        target, {{reinterpret_cast<const std::uint8_t*>(document.text.data()), document.text.size()}});
    if (!written.ok)
        return {false, written.error};
    return {true, platform::shown_path(target)};
}
