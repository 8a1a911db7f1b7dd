// One photo's decode for the view, running on threads of its own from the moment it is asked for, so that
// the GUI thread is left only the rows that are not ready yet and the upload. Prefetched neighbours are
// such decodes, kept paused while a load is under way.
#pragma once

#include "core/texture_loader.h"
#include "view/texture_decoder.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class BackgroundDecode {
public:
    struct Progress {
        bool planned = false; // the output size is known
        bool done = false;
        bool ok = false;     // with done: every row decoded
        int rows_ready = 0;  // rows finished at the top of the image
        bool parked = false; // the thread waits for the pause to end
    };

    // Starts decoding at once (or when resumed), reduced in proportion to fit the limits. A decode whose
    // image would take more than max_image_bytes fails once its size is known, before any row is made.
    BackgroundDecode(const QString& filepath, texture_loader::DecodeLimits limits, bool paused = false,
                     size_t max_image_bytes = SIZE_MAX);
    // Cancels what is left and waits for the threads.
    ~BackgroundDecode();
    // Asks the threads to stop soon, without waiting for them; the decode then ends as failed.
    void cancel();
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;

    // A paused decode stops after its current band of rows until it is resumed.
    void set_paused(bool paused);
    // From now on the rows are taken as they come (release_above): the decode stays at most
    // STREAM_LEAD_BYTES ahead of the rows released, so that the image is never held whole.
    void stream_rows();
    static constexpr size_t STREAM_LEAD_BYTES = 64u << 20;

    // Waits until the decode is done or has at least min_rows rows ready (0: until the size is known).
    Progress wait_for(int min_rows);
    Progress progress();

    // Valid once planned: the output size, and the rows above rows_ready that were not released.
    int width() const { return _decoder.image.width; }
    int height() const { return _decoder.image.height; }
    // While held, the rows stay: a decode that fails frees them only after. Readers of rows hold it.
    std::unique_lock<std::mutex> hold_rows() { return std::unique_lock<std::mutex>(_rows_mutex); }
    // With the rows held: row y, or null once a failed decode has freed it.
    const uint8_t* row(int y) const { return _decoder.bands.row(y); }
    // The first row after the band of row y: rows of one band lie together.
    int band_end(int y) const { return _decoder.bands.band_end(y); }
    // With the rows held: frees the bands wholly above `rows`, which must be ready.
    void release_above(int rows);
    // Why the decode failed, once done and not ok; without the file prefix.
    QString cause();

    const QString filepath;
    const texture_loader::DecodeLimits limits;
    const size_t max_image_bytes;

private:
    void _run();
    void _on_rows(int rows);
    void _finish(bool ok);

    TextureDecoder _decoder;
    std::mutex _mutex;
    std::mutex _rows_mutex;
    std::condition_variable _changed;
    Progress _progress;
    bool _paused = false;
    bool _streaming = false;
    int _released = 0;
    std::atomic<bool> _cancel{false};
    std::thread _thread;
};
