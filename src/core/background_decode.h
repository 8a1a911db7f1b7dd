// One photo's decode for the view, running on threads of its own from the moment it is asked for, so that
// the GUI thread is left only the rows that are not ready yet and the upload. Prefetched neighbours are
// such decodes, kept paused while a load is under way.
#pragma once

#include "core/texture_decoder.h"
#include "core/texture_loader.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class BackgroundDecode {
public:
    struct Progress {
        bool planned = false; // the output size is known
        bool done = false;
        bool ok = false;    // with done: every row decoded
        int rows_ready = 0; // rows finished at the top of the image
    };

    // Starts decoding at once (or when resumed), reduced in proportion to fit the limits.
    BackgroundDecode(const QString& filepath, texture_loader::DecodeLimits limits, bool paused = false);
    // Cancels what is left and waits for the threads.
    ~BackgroundDecode();
    // Asks the threads to stop soon, without waiting for them; the decode then ends as failed.
    void cancel();
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;

    // A paused decode stops after its current band of rows until it is resumed.
    void set_paused(bool paused);

    // Waits until the decode is done or has at least min_rows rows ready (0: until the size is known).
    Progress wait_for(int min_rows);
    Progress progress();

    // Valid once planned: the output size, and the rows below rows_ready.
    int width() const { return _decoder.image.width; }
    int height() const { return _decoder.image.height; }
    const uint8_t* pixels() const { return _pixels; }
    // The whole image once done and ok.
    const texture_loader::DecodedImage& image() const { return _decoder.image; }
    // Why the decode failed, once done and not ok; without the file prefix.
    QString cause();

    const QString filepath;
    const texture_loader::DecodeLimits limits;

private:
    void _run();
    void _on_rows(int rows);
    void _finish(bool ok);

    TextureDecoder _decoder;
    std::mutex _mutex;
    std::condition_variable _changed;
    Progress _progress;
    bool _paused = false;
    // Set once by the decode thread before it publishes any row.
    const uint8_t* _pixels = nullptr;
    std::atomic<bool> _cancel{false};
    std::thread _thread;
};
