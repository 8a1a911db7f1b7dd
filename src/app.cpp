#include "app.h"

#include "ui/main_window.h"
#include "utils/resource_root.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>

namespace {
// Runs before QApplication exists, as the rounding policy must be set first.
int& with_dpi_policy(int& argc) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    return argc;
}
} // namespace

PanoramaApp::PanoramaApp(int& argc, char** argv) : QApplication(with_dpi_policy(argc), argv) {
    const QString logo = get_resource_path(QStringLiteral("logo_128x128.png"));
    if (QFileInfo::exists(logo))
        setWindowIcon(QIcon(logo));
    setApplicationName(QStringLiteral("Vellmark"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    setOrganizationName(QStringLiteral("Corvane"));

    QFont font;
    font.setFamilies({QStringLiteral("-apple-system"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
                      QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),
                      QStringLiteral("sans-serif")});
    font.setPointSize(10);
    setFont(font);

    main_window = std::make_unique<MainWindow>();
    main_window->show();
}

PanoramaApp::~PanoramaApp() = default;
