#include "exif/exif_writer.h"

namespace exif {

WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts,
                            const std::function<void()>& release) {
    const platform::FileResult written = platform::write_file_atomically(path, parts, release);
    return {written.ok, written.error};
}

} // namespace exif
