#include "ui/main_window.h"

#include "ui/panorama_widget.h"
#include "utils/file_utils.h"
#include "utils/resource_root.h"
#include "utils/toast_manager.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* const SITE_NAME = "Lumbrel";
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    toast = new ToastManager(this);

    setWindowTitle(QStringLiteral("Vellmark - ") + QLatin1String(SITE_NAME));
    setMinimumSize(1024, 640);
    resize(1400, 900);
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    panorama_widget = new PanoramaWidget(this);
    connect(panorama_widget, &PanoramaWidget::load_error, this, &MainWindow::_on_load_error);
    layout->addWidget(panorama_widget);

    _setup_actions();
    _load_style_sheet();
}

QAction* MainWindow::_add_action(const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    addAction(action);
    return action;
}

void MainWindow::_setup_actions() {
    connect(_add_action(QStringLiteral("打开"), QKeySequence(QStringLiteral("Ctrl+O"))), &QAction::triggered,
            this, &MainWindow::_on_open);
}

void MainWindow::_load_style_sheet() {
    QFile file(get_resource_path(QStringLiteral("style.qss")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A sheet that is not valid UTF-8 is skipped like a missing one.
    if (decoder.hasError())
        return;
    setStyleSheet(text);
}

void MainWindow::_on_open() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, QStringLiteral("选择全景照片"), QString(),
                                      QStringLiteral("图片文件 (*.jpg *.jpeg);;所有文件 (*)"));
    if (!paths.isEmpty())
        _load_images(paths);
}

void MainWindow::_load_images(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QStringList kept;
    for (const QString& path : paths) {
        if (is_image_file(path))
            kept.append(path);
    }
    if (kept.isEmpty()) {
        toast->warning(QStringLiteral("未找到支持的图片文件（JPG/JPEG/PNG）"));
        return;
    }
    image_list = kept;
    current_index = 0;
    _load_current_image();
    if (kept.size() > 1)
        toast->success(QStringLiteral("已加载 %1 张图片").arg(kept.size()));
}

void MainWindow::_load_current_image() {
    if (current_index < 0 || current_index >= image_list.size())
        return;
    panorama_widget->load_image(image_list.at(current_index));
}

void MainWindow::_on_load_error(const QString& error) {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("加载失败"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("图片加载失败"));
    box.setInformativeText(error);
    box.setMinimumSize(500, 200);
    box.setStyleSheet(QStringLiteral(
        "QMessageBox { background: #252525; color: #e8e8e8; }"
        "QLabel { color: #999999; font-size: 13px; min-height: 40px; }"
        "QPushButton { background: #333; border: 1px solid #444; border-radius: 6px; padding: 8px 20px;"
        " color: #999; font-size: 13px; }"
        "QPushButton:hover { background: #444; color: #e8e8e8; }"));
    box.exec();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo::exists(path))
            paths.append(path);
    }
    if (paths.isEmpty()) {
        toast->warning(QStringLiteral("未找到可识别的文件"));
        return;
    }
    _load_images(paths);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    panorama_widget->makeCurrent();
    panorama_widget->renderer.cleanup();
    panorama_widget->doneCurrent();
    QMainWindow::closeEvent(event);
}
