#include "ui/panorama_widget.h"

#include <QTimer>

PanoramaWidget::PanoramaWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void PanoramaWidget::load_image(const QString& filepath) {
    QTimer::singleShot(50, this, [this, filepath] { _do_load_image(filepath); });
}

void PanoramaWidget::_do_load_image(const QString& filepath) {
    _has_image = false;
    emit load_error(QStringLiteral("加载图片失败: %1\n%2")
                        .arg(filepath, QStringLiteral("panorama rendering is not available in this build")));
}

void PanoramaWidget::clear_image() {
    _has_image = false;
    _current_filepath.clear();
    update();
}

double PanoramaWidget::current_fov() const {
    return 75.0;
}

QSize PanoramaWidget::texture_size() const {
    return QSize(0, 0);
}

void PanoramaWidget::cleanup_gl() {}
