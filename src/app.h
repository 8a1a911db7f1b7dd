// The application object: identity, icon, default font, and the one main window.
#pragma once

#include <QApplication>
#include <memory>

class MainWindow;

class PanoramaApp : public QApplication {
    Q_OBJECT
public:
    PanoramaApp(int& argc, char** argv);
    ~PanoramaApp() override;

    std::unique_ptr<MainWindow> main_window;
};
