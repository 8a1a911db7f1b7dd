// The EXIF reader on any bytes as a whole JPEG file. When they read, every tag is written back
// unchanged plus a few new ones in new directories and a thumbnail, and the new block must read again:
// the writer trusts what the reader delivered, so a hostile original reaches it here. A damaged block is
// refused by the writer; an undamaged one must give an undamaged one.
// fuzz-options: -max_len=65536
#include "exif/exif_reader.h"
#include "exif/exif_writer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace exif;
    jpeg_pixel_size(data, size);
    const ReadResult r = read_exif_from_jpeg(data, size);
    if (!r.ok)
        return 0;
    std::vector<TagEdit> edits = {{IfdKind::Zeroth, 271, Value::from_text("a maker name longer than most")},
                                  {IfdKind::Gps, 1, Value::from_text("N")},
                                  {IfdKind::Exif, 42016, Value::from_text("x")}};
    for (std::size_t k = 0; k < IFD_COUNT; ++k)
        for (const Entry& e : r.exif.ifds[k].entries)
            edits.push_back({static_cast<IfdKind>(k), e.tag, e.value});
    const std::vector<uint8_t> thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    const BuildResult b = build_tiff(&r.exif, edits, &thumbnail);
    if (!b.ok)
        return 0;
    if (!r.exif.damage.empty() || b.tiff.size() > MAX_TIFF_SIZE)
        std::abort();
    const ReadResult again = read_tiff(b.tiff.data(), b.tiff.size());
    if (!again.ok || !again.exif.damage.empty())
        std::abort();
    const InsertSpansResult inserted = insert_exif(data, size, b.tiff);
    const std::vector<uint8_t> jpeg = inserted.ok ? inserted.joined() : std::vector<uint8_t>();
    if (inserted.ok && !read_exif_from_jpeg(jpeg.data(), jpeg.size()).ok)
        std::abort();
    return 0;
}
