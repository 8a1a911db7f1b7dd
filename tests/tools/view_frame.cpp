// Shows photos one after the other in the main window and saves the view's last frame, so that the
// frames of two processes can be compared (one of them denied OpenGL 3.3):
//   view_frame OUT.png LON LAT FOV PLANET PHOTO...
// PLANET is 1 for the little planet. Prints "software 0|1" and "notices N" (how many toasts say that
// software rendering is in use) and ends with 0, or with 1 when a photo fails or the frame is not saved.
#include "support/window_helpers.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: view_frame OUT.png LON LAT FOV PLANET PHOTO...\n");
        return 2;
    }
    MainWindow window;
    window.resize(900, 640);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    for (int i = 6; i < argc; ++i) {
        const QString photo = QString::fromLocal8Bit(argv[i]);
        if (!load_and_wait(window, {photo}, 30000)) {
            std::fprintf(stderr, "view_frame: %s did not load\n", argv[i]);
            return 1;
        }
    }
    PanoramaWidget* view = window.panorama_widget;
    if (QByteArray(argv[5]) == "1")
        view->toggle_little_planet();
    CameraController& camera = view->camera();
    camera.lon = camera.target_lon = QByteArray(argv[2]).toDouble();
    camera.lat = camera.target_lat = QByteArray(argv[3]).toDouble();
    camera.fov = QByteArray(argv[4]).toDouble();
    view->update();
    QTest::qWait(30);
    if (!QTest::qWaitFor([view] { return !view->is_drawing(); }, 10000))
        return 1;
    if (!view->grabFramebuffer().save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    const QString notice = QStringLiteral("未检测到 OpenGL 3.3，已改用软件渲染");
    std::printf("software %d\nnotices %d\n", view->is_software() ? 1 : 0,
                static_cast<int>(toast_texts(window.toast).filter(notice).size()));
    return 0;
}
