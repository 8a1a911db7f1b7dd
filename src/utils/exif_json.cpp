#include "utils/exif_json.h"

#include "exif/tag_tables.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "utils/json_reader.h"

#include <QFile>

const QList<QPair<QString, QString>> IFD_TO_GROUP = {
    {QStringLiteral("0th"), QStringLiteral("Image")},
    {QStringLiteral("Exif"), QStringLiteral("EXIF")},
    {QStringLiteral("GPS"), QStringLiteral("GPS")},
    {QStringLiteral("Interop"), QStringLiteral("Interoperability")},
    {QStringLiteral("1st"), QStringLiteral("Thumbnail")},
};

const QHash<QString, QString> GROUP_TO_IFD = [] {
    QHash<QString, QString> inverse;
    for (const auto& [ifd, group] : IFD_TO_GROUP)
        inverse.insert(group, ifd);
    return inverse;
}();

const QStringList XMP_TO_EXIF_TAGS = {
    QStringLiteral("Make"),
    QStringLiteral("Model"),
    QStringLiteral("DateTime"),
    QStringLiteral("Software"),
    QStringLiteral("DateTimeOriginal"),
    QStringLiteral("ImageDescription"),
    QStringLiteral("DateTimeDigitized"),
};

namespace {

struct DocumentText {
    bool ok = false;
    QString message;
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
        d.message = QString::fromStdString(opened.error);
        return d;
    }
    d.text.resize(std::size_t(file.size()));
    std::size_t done = 0;
    for (;;) {
        char spare[4096];
        const bool room = done < d.text.size();
        const std::int64_t n =
            room ? file.read(reinterpret_cast<std::uint8_t*>(&d.text[done]), d.text.size() - done)
                 : file.read(reinterpret_cast<std::uint8_t*>(spare), sizeof spare);
        if (n < 0) {
            d.message =
                QStringLiteral("%1: 无法读取").arg(QString::fromStdString(platform::shown_path(json_path)));
            return d;
        }
        if (n == 0)
            break;
        if (!room)
            d.text.append(spare, std::size_t(n));
        done += std::size_t(n);
    }
    d.text.resize(done);
    d.ok = true;
    return d;
}

} // namespace

ParsedExifJson parse_json_for_writeback(const QString& json_path) {
    return parse_json_for_writeback(json_path.toStdString());
}

ParsedExifJson parse_json_for_writeback(const std::string& json_path) {
    ParsedExifJson parsed;
    try {
        const DocumentText document = read_document(json_path);
        if (!document.ok) {
            parsed.message = document.message;
            return parsed;
        }
        parsed = parse_json_bytes_for_writeback(
            QByteArray::fromRawData(document.text.data(), qsizetype(document.text.size())));
    } catch (const std::bad_alloc&) {
        parsed = ParsedExifJson();
        parsed.message = QStringLiteral("内存不足");
    }
    if (!parsed.ok)
        parsed.message = QStringLiteral("%1: %2").arg(QString::fromStdString(platform::shown_path(json_path)),
                                                      parsed.message);
    return parsed;
}

ParsedExifJson parse_json_bytes_for_writeback(const QByteArray& bytes) {
    ParsedExifJson parsed;
    JsonReadResult read =
        read_json_text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!read.ok) {
        parsed.message = QString::fromStdString(read.message);
        return parsed;
    }
    if (!read.value.is_object() || read.value.members().find("exif") == nullptr) {
        parsed.message = QStringLiteral("JSON 格式不正确：缺少 'exif' 字段");
        return parsed;
    }
    parsed.ok = true;
    parsed.document = std::move(read.value);
    return parsed;
}

namespace exif_json {

QString _get_tag_name(exif::IfdKind ifd, std::uint16_t tag) {
    const char* name = exif::tag_name(ifd, tag);
    return name ? QString::fromLatin1(name) : QStringLiteral("Tag_%1").arg(tag);
}

std::optional<std::uint16_t> _find_tag_id_by_name(const QString& ifd_key, const QString& name) {
    exif::IfdKind ifd;
    if (!exif::ifd_from_key(ifd_key.toStdString(), ifd))
        return std::nullopt;
    std::uint16_t tag = 0;
    if (!exif::find_tag_id_by_name(ifd, name.toStdString(), tag))
        return std::nullopt;
    return tag;
}

QString read_photo_exif(platform::InputFile& photo, const std::string& path, exif::ReadResult& read) {
    if (const platform::FileResult opened = photo.open(path); !opened.ok)
        return QStringLiteral("读取 EXIF 失败: %1").arg(QString::fromStdString(opened.error));
    const exif::JpegHead head = exif::read_jpeg_segments(photo);
    if (!head.ok)
        return QStringLiteral("读取 EXIF 失败: %1").arg(QString::fromStdString(head.error));
    read = exif::read_exif_from_jpeg(head.bytes.data(), head.bytes.size());
    if (!read.ok)
        return QStringLiteral("读取 EXIF 失败: %1").arg(QString::fromStdString(read.error));
    return QString();
}

} // namespace exif_json
