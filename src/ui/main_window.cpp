/*
 * Builds the main window and brings photos into it. The constructor creates the view and the photo
 * list, and the setup calls then wire up their signals. Opened and dropped paths meet in one
 * filter, replace the list's content and end in a load request for its current entry. The view
 * reports a finished load to the list, whose own signal then updates the panels, the geo data and
 * the prefetching. The window reads the list's state through references instead of copies, so the
 * list must exist before they are bound and changes have to go through it.
 */
#include "ui/main_window.h"

#include "core/exif_manager.h"
#include "session/photo_list.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/theme.h"
#include "ui/themed_message_box.h"
#include "ui/toolbar.h"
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
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

// Members are initialised in the order the class declares them, not the order written here. The
// list needs the EXIF manager and the view's prefetched() value, and the four references bind to
// what the list returns. Moving those fields in the header could therefore use a pointer before it
// is set.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), exif_manager(std::make_unique<ExifManager>()),
      panorama_widget(new PanoramaWidget(this)),
      photos(new PhotoList(*exif_manager, panorama_widget->prefetched(), this)),
      image_list(photos->image_list()), current_index(photos->current_index()),
      recent_files(photos->recent_files()), _rename_history(photos->rename_history()) {
    toast = new ToastManager(this);

    // A cancelled dialog gives an empty list, which _on_open ignores. The second filter entry lets
    // the user pick a file of another type, so _load_images tests each path again.
    ask_open_photos = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("选择全景照片"), QString(),
                                             QStringLiteral("图片文件 (*.jpg *.jpeg);;所有文件 (*)"));
    };
    ask_export_path = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("导出 EXIF JSON"), suggested,
                                            QStringLiteral("JSON 文件 (*.json);;所有文件 (*)"));
    };
    check_panorama = [this](const QString& path) { return exif_manager->is_panorama(path.toStdString()); };
    ask_import_path = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择 EXIF JSON 文件"), QString(),
                                            QStringLiteral("JSON 文件 (*.json);;所有文件 (*)"));
    };

    setWindowTitle(QStringLiteral("Vellmark - ") + QLatin1String(SITE_NAME));
    setMinimumSize(1024, 640);
    resize(1400, 900);
    setAcceptDrops(true);

    // The layout connects the list's shown signal to _update_geo, which uses geo_catalog, a null
    // pointer until _setup_geo has run. Both calls must therefore be done before the first photo
    // is shown.
    _setup_layout();
    _setup_actions();
    _setup_geo();
    _setup_view_commands();
    _setup_context_menu();
    _load_style_sheet();
}

// Defined here and not in the header, because the header only forward-declares ExifManager and
// unique_ptr needs the complete type to delete it.
MainWindow::~MainWindow() = default;

void MainWindow::_setup_layout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    toolbar = new PanoramaToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolbar);
    connect(toolbar, &PanoramaToolBar::open_clicked, this, &MainWindow::_on_open);
    connect(toolbar, &PanoramaToolBar::rename_clicked, this, &MainWindow::_on_rename_from_toolbar);
    connect(toolbar, &PanoramaToolBar::share_clicked, this, &MainWindow::_on_share);
    connect(toolbar, &PanoramaToolBar::exif_clicked, this, &MainWindow::_on_toggle_exif);
    connect(toolbar, &PanoramaToolBar::fullscreen_clicked, this, &MainWindow::_on_toggle_fullscreen);
    connect(toolbar, &PanoramaToolBar::shortcuts_clicked, this, &MainWindow::_on_show_shortcuts);
    connect(toolbar, &PanoramaToolBar::recent_file_selected, this, &MainWindow::_on_recent_selected);
    connect(photos, &PhotoList::recent_changed, toolbar, &PanoramaToolBar::update_recent_menu);

    // The finished load goes to the list first. The window's own views listen to the list's shown
    // signal, so they run only after the list has taken notice of the photo.
    connect(panorama_widget, &PanoramaWidget::image_loaded, photos, &PhotoList::loaded);
    // Each view follows a shown photo on its own: one that fails leaves the others in step.
    connect(photos, &PhotoList::shown, this, &MainWindow::_on_image_loaded);
    connect(photos, &PhotoList::shown, this, &MainWindow::_update_geo);
    connect(photos, &PhotoList::shown, this, &MainWindow::_prefetch_neighbours);
    connect(photos, &PhotoList::renamed, this, &MainWindow::_on_photo_renamed);
    connect(photos, &PhotoList::rename_undone, this, &MainWindow::_on_photo_renamed);
    connect(photos, &PhotoList::removed, this, &MainWindow::_on_photo_removed);
    connect(photos, &PhotoList::rewritten, this, &MainWindow::_on_photo_rewritten);
    connect(panorama_widget, &PanoramaWidget::load_error, this, &MainWindow::_on_load_error);
    connect(panorama_widget, &PanoramaWidget::fov_changed, this, &MainWindow::_on_fov_changed);
    connect(panorama_widget, &PanoramaWidget::context_menu_requested, this,
            &MainWindow::_on_panorama_context_menu);
    layout->addWidget(panorama_widget);

    statusbar = new PanoramaStatusBar(this);
    setStatusBar(statusbar);
    connect(statusbar, &PanoramaStatusBar::rename_clicked, this, &MainWindow::_on_rename_from_statusbar);

    exif_panel = new ExifPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, exif_panel);
    connect(exif_panel, &ExifPanel::export_clicked, this, &MainWindow::_on_export_exif);
    connect(exif_panel, &ExifPanel::import_clicked, this, &MainWindow::_on_import_exif);
    // Starts hidden; _on_toggle_exif fills the panel when it is opened with a photo on show.
    exif_panel->hide();
}

// Adding the action to the window makes its shortcut work although the action sits in no menu. The
// window is its parent and owns it, so callers must not delete the returned pointer. Qt drops the
// checked flag of triggered, as the handlers take no argument.
QAction* MainWindow::_add_action(const QString& text, const QKeySequence& keys,
                                 void (MainWindow::*handler)()) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
}

void MainWindow::_setup_actions() {
    _add_action(QStringLiteral("打开"), QKeySequence(QStringLiteral("Ctrl+O")), &MainWindow::_on_open);
    _add_action(QStringLiteral("重命名"), QKeySequence(QStringLiteral("F2")),
                &MainWindow::_show_rename_dialog);
    _add_action(QStringLiteral("撤销重命名"), QKeySequence(QStringLiteral("Ctrl+Z")),
                &MainWindow::_on_undo_rename);
    _add_action(QStringLiteral("分享"), QKeySequence(QStringLiteral("Ctrl+T")), &MainWindow::_on_share);
    _add_action(QStringLiteral("EXIF"), QKeySequence(QStringLiteral("I")), &MainWindow::_on_toggle_exif);
    _add_action(QStringLiteral("全屏"), QKeySequence(QStringLiteral("F11")),
                &MainWindow::_on_toggle_fullscreen);
    _add_action(QStringLiteral("快捷键"), QKeySequence(QStringLiteral("?")), &MainWindow::_on_show_shortcuts);
    _add_action(QStringLiteral("上一张"), QKeySequence(QStringLiteral("PgUp")), &MainWindow::_on_prev);
    _add_action(QStringLiteral("下一张"), QKeySequence(QStringLiteral("PgDown")), &MainWindow::_on_next);
    _add_action(QStringLiteral("删除"), QKeySequence(QStringLiteral("Delete")), &MainWindow::_on_delete);
}

// One menu is built once and reused by contextMenuEvent and _on_panorama_context_menu. Both open
// it only with a photo on show, and the handlers that need one check again because shortcuts reach
// them too.
void MainWindow::_setup_context_menu() {
    context_menu = new QMenu(this);
    context_menu->addAction(QStringLiteral("\u270F 重命名"), this, &MainWindow::_show_rename_dialog);
    context_menu->addSeparator();
    context_menu->addAction(QStringLiteral("\U0001F4C2 在文件夹中打开"), this,
                            &MainWindow::_on_open_in_explorer);
    context_menu->addAction(QStringLiteral("\U0001F517 分享到") + QLatin1String(SITE_NAME), this,
                            &MainWindow::_on_share);
    context_menu->addSeparator();
    context_menu->addAction(QStringLiteral("\U0001F4CB 复制文件名"), this, &MainWindow::_on_copy_filename);
    context_menu->addAction(QStringLiteral("\U0001F4CB 复制文件路径"), this, &MainWindow::_on_copy_filepath);
    context_menu->addSeparator();
    context_menu->addAction(QStringLiteral("\u2B05 上一张"), this, &MainWindow::_on_prev);
    context_menu->addAction(QStringLiteral("\u27A1 下一张"), this, &MainWindow::_on_next);
    context_menu->addSeparator();
    QAction* remove =
        context_menu->addAction(QStringLiteral("\U0001F5D1 删除"), this, &MainWindow::_on_delete);
    remove->setProperty("danger", true);
    // Names such as @surface are not Qt style sheet syntax, so the text has to pass through
    // theme::sheet before it is set.
    context_menu->setStyleSheet(theme::sheet(QStringLiteral(
        "QMenu { background: @surface; border: 1px solid @line; border-radius: 8px; padding: 4px;"
        " color: @text-soft; font-size: 13px; }"
        "QMenu::item { padding: 8px 12px; border-radius: 6px; }"
        "QMenu::item:selected { background: @raised; color: @text; }"
        "QMenu::separator { height: 1px; background: @line; margin: 4px 8px; }")));
}

// The sheet is optional: if it is missing or cannot be opened, the window keeps the look it has.
void MainWindow::_load_style_sheet() {
    QFile file(get_resource_path(QStringLiteral("style.qss")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    // decode() returns a lazy result, and the conversion to QString does the decoding. The error
    // flag means something only after this line, so text must stay a QString and not become auto.
    const QString text = decoder.decode(bytes);
    // A sheet that is not valid UTF-8 is skipped like a missing one.
    if (decoder.hasError())
        return;
    setStyleSheet(theme::sheet(text));
}

void MainWindow::_on_open() {
    const QStringList paths = ask_open_photos();
    if (!paths.isEmpty())
        _load_images(paths);
}

// Keeps only the paths that pass is_image_file. With three paths of which one fails, the list
// becomes the other two and the toast says 2; a single photo loads without a toast. If none
// passes, the list and the photo on show stay as they were.
void MainWindow::_load_images(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QStringList kept;
    for (const QString& path : paths) {
        if (is_image_file(path))
            kept.append(path);
    }
    if (kept.isEmpty()) {
        toast->warning(QStringLiteral("未找到支持的图片文件（JPG/JPEG）"));
        return;
    }
    // This must come before the load, because _load_current_image reads the new paths and index
    // through references into the list.
    photos->replace(kept);
    toolbar->set_buttons_enabled(true);
    _load_current_image();
    if (kept.size() > 1)
        toast->success(QStringLiteral("已加载 %1 张图片").arg(kept.size()));
}

// Asks the view for the entry at current_index and returns without a result; success and failure
// arrive later as signals. An index of -1, or one equal to the list's size, does nothing.
void MainWindow::_load_current_image() {
    if (current_index < 0 || current_index >= image_list.size())
        return;
    const QString path = image_list.at(current_index);
    // Drops a direction left by an earlier marker click, so that it cannot turn an unrelated load.
    // _on_neighbour_clicked depends on this happening before it stores its own.
    _pending_facing.reset();
    panorama_widget->load_image(path);
    _add_recent(path);
}

// Only tells the user; the list and its index are not touched here. exec() holds this handler
// until the box is closed.
void MainWindow::_on_load_error(const QString& error) {
    ThemedMessageBox box(this, QSize(500, 200));
    box.setWindowTitle(QStringLiteral("加载失败"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("图片加载失败"));
    box.setInformativeText(error);
    box.set_look(theme::BoxLook::Notice);
    box.exec();
}

// Looks only for URLs; whether they name usable photos is decided at the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Repeats the test of dragEnterEvent, so the answer stays the same while the drag moves across the
// window.
void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// toLocalFile() is empty for a web link, which is skipped like a path that does not exist. A
// folder does exist, so it passes here and is left to the filter in _load_images, which has its
// own warning.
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

// OpenGL calls act on the context that is current, so cleanup has to run between makeCurrent and
// doneCurrent, while the widget still exists.
void MainWindow::closeEvent(QCloseEvent* event) {
    panorama_widget->makeCurrent();
    panorama_widget->renderer.cleanup();
    panorama_widget->doneCurrent();
    QMainWindow::closeEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Replaces the toolkit's toolbar/dock menu with the file menu.
    event->accept();
    // With no photo the event is still accepted above, so no menu appears at all.
    if (panorama_widget->has_image())
        context_menu->popup(event->globalPos());
}
