/*
 * Times libjpeg decoding a file to RGB, either through a 16-row buffer overwritten on each pass or
 * into one whole image. Both functions start the clock before StartedDecode opens the file and
 * stop it after finish(), so opening, header parsing and teardown count in the figure. A file that
 * does not open gives a result with ok false and zeros.
 */
#include "support/plain_decode.h"

#include "view/row_narrower.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace bench {

namespace {

// A started decompression of a file at scale_eighths/8 into RGB; finished and closed by finish() or when it
// goes.
class StartedDecode {
public:
    StartedDecode(const std::string& path, int scale_eighths) : _in(std::fopen(path.c_str(), "rb")) {
        if (!_in)
            return;
        cinfo.err = jpeg_std_error(&_err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, _in);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        // The scale goes in after the header is read, which sets defaults, and before the start,
        // which fixes output_width and output_height. At 4/8 a 6000-pixel row comes out 3000 wide.
        cinfo.scale_num = static_cast<unsigned>(scale_eighths);
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
    }
    // A copy would close the same file twice, and its cinfo.err would still point at the _err of
    // the first object.
    StartedDecode(const StartedDecode&) = delete;
    StartedDecode& operator=(const StartedDecode&) = delete;
    ~StartedDecode() { finish(); }
    // All rows must have been read, since libjpeg treats finishing early as a fatal error.
    // Clearing _in turns the destructor's later call into a no-op.
    void finish() {
        if (!_in)
            return;
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(_in);
        _in = nullptr;
    }
    bool ok() const { return _in != nullptr; }

    jpeg_decompress_struct cinfo{};

private:
    FILE* _in;
    jpeg_error_mgr _err{};
};

} // namespace

PlainDecode plain_decode(const std::string& path, int scale_eighths, int narrow_width) {
    const auto start = std::chrono::steady_clock::now();
    StartedDecode decode(path, scale_eighths);
    if (!decode.ok())
        return {};
    jpeg_decompress_struct& cinfo = decode.cinfo;
    const int w = static_cast<int>(cinfo.output_width);
    const int h = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> rows(static_cast<size_t>(w) * 3 * 16);
    std::vector<uint8_t> narrowed;
    std::unique_ptr<RowNarrower> narrower;
    if (narrow_width > 0 && narrow_width < w) {
        // Keeps the aspect ratio, rounding down: 6000x3000 narrowed to 1500 gives 3000 * 1500 /
        // 6000 = 750 rows.
        const int nh = static_cast<int>(static_cast<long long>(h) * narrow_width / w);
        narrowed.resize(static_cast<size_t>(narrow_width) * nh * 3);
        const size_t out_bytes = static_cast<size_t>(narrow_width) * 3;
        narrower = std::make_unique<RowNarrower>(w, h, narrow_width, nh, [&narrowed, out_bytes](int y) {
            return narrowed.data() + y * out_bytes;
        });
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW p[16];
        for (int i = 0; i < 16; ++i)
            p[i] = rows.data() + static_cast<size_t>(i) * w * 3;
        // libjpeg may deliver fewer than 16 rows, so only the first got rows are fresh; the rest
        // are left from an earlier pass.
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, p, 16);
        if (narrower)
            for (JDIMENSION i = 0; i < got; ++i)
                narrower->push_row(p[i]);
    }
    decode.finish();
    return {true, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), w, h};
}

WholeDecode decode_whole(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    StartedDecode decode(path, 8);
    if (!decode.ok())
        return {};
    jpeg_decompress_struct& cinfo = decode.cinfo;
    WholeDecode out;
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const size_t row_bytes = static_cast<size_t>(out.width) * 3;
    out.pixels.resize(row_bytes * static_cast<size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW p[16];
        // Pointers past the image are clamped to the last row. With 20 rows, the pass starting at
        // row 16 gets rows 16 to 19 and then row 19 twelve more times.
        for (int i = 0; i < 16; ++i)
            p[i] = out.pixels.data() +
                   std::min<size_t>(cinfo.output_scanline + i, cinfo.output_height - 1) * row_bytes;
        jpeg_read_scanlines(&cinfo, p, 16);
    }
    decode.finish();
    out.ok = true;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

} // namespace bench
