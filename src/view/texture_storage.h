// A new texture's storage made on a thread of its own, in a GL context that shares its objects with
// the view's: drivers fill new storage before handing it over (llvmpipe zeroes 128 MB for 8192×4096 in
// 120 to 350 ms), and on the GUI thread that time would be taken from input and painting.
// While a piece's storage is made, llvmpipe holds the textures shared with the view locked, so the view's
// next frame waits for it; the thread makes one piece, then waits until the view asks for the next, so
// that a frame waits for one piece at most (an unfair lock taken again at once would make it wait for all).
#pragma once

#include "view/texture_pieces.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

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

    // The thread may make the next piece: called once a frame, while not ready.
    void allow_piece();
    // The thread has ended.
    bool ready() const { return _ready.load(std::memory_order_acquire); }
    // Once ready: the texture, with its sampling set, now the caller's; empty when none could be made here.
    TiledTexture take();

private:
    QOffscreenSurface* _surface = nullptr;
    QOpenGLContext* _context = nullptr;
    QThread* _thread = nullptr;
    TiledTexture _texture;
    std::atomic<bool> _ready{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    int _allowed = 0;
    bool _abandoned = false; // the storage is no longer wanted: the thread stops between pieces
};
