/*
 * Loads EXIF JSON documents and the EXIF of photos, and holds the tables that tie directory keys
 * to group names. parse_json_for_writeback reads a file whole and hands its text to
 * parse_json_bytes_for_writeback, which checks no more than that the top level is an object with
 * an "exif" member; the shape of the groups is checked later, by the write-back itself. Failures
 * travel as messages in the results.
 */
#include "utils/exif_json.h"

#include "exif/tag_tables.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "utils/json_reader.h"

#include <exception>
#include <new>

const std::vector<std::pair<std::string, std::string>> IFD_TO_GROUP = {
    {"0th", "Image"}, {"Exif", "EXIF"}, {"GPS", "GPS"}, {"Interop", "Interoperability"}, {"1st", "Thumbnail"},
};

// Built from IFD_TO_GROUP while the program starts, so it must stay below it in this source: such
// objects are initialised from top to bottom.
const std::map<std::string, std::string> GROUP_TO_IFD = [] {
    std::map<std::string, std::string> inverse;
    for (const auto& [ifd, group] : IFD_TO_GROUP)
        inverse.emplace(group, ifd);
    return inverse;
}();

const std::vector<std::string> XMP_TO_EXIF_TAGS = {
    "Make", "Model", "DateTime", "Software", "DateTimeOriginal", "ImageDescription", "DateTimeDigitized",
};

namespace {

struct DocumentText {
    bool ok = false;
    std::string message;
    std::string text;
};

// The whole document, held once: sized by the file and grown only if the file grows meanwhile, so that the
// text never costs twice its size on top of what the reader makes of it.
DocumentText read_document(const std::string& json_path) {
    DocumentText d;
    platform::InputFile file;
    // Opens without blocking on a FIFO and refuses a device without end; every message names the file.
    const platform::FileResult opened = file.open(json_path);
    if (!opened.ok) {
        d.message = opened.error;
        return d;
    }
    d.text.resize(std::size_t(file.size()));
    std::size_t done = 0;
    for (;;) {
        char spare[4096];
        const bool room = done < d.text.size();
        // With the buffer full, the read goes to `spare`: a file that kept its size answers 0
        // there and the text never grows.
        const std::int64_t n =
            room ? file.read(reinterpret_cast<std::uint8_t*>(&d.text[done]), d.text.size() - done)
                 : file.read(reinterpret_cast<std::uint8_t*>(spare), sizeof spare);
        if (n < 0) {
            d.message = platform::shown_path(json_path) + ": 无法读取";
            return d;
        }
        if (n == 0)
            break;
        // Here `done` equals the text's size, so the append lands just behind what was read.
        if (!room)
            d.text.append(spare, std::size_t(n));
        done += std::size_t(n);
    }
    // Cuts the zero bytes left over when the file turned out shorter than its size said.
    d.text.resize(done);
    d.ok = true;
    return d;
}

} // namespace

ParsedExifJson parse_json_for_writeback(const std::string& json_path) {
    ParsedExifJson parsed;
    try {
        const DocumentText document = read_document(json_path);
        if (!document.ok) {
            parsed.message = document.message;
            return parsed;
        }
        parsed = parse_json_bytes_for_writeback(document.text);
    } catch (const std::bad_alloc&) {
        parsed = ParsedExifJson();
        parsed.message = "内存不足";
    }
    // A failed read has already returned with the path in its message; the reader's, the check's
    // and the memory message get it here.
    if (!parsed.ok)
        parsed.message = platform::shown_path(json_path) + ": " + parsed.message;
    return parsed;
}

ParsedExifJson parse_json_bytes_for_writeback(std::string_view bytes) {
    ParsedExifJson parsed;
    JsonReadResult read = read_json_text(bytes);
    if (!read.ok) {
        parsed.message = read.message;
        return parsed;
    }
    // is_object() is asked first so that members() is called only on an object.
    if (!read.value.is_object() || read.value.members().find("exif") == nullptr) {
        parsed.message = "JSON 格式不正确：缺少 'exif' 字段";
        return parsed;
    }
    parsed.ok = true;
    parsed.document = std::move(read.value);
    return parsed;
}

namespace exif_json {

std::string _get_tag_name(exif::IfdKind ifd, std::uint16_t tag) {
    const char* name = exif::tag_name(ifd, tag);
    // The id goes in as decimal: 0xEA1C without a name becomes "Tag_59932".
    return name ? std::string(name) : "Tag_" + std::to_string(tag);
}

std::optional<std::uint16_t> _find_tag_id_by_name(const std::string& ifd_key, const std::string& name) {
    exif::IfdKind ifd;
    if (!exif::ifd_from_key(ifd_key, ifd))
        return std::nullopt;
    std::uint16_t tag = 0;
    if (!exif::find_tag_id_by_name(ifd, name, tag))
        return std::nullopt;
    return tag;
}

std::string read_photo_exif(platform::InputFile& photo, const std::string& path, exif::ReadResult& read) {
    const std::string failed = "读取 EXIF 失败: ";
    if (const platform::FileResult opened = photo.open(path); !opened.ok)
        return failed + opened.error;
    const exif::JpegHead head = exif::read_jpeg_segments(photo);
    if (!head.ok)
        return failed + head.error;
    // Up to here `read` is as the caller passed it; an empty return means that it is filled and
    // ok.
    read = exif::read_exif_from_jpeg(head.bytes.data(), head.bytes.size());
    if (!read.ok)
        return failed + read.error;
    return std::string();
}

} // namespace exif_json
