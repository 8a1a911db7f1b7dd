// The central panorama view: an OpenGL widget that shows the current photo inside a sphere, with an
// empty-state invitation and a loading indicator painted over the GL frame.
#pragma once

#include "core/panorama_renderer.h"

#include <QOpenGLWidget>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QTimer;

class PanoramaWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PanoramaWidget(QWidget* parent = nullptr);
    ~PanoramaWidget() override;

    void load_image(const QString& filepath);
    void clear_image();

    bool has_image() const { return _has_image; }
    bool is_loading() const { return _loading; }
    QString current_filepath() const { return _current_filepath; }
    void set_current_filepath(const QString& path) { _current_filepath = path; }
    double current_fov() const { return renderer.camera.fov; }
    QSize texture_size() const { return QSize(renderer.texture_width, renderer.texture_height); }
    CameraController& camera() { return renderer.camera; }
    const CameraController& camera() const { return renderer.camera; }

    // Owned for the widget's whole life. Whoever calls its GL operations from outside the GL callbacks
    // (the main window's cleanup on close) makes this widget's context current first.
    PanoramaRenderer renderer;

signals:
    void image_loaded(const QString& path);
    void load_error(const QString& message);
    void fov_changed(double fov);
    void context_menu_requested(const QPoint& global_pos);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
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
    void _on_tick();
    void _release_gl();
    void _do_load_image(const QString& filepath);
    void _draw_empty_state();
    void _draw_loading();
    const QPixmap& _logo();

    bool _has_image = false;
    QString _current_filepath;
    bool _loading = false;
    int _loading_tick = 0;
    QTimer* _render_timer = nullptr;
    bool _logo_looked_up = false;
    QPixmap _logo_pixmap;
};
