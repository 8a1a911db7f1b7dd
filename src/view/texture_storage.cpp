#include "view/texture_storage.h"

#include "core/texture_loader.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

TextureStorage::TextureStorage(int width, int height) {
    QOpenGLContext* view = QOpenGLContext::currentContext();
    if (!view) {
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
            _texture = texture_loader::new_texture(width, height);
            _context->functions()->glFinish();
            _context->doneCurrent();
        }
        // Back to the GUI thread, which deletes it.
        _context->moveToThread(gui);
        _ready.store(true, std::memory_order_release);
    });
    _context->moveToThread(_thread);
    _thread->start();
}

TextureStorage::~TextureStorage() {
    if (_thread) {
        _thread->wait();
        delete _thread;
    }
    if (_texture && _context) {
        QOpenGLContext* previous = QOpenGLContext::currentContext();
        QSurface* previous_surface = previous ? previous->surface() : nullptr;
        if (_context->makeCurrent(_surface)) {
            const GLuint id = _texture;
            _context->functions()->glDeleteTextures(1, &id);
            _context->doneCurrent();
        }
        if (previous)
            previous->makeCurrent(previous_surface);
    }
    delete _context;
    delete _surface;
}

unsigned int TextureStorage::take() {
    const unsigned int texture = ready() ? _texture : 0;
    if (ready())
        _texture = 0;
    return texture;
}
