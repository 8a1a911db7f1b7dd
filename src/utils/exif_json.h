// EXIF JSON documents: exporting a photo's EXIF directories and XMP fields to one, and writing one
// back into a photo's EXIF. Failures are result values with the message the caller shows.
#pragma once

#include "exif/exif_reader.h"
#include "exif/exif_types.h"
#include "utils/json_value.h"
#include "utils/mapped_file.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

// Directory key → group name, in the order of the groups in a document.
extern const QList<QPair<QString, QString>> IFD_TO_GROUP;
// Group name → directory key, the exact inverse of IFD_TO_GROUP.
extern const QHash<QString, QString> GROUP_TO_IFD;
// The only XMP field names a write-back takes, always into IFD0.
extern const QStringList XMP_TO_EXIF_TAGS;

struct ExifJsonResult {
    bool ok = false;
    QString message; // export: the path written; write-back: the summary; failure: why
};

// Writes the document of the photo at `photo_path` to `output_path`, or to the default path when
// that is empty. A device, FIFO or terminal at `output_path` is written into, never replaced. The
// std::string form takes paths as the system's bytes, for names that are no UTF-8; the message then
// shows the path written with such bytes escaped.
ExifJsonResult export_exif_json(const QString& photo_path, const QString& output_path = QString());
ExifJsonResult export_exif_json(const std::string& photo_path, const std::string& output_path);

struct ExifJsonText {
    bool ok = false;
    QString message;      // why, when ok is false
    std::string text;     // the document's bytes
    QDateTime local_time; // the moment of the export
};

// The document export_exif_json would write, for a caller that sends it elsewhere (standard output).
ExifJsonText export_exif_json_text(const QString& photo_path);
ExifJsonText export_exif_json_text(const std::string& photo_path);

// The photo's folder joined with "EXIF_{stem}_{stamp}.json", {stamp} being `local_now` as
// yyyyMMdd_HHmmss.
QString default_export_path(const QString& photo_path, const QDateTime& local_now);
std::string default_export_path(const std::string& photo_path, const QDateTime& local_now);

struct ParsedExifJson {
    bool ok = false;
    QString message; // the reader's or the check's error text, when ok is false
    JsonValue document;
};

ParsedExifJson parse_json_for_writeback(const QString& json_path);
// The path as the system's bytes, for names that are no UTF-8.
ParsedExifJson parse_json_for_writeback(const std::string& json_path);
// The same check on a document's bytes already in memory.
ParsedExifJson parse_json_bytes_for_writeback(const QByteArray& bytes);

// Whether write_exif_json would take the document and the photo as they are: a JPEG whose EXIF is
// whole, and a document of the right shape. Empty when it would, else the refusal. Checked before the
// backup copy, so that a refused write-back leaves nothing behind.
QString check_writeback(const QString& photo_path, const JsonValue& document);
QString check_writeback(const std::string& photo_path, const JsonValue& document);

// Applies a parsed document to the photo's EXIF and rewrites the photo in place. A failure leaves
// the photo as it was, also when another program changed it since it was read.
ExifJsonResult write_exif_json(const QString& photo_path, const JsonValue& document);
// The photo's path as the system's bytes, for names that are no UTF-8.
ExifJsonResult write_exif_json(const std::string& photo_path, const JsonValue& document);

namespace exif_json {

// The document as export_exif_json writes it, for a photo's EXIF, XMP fields and the two times.
struct ExportInput {
    const exif::ExifData* exif = nullptr;
    JsonObject xmp;
    QString source_file;
    QDateTime export_time_utc;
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
QString _get_tag_name(exif::IfdKind ifd, std::uint16_t tag);

// A non-byte value as JSON; empty for an empty sequence or a value the reader could not decode.
std::optional<JsonValue> _exif_to_json(const exif::Value& value);

// The first id in the directory's table whose name is `name` exactly.
std::optional<std::uint16_t> _find_tag_id_by_name(const QString& ifd_key, const QString& name);

struct Conversion {
    bool ok = true;                   // false: the value is malformed, `error` says why
    std::optional<exif::Value> value; // empty with ok: the field is skipped
    std::string error;
};
Conversion _json_to_exif(const JsonValue& value);

// Opens the photo and reads its EXIF directories; empty on success, else the "读取 EXIF 失败: …"
// message. The photo stays open in `photo` for the caller's further reading.
QString read_photo_exif(MappedFile& photo, exif::ReadResult& read);

} // namespace exif_json
