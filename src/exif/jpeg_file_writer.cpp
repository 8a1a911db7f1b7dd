#include "exif/exif_writer.h"

#include "platform/shell.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace exif {

WriteResult write_jpeg_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const platform::ShellResult written = platform::write_file_atomically(path, bytes);
    return {written.ok, written.error};
}

WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts) {
    std::vector<platform::ByteView> views;
    views.reserve(parts.size());
    for (const ByteSpan& part : parts)
        views.push_back({part.data, part.size});
    const platform::ShellResult written = platform::write_file_atomically(path, views);
    return {written.ok, written.error};
}

WriteResult write_jpeg_exif(const std::string& path, const std::vector<uint8_t>& tiff) {
    WriteResult r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = "cannot open " + path + ": " + std::strerror(errno);
        return r;
    }
    const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        r.error = "cannot read " + path;
        return r;
    }
    const InsertSpansResult inserted = insert_exif(jpeg.data(), jpeg.size(), tiff);
    if (!inserted.ok) {
        r.error = inserted.error;
        return r;
    }
    return write_jpeg_file(path, inserted.parts);
}

} // namespace exif
