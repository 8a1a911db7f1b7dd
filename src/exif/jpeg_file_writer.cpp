#include "exif/exif_writer.h"

namespace exif {

WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts) {
    const platform::FileResult written = platform::write_file_atomically(path, parts);
    return {written.ok, written.error};
}

} // namespace exif
