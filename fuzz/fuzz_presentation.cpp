// The panel's whole path on any bytes as a photo file: the record (EXIF, XMP, file name, pixel size),
// its grouped display rows, the GPS summary and the panorama check. Inputs up to a full APP1 block, so
// that the value budget is reached.
// fuzz-options: -max_len=65536
#include "core/exif_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::size_t code_points(const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        "/dev/shm/vellmark-fuzz-presentation-" + std::to_string(::getpid()) + ".jpg";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            std::abort();
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ExifManager manager;
    const ExifRecord& record = manager.read_exif(path);
    const GroupedExif grouped = manager.get_grouped_exif(path);
    for (const ExifGroup& group : grouped) {
        for (const ExifRow& row : group.rows) {
            if (code_points(row.text) > MAX_DISPLAY_TEXT || (!row.name.empty() && row.name[0] == '_'))
                std::abort();
        }
    }
    manager.get_gps_summary(path);
    const PanoramaCheck check = manager.is_panorama(path);
    // The frame alone decides the size: whatever the EXIF holds, a readable frame gives a verdict.
    if (!record.contains("_error") && check.reason == "无法获取图片尺寸" &&
        record.find("ImageWidth")->integer > 0 && record.find("ImageHeight")->integer > 0)
        std::abort();
    return 0;
}
