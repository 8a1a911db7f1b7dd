// A new texture's storage made on a thread of its own, in a GL context that shares its objects with
// the view's: drivers fill new storage before handing it over (llvmpipe zeroes 128 MB for 8192×4096 in
// 120 to 350 ms), and on the GUI thread that time would be taken from input and painting.
#pragma once

#include <atomic>

class QOffscreenSurface;
class QOpenGLContext;
class QThread;

class TextureStorage {
public:
    // Needs the view's context current: that is the one whose objects are shared.
    TextureStorage(int width, int height);
    // Waits for the thread; a texture that was made and not taken is deleted.
    ~TextureStorage();
    TextureStorage(const TextureStorage&) = delete;
    TextureStorage& operator=(const TextureStorage&) = delete;

    // The thread has ended.
    bool ready() const { return _ready.load(std::memory_order_acquire); }
    // Once ready: the texture, with its sampling set, now the caller's; 0 when none could be made here.
    unsigned int take();

private:
    QOffscreenSurface* _surface = nullptr;
    QOpenGLContext* _context = nullptr;
    QThread* _thread = nullptr;
    unsigned int _texture = 0;
    std::atomic<bool> _ready{false};
};
