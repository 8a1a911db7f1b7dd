// The panel's whole path on any bytes as a photo file: the record (EXIF, XMP, file name, pixel size),
// its grouped display rows, the GPS summary and the panorama check. Inputs up to a full APP1 block, so
// that the value budget is reached.
// fuzz-options: -max_len=65536
#include "core/exif_manager.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QStringLiteral("/dev/shm/vellmark-fuzz-presentation-%1.jpg").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ExifManager manager;
    const ExifRecord& record = manager.read_exif(path);
    const GroupedExif grouped = manager.get_grouped_exif(path);
    for (const ExifGroup& group : grouped) {
        for (const ExifRow& row : group.rows) {
            if (row.text.size() > MAX_DISPLAY_TEXT || row.name.startsWith(QLatin1Char('_')))
                std::abort();
        }
    }
    manager.get_gps_summary(path);
    const PanoramaCheck check = manager.is_panorama(path);
    // The frame alone decides the size: whatever the EXIF holds, a readable frame gives a verdict.
    if (!record.contains(QStringLiteral("_error")) && check.reason == QStringLiteral("无法获取图片尺寸") &&
        record.find(QStringLiteral("ImageWidth"))->integer > 0 &&
        record.find(QStringLiteral("ImageHeight"))->integer > 0)
        std::abort();
    return 0;
}
