/*
 * Compresses an RGB image in memory and returns either the JPEG bytes or an error text. libjpeg
 * reports a fatal error through on_error, which stores the message and jumps back into
 * encode_jpeg, where the cleanup runs and the failure is returned.
 */
#include "view/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

struct ErrorManager {
    // Must stay the first member: on_error casts the jpeg_error_mgr pointer back to ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

} // namespace

JpegEncodeResult encode_jpeg(const uint8_t* rgb, int width, int height, int stride, int quality) {
    JpegEncodeResult result;
    if (!rgb || width < 1 || height < 1 || stride < width * 3) {
        result.error = "invalid image";
        return result;
    }
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    // Set after jpeg_std_error, which fills in the default handler that would exit the process.
    errors.base.error_exit = on_error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing below owns memory outside libjpeg's own pools and its output buffer.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        result.error = errors.message;
        return result;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after jpeg_finish_compress, which flushes the last data and sets the final
    // buffer and size.
    result.bytes.assign(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    result.ok = true;
    return result;
}
