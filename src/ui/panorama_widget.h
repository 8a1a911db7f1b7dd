// The central panorama view: an OpenGL widget that shows the current photo inside a sphere, with a
// loading indicator painted over the GL frame and an empty-state invitation laid over the widget.
#pragma once

#include "core/panorama_renderer.h"
#include "geo/neighbour_markers.h"
#include "geo/photo_geo.h"
#include "view/neighbour_prefetch.h"
#include "view/software_renderer.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include <optional>

class EmptyStateOverlay;
class QTimer;
class SoftwareUpload;

class PanoramaWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PanoramaWidget(QWidget* parent = nullptr);
    ~PanoramaWidget() override;

    // Starts a load and returns at once; a load still under way is cancelled and reports nothing.
    void load_image(const QString& filepath);
    void clear_image();

    bool has_image() const { return _has_image; }
    bool is_loading() const { return _loading; }
    QString current_filepath() const { return _current_filepath; }
    void set_current_filepath(const QString& path) { _current_filepath = path; }
    double current_fov() const { return renderer.camera.fov; }
    QSize texture_size() const;
    CameraController& camera() { return renderer.camera; }
    const CameraController& camera() const { return renderer.camera; }
    // The repaint clock runs while something moves or animates, and stops when the picture is still.
    bool is_drawing() const;

    // Decodes these photos in the background (at most two), once no load is under way, so that a later
    // load_image of one of them only uploads it.
    void prefetch_neighbours(const QStringList& paths);
    NeighbourPrefetch& prefetched() { return _prefetch; }

    // Which way the photo on show faces and which photos lie around it; the main window sets both after
    // each load. Without a heading neither compass nor markers are drawn.
    void set_heading(const std::optional<PhotoHeading>& heading);
    void set_neighbours(const std::vector<Neighbour>& neighbours);
    std::optional<PhotoHeading> heading() const { return _heading; }
    // The compass direction of the view centre, when the photo has a heading.
    std::optional<double> view_heading() const;
    double horizontal_fov() const;
    // Turns the view (eased, the short way) to face `heading`; false when the photo has no heading.
    bool face_heading(double heading);
    // Faces `heading` at once.
    void set_view_heading(double heading);
    // Where the photo on show lies on the sphere (its crop and tilt); the main window sets it after each
    // load, as it sets the heading.
    void set_geometry(const PanoGeometry& geometry);
    // The little planet and back (key P); the perspective view comes back with the camera as it was.
    void toggle_little_planet();
    bool is_little_planet() const;
    // The view as it is now, without the overlays, drawn at `size` (device pixels); null without a photo
    // or when the frame cannot be made.
    QImage render_view(QSize size);
    // The size of the frames on screen, in device pixels.
    QSize frame_size() const { return QSize(renderer.viewport_width, renderer.viewport_height); }
    // The markers of the last frame, nearest first.
    const std::vector<PlacedMarker>& placed_markers() const { return _markers; }
    // The frames are drawn on the CPU: the context has no OpenGL 3.3. Decided once the context exists.
    bool is_software() const { return _software != nullptr; }

    // Owned for the widget's whole life. Whoever calls its GL operations from outside the GL callbacks
    // (the main window's cleanup on close) makes this widget's context current first.
    PanoramaRenderer renderer;

signals:
    void image_loaded(const QString& path);
    void load_error(const QString& message);
    void fov_changed(double fov);
    void context_menu_requested(const QPoint& global_pos);
    // A click on a neighbour's marker, with the compass direction the view faced.
    void neighbour_clicked(const QString& path, double view_heading);
    // The drawn frame looks in another direction or with another field of view than the one before.
    void view_changed();
    // The view found no OpenGL 3.3 and draws on the CPU from now on; sent once.
    void software_rendering_started();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct LoadRequest {
        QString filepath;
        std::shared_ptr<BackgroundDecode> decode;           // started at once, or taken from the prefetch
        std::unique_ptr<texture_loader::BandUpload> upload; // once the photo's size is known
        std::unique_ptr<SoftwareUpload> software_upload;    // instead of `upload`, drawing on the CPU
    };

    void _on_tick();
    void _initialize_renderer();
    void _release_gl();
    void _keep_drawing();
    bool _picture_moves() const;
    void _start_decode(LoadRequest& request);
    void _cancel_load();
    void _advance_load();
    void _finish_load(const RendererResult& result);
    static bool _has_ended(const std::unique_ptr<LoadRequest>& request);
    void _retire(std::unique_ptr<LoadRequest> request);
    void _reap_cancelled();
    void _show_empty_state_when_idle();
    void _draw_loading();
    void _draw_geo();
    ViewCamera _view_camera() const;
    texture_loader::DecodeLimits _decode_limits() const;
    // Switches to the CPU when the context lacks OpenGL 3.3; true when drawing there.
    bool _choose_software();
    void _advance_software_load(LoadRequest& request);
    RendererResult _finish_software_load(const texture_loader::UploadResult& upload);
    SoftwareScene _software_scene(QSize size) const;
    void _paint_software();
    QImage _render_software(QSize size);

    bool _has_image = false;
    QString _current_filepath;
    bool _loading = false;
    int _loading_tick = 0;
    QTimer* _render_timer = nullptr;
    std::unique_ptr<LoadRequest> _request;
    // Replaced or failed loads whose threads (decode, texture storage) are still ending on their own;
    // dropped once they have, so that the GUI thread never waits for them.
    std::vector<std::unique_ptr<LoadRequest>> _cancelled;
    NeighbourPrefetch _prefetch;
    EmptyStateOverlay* _empty_state = nullptr;
    std::optional<PhotoHeading> _heading;
    std::vector<Neighbour> _neighbours;
    std::vector<PlacedMarker> _markers;
    QPoint _press_pos;
    double _drawn_heading = -1.0;
    double _drawn_fov = -1.0;
    std::unique_ptr<SoftwareRenderer> _software;
    // The last frame drawn on the CPU, kept for paints that change only the overlays.
    QImage _software_frame;
    SoftwareScene _software_frame_scene;
    uint64_t _software_frame_photo = 0;
};
