/*
 * Decodes one photo on a worker thread and reports how many rows from the top are finished. The
 * constructor starts _run, which waits out a pause, prepares the decoder, checks the image size
 * and then decodes; as rows are finished, _on_rows publishes the count and may block the worker.
 * _mutex guards the progress, pause, streaming and release state, and _changed wakes both sides:
 * the caller in wait_for, and the worker when it is paused or too far ahead. Every way out of _run
 * goes through _finish, which wait_for depends on to return.
 */
#include "view/background_decode.h"

#include <algorithm>
#include <exception>
#include <system_error>

BackgroundDecode::BackgroundDecode(const QString& filepath, texture_loader::DecodeLimits limits, bool paused,
                                   size_t max_image_bytes)
    : filepath(filepath), limits(limits), max_image_bytes(max_image_bytes), _paused(paused) {
    // Set before the thread starts, since the decoder shares this mutex with readers that call
    // hold_rows.
    _decoder.bands_guard = &_rows_mutex;
    try {
        _thread = std::thread([this] { _run(); });
    } catch (const std::system_error& e) {
        // The load must not run on the caller's thread instead: that is the GUI thread.
        _decoder.cause = QStringLiteral("无法启动解码线程: %1").arg(QString::fromLocal8Bit(e.what()));
        // Marks the decode done, or wait_for would block forever with no thread to wake it.
        _finish(false);
    }
}

BackgroundDecode::~BackgroundDecode() {
    cancel();
    if (_thread.joinable())
        _thread.join();
}

void BackgroundDecode::cancel() {
    std::lock_guard<std::mutex> lock(_mutex);
    _cancel = true;
    // A worker parked by a pause or by the streaming limit sees the flag only if it is woken.
    _changed.notify_all();
}

void BackgroundDecode::set_paused(bool paused) {
    std::lock_guard<std::mutex> lock(_mutex);
    _paused = paused;
    _changed.notify_all();
}

void BackgroundDecode::stream_rows() {
    std::lock_guard<std::mutex> lock(_mutex);
    _streaming = true;
}

void BackgroundDecode::release_above(int rows) {
    _decoder.bands.release_above(rows);
    std::lock_guard<std::mutex> lock(_mutex);
    _released = rows;
    _changed.notify_all();
}

BackgroundDecode::Progress BackgroundDecode::wait_for(int min_rows) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] {
        return _progress.done || (min_rows <= 0 ? _progress.planned : _progress.rows_ready >= min_rows);
    });
    return _progress;
}

BackgroundDecode::Progress BackgroundDecode::progress() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _progress;
}

QString BackgroundDecode::cause() {
    std::lock_guard<std::mutex> lock(_mutex);
    // The worker writes cause without _mutex, so it may be read only once _finish has set done
    // under the lock.
    return _progress.done ? _decoder.cause : QString();
}

void BackgroundDecode::_run() {
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] {
            _progress.parked = _paused && !_cancel;
            return !_progress.parked;
        });
    }
    if (_cancel) {
        _decoder.cause = QStringLiteral("已取消");
        _finish(false);
        return;
    }
    bool ok = false;
    try {
        ok = _decoder.prepare(filepath, limits.max_width, limits.max_height);
        // Widened before multiplying so that int cannot overflow: 8000 x 6000 x 3 is 144,000,000
        // bytes, which the message would show as 137 MB.
        const size_t image_bytes =
            ok ? static_cast<size_t>(_decoder.image.width) * static_cast<size_t>(_decoder.image.height) * 3
               : 0;
        if (ok && image_bytes > max_image_bytes) {
            _decoder.cause = QStringLiteral("解码后的图像需要 %1 MB，超过可用的 %2 MB")
                                 .arg(image_bytes >> 20)
                                 .arg(max_image_bytes >> 20);
            ok = false;
        }
        if (ok) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _progress.planned = true;
                _changed.notify_all();
            }
            ok = _decoder.run([this](int rows) { _on_rows(rows); }, &_cancel);
        }
    } catch (const std::exception& e) {
        _decoder.cause = QStringLiteral("解码失败: %1").arg(QString::fromLocal8Bit(e.what()));
        ok = false;
    } catch (...) {
        // run reports its own failures; this is one that escaped while it reported another.
        ok = false;
    }
    if (!ok && _decoder.cause.isEmpty())
        _decoder.cause = QStringLiteral("解码失败");
    _finish(ok);
}

void BackgroundDecode::_on_rows(int rows) {
    std::unique_lock<std::mutex> lock(_mutex);
    _progress.rows_ready = rows;
    _changed.notify_all();
    const size_t row_bytes = static_cast<size_t>(_decoder.image.width) * 3;
    // For a width of 4000 a row takes 12,000 bytes, so the lead is 67,108,864 / 12,000 = 5592
    // rows, unless two bands are more.
    const int lead = static_cast<int>(
        std::max<size_t>(2 * RowBands::BAND_ROWS, STREAM_LEAD_BYTES / std::max<size_t>(row_bytes, 1)));
    _changed.wait(lock, [&] {
        _progress.parked = _paused && !_cancel;
        return _cancel.load() || (!_paused && (!_streaming || rows - _released <= lead));
    });
    _progress.parked = false;
}

void BackgroundDecode::_finish(bool ok) {
    std::lock_guard<std::mutex> lock(_mutex);
    _progress.planned = true;
    _progress.done = true;
    _progress.ok = ok;
    if (ok)
        _progress.rows_ready = _decoder.image.height;
    _changed.notify_all();
}
