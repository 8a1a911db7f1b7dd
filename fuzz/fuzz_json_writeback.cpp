// EXIF JSON write-back on any bytes as the document, into a fresh copy of a fixture photo in a temporary
// folder (the input's length picks which). A refused document leaves the photo byte-identical; an
// accepted one leaves a photo whose EXIF reads.
#include "exif/exif_reader.h"
#include "utils/exif_json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QList<QByteArray> photos;

    // tmpfs when there is one: every write-back flushes the photo and its folder.
    Fixture()
        : dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
              QStringLiteral("/vellmark-fuzz-XXXXXX")) {
        for (const char* name : {"photo_3x2.jpg", "maker_note_thumb.jpg", "no_exif.jpg", "gps_ii.jpg"}) {
            QFile f(QStringLiteral(VELLMARK_SEED_PHOTOS "/") + QLatin1String(name));
            if (!f.open(QIODevice::ReadOnly))
                std::abort();
            photos.append(f.readAll());
        }
        if (!dir.isValid())
            std::abort();
    }
};

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    const ParsedExifJson parsed =
        parse_json_bytes_for_writeback(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok)
        return 0;
    const QByteArray& original = fixture.photos[static_cast<qsizetype>(size % fixture.photos.size())];
    const QString path = fixture.dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(original) != original.size())
            std::abort();
    }
    const ExifJsonResult result = write_exif_json(path.toStdString(), parsed.document);
    const QByteArray after = read_all(path);
    if (!result.ok) {
        if (after != original)
            std::abort();
        return 0;
    }
    const exif::ReadResult back = exif::read_exif_from_jpeg(
        reinterpret_cast<const uint8_t*>(after.constData()), static_cast<size_t>(after.size()));
    if (!back.ok)
        std::abort();
    return 0;
}
