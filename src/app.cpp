#include "app.h"

#include "ui/main_window.h"
#include "ui/theme.h"
#include "utils/resource_root.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QTranslator>

#include <future>

namespace {
// Runs before QApplication exists, as the rounding policy must be set first.
int& with_dpi_policy(int& argc) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    return argc;
}
} // namespace

PanoramaApp::PanoramaApp(int& argc, char** argv) : QApplication(with_dpi_policy(argc), argv) {
    // The first context loads the GL driver, the longest step of start-up: it runs while the window is
    // built and shown, and its answer is in before the event loop paints anything.
    std::future<bool> gl_available = std::async(std::launch::async | std::launch::deferred, [] {
        QOpenGLContext probe;
        return probe.create();
    });
    const QString logo = get_resource_path(QStringLiteral("logo_128x128.png"));
    if (QFileInfo::exists(logo))
        setWindowIcon(QIcon(logo));
    setApplicationName(QStringLiteral("Vellmark"));
    setApplicationVersion(QStringLiteral(VELLMARK_VERSION));
    setOrganizationName(QStringLiteral("Corvane"));

    // The interface is Chinese, so the toolkit's own texts (dialog buttons, file dialogs) are too.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);

    // A few interface symbols that the system's emoji and CJK fonts lack.
    QFontDatabase::addApplicationFont(get_resource_path(QStringLiteral("fonts/vellmark-symbols.ttf")));

    setFont(theme::interface_font());

    main_window = std::make_unique<MainWindow>();
    main_window->show();
    // Without OpenGL the view cannot exist (the toolkit would crash drawing it): say so and stop before the
    // first frame.
    if (!gl_available.get()) {
        main_window.reset();
        QMessageBox::critical(
            nullptr, QStringLiteral("Vellmark"),
            QStringLiteral("无法创建 OpenGL 上下文，全景视图无法显示。\n请检查显卡驱动或桌面环境。"));
        return;
    }
}

PanoramaApp::~PanoramaApp() = default;
