#include "ui/panorama_widget.h"

#include "core/texture_loader.h"
#include "geometry/angles.h"
#include "ui/empty_state_overlay.h"
#include "ui/geo_overlay.h"
#include "ui/plane_qt.h"
#include "ui/theme.h"
#include "view/software_upload.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int FRAME_INTERVAL_MS = 16;
// Upload work per frame while a load runs, so that input and painting keep their turn.
constexpr std::chrono::milliseconds UPLOAD_SLICE{8};

constexpr int SPINNER_FRAME_TICKS = 4;
const char16_t* const SPINNER_FRAMES[] = {u"⠋", u"⠙", u"⠹", u"⠸", u"⠼", u"⠴", u"⠦", u"⠧", u"⠇", u"⠏"};
constexpr int SPINNER_FRAME_COUNT = 10;
// A press and release closer than this are a click, not a drag.
constexpr int CLICK_SLOP = 4;
constexpr double MARKER_HIT_RADIUS = 12.0;

// Camera names of the keys that turn or zoom the view; nullptr for any other key.
const char* camera_key_name(int key) {
    switch (key) {
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return "Plus";
    case Qt::Key_Minus:
        return "Minus";
    default:
        return nullptr;
    }
}

} // namespace

PanoramaWidget::PanoramaWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    _render_timer = new QTimer(this);
    connect(_render_timer, &QTimer::timeout, this, &PanoramaWidget::_on_tick);
    _render_timer->start(FRAME_INTERVAL_MS);
    _empty_state = new EmptyStateOverlay(this);
}

PanoramaWidget::~PanoramaWidget() {
    _release_gl();
}

void PanoramaWidget::_on_tick() {
    ++_loading_tick;
    _reap_cancelled();
    if (_request)
        _advance_load();
    update();
}

bool PanoramaWidget::is_drawing() const {
    return _render_timer->isActive();
}

void PanoramaWidget::_keep_drawing() {
    if (!_render_timer->isActive())
        _render_timer->start(FRAME_INTERVAL_MS);
    update();
}

bool PanoramaWidget::_picture_moves() const {
    return _loading || !renderer.camera.is_at_rest();
}

void PanoramaWidget::_show_empty_state_when_idle() {
    _empty_state->setVisible(!_loading && !_has_image);
}

void PanoramaWidget::load_image(const QString& filepath) {
    _loading = true;
    _loading_tick = 0;
    _show_empty_state_when_idle();
    _keep_drawing();
    // Prefetching waits while a photo loads: its decode must not slow this one's decode and upload.
    _prefetch.hold(true);
    _cancel_load();
    _request = std::make_unique<LoadRequest>();
    _request->filepath = filepath;
    _start_decode(*_request);
    // The repaint clock runs while loading; each tick uploads what the decode threads have finished.
}

void PanoramaWidget::_start_decode(LoadRequest& request) {
    const texture_loader::DecodeLimits limits = _decode_limits();
    if (request.decode || limits.max_width < 1)
        return;
    request.decode = _prefetch.take(request.filepath);
    if (!request.decode)
        request.decode = std::make_shared<BackgroundDecode>(request.filepath, limits);
}

void PanoramaWidget::prefetch_neighbours(const QStringList& paths) {
    const QSize shown = _has_image ? texture_size() : QSize(0, 0);
    _prefetch.want(paths, _decode_limits(), NeighbourPrefetch::budget_beside(shown.width(), shown.height()));
}

void PanoramaWidget::_cancel_load() {
    if (!_request)
        return;
    if (_request->upload) {
        makeCurrent();
        _request->upload->cancel();
    }
    if (_request->software_upload)
        _request->software_upload->cancel();
    if (_request->decode)
        _request->decode->cancel();
    _retire(std::move(_request));
}

bool PanoramaWidget::_has_ended(const std::unique_ptr<LoadRequest>& request) {
    return (!request->decode || request->decode->progress().done) &&
           (!request->upload || request->upload->settled());
}

void PanoramaWidget::_retire(std::unique_ptr<LoadRequest> request) {
    // Joining its threads here could take a while; they end on their own once told to.
    if (!_has_ended(request))
        _cancelled.push_back(std::move(request));
}

void PanoramaWidget::_reap_cancelled() {
    _cancelled.erase(std::remove_if(_cancelled.begin(), _cancelled.end(), _has_ended), _cancelled.end());
}

void PanoramaWidget::_advance_load() {
    LoadRequest& request = *_request;
    if (!context()) {
        // Never shown, so there is no GL context to load into.
        _finish_load(
            {false, texture_loader::load_failure(request.filepath, texture_loader::no_gl_context())});
        return;
    }
    if (_choose_software()) {
        _advance_software_load(request);
        return;
    }
    makeCurrent();
    if (!renderer.is_initialized()) {
        renderer.initialize();
        if (!renderer.is_initialized()) {
            renderer.begin_replace(0, 0);
            _finish_load(renderer.finish_replace(request.filepath, {}));
            return;
        }
    }
    _start_decode(request);
    if (!request.decode) {
        // The context gives no texture size to decode for.
        texture_loader::UploadResult none;
        none.message = texture_loader::load_failure(request.filepath, texture_loader::no_gl_context());
        renderer.begin_replace(0, 0);
        _finish_load(renderer.finish_replace(request.filepath, none));
        return;
    }
    if (!request.upload) {
        const BackgroundDecode::Progress progress = request.decode->progress();
        if (!progress.planned)
            return;
        const bool sized = progress.ok || !progress.done;
        const TiledTexture into =
            sized ? renderer.begin_replace(request.decode->width(), request.decode->height())
                  : renderer.begin_replace(0, 0);
        request.upload = std::make_unique<texture_loader::BandUpload>(
            *request.decode, into, texture_loader::BandUpload::Storage::ASIDE);
    }
    if (!request.upload->step(std::chrono::steady_clock::now() + UPLOAD_SLICE))
        return;
    _finish_load(renderer.finish_replace(request.filepath, request.upload->result()));
}

void PanoramaWidget::_finish_load(const RendererResult& result) {
    // Taken out first: a handler of the signals below may start the next load.
    std::unique_ptr<LoadRequest> request = std::move(_request);
    const QString filepath = request->filepath;
    _loading = false;
    _has_image = result.ok;
    if (result.ok)
        _current_filepath = filepath;
    // Before the signals: a failure's message box runs an event loop of its own, over the empty state.
    _show_empty_state_when_idle();
    _prefetch.hold(false);
    if (result.ok)
        emit image_loaded(filepath);
    else
        emit load_error(result.message);
    // The decoded pixels go only now, so the signal is not kept waiting for their release.
    _retire(std::move(request));
    update();
}

void PanoramaWidget::clear_image() {
    renderer.is_loaded = false;
    if (_software)
        _software->release();
    _has_image = false;
    _current_filepath.clear();
    _heading.reset();
    renderer.set_geometry({});
    _neighbours.clear();
    _markers.clear();
    _show_empty_state_when_idle();
    update();
}

void PanoramaWidget::set_heading(const std::optional<PhotoHeading>& heading) {
    _heading = heading;
    update();
}

void PanoramaWidget::set_neighbours(const std::vector<Neighbour>& neighbours) {
    _neighbours = neighbours;
    update();
}

std::optional<double> PanoramaWidget::view_heading() const {
    if (!_heading)
        return std::nullopt;
    return geo::view_heading(_heading->degrees, renderer.camera.lon);
}

void PanoramaWidget::set_geometry(const PanoGeometry& geometry) {
    renderer.set_geometry(geometry);
    update();
}

bool PanoramaWidget::is_little_planet() const {
    return renderer.camera.projection() == CameraController::Projection::LittlePlanet;
}

void PanoramaWidget::toggle_little_planet() {
    using Projection = CameraController::Projection;
    renderer.camera.set_projection(is_little_planet() ? Projection::Perspective : Projection::LittlePlanet);
    _keep_drawing();
    emit fov_changed(renderer.camera.fov);
}

QImage PanoramaWidget::render_view(QSize size) {
    if (_software && _has_image && !size.isEmpty())
        return _render_software(size);
    if (!_has_image || !context() || size.isEmpty())
        return QImage();
    makeCurrent();
    const QSize on_screen = frame_size();
    QImage image;
    {
        QOpenGLFramebufferObject frame(size, QOpenGLFramebufferObject::Depth);
        if (frame.isValid() && frame.bind()) {
            renderer.resize(size.width(), size.height());
            renderer.render_still();
            image = frame.toImage().convertToFormat(QImage::Format_RGB888);
            frame.release();
        }
    }
    renderer.resize(on_screen.width(), on_screen.height());
    doneCurrent();
    return image;
}

double PanoramaWidget::horizontal_fov() const {
    // The planet shows every direction around its middle.
    if (is_little_planet())
        return 360.0;
    const double aspect = static_cast<double>(width()) / std::max(height(), 1);
    return 2.0 * std::atan(std::tan(renderer.camera.fov * DEGREE / 2.0) * aspect) / DEGREE;
}

bool PanoramaWidget::face_heading(double heading) {
    if (!_heading)
        return false;
    CameraController& camera = renderer.camera;
    camera.target_lon = geo::camera_lon_facing(_heading->degrees, heading, camera.target_lon);
    camera.velocity_x = 0.0;
    _keep_drawing();
    return true;
}

void PanoramaWidget::set_view_heading(double heading) {
    if (!_heading)
        return;
    CameraController& camera = renderer.camera;
    camera.lon = camera.target_lon = geo::camera_lon_facing(_heading->degrees, heading, camera.lon);
    _keep_drawing();
}

ViewCamera PanoramaWidget::_view_camera() const {
    return {view_heading().value_or(0.0), renderer.camera.lat, renderer.camera.fov,
            static_cast<double>(width()), static_cast<double>(height())};
}

void PanoramaWidget::initializeGL() {
    // The toolkit replaces the context when the widget moves to another window; the GL objects go
    // with the old one, and the shown photo is loaded again into the new one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PanoramaWidget::_release_gl);
    if (_has_image && !_loading) {
        load_image(_current_filepath);
        return;
    }
    // The first frame shows no photo, so the shaders and the sphere are made once it is on screen.
    connect(
        this, &QOpenGLWidget::frameSwapped, this,
        [this] { QTimer::singleShot(0, this, &PanoramaWidget::_initialize_renderer); },
        Qt::SingleShotConnection);
}

void PanoramaWidget::_initialize_renderer() {
    if (renderer.is_initialized() || !context() || _choose_software())
        return;
    makeCurrent();
    renderer.initialize();
    doneCurrent();
}

void PanoramaWidget::_release_gl() {
    // Also runs from the destructor, before the base class destroys the context: disconnected here,
    // the signal cannot reach this object once it is half destroyed.
    if (QOpenGLContext* gl_context = context())
        disconnect(gl_context, &QOpenGLContext::aboutToBeDestroyed, this, &PanoramaWidget::_release_gl);
    makeCurrent();
    renderer.cleanup();
    doneCurrent();
}

void PanoramaWidget::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    _empty_state->setGeometry(rect());
}

void PanoramaWidget::resizeGL(int width, int height) {
    renderer.resize(width, height);
}

void PanoramaWidget::paintGL() {
    if (_software)
        _paint_software();
    else
        renderer.render();
    if (_loading)
        _draw_loading();
    // The planet's own ground says where north is; markers have no place on it.
    if (!_loading && _has_image && _heading && !is_little_planet())
        _draw_geo();
    else
        _markers.clear(); // nothing drawn, so nothing to click or hover
    const double heading = view_heading().value_or(-1.0);
    const double fov = horizontal_fov();
    if (heading != _drawn_heading || fov != _drawn_fov) {
        _drawn_heading = heading;
        _drawn_fov = fov;
        emit view_changed();
    }
    // This frame is the last that differs from the ones that would follow; the next input or state
    // change starts the clock again (a resize paints on its own).
    if (!_picture_moves())
        _render_timer->stop();
}

void PanoramaWidget::_draw_geo() {
    const QFontMetricsF metrics(marker_font());
    _markers = place_markers(
        _neighbours, _view_camera(),
        [&metrics](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        },
        metrics.height());
    QPainter painter(this);
    draw_markers(painter, _markers);
    draw_compass(painter, rect(), *view_heading(), _heading->magnetic);
    painter.end();
}

void PanoramaWidget::_draw_loading() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme::OVERLAY_VEIL);

    const int frame = (_loading_tick / SPINNER_FRAME_TICKS) % SPINNER_FRAME_COUNT;
    painter.setFont(theme::overlay_font(28));
    painter.setPen(theme::ACCENT);
    painter.drawText(rect().adjusted(0, -30, 0, 0), Qt::AlignCenter,
                     QString::fromUtf16(SPINNER_FRAMES[frame]));

    painter.setFont(theme::overlay_font(13));
    painter.setPen(theme::TEXT_SOFT);
    painter.drawText(rect().adjusted(0, 30, 0, 0), Qt::AlignCenter, QStringLiteral("正在加载全景照片..."));
    painter.end();
}

void PanoramaWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        renderer.camera.mouse_press(static_cast<int>(event->position().x()),
                                    static_cast<int>(event->position().y()));
        setCursor(Qt::ClosedHandCursor);
        _press_pos = event->position().toPoint();
        _keep_drawing();
    }
    QOpenGLWidget::mousePressEvent(event);
}

void PanoramaWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        renderer.camera.mouse_move(static_cast<int>(event->position().x()),
                                   static_cast<int>(event->position().y()));
        _keep_drawing();
    } else if (_has_image && !_markers.empty()) {
        setCursor(marker_at(_markers, to_plane(event->position()), MARKER_HIT_RADIUS) >= 0
                      ? Qt::PointingHandCursor
                      : Qt::OpenHandCursor);
    }
    QOpenGLWidget::mouseMoveEvent(event);
}

void PanoramaWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        renderer.camera.mouse_release(static_cast<int>(event->position().x()),
                                      static_cast<int>(event->position().y()));
        setCursor(Qt::OpenHandCursor);
        _keep_drawing();
        const QPoint release = event->position().toPoint();
        if (_has_image && (release - _press_pos).manhattanLength() <= CLICK_SLOP) {
            const int hit = marker_at(_markers, to_plane(QPointF(_press_pos)), MARKER_HIT_RADIUS);
            if (hit >= 0 && view_heading())
                emit neighbour_clicked(QString::fromStdString(_markers[std::size_t(hit)].neighbour.path),
                                       *view_heading());
        }
    }
    QOpenGLWidget::mouseReleaseEvent(event);
}

void PanoramaWidget::wheelEvent(QWheelEvent* event) {
    renderer.camera.wheel_scroll(event->angleDelta().y() / 120.0);
    _keep_drawing();
    emit fov_changed(renderer.camera.fov);
    QOpenGLWidget::wheelEvent(event);
}

void PanoramaWidget::contextMenuEvent(QContextMenuEvent* event) {
    emit context_menu_requested(event->globalPos());
    event->accept();
}

void PanoramaWidget::enterEvent(QEnterEvent* event) {
    if (_has_image)
        setCursor(Qt::OpenHandCursor);
    QOpenGLWidget::enterEvent(event);
}

void PanoramaWidget::leaveEvent(QEvent* event) {
    setCursor(Qt::ArrowCursor);
    QOpenGLWidget::leaveEvent(event);
}

void PanoramaWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_R) {
        renderer.camera.reset();
        _keep_drawing();
    } else if (const char* name = camera_key_name(event->key())) {
        renderer.camera.key_press(QLatin1String(name));
        _keep_drawing();
    }
    // Unaccepted by the base class, so keys such as Esc travel on to the main window.
    QOpenGLWidget::keyPressEvent(event);
}

void PanoramaWidget::keyReleaseEvent(QKeyEvent* event) {
    if (const char* name = camera_key_name(event->key())) {
        renderer.camera.key_release(QLatin1String(name));
        _keep_drawing();
    }
    QOpenGLWidget::keyReleaseEvent(event);
}
