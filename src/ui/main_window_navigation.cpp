// What follows a load, the zoom read-out, browsing and the recent-files list.
#include "core/exif_manager.h"
#include "session/photo_list.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "utils/file_utils.h"
#include "utils/number_text.h"
#include "utils/toast_manager.h"

#include <QFileInfo>
#include <QLabel>
#include <cmath>

namespace {

// The status bar's GPS text; empty when the metadata cannot say.
QString gps_text(ExifManager& manager, const QString& path) {
    try {
        return QString::fromStdString(manager.get_gps_summary(path.toStdString()));
    } catch (...) {
        // An exception let out here would keep _on_image_loaded from updating the status bar at
        // all, since this text is one of update_info's arguments.
        return QString();
    }
}

} // namespace

// Fills the status bar and the EXIF panel first and checks for a panorama last, so a failed check
// costs only the hint. A photo judged not to be a panorama stays on show.
void MainWindow::_on_image_loaded(const QString& path) {
    const FileInfo info = get_file_info(path);
    const QSize size = panorama_widget->texture_size();
    const double fov = panorama_widget->current_fov();
    statusbar->update_info(info.filename, size.width(), size.height(), format_file_size(info.size_bytes), fov,
                           gps_text(*exif_manager, path));
    _update_exif_panel(path);
    try {
        const PanoramaCheck check = check_panorama(path);
        if (!check.is_panorama)
            toast->info(QStringLiteral("提示: %1，可能非全景照片").arg(QString::fromStdString(check.reason)));
    } catch (...) {
        // No verdict, no hint.
    }
}

// The picture is as it was; its size on disk and its metadata are new.
void MainWindow::_on_photo_rewritten(const QString& path) {
    // The status bar and the panel describe the photo on show, so a rewrite of another file must
    // leave them alone.
    if (panorama_widget->current_filepath() != path)
        return;
    statusbar->set_file_size(format_file_size(get_file_info(path).size_bytes));
    statusbar->set_gps(gps_text(*exif_manager, path));
    _update_exif_panel(path);
    _update_geo(path);
}

// Can be asked for during a load: load_image holds the prefetch and _finish_load releases it.
void MainWindow::_prefetch_neighbours() {
    panorama_widget->prefetch_neighbours(photos->neighbours());
}

void MainWindow::_on_fov_changed(double fov) {
    statusbar->label_zoom->setText(
        QStringLiteral("Zoom: %1°").arg(QString::fromStdString(fixed_real_text(fov, 0))));
}

void MainWindow::_add_recent(const QString& path) {
    photos->add_recent(path);
}

// A missing entry is dropped from the recent list; an image file loads as a list of one; anything
// else is searched for images, and if none turn up the photos now open stay.
void MainWindow::_on_recent_selected(const QString& path) {
    if (!QFileInfo::exists(path)) {
        toast->error(QStringLiteral("文件不存在，可能已被移动或删除"));
        photos->forget_recent(path);
        return;
    }
    if (is_image_file(path)) {
        _load_images({path});
        return;
    }
    const QStringList found = collect_images(path);
    if (!found.isEmpty())
        _load_images(found);
}

void MainWindow::_on_prev() {
    if (image_list.isEmpty())
        return;
    // Step before loading: _load_current_image takes no path, so the new position has to be set by
    // then.
    photos->step(-1);
    _load_current_image();
}

void MainWindow::_on_next() {
    if (image_list.isEmpty())
        return;
    photos->step(1);
    _load_current_image();
}

void MainWindow::_update_exif_panel(const QString& path) {
    // A failure keeps what the panel showed before.
    try {
        const GroupedExif grouped = exif_manager->get_grouped_exif(path.toStdString());
        exif_panel->update_exif(grouped);
    } catch (...) {
    }
}
