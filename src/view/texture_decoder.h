// One photo's decode for the texture loader: plans the DCT scale and the narrowed size, then
// decodes on a helper thread while the calling thread narrows or copies the rows into the image.
// A multi-scan file keeps its whole image's coefficients meanwhile: one that needs more than the
// budget is refused, and one whose coefficients fit only beside a smaller texture is reduced further.
#pragma once

#include "core/texture_loader.h"
#include "view/jpeg_stream.h"
#include "view/row_bands.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class TextureDecoder {
public:
    using Progress = std::function<void(int rows_finished)>;

    // Opens the file and plans the output size; the photo is reduced in proportion to fit the box.
    bool prepare(const QString& filepath, int max_width, int max_height);
    // The same for a whole JPEG file in memory; the bytes must outlive the decoder.
    bool prepare_memory(const uint8_t* data, size_t size, int max_width, int max_height);
    // Decodes every row into bands; progress (may be empty) hears of each finished chunk of rows.
    bool run(const Progress& progress, const std::atomic<bool>* cancel);
    // The decoded image in one buffer, for callers that want it whole; the bands go as it is made.
    texture_loader::DecodedImage take_image();

    // The planned size; its pixels stay empty, the rows are in bands.
    texture_loader::DecodedImage image;
    RowBands bands;
    // Taken while a failed decode frees its bands, for readers of the rows on other threads.
    std::mutex* bands_guard = nullptr;
    QString cause;

private:
    bool _fail(const QString& text);
    bool _plan(int max_width, int max_height);

    JpegStream _stream;
    int _decoded_width = 0;
    int _decoded_height = 0;
};
