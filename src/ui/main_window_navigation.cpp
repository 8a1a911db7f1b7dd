// What follows a load, the zoom read-out, browsing and the recent-files list.
#include "core/exif_manager.h"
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
constexpr int MAX_RECENT = 20;
}

void MainWindow::_on_image_loaded(const QString& path) {
    const FileInfo info = get_file_info(path);
    const QSize size = panorama_widget->texture_size();
    const double fov = panorama_widget->current_fov();
    QString gps;
    try {
        gps = QString::fromStdString(exif_manager->get_gps_summary(path.toStdString()));
    } catch (...) {
        gps.clear();
    }
    statusbar->update_info(info.filename, size.width(), size.height(), format_file_size(info.size_bytes), fov,
                           gps);
    _update_exif_panel(path);
    PanoramaCheck check;
    try {
        check = exif_manager->is_panorama(path.toStdString());
    } catch (...) {
        return; // no verdict, no notice
    }
    if (!check.is_panorama)
        toast->info(QStringLiteral("提示: %1，可能非全景照片").arg(QString::fromStdString(check.reason)));
    _update_geo(path);
    _prefetch_neighbours();
}

void MainWindow::_prefetch_neighbours() {
    const int count = static_cast<int>(image_list.size());
    if (current_index < 0 || current_index >= count)
        return;
    const QString& current = image_list.at(current_index);
    QStringList neighbours;
    // Next first: browsing forward is the common way.
    for (const int step : {1, -1}) {
        const QString& path = image_list.at((current_index + step + count) % count);
        if (path != current)
            neighbours.append(path);
    }
    panorama_widget->prefetch_neighbours(neighbours);
}

void MainWindow::_on_fov_changed(double fov) {
    statusbar->label_zoom->setText(
        QStringLiteral("Zoom: %1°").arg(QString::fromStdString(fixed_real_text(fov, 0))));
}

void MainWindow::_add_recent(const QString& path) {
    recent_files.removeAll(path);
    recent_files.prepend(path);
    while (recent_files.size() > MAX_RECENT)
        recent_files.removeLast();
    toolbar->update_recent_menu(recent_files);
}

void MainWindow::_on_recent_selected(const QString& path) {
    if (!QFileInfo::exists(path)) {
        toast->error(QStringLiteral("文件不存在，可能已被移动或删除"));
        recent_files.removeAll(path);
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
    current_index -= 1;
    if (current_index < 0)
        current_index = static_cast<int>(image_list.size()) - 1;
    if (!panorama_widget->current_filepath().isEmpty())
        exif_manager->clear_cache(panorama_widget->current_filepath().toStdString());
    _load_current_image();
}

void MainWindow::_on_next() {
    if (image_list.isEmpty())
        return;
    current_index += 1;
    if (current_index >= image_list.size())
        current_index = 0;
    if (!panorama_widget->current_filepath().isEmpty())
        exif_manager->clear_cache(panorama_widget->current_filepath().toStdString());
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
