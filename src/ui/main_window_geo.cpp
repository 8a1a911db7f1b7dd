// Where and which way: the compass command, the flight map dock and the neighbour markers, fed by the
// list's positions that the catalog reads in the background.
#include "core/exif_manager.h"
#include "metadata/photo_pano.h"
#include "session/geo_catalog_feed.h"
#include "session/photo_list.h"
#include "ui/flight_map_dock.h"
#include "ui/flight_map_widget.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "utils/toast_manager.h"

#include <QAction>

// The catalog comes from the photo list and is only borrowed here.
void MainWindow::_setup_geo() {
    geo_catalog = photos->geo_catalog();
    connect(geo_catalog, &GeoCatalogFeed::changed, this, &MainWindow::_refresh_geo);

    flight_map = new FlightMapDock(this);
    addDockWidget(Qt::LeftDockWidgetArea, flight_map);
    flight_map->hide();
    connect(flight_map->map, &FlightMapWidget::photo_clicked, this, &MainWindow::_on_map_photo_clicked);
    // _refresh_geo skips the map while the dock is hidden, so the map has to catch up when it is
    // shown.
    connect(flight_map, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            _refresh_geo();
    });

    connect(panorama_widget, &PanoramaWidget::neighbour_clicked, this, &MainWindow::_on_neighbour_clicked);
    connect(panorama_widget, &PanoramaWidget::view_changed, this, [this] {
        if (flight_map->isVisible())
            flight_map->map->set_view(panorama_widget->view_heading(), panorama_widget->horizontal_fov());
    });

    _add_action(QStringLiteral("朝北"), QKeySequence(QStringLiteral("N")), &MainWindow::_on_face_north);
    _add_action(QStringLiteral("航线地图"), QKeySequence(QStringLiteral("M")), &MainWindow::_on_toggle_map);
}

// Heading 0 is north. A false result is reported as a photo without direction data.
void MainWindow::_on_face_north() {
    if (!panorama_widget->has_image())
        return;
    if (!panorama_widget->face_heading(0.0))
        toast->info(QStringLiteral("此照片没有朝向信息"));
}

void MainWindow::_on_toggle_map() {
    flight_map->setVisible(!flight_map->isVisible());
}

// Returns false when the path is not in the list, for example after a click on a marker whose
// photo has since been removed. True means only that the load was requested.
bool MainWindow::_show_photo(const QString& path) {
    const qsizetype index = image_list.indexOf(path);
    if (index < 0)
        return false;
    photos->go_to(static_cast<int>(index));
    _load_current_image();
    return true;
}

void MainWindow::_on_map_photo_clicked(const QString& path) {
    _show_photo(path);
}

void MainWindow::_on_neighbour_clicked(const QString& path, double view_heading) {
    // The direction is stored after _show_photo, because the load it starts clears
    // _pending_facing.
    if (_show_photo(path))
        _pending_facing = PendingFacing{path, view_heading};
}

// The photo's own heading is set before the stored view heading, which is a compass direction and
// needs that reference. The stored value serves one photo: it is cleared here even if its path
// does not match.
void MainWindow::_update_geo(const QString& path) {
    const ExifRecord& record = exif_manager->read_exif(path.toStdString());
    const PhotoGeo here = photo_geo(path.toStdString(), record);
    panorama_widget->set_heading(here.heading);
    panorama_widget->set_geometry(pano_geometry(gpano_fields(record)));
    if (_pending_facing && _pending_facing->path == path)
        panorama_widget->set_view_heading(_pending_facing->heading);
    _pending_facing.reset();
    geo_catalog->update(here);
}

// Markers are updated even with the map hidden. Without a photo, or with one the catalog does not
// find, they are cleared by an empty list. The local photos hides the member of that name.
void MainWindow::_refresh_geo() {
    const std::vector<PhotoGeo> photos = geo_catalog->photos();
    const QString current = panorama_widget->has_image() ? panorama_widget->current_filepath() : QString();
    const PhotoGeo* here = current.isEmpty() ? nullptr : geo_catalog->find(current);
    panorama_widget->set_neighbours(here ? neighbours_of(*here, photos) : std::vector<Neighbour>());
    if (!flight_map->isVisible())
        return;
    FlightMapWidget* map = flight_map->map;
    map->set_photos(photos);
    map->set_current(current);
    map->set_view(panorama_widget->view_heading(), panorama_widget->horizontal_fov());
    // The count without GPS comes from the map's model, so it is read after set_photos has filled
    // it.
    flight_map->set_counts(map->model().without_gps(), geo_catalog->pending());
}
