/*
 * Helpers for tests that drive the main window: a dialog answerer good for one dialog, a reader of
 * the toasts on show, a maker of four-coloured JPEGs and a load that waits for its outcome. The
 * answerer's timer belongs to the application and shares its state through shared pointers, so
 * neither has to outlive the other.
 */
#include "support/modal_helper.h"

#include "utils/toast_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> act, int timeout_ms)
    : _seen(std::make_shared<bool>(false)), _title(std::make_shared<QString>()),
      _alive(std::make_shared<bool>(true)) {
    auto timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto seen = _seen;
    auto title = _title;
    auto alive = _alive;
    // The copies of the shared pointers keep the flags valid for a tick that comes after the
    // answerer is gone; that tick finds the flag cleared and removes the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (!*alive || started->elapsed() > timeout_ms) {
            timer->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        *seen = true;
        *title = modal->windowTitle();
        // Stopped before the answer, which may run an event loop of its own where another tick
        // would answer again.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(20);
}

ModalAnswerer::~ModalAnswerer() {
    *_alive = false;
}

QStringList toast_texts(const ToastManager* manager) {
    QStringList texts;
    for (const Toast* toast : manager->active_toasts)
        texts.append(toast->label->text());
    return texts;
}

#include "ui/main_window.h"
#include "ui/panorama_widget.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

QString make_photo(const QTemporaryDir& dir, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 40, 40));
    // The right and lower parts take the remainder, so odd sizes are filled too: a width of 5
    // splits into 2 and 3.
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(40, 220, 40));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(40, 40, 220));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(220, 220, 40));
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "JPEG", 90);
    return path;
}

bool load_and_wait(MainWindow& window, const QStringList& paths, int timeout_ms) {
    // The spies must exist before loading starts, or a signal sent during the call would be
    // missed.
    QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
    QSignalSpy failed(window.panorama_widget, &PanoramaWidget::load_error);
    window._load_images(paths);
    QElapsedTimer clock;
    clock.start();
    while (loaded.isEmpty() && failed.isEmpty() && clock.elapsed() < timeout_ms)
        QTest::qWait(10);
    // A load error and a timeout both give false.
    return !loaded.isEmpty();
}
