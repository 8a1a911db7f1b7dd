// Full screen, the main window's Esc handling, the shortcut help, the view's projection and saving the view.
#include "geo/geo.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/themed_message_box.h"
#include "ui/toolbar.h"
#include "utils/toast_manager.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

// Sets the two callables through which _on_save_view asks its questions, so it has to run before
// the first save.
void MainWindow::_setup_view_commands() {
    ask_save_view = [this](const QString& suggested, QSize view,
                           QSize wide) -> std::optional<SaveViewChoice> {
        SaveViewDialog dialog(this, suggested, view, wide);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.choice();
    };
    ask_replace_file = [this](const QString& path) {
        ThemedMessageBox box(this);
        box.setWindowTitle(QStringLiteral("文件已存在"));
        box.setText(QStringLiteral("%1 已存在，要替换它吗？").arg(QFileInfo(path).fileName()));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter keeps the existing file; only an explicit Yes makes this return true.
        box.setDefaultButton(QMessageBox::No);
        box.setIcon(QMessageBox::NoIcon);
        return box.exec() == QMessageBox::Yes;
    };
    _add_action(QStringLiteral("小行星"), QKeySequence(QStringLiteral("P")),
                &MainWindow::_on_toggle_little_planet);
    _add_action(QStringLiteral("保存视图"), QKeySequence(QStringLiteral("Ctrl+S")),
                &MainWindow::_on_save_view);
}

namespace {

// Collects what the saved JPEG says of its view. The planet needs its own values: its pitch is set
// to -90° and its angle is the camera's vertical one, because horizontal_fov() gives a fixed 360
// there.
ViewFacts facts_of(const PanoramaWidget& view) {
    ViewFacts facts;
    facts.heading = view.view_heading();
    facts.magnetic = view.heading() && view.heading()->magnetic;
    const bool planet = view.is_little_planet();
    // Left at its default for the planet, whose 360 is no perspective angle.
    if (!planet)
        facts.horizontal_fov = view.horizontal_fov();
    // "朝向 东北 45°" without its first word.
    const QString direction = facts.heading ? QString::fromStdString(geo::heading_text(*facts.heading)).mid(3)
                                            : QStringLiteral("未知");
    // The planet looks straight down from above.
    const double pitch = planet ? -90.0 : view.camera().lat;
    // With a camera field of 90° in a widget of 1600 by 800, the perspective text says 127° (twice
    // the arctangent of 1 times 2), the planet's 90°.
    const QString fov = planet ? QStringLiteral("%1° 竖直").arg(std::lround(view.camera().fov))
                               : QStringLiteral("%1° 水平").arg(std::lround(view.horizontal_fov()));
    const QString description =
        QStringLiteral("Vellmark 视图; 来源: %1; 方向: %2; 俯仰: %3°; 视场角: %4; 投影: %5")
            .arg(QFileInfo(view.current_filepath()).fileName(), direction)
            .arg(std::lround(pitch))
            .arg(fov, planet ? QStringLiteral("小行星 (立体投影)") : QStringLiteral("透视"));
    facts.description = description.toStdString();
    return facts;
}

} // namespace

void MainWindow::_on_save_view() {
    if (!panorama_widget->has_image())
        return;
    const QSize view = panorama_widget->frame_size();
    // Keeps the screen's proportions: a frame of 1600 by 800 gives half of WIDE_VIEW_WIDTH. The
    // field of view in facts_of then holds for either size. The inner max avoids dividing by zero,
    // the outer one keeps at least one row.
    const int wide_height = std::max(1, static_cast<int>(std::lround(double(WIDE_VIEW_WIDTH) * view.height() /
                                                                     std::max(view.width(), 1))));
    const QSize wide(WIDE_VIEW_WIDTH, wide_height);
    const QString photo = panorama_widget->current_filepath();
    const std::optional<SaveViewChoice> choice =
        ask_save_view(default_view_path(photo, panorama_widget->view_heading()), view, wide);
    if (!choice || choice->path.isEmpty())
        return;
    // Kept for the write as well: past the question below, true means the user agreed to a
    // replacement.
    const bool exists = QFileInfo::exists(choice->path);
    if (exists && !ask_replace_file(choice->path))
        return;
    // Drawn only after both answers, so a cancelled save renders nothing.
    const QImage image = panorama_widget->render_view(choice->wide ? wide : view);
    const SaveViewResult saved =
        write_view_jpeg(image, choice->path, photo, facts_of(*panorama_widget), exists);
    if (!saved.ok) {
        toast->error(saved.message);
        return;
    }
    toast->success(QStringLiteral("视图已保存: %1").arg(QDir::toNativeSeparators(choice->path)));
}

// The widget's toggle has no check of its own; without a photo it would still switch the camera's
// projection.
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
    // Esc from the panel in full screen does both: focus returns to the view and full screen ends.
    // Outside full screen the key goes on to the base class.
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
