// The central panorama view: an OpenGL widget that shows the current photo inside a sphere.
#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>
#include <QString>

class PanoramaWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PanoramaWidget(QWidget* parent = nullptr);

    void load_image(const QString& filepath);
    void clear_image();

    bool has_image() const { return _has_image; }
    QString current_filepath() const { return _current_filepath; }
    void set_current_filepath(const QString& path) { _current_filepath = path; }
    double current_fov() const;
    QSize texture_size() const;

    // Releases the view's GL objects; the caller makes the context current first.
    void cleanup_gl();

signals:
    void image_loaded(const QString& path);
    void load_error(const QString& message);
    void fov_changed(double fov);
    void context_menu_requested(const QPoint& global_pos);

private:
    void _do_load_image(const QString& filepath);

    bool _has_image = false;
    QString _current_filepath;
};
