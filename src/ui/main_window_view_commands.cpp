// Full screen, the main window's Esc handling, the shortcut help and the view's projection.
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "utils/toast_manager.h"

#include <QAction>
#include <QKeyEvent>

void MainWindow::_setup_view_commands() {
    _add_action(QStringLiteral("小行星"), QKeySequence(QStringLiteral("P")),
                &MainWindow::_on_toggle_little_planet);
}

void MainWindow::_on_toggle_little_planet() {
    if (panorama_widget->has_image())
        panorama_widget->toggle_little_planet();
}

void MainWindow::_on_toggle_fullscreen() {
    if (isFullScreen()) {
        showNormal();
        toolbar->show();
        statusbar->show();
        return;
    }
    toolbar->hide();
    statusbar->hide();
    showFullScreen();
    toast->info(QStringLiteral("按 F11 或 Esc 退出全屏"), 2000);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Esc in the panel hands the keys back to the view, so that the arrows turn it again.
    if (event->key() == Qt::Key_Escape && exif_panel->isAncestorOf(focusWidget()))
        panorama_widget->setFocus(Qt::OtherFocusReason);
    if (isFullScreen() && event->key() == Qt::Key_Escape) {
        _on_toggle_fullscreen();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::_on_show_shortcuts() {
    ShortcutDialog dialog(this);
    dialog.exec();
}
