/*
 * Moves rows from a background decode into the renderer's photo storage, a slice per step() call.
 * Each step reads the decode's progress, reserves storage once the size is planned, then copies
 * from where the last step stopped. The photo goes on show only after its last row; success,
 * failure and cancel all set _ended, after which step() just returns true.
 */
#include "view/software_upload.h"

#include "view/background_decode.h"
#include "view/software_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SoftwareUpload::SoftwareUpload(BackgroundDecode& decode, SoftwareRenderer& renderer)
    : _decode(decode), _renderer(renderer) {
    _decode.stream_rows();
}

bool SoftwareUpload::_fail(const QString& cause) {
    _renderer.release();
    _ended = true;
    _result = {};
    _result.message = texture_loader::load_failure(_decode.filepath, cause);
    return true;
}

void SoftwareUpload::cancel() {
    if (_ended)
        return;
    _ended = true;
    _result = {};
    _result.message = texture_loader::load_failure(_decode.filepath, QStringLiteral("已取消"));
}

bool SoftwareUpload::step(std::chrono::steady_clock::time_point deadline) {
    if (_ended)
        return true;
    const BackgroundDecode::Progress state = _decode.progress();
    if (state.done && !state.ok)
        return _fail(_decode.cause());
    if (!state.planned)
        return false;
    const int width = _decode.width();
    const int height = _decode.height();
    if (!_reserved) {
        _renderer.reserve(width, height);
        _reserved = true;
    }
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    // Held for the whole copy, so a failing decode can't free a band under memcpy. The progress
    // was read before this, so row() may already be null.
    const std::unique_lock<std::mutex> rows_held = _decode.hold_rows();
    while (_copied < state.rows_ready) {
        const uint8_t* first = _decode.row(_copied);
        if (!first)
            break; // the decode failed since; a later step reports why
        // The rows of one band lie together.
        const int end = std::min(_decode.band_end(_copied), state.rows_ready);
        // With _copied at 128, a band ending at 256 and 200 rows ready, this copies 72 rows and
        // the next step resumes at 200.
        std::memcpy(_renderer.row(_copied), first, row_bytes * static_cast<size_t>(end - _copied));
        _copied = end;
        _decode.release_above(_copied);
        // Tested after the copy, so a step that starts past its deadline still gets one run of
        // ready rows across.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (_copied < height)
        return false;
    _renderer.set_loaded();
    std::printf("[Texture] Copied %dx%d RGB for software rendering\n", width, height);
    std::fflush(stdout);
    _ended = true;
    _result.ok = true;
    _result.width = width;
    _result.height = height;
    return true;
}
