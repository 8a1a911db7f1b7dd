// The application object: the GL probe runs on a thread of its own while the window is built, and the
// window is shown once the probe says OpenGL is there.
#include "app.h"
#include "ui/main_window.h"

#include <QtTest>

class TestApp : public QObject {
    Q_OBJECT
public:
    explicit TestApp(PanoramaApp& app) : _app(app) {}

private slots:
    void shows_the_window_once_gl_answers() {
        QVERIFY(_app.main_window);
        QVERIFY(_app.main_window->isVisible());
    }

private:
    PanoramaApp& _app;
};

int main(int argc, char** argv) {
    PanoramaApp app(argc, argv);
    TestApp test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
