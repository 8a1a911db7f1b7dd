// libFuzzer target for the EXIF codec: read any bytes as a JPEG; when they read, rewrite every tag,
// add tags in new directories and a thumbnail, and check that the new block reads back.
// Build: clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_exif_codec.cpp \
//        src/exif/*.cpp src/platform/shell_linux.cpp -o fuzz_exif_codec
// Run:   ./fuzz_exif_codec -max_len=4096 CORPUS_DIR tests/data
#include "exif/exif_reader.h"
#include "exif/exif_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace exif;
    jpeg_pixel_size(data, size);
    const ReadResult r = read_exif_from_jpeg(data, size);
    if (!r.ok) {
        return 0;
    }
    std::vector<TagEdit> edits = {{IfdKind::Zeroth, 271, Value::from_text("a maker name longer than most")},
                                  {IfdKind::Gps, 1, Value::from_text("N")},
                                  {IfdKind::Exif, 42016, Value::from_text("x")}};
    for (std::size_t k = 0; k < IFD_COUNT; ++k) {
        for (const Entry& e : r.exif.ifds[k].entries) {
            edits.push_back({static_cast<IfdKind>(k), e.tag, e.value});
        }
    }
    const std::vector<uint8_t> thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    const BuildResult b = build_tiff(&r.exif, edits, &thumbnail);
    if (b.ok) {
        if (!read_tiff(b.tiff.data(), b.tiff.size()).ok) {
            __builtin_trap();
        }
        insert_exif(std::vector<uint8_t>(data, data + size), b.tiff);
    }
    return 0;
}
