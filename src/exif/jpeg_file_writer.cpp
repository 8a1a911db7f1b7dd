#include "exif/exif_writer.h"

namespace exif {

WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts,
                            const platform::FileStamp* read_as) {
    const platform::FileResult written = platform::write_file_atomically(path, parts, read_as);
    return {written.ok, written.error, written.changed_meanwhile};
}

} // namespace exif
