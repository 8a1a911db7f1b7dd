/*
 * Supports main-window tests by generating a picture, loading paths through the window and
 * collecting toast texts. A load is started on the window but judged by the signals of its
 * panorama widget, while a polled event loop lets them arrive.
 */
#include "support/window_helpers.h"

#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "utils/toast_manager.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

QStringList toast_texts(const ToastManager* manager) {
    QStringList texts;
    for (const Toast* toast : manager->active_toasts)
        texts.append(toast->label->text());
    return texts;
}

QString make_photo(const QTemporaryDir& dir, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    // The right and bottom parts take the remainder, so odd sizes leave no unpainted pixels: width
    // 65 splits into 32 and 33.
    painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 40, 40));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(40, 220, 40));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(40, 40, 220));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(220, 220, 40));
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "JPEG", 90);
    return path;
}

bool load_and_wait(MainWindow& window, const QStringList& paths, int timeout_ms) {
    // Both spies exist before the load starts, so a signal emitted inside _load_images is counted
    // too.
    QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
    QSignalSpy failed(window.panorama_widget, &PanoramaWidget::load_error);
    window._load_images(paths);
    QElapsedTimer clock;
    clock.start();
    while (loaded.isEmpty() && failed.isEmpty() && clock.elapsed() < timeout_ms)
        QTest::qWait(10);
    // A load error alone and a timeout both give false.
    return !loaded.isEmpty();
}
