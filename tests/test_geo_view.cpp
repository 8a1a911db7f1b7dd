// The compass, key N, the flight map dock and the neighbour markers in a real window under Xvfb, with
// pixel checks of the labels, the compass box and the map's line, ends and wedge.
#include "geo/geo.h"
#include "geometry/angles.h"
#include "session/geo_catalog_feed.h"
#include "support/geo_photos.h"
#include "support/window_helpers.h"
#include "ui/flight_map_dock.h"
#include "ui/flight_map_widget.h"
#include "ui/geo_overlay.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/plane_qt.h"
#include "utils/toast_manager.h"

#include <QtTest>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr double METRES_PER_DEGREE = 111195.0797;

GeoPhotoFields spot(double north_m, double east_m, std::optional<double> heading) {
    GeoPhotoFields s;
    s.lat = 22.5 + north_m / METRES_PER_DEGREE;
    s.lon = 113.9 + east_m / (METRES_PER_DEGREE * std::cos(22.5 * DEGREE));
    s.altitude = 100.0;
    s.pose_heading = heading;
    return s;
}

// Where the compass needle's red points on average, relative to the dial's centre; none without red.
std::optional<QPointF> needle_direction(PanoramaWidget* view) {
    const QImage frame = view->grabFramebuffer();
    const QRect box = compass_rect(view->rect());
    const QPointF centre(box.left() + box.height() / 2.0, box.center().y() + 0.5);
    QPointF sum;
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x < box.left() + box.height(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110) {
                sum += QPointF(x, y) - centre;
                ++count;
            }
        }
    }
    if (count < 10)
        return std::nullopt;
    return sum / count;
}

// The window's action bound to `keys`: triggered directly, since under a shared X server another test's
// window may hold the keyboard.
QAction* action_for(MainWindow& window, const char* keys) {
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(QString::fromLatin1(keys)))
            return action;
    }
    return nullptr;
}

// Mouse events go straight to the widget: the pointer of a shared X server is not ours alone.
void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons()
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void drag(QWidget* w, QPoint from, QPoint to) {
    send_mouse(w, QEvent::MouseButtonPress, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    send_mouse(w, QEvent::MouseButtonRelease, to);
}

void click(QWidget* w, QPoint at) {
    send_mouse(w, QEvent::MouseButtonPress, at);
    send_mouse(w, QEvent::MouseButtonRelease, at);
}

double turn_to(const PanoramaWidget* view, double heading) {
    return std::fabs(geo::signed_turn(view->view_heading().value_or(-1000.0), heading));
}

// A 3 × 3 grid of cells: red codes the column (u third), green the row (v third).
QByteArray grid_jpeg() {
    QImage image(720, 360, QImage::Format_RGB888);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 720; ++x)
            image.setPixelColor(x, y, QColor(40 + 100 * (x * 3 / 720), 40 + 100 * (y * 3 / 360), 128));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

int cell_of(int level) {
    return static_cast<int>(std::lround((level - 40) / 100.0));
}

// The grid photo's cells all have blue 128: only overlay text is this bright.
bool bright(const QColor& c) {
    return c.red() > 170 && c.green() > 170 && c.blue() > 170;
}

// Neither the grid's cells (blue 128) nor red text: the compass's panel or its border.
bool panel(const QColor& c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

bool red(const QColor& c) {
    return c.red() > 120 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
}

double luminance(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// WCAG's contrast ratio.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int pixels_near(const QImage& image, const QPointF& at, int radius, const QColor& colour) {
    int count = 0;
    for (int y = static_cast<int>(at.y()) - radius; y <= static_cast<int>(at.y()) + radius; ++y) {
        for (int x = static_cast<int>(at.x()) - radius; x <= static_cast<int>(at.x()) + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                ++count;
        }
    }
    return count;
}

PhotoGeo map_photo(const QString& name, double east_m, const QString& time) {
    PhotoGeo p;
    p.path = "/f/" + name.toStdString();
    p.name = name.toStdString();
    p.position = geo::LatLon{0.0, east_m / METRES_PER_DEGREE};
    const qint64 seconds = QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch();
    p.time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    p.time_text = time.toStdString();
    return p;
}

} // namespace

class TestGeoView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void compass_turns_with_the_view();
    void n_faces_north();
    void m_toggles_the_map_and_counts_photos_without_gps();
    void map_hover_click_drag_and_fit();
    void marker_click_keeps_the_facing();
    void a_thousand_photos_fill_the_map();
    void markers_sit_where_the_sphere_shows_their_direction();
    void label_at_the_edge_is_whole();
    void compass_keeps_its_width_and_a_tall_n();
    void map_line_ends_and_wedge();

private:
    bool show_grid(PanoramaWidget& view, int width, int height);
    bool open(const QStringList& paths);
    QString photo(const QString& name, const GeoPhotoFields& fields);

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<MainWindow> _window;
};

void TestGeoView::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<MainWindow>();
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

void TestGeoView::cleanup() {
    _window.reset();
    _dir.reset();
}

bool TestGeoView::open(const QStringList& paths) {
    return load_and_wait(*_window, paths);
}

QString TestGeoView::photo(const QString& name, const GeoPhotoFields& fields) {
    const QString path = _dir->filePath(name);
    return write_geo_photo(path, fields) ? path : QString();
}

void TestGeoView::compass_turns_with_the_view() {
    PanoramaWidget* view = _window->panorama_widget;
    QVERIFY(open({photo("east.jpg", spot(0, 0, 90.0))}));
    QCOMPARE(*view->view_heading(), 90.0);
    QCOMPARE(QString::fromStdString(geo::heading_text(*view->view_heading())),
             QString::fromUtf8("朝向 东 90°"));
    // Facing east, north lies to the left.
    QTRY_VERIFY(needle_direction(view).has_value());
    const QPointF east = *needle_direction(view);
    QVERIFY2(east.x() < -5 && std::fabs(east.y()) < 3,
             qPrintable(QString("%1 %2").arg(east.x()).arg(east.y())));

    view->set_view_heading(180.0);
    QTRY_VERIFY(needle_direction(view) && needle_direction(view)->y() > 5);
    QVERIFY(std::fabs(needle_direction(view)->x()) < 3);

    QVERIFY(open({photo("none.jpg", spot(0, 0, std::nullopt))}));
    QVERIFY(!view->view_heading());
    QTest::qWait(50);
    QVERIFY(!needle_direction(view));
}

void TestGeoView::n_faces_north() {
    PanoramaWidget* view = _window->panorama_widget;
    QVERIFY(open({photo("west.jpg", spot(0, 0, 300.0))}));
    QAction* north = action_for(*_window, "N");
    QVERIFY(north);
    QCOMPARE(north->text(), QString::fromUtf8("朝北"));
    north->trigger();
    // The short way round: 60° clockwise, not 300° back.
    QCOMPARE(view->camera().target_lon, -60.0);
    QTRY_VERIFY(turn_to(view, 0.0) < 0.5);
    QTRY_VERIFY(needle_direction(view) && needle_direction(view)->y() < -5);
    QVERIFY(_window->toast->active_toasts.isEmpty());

    QVERIFY(open({photo("unknown.jpg", spot(0, 0, std::nullopt))}));
    const double before = view->camera().target_lon;
    north->trigger();
    QCOMPARE(view->camera().target_lon, before);
    const QStringList toasts = toast_texts(_window->toast);
    QVERIFY(!toasts.isEmpty());
    QVERIFY2(toasts.last().endsWith(QString::fromUtf8("此照片没有朝向信息")), qPrintable(toasts.last()));
}

void TestGeoView::m_toggles_the_map_and_counts_photos_without_gps() {
    FlightMapDock* dock = _window->flight_map;
    QVERIFY(dock->isHidden());
    QCOMPARE(dock->windowTitle(), QString::fromUtf8("\U0001F5FA 航线地图"));
    const QStringList paths = {photo("a.jpg", spot(0, 0, 0.0)), photo("b.jpg", GeoPhotoFields{}),
                               photo("c.jpg", spot(50, 0, 0.0)), photo("d.jpg", GeoPhotoFields{})};
    QVERIFY(open(paths));
    QAction* map = action_for(*_window, "M");
    QVERIFY(map);
    QCOMPARE(map->text(), QString::fromUtf8("航线地图"));
    map->trigger();
    QVERIFY(dock->isVisible());
    QTRY_COMPARE(_window->geo_catalog->pending(), std::size_t(0));
    QTRY_COMPARE(dock->label_count->text(), QString::fromUtf8("2 张照片没有 GPS"));
    QVERIFY(dock->label_count->isVisible());
    QCOMPARE(dock->map->model().photos().size(), 2);
    map->trigger();
    QVERIFY(dock->isHidden());
}

void TestGeoView::map_hover_click_drag_and_fit() {
    QDir().mkpath(_dir->filePath("flight"));
    const QStringList flight = write_flight(_dir->filePath("flight"), 12);
    QCOMPARE(flight.size(), 12);
    QVERIFY(open(flight));
    _window->_on_toggle_map();
    FlightMapWidget* map = _window->flight_map->map;
    QTRY_COMPARE(map->model().photos().size(), 12);
    QTest::qWait(50);

    const auto dot = [map](int i) {
        const MapPhoto& m = map->model().photos()[i];
        return to_qt(map->viewport().to_screen(m.east, m.north)).toPoint();
    };
    send_mouse(map, QEvent::MouseMove, dot(5));
    QCOMPARE(map->hovered(), 5);

    // A drag pans and shows nothing; a double click fits everything again.
    const QPoint before = dot(5);
    drag(map, QPoint(100, 100), QPoint(130, 120));
    QCOMPARE(dot(5), before + QPoint(30, 20));
    QCOMPARE(_window->current_index, 0);
    send_mouse(map, QEvent::MouseButtonDblClick, QPoint(100, 100));
    QCOMPARE(dot(5), before);

    _window->panorama_widget->set_view_heading(200.0);
    click(map, dot(7));
    QTRY_COMPARE(_window->panorama_widget->current_filepath(), flight[7]);
    QCOMPARE(_window->current_index, 7);
    // Shown as browsing shows it: the camera starts afresh.
    QCOMPARE(_window->panorama_widget->camera().lon, 0.0);
}

void TestGeoView::marker_click_keeps_the_facing() {
    PanoramaWidget* view = _window->panorama_widget;
    const QString here = photo("here.jpg", spot(0, 0, 90.0));
    const QString north = photo("north.jpg", spot(100, 0, 180.0));
    QVERIFY(open({here, north}));
    view->set_view_heading(10.0);
    QTRY_COMPARE(view->placed_markers().size(), std::size_t(1));
    const PlacedMarker marker = view->placed_markers().front();
    QCOMPARE(QString::fromStdString(marker.neighbour.path), north);
    QCOMPARE(marker.label, std::string("100 m"));
    // North is 10° anticlockwise of the view: left of the centre, on the horizon.
    QVERIFY(marker.anchor.x < view->width() / 2.0 - 10);
    QVERIFY(std::fabs(marker.anchor.y - view->height() / 2.0) < 1.0);

    click(view, to_qt(marker.anchor).toPoint());
    QTRY_COMPARE(view->current_filepath(), north);
    QVERIFY(turn_to(view, 10.0) < 1e-9);
    QCOMPARE(view->camera().lon, 170.0);
    QCOMPARE(view->camera().target_lon, 170.0);
    QCOMPARE(_window->current_index, 1);

    // Only that path keeps the facing: browsing back resets the camera as always.
    QSignalSpy loaded(view, &PanoramaWidget::image_loaded);
    _window->_on_prev();
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(view->camera().lon, 0.0);
    QCOMPARE(*view->view_heading(), 90.0);
}

void TestGeoView::a_thousand_photos_fill_the_map() {
    QDir().mkpath(_dir->filePath("big"));
    const QStringList flight = write_flight(_dir->filePath("big"), 1000);
    QCOMPARE(flight.size(), 1000);
    _window->_on_toggle_map();
    QVERIFY(open(flight));
    FlightMapDock* dock = _window->flight_map;
    // The list is read off the GUI thread: the window answers while the map fills.
    QTRY_COMPARE_WITH_TIMEOUT(dock->map->model().photos().size(), 1000, 20000);
    QCOMPARE(_window->geo_catalog->pending(), 0);
    QVERIFY(dock->label_count->isHidden());
    QCOMPARE(dock->map->model().flight_order().front(), 0);
    QCOMPARE(dock->map->model().flight_order().back(), 999);
    // Markers: the neighbours within 500 m, the nearest 30 of those in view at most.
    _window->panorama_widget->set_view_heading(45.0);
    QTRY_COMPARE(_window->panorama_widget->placed_markers().size(), std::size_t(MAX_MARKERS));
}

// Shows `view` at the size given, with the grid photo loaded.
bool TestGeoView::show_grid(PanoramaWidget& view, int width, int height) {
    view.resize(width, height);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    const QString grid = _dir->filePath("grid.jpg");
    if (!write_geo_photo(grid, GeoPhotoFields{}, grid_jpeg()))
        return false;
    QSignalSpy loaded(&view, &PanoramaWidget::image_loaded);
    view.load_image(grid);
    return QTest::qWaitFor([&] { return loaded.size() == 1; }, 5000);
}

void TestGeoView::markers_sit_where_the_sphere_shows_their_direction() {
    PanoramaWidget view;
    QVERIFY(show_grid(view, 400, 300));
    // The photo's centre faces north, so its u = 2/3 column edge faces 60° and its v = 1/3 row edge lies 30°
    // above the horizon.
    view.set_heading(PhotoHeading{0.0, false});
    view.set_view_heading(40.0);
    view.set_neighbours({Neighbour{"edge", 100.0, 60.0, 0.0}, Neighbour{"up", 200.0, 40.0, 30.0}});
    QTRY_COMPARE(view.placed_markers().size(), std::size_t(2));
    const PlacedMarker edge = view.placed_markers()[0];
    const PlacedMarker up = view.placed_markers()[1];
    // The sphere's edges, looked up where the markers stand, in a frame without them.
    view.set_neighbours({});
    QTest::qWait(50);
    const QImage frame = view.grabFramebuffer();

    int column_edge = -1;
    const int row_y = static_cast<int>(edge.anchor.y);
    for (int x = 1; x < frame.width() && column_edge < 0; ++x) {
        if (cell_of(frame.pixelColor(x - 1, row_y).red()) == 1 &&
            cell_of(frame.pixelColor(x, row_y).red()) == 2)
            column_edge = x;
    }
    int row_edge = -1;
    const int column_x = static_cast<int>(up.anchor.x);
    for (int y = 1; y < frame.height() && row_edge < 0; ++y) {
        if (cell_of(frame.pixelColor(column_x, y - 1).green()) == 0 &&
            cell_of(frame.pixelColor(column_x, y).green()) == 1)
            row_edge = y;
    }
    QVERIFY2(std::fabs(edge.anchor.x - column_edge) <= 2.0,
             qPrintable(QString("marker %1, sphere %2").arg(edge.anchor.x).arg(column_edge)));
    QVERIFY2(std::fabs(up.anchor.y - row_edge) <= 2.0,
             qPrintable(QString("marker %1, sphere %2").arg(up.anchor.y).arg(row_edge)));
}

void TestGeoView::label_at_the_edge_is_whole() {
    PanoramaWidget view;
    QVERIFY(show_grid(view, 400, 300));
    view.set_heading(PhotoHeading{0.0, false});
    view.set_view_heading(0.0);
    // One photo straight ahead and one 3 px inside the right edge, both 335 m away.
    const double f = view.width() / 2.0 / std::tan(view.horizontal_fov() * DEGREE / 2.0);
    const double edge_bearing = std::atan((view.width() / 2.0 - 3.0) / f) / DEGREE;
    view.set_neighbours({Neighbour{"ahead", 335.0, 0.0, 0.0}, Neighbour{"edge", 335.1, edge_bearing, 0.0}});
    QTRY_COMPARE(view.placed_markers().size(), std::size_t(2));
    const PlacedMarker ahead = view.placed_markers()[0];
    const PlacedMarker edge = view.placed_markers()[1];
    QVERIFY(edge.anchor.x > view.width() - 4.0);
    QVERIFY(ahead.label_shown && edge.label_shown);
    QCOMPARE(edge.label, ahead.label);
    QTest::qWait(50);
    const QImage frame = view.grabFramebuffer();
    // The text of a label drawn whole has as many bright pixels as the same text in the middle.
    const auto text_pixels = [&frame](const QPointF& anchor) {
        int count = 0;
        for (int y = static_cast<int>(anchor.y()) - 40; y < static_cast<int>(anchor.y()) - 7; ++y) {
            for (int x = static_cast<int>(anchor.x()) - 60; x <= static_cast<int>(anchor.x()) + 60; ++x) {
                if (frame.rect().contains(x, y) && bright(frame.pixelColor(x, y)))
                    ++count;
            }
        }
        return count;
    };
    const int middle = text_pixels(to_qt(ahead.anchor));
    const int at_edge = text_pixels(to_qt(edge.anchor));
    QVERIFY2(middle > 20, qPrintable(QString::number(middle)));
    QVERIFY2(at_edge >= middle * 0.9 && at_edge <= middle * 1.1,
             qPrintable(QString("%1 text pixels at the edge, %2 in the middle").arg(at_edge).arg(middle)));
}

void TestGeoView::compass_keeps_its_width_and_a_tall_n() {
    PanoramaWidget view;
    QVERIFY(show_grid(view, 500, 300));
    view.set_heading(PhotoHeading{0.0, false});
    const QRect box = compass_rect(view.rect());

    // The panel's right end on a row above the text: one width for 东 and 东北, 北 and 西北.
    QList<int> right_ends;
    for (const double heading : {90.0, 45.0, 0.0, 315.0}) {
        view.set_view_heading(heading);
        QTest::qWait(50);
        const QImage frame = view.grabFramebuffer();
        const int y = box.top() + 4;
        int right = -1;
        for (int x = box.left() + box.height(); x < frame.width(); ++x) {
            if (panel(frame.pixelColor(x, y)))
                right = x;
        }
        right_ends.append(right);

        if (heading == 0.0) {
            // Facing north the N stands at the top of the dial, above the needle's tip: its rows are
            // those from the first red one while the red spans the letter's width.
            const int centre = box.left() + box.height() / 2;
            int first = -1, rows = 0;
            for (int row = box.top(); row < box.center().y(); ++row) {
                int left_red = 1000, right_red = -1;
                for (int x = centre - 10; x <= centre + 10; ++x) {
                    if (red(frame.pixelColor(x, row))) {
                        left_red = std::min(left_red, x);
                        right_red = std::max(right_red, x);
                    }
                }
                const bool wide = right_red - left_red >= 4;
                if (first < 0 && wide)
                    first = row;
                else if (first >= 0 && !wide)
                    break;
                if (first >= 0)
                    ++rows;
            }
            QVERIFY2(rows >= 9, qPrintable(QString("N is %1 px high").arg(rows)));
        }
    }
    QVERIFY2(right_ends.first() > box.left() + box.height(), qPrintable(QString::number(right_ends.first())));
    for (const int right : right_ends)
        QVERIFY2(right == right_ends.first(),
                 qPrintable(QString("right ends %1 and %2").arg(right).arg(right_ends.first())));
}

void TestGeoView::map_line_ends_and_wedge() {
    FlightMapWidget map;
    map.resize(400, 300);
    // Flown west to east along the equator: c first, then b, then a.
    map.set_photos({map_photo("a", 300.0, "2024-05-01T10:00:40"),
                    map_photo("b", 100.0, "2024-05-01T10:00:20"),
                    map_photo("c", 0.0, "2024-05-01T10:00:00")});
    map.set_current("/f/a");
    map.set_view(90.0, 90.0);
    QImage image(map.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        map.paint_map(painter);
    }
    const auto at = [&map](int i) {
        const MapPhoto& m = map.model().photos()[std::size_t(i)];
        return to_qt(map.viewport().to_screen(m.east, m.north));
    };
    // After a fit the shown photo's wedge keeps clear of every edge.
    for (int i = 0; i < 3; ++i) {
        const QPointF p = at(i);
        QVERIFY2(p.x() >= FlightMapWidget::WEDGE_RADIUS &&
                     p.x() <= map.width() - FlightMapWidget::WEDGE_RADIUS &&
                     p.y() >= FlightMapWidget::WEDGE_RADIUS &&
                     p.y() <= map.height() - FlightMapWidget::WEDGE_RADIUS,
                 qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
    }
    for (int y = 0; y < image.height(); ++y) {
        for (const int x : {image.width() - 2, image.width() - 1}) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY2(c.blue() - c.red() < 20, qPrintable(QString("wedge at (%1, %2)").arg(x).arg(y)));
        }
    }
    // The line halfway between c and b, at its brightest across its width, against the background.
    const QPointF mid = (at(2) + at(1)) / 2.0;
    QColor line_colour(0, 0, 0);
    for (int y = static_cast<int>(mid.y()) - 4; y <= static_cast<int>(mid.y()) + 4; ++y) {
        const QColor c = image.pixelColor(static_cast<int>(mid.x()), y);
        if (luminance(c) > luminance(line_colour))
            line_colour = c;
    }
    const QColor background = image.pixelColor(5, 5);
    QVERIFY2(contrast(line_colour, background) >= 4.5,
             qPrintable(QString("%1 against %2: %3")
                            .arg(line_colour.name(), background.name())
                            .arg(contrast(line_colour, background))));
    // The first photo taken wears the start ring, the last the end ring, and neither the other's.
    QVERIFY(pixels_near(image, at(2), 10, FlightMapWidget::START) > 10);
    QCOMPARE(pixels_near(image, at(2), 10, FlightMapWidget::END), 0);
    QVERIFY(pixels_near(image, at(0), 10, FlightMapWidget::END) > 10);
    QCOMPARE(pixels_near(image, at(0), 10, FlightMapWidget::START), 0);
    QCOMPARE(pixels_near(image, at(1), 10, FlightMapWidget::START) +
                 pixels_near(image, at(1), 10, FlightMapWidget::END),
             0);
}

QTEST_MAIN(TestGeoView)
#include "test_geo_view.moc"
