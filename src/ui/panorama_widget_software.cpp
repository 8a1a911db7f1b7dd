// The view's frames drawn on the CPU, for a context without OpenGL 3.3: the photo is copied from its
// decode into the software renderer, and each frame is made only when what it shows has changed.
#include "platform/file_ops.h"
#include "ui/panorama_widget.h"
#include "view/background_decode.h"
#include "view/software_upload.h"

#include <QOpenGLContext>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QSurfaceFormat>

#include <chrono>
#include <cstdio>

namespace {

// Copy work per frame while a load runs, as for the GL upload.
constexpr std::chrono::milliseconds COPY_SLICE{8};

bool has_gl_33(const QOpenGLContext& context) {
    // The view's shaders are desktop GLSL 3.30.
    return !context.isOpenGLES() && context.format().version() >= qMakePair(3, 3);
}

} // namespace

bool PanoramaWidget::_choose_software() {
    if (_software)
        return true;
    QOpenGLContext* gl = context();
    if (!gl || has_gl_33(*gl))
        return false;
    const QSurfaceFormat format = gl->format();
    std::printf("[Renderer] OpenGL %d.%d has no 3.3: drawing on the CPU\n", format.majorVersion(),
                format.minorVersion());
    std::fflush(stdout);
    _software = std::make_unique<SoftwareRenderer>();
    emit software_rendering_started();
    return true;
}

texture_loader::DecodeLimits PanoramaWidget::_decode_limits() const {
    return _software ? SoftwareRenderer::decode_limits() : renderer.decode_limits();
}

QSize PanoramaWidget::texture_size() const {
    if (_software)
        return QSize(_software->texture_width(), _software->texture_height());
    return QSize(renderer.texture_width, renderer.texture_height);
}

void PanoramaWidget::_advance_software_load(LoadRequest& request) {
    _start_decode(request);
    if (!request.software_upload) {
        const BackgroundDecode::Progress progress = request.decode->progress();
        // A decode that fails before its size is known ends the load all the same.
        if (!progress.planned && !progress.done)
            return;
        request.software_upload = std::make_unique<SoftwareUpload>(*request.decode, *_software);
    }
    if (!request.software_upload->step(std::chrono::steady_clock::now() + COPY_SLICE))
        return;
    _finish_load(_finish_software_load(request.software_upload->result()));
}

RendererResult PanoramaWidget::_finish_software_load(const texture_loader::UploadResult& upload) {
    // As the GL path does: the decode's buffers and the previous photo's storage go back to the system.
    platform::release_free_heap();
    if (!upload.ok) {
        std::fprintf(stderr, "[Renderer] %s\n", qPrintable(upload.message));
        return {false, upload.message};
    }
    renderer.camera.reset();
    return {true, {}};
}

SoftwareScene PanoramaWidget::_software_scene(QSize size) const {
    const CameraController& camera = renderer.camera;
    SoftwareScene scene;
    scene.lon = camera.lon;
    scene.lat = camera.lat;
    scene.fov = camera.fov;
    scene.planet = is_little_planet();
    scene.geometry = renderer.geometry();
    scene.width = size.width();
    scene.height = size.height();
    return scene;
}

QImage PanoramaWidget::_render_software(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    _software->render(_software_scene(size), reinterpret_cast<uint32_t*>(image.bits()),
                      static_cast<int>(image.bytesPerLine() / 4));
    return image.convertToFormat(QImage::Format_RGB888);
}

void PanoramaWidget::_paint_software() {
    renderer.camera.update();
    const SoftwareScene scene = _software_scene(frame_size());
    // A paint for the overlays alone, or a repeat of the same view, shows the frame made before.
    if (_software_frame.isNull() || scene != _software_frame_scene ||
        _software->photo() != _software_frame_photo) {
        // A new image each time: the GL paint engine keeps the texture of an image it drew, and was seen
        // showing that of the frame before after the same image's pixels were written over.
        _software_frame = QImage(frame_size(), QImage::Format_RGB32);
        if (_software_frame.isNull())
            return;
        _software->render(scene, reinterpret_cast<uint32_t*>(_software_frame.bits()),
                          static_cast<int>(_software_frame.bytesPerLine() / 4));
        _software_frame.setDevicePixelRatio(devicePixelRatioF());
        _software_frame_scene = scene;
        _software_frame_photo = _software->photo();
    }
    // Painted into the bound framebuffer, not the widget: while grab() runs, a painter on the widget
    // draws into the grab's own image, which the framebuffer's contents then cover.
    QOpenGLPaintDevice device(frame_size());
    device.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0.0, 0.0), _software_frame);
}
