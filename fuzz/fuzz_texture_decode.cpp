// The texture loader's decode on any bytes as a JPEG file in memory: plan the scale and the narrowed
// size for a 2048×1024 box, then decode every row. Headers over 4 megapixels are skipped before
// decoding, so each run stays small in time and memory.
#include "view/jpeg_stream.h"
#include "view/texture_decoder.h"

#include <cstdlib>

namespace {
constexpr long long MAX_PIXELS = 4LL * 1024 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        JpegStream header;
        if (!header.open_memory(data, size))
            return 0;
        if (static_cast<long long>(header.width()) * header.height() > MAX_PIXELS)
            return 0;
    }
    TextureDecoder decoder;
    if (!decoder.prepare_memory(data, size, 2048, 1024))
        return 0;
    int last = 0;
    const bool ok = decoder.run([&](int rows) { last = rows; }, nullptr);
    const texture_loader::DecodedImage image = decoder.take_image();
    if (ok && (last != image.height || image.pixels.size() != static_cast<size_t>(image.width) * 3 *
                                                                  static_cast<size_t>(image.height)))
        std::abort();
    if (!ok && (decoder.cause.isEmpty() || !image.pixels.empty()))
        std::abort();
    return 0;
}
