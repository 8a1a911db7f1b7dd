#include "app.h"

#include "ui/main_window.h"
#include "utils/resource_root.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Every photo brings pixel buffers of megabytes (the decoded image, the driver's texture copy). glibc
// serves blocks below its sliding mmap threshold (up to 32 MiB) from its heaps and keeps them when freed,
// so what stays resident after browsing depended on how earlier photos fragmented those heaps. From
// 1 MiB up every block gets its own mapping and goes back to the system when freed.
constexpr int OWN_MAPPING_FROM_BYTES = 1024 * 1024;

void return_large_blocks_to_system() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_FROM_BYTES);
#endif
}

// Runs before QApplication exists, as the rounding policy must be set first.
int& with_dpi_policy(int& argc) {
    return_large_blocks_to_system();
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
