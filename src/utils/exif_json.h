// EXIF JSON documents: exporting a photo's EXIF directories and XMP fields to one, and writing one
// back into a photo's EXIF. Failures are result values with the message the caller shows.
#pragma once

#include "exif/exif_reader.h"
#include "exif/exif_types.h"
#include "platform/file_ops.h"
#include "utils/json_value.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Directory key → group name, in the order of the groups in a document.
extern const std::vector<std::pair<std::string, std::string>> IFD_TO_GROUP;
// Group name → directory key, the exact inverse of IFD_TO_GROUP.
extern const std::map<std::string, std::string> GROUP_TO_IFD;
// The only XMP field names a write-back takes, always into IFD0.
extern const std::vector<std::string> XMP_TO_EXIF_TAGS;

struct ExifJsonResult {
    bool ok = false;
    std::string message; // export: the path written; write-back: the summary; failure: why (UTF-8)
};

// Writes the document of the photo at `photo_path` to `output_path`, or to the default path when
// that is empty. A device, FIFO or terminal at `output_path` is written into, never replaced. Paths are
// the system's bytes, names that are no UTF-8 included; the message then shows the path written with
// such bytes escaped.
ExifJsonResult export_exif_json(const std::string& photo_path, const std::string& output_path = {});

struct ExifJsonText {
    bool ok = false;
    std::string message;                          // why, when ok is false
    std::string text;                             // the document's bytes
    std::chrono::system_clock::time_point moment; // of the export
};

// The document export_exif_json would write, for a caller that sends it elsewhere (standard output).
ExifJsonText export_exif_json_text(const std::string& photo_path);

// The photo's folder joined with "EXIF_{stem}_{stamp}.json", {stamp} being `moment` in local time as
// yyyyMMdd_HHmmss.
std::string default_export_path(const std::string& photo_path, std::chrono::system_clock::time_point moment);

struct ParsedExifJson {
    bool ok = false;
    std::string message; // the reader's or the check's error text, when ok is false
    JsonValue document;
};

// The path as the system's bytes, names that are no UTF-8 included.
ParsedExifJson parse_json_for_writeback(const std::string& json_path);
// The same check on a document's bytes already in memory.
ParsedExifJson parse_json_bytes_for_writeback(std::string_view bytes);

// The backup's path beside the photo: the photo's path with ".bak" appended.
std::string backup_path_of(const std::string& photo_path);

// Whether write_exif_json_with_backup would take the document and the photo as they are: a JPEG whose EXIF
// is whole, a document of the right shape whose values all encode for their tags, a photo that may be
// replaced and a backup that may be written. Empty when it would, else the refusal, as that call gives it.
std::string check_writeback(const std::string& photo_path, const JsonValue& document);

// Applies a parsed document to the photo's EXIF and rewrites the photo in place, built from one complete
// and consistent read of it and streamed past its segments. A failure leaves the photo as it was, also
// when another program changed it since it was read.
ExifJsonResult write_exif_json(const std::string& photo_path, const JsonValue& document);

// The same with the backup: from that one read, the photo as it was goes to backup_path_of(photo) and
// replaces whatever is there (a link is replaced, never followed) just before the photo is replaced. A
// document that changes nothing leaves the photo alone and still makes the backup. A refusal or a failure
// leaves every file as it was, an earlier backup included; a failure of the backup's own is
// "备份失败: …", of the photo's "读取 EXIF 失败: …" or "写入 JPEG 失败: …". The photo's path is the
// system's bytes, names that are no UTF-8 included: the backup is those bytes and ".bak", messages show
// them escaped.
ExifJsonResult write_exif_json_with_backup(const std::string& photo_path, const JsonValue& document);

namespace exif_json {

// The document as export_exif_json writes it, for a photo's EXIF, XMP fields and the two times.
struct ExportInput {
    const exif::ExifData* exif = nullptr;
    JsonObject xmp;
    std::string source_file;
    std::chrono::system_clock::time_point export_time;
};
JsonValue build_export_document(const ExportInput& input);

// One directory entry as the document holds it: a member of its group, or of "_binary_fields" as
// "base64:…" text.
struct ExportedEntry {
    bool binary = false;
    JsonValue value;
};
// Empty for an entry that the document leaves out (an empty sequence, a value of an unknown type).
std::optional<ExportedEntry> export_entry(const exif::Entry& entry);

// The tag table's name for the id, or "Tag_{id}".
std::string _get_tag_name(exif::IfdKind ifd, std::uint16_t tag);

// A non-byte value as JSON; empty for an empty sequence or a value the reader could not decode.
std::optional<JsonValue> _exif_to_json(const exif::Value& value);

// The first id in the directory's table whose name is `name` exactly.
std::optional<std::uint16_t> _find_tag_id_by_name(const std::string& ifd_key, const std::string& name);

struct Conversion {
    bool ok = true;                   // false: the value is malformed, `error` says why
    std::optional<exif::Value> value; // empty with ok: the field is skipped
    std::string error;
};
Conversion _json_to_exif(const JsonValue& value);

// Opens the photo and reads its EXIF directories; empty on success, else the "读取 EXIF 失败: …"
// message. The photo stays open in `photo` for the caller's further reading.
std::string read_photo_exif(platform::InputFile& photo, const std::string& path, exif::ReadResult& read);

} // namespace exif_json
