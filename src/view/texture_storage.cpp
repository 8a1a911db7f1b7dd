/*
 * Builds a photo's texture on a worker thread, in a context that shares with the one current at
 * construction, so the calling thread need not wait for the driver. The worker pauses between
 * pieces until allow_piece() raises _allowed or the destructor sets _abandoned. Once _ready is
 * set, take() hands the texture over; one never taken is deleted by the destructor.
 */
#include "view/texture_storage.h"

#include "core/texture_loader.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

#include <utility>

TextureStorage::TextureStorage(int width, int height) {
    QOpenGLContext* view = QOpenGLContext::currentContext();
    if (!view) {
        // Ready with an empty texture: take() then returns no ids, which is how a failed setup
        // shows.
        _ready = true;
        return;
    }
    _surface = new QOffscreenSurface(nullptr, nullptr);
    _surface->setFormat(view->format());
    _surface->create();
    _context = new QOpenGLContext;
    _context->setFormat(view->format());
    _context->setShareContext(view);
    if (!_surface->isValid() || !_context->create() || !_context->shareContext()) {
        _ready = true;
        return;
    }
    QThread* const gui = QCoreApplication::instance()->thread();
    _thread = QThread::create([this, width, height, gui] {
        if (_context->makeCurrent(_surface)) {
            int made = 0;
            _texture = texture_loader::new_texture(width, height, [this, &made] {
                _context->functions()->glFinish();
                std::unique_lock<std::mutex> lock(_mutex);
                ++made;
                // After the second piece made is 2, so the worker sleeps until _allowed reaches 3.
                // Returning false tells new_texture to stop.
                _wake.wait(lock, [this, made] { return _abandoned || _allowed > made; });
                return !_abandoned;
            });
            _context->functions()->glFinish();
            _context->doneCurrent();
        }
        // Back to the GUI thread, which deletes it.
        _context->moveToThread(gui);
        _ready.store(true, std::memory_order_release);
    });
    // A context can be made current only on the thread it belongs to, and only that thread may
    // give it away, so this comes before start().
    _context->moveToThread(_thread);
    _thread->start();
}

void TextureStorage::allow_piece() {
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        ++_allowed;
    }
    _wake.notify_one();
}

TextureStorage::~TextureStorage() {
    {
        // Set under the mutex so the worker can't miss the wake between testing its condition and
        // going to sleep.
        const std::lock_guard<std::mutex> lock(_mutex);
        _abandoned = true;
    }
    _wake.notify_one();
    if (_thread) {
        _thread->wait();
        delete _thread;
        // The thread's last store publishes its texture; QThread::wait orders it too, but out of the
        // thread sanitizer's sight.
        _ready.load(std::memory_order_acquire);
    }
    if (!_texture.empty() && _context) {
        QOpenGLContext* previous = QOpenGLContext::currentContext();
        QSurface* previous_surface = previous ? previous->surface() : nullptr;
        // Deleting needs a context of the share group current; the caller's own is put back
        // afterwards.
        if (_context->makeCurrent(_surface)) {
            texture_loader::delete_texture(_texture);
            _context->doneCurrent();
        }
        if (previous)
            previous->makeCurrent(previous_surface);
    }
    delete _context;
    delete _surface;
}

TiledTexture TextureStorage::take() {
    if (!ready())
        return {};
    TiledTexture texture = std::move(_texture);
    // Left empty so the destructor doesn't delete a texture the caller now owns.
    _texture = {};
    return texture;
}
