// Export: the photo's directories and XMP fields as an EXIF JSON document.
#include "utils/exif_json.h"

#include "exif/exif_reader.h"
#include "utils/base64_text.h"
#include "utils/error_text.h"
#include "utils/export_xmp_scan.h"
#include "utils/json_emitter.h"
#include "utils/mapped_file.h"

#include <QFile>
#include <QSaveFile>

namespace exif_json {

namespace {

// Every byte NUL or printable ASCII.
bool is_plain_text(const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) {
        if (b != 0 && (b < 0x20 || b > 0x7E))
            return false;
    }
    return true;
}

std::string base64_text(const std::vector<std::uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return "base64:" + base64_encode(view);
}

// A byte string's form: plain text without its trailing NULs in the group, anything else as base64.
ExportedEntry byte_string(const std::vector<std::uint8_t>& bytes) {
    if (is_plain_text(bytes)) {
        std::size_t length = bytes.size();
        while (length > 0 && bytes[length - 1] == 0)
            --length;
        return {false,
                JsonValue::string(std::string(bytes.begin(), bytes.begin() + static_cast<long>(length)))};
    }
    return {true, JsonValue::string(base64_text(bytes))};
}

} // namespace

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
            std::optional<JsonValue> encoded = _exif_to_json(item);
            if (encoded)
                items.push_back(std::move(*encoded));
        }
        return JsonValue::array(std::move(items));
    }
    case exif::Value::Kind::Null:
    case exif::Value::Kind::Bytes:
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
            exif::ifd_from_key(ifd_key.toStdString(), kind);
            const exif::Ifd& ifd = input.exif->ifd(kind);
            if (!ifd.present)
                continue;
            JsonObject group;
            for (const exif::Entry& entry : ifd.entries) {
                std::optional<ExportedEntry> exported = export_entry(entry);
                if (!exported)
                    continue;
                const std::string name = _get_tag_name(kind, entry.tag).toStdString();
                (exported->binary ? binary_fields : group).set(name, std::move(exported->value));
            }
            if (!group.empty())
                exif_groups.set(group_name.toStdString(), JsonValue::object(std::move(group)));
        }
    }
    if (!input.xmp.empty())
        exif_groups.set("XMP", JsonValue::object(input.xmp));
    if (input.exif != nullptr && !input.exif->thumbnail.empty())
        binary_fields.set("ThumbnailImage", JsonValue::string(base64_text(input.exif->thumbnail)));

    JsonObject document;
    document.set("version", JsonValue::string("1.1"));
    document.set("export_time", JsonValue::string(input.export_time_utc.toUTC()
                                                      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                                                      .toStdString()));
    document.set("source_file", JsonValue::string(input.source_file.toStdString()));
    document.set("exif", JsonValue::object(std::move(exif_groups)));
    document.set("_binary_fields", JsonValue::object(std::move(binary_fields)));
    return JsonValue::object(std::move(document));
}

} // namespace exif_json

namespace {

qsizetype last_separator(const QString& path) {
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
}

// The name without its last extension; a leading dot or a trailing one is no extension.
QString stem_of(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return name.left(dot);
    return name;
}

} // namespace

QString default_export_path(const QString& photo_path, const QDateTime& local_now) {
    const qsizetype cut = last_separator(photo_path);
    const QString folder = photo_path.left(cut + 1);
    const QString name = photo_path.mid(cut + 1);
    return folder + QStringLiteral("EXIF_%1_%2.json")
                        .arg(stem_of(name), local_now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

namespace {

ExifJsonResult export_document(const QString& photo_path, const QString& output_path) {
    // One look at the photo serves both the EXIF reader and the XMP scan.
    MappedFile photo(photo_path);
    exif::ReadResult read;
    if (const QString error = exif_json::read_photo_exif(photo, read); !error.isEmpty())
        return {false, error};

    exif_json::ExportInput input;
    input.exif = &read.exif;
    input.xmp = exif_json::scan_xmp_file(photo);
    input.source_file = photo_path.mid(last_separator(photo_path) + 1);
    const QDateTime now = QDateTime::currentDateTime();
    input.export_time_utc = now.toUTC();
    const std::string text = emit_json(exif_json::build_export_document(input));

    const QString target = output_path.isEmpty() ? default_export_path(photo_path, now) : output_path;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        return {false, QStringLiteral("无法写入 %1: %2").arg(target, chinese_error_text(file.errorString()))};
    }
    return {true, target};
}

} // namespace

ExifJsonResult export_exif_json(const QString& photo_path, const QString& output_path) {
    try {
        return export_document(photo_path, output_path);
    } catch (const std::bad_alloc&) {
        return {false, QStringLiteral("内存不足: %1").arg(photo_path)};
    }
}
