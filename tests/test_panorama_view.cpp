// The panorama widget on a real GL context: what the frame shows for a generated test panorama,
// the load signals, and the input handlers.
#include "support/jpeg_bombs.h"
#include "ui/panorama_widget.h"

#include <QtTest>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int VIEW_W = 400;
constexpr int VIEW_H = 300;

// A 3 x 3 grid of cells: red codes the column (u third), green the row (v third).
int band_level(int band) {
    return 40 + 100 * band;
}

// `mirrored` numbers the columns from the right.
QString write_grid_panorama(const QString& path, int width, int height, bool mirrored = false) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int column = mirrored ? 2 - x * 3 / width : x * 3 / width;
            image.setPixelColor(x, y, QColor(band_level(column), band_level(y * 3 / height), 128));
        }
    }
    return image.save(path, "JPG", 95) ? path : QString();
}

struct Cell {
    int column = -1; // u third: 0 left edge of the photo ... 2 right edge
    int row = -1;    // v third: 0 top ... 2 bottom
};

Cell classify(const QColor& c) {
    return {static_cast<int>(std::lround((c.red() - 40) / 100.0)),
            static_cast<int>(std::lround((c.green() - 40) / 100.0))};
}

// What the view shows: its GL frame with the widgets laid over it (the empty state).
QImage on_screen(PanoramaWidget& view) {
    return view.grab().toImage();
}

// Below OpenGL 3.3 the view draws on the CPU, and the GL renderer's objects are never made.
bool draws_on_cpu(const PanoramaWidget& view) {
    const QOpenGLContext* context = view.context();
    return context && context->format().version() < qMakePair(3, 3);
}

QString describe(const QColor& c) {
    return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void send_wheel(QWidget* w, int angle_y) {
    const QPointF pos(VIEW_W / 2.0, VIEW_H / 2.0);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angle_y), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

// Sets the view direction with the easing already settled, so the next frame shows exactly it.
void look_at(CameraController& camera, double lon, double lat) {
    camera.lon = camera.target_lon = lon;
    camera.lat = camera.target_lat = lat;
}

// Whole milliseconds, so a time set back by hand is the very time a file stamp saw.
const QDateTime FIXED_TIME = QDateTime::fromMSecsSinceEpoch(1700000000000);

bool set_modified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

void send_key(QWidget* w, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Screen x of the first column boundary along the middle row, scanning left to right.
int column_boundary(const QImage& frame) {
    const int first = classify(frame.pixelColor(0, VIEW_H / 2)).column;
    for (int x = 1; x < frame.width(); ++x) {
        if (classify(frame.pixelColor(x, VIEW_H / 2)).column != first)
            return x;
    }
    return -1;
}

// A uniform grey photo 8192 wide and `height` high in `dir`, written once: tall enough for several
// texture pieces.
QString grey_photo(const QTemporaryDir& dir, const QString& name, int height) {
    const QString path = dir.filePath(name);
    if (!QFileInfo::exists(path)) {
        QImage image(8192, height, QImage::Format_Grayscale8);
        image.fill(160);
        if (!image.save(path, "JPG", 90))
            return {};
    }
    return path;
}

// The first pixel, every `step` pixels across and down, where a grey photo's frame shows the clear
// colour instead; (-1, -1) when there is none.
QPoint hole_in(const QImage& frame, int step) {
    for (int y = 0; y < frame.height(); y += step) {
        for (int x = 0; x < frame.width(); x += step) {
            if (qGray(frame.pixel(x, y)) < 100)
                return {x, y};
        }
    }
    return {-1, -1};
}

} // namespace

class TestPanoramaView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void frame_samples_data();
    void frame_samples();
    void drag_right_moves_picture_right();
    void failed_load_keeps_last_path();
    void clear_then_reload();
    void new_context_renders_again();
    void later_load_replaces_the_running_one();
    void scan_heavy_load_keeps_the_loop_turning();
    void loading_overlay_shows_spinner();
    void wheel_emits_fov_data();
    void wheel_emits_fov();
    void right_button_menu_and_no_turn();
    void keys();
    void empty_state_logo_data();
    void empty_state_logo();
    void empty_state_passes_the_pointer_on();
    void broken_shaders_fail_loads_data();
    void broken_shaders_fail_loads();
    void drawing_follows_motion_data();
    void drawing_follows_motion();
    void prefetch_used_unless_file_changed_data();
    void prefetch_used_unless_file_changed();
    void failed_prefetch_is_silent();
    void same_size_photo_written_over_shown_one();
    void no_seam_between_texture_pieces();
    void tilted_pieces_leave_no_hole_data();
    void tilted_pieces_leave_no_hole();
    void planet_pieces_leave_no_hole_data();
    void planet_pieces_leave_no_hole();

private:
    bool load(PanoramaWidget& widget, const QString& path);

    QTemporaryDir _dir;
    QString _grid;
    QString _small_grid;
    QString _scan_heavy;
    PanoramaWidget* _view = nullptr;
};

void TestPanoramaView::initTestCase() {
    QVERIFY(_dir.isValid());
    _grid = write_grid_panorama(_dir.filePath("grid.jpg"), 720, 360);
    _small_grid = write_grid_panorama(_dir.filePath("small grid.jpg"), 360, 180);
    QVERIFY(!_grid.isEmpty() && !_small_grid.isEmpty());
    _scan_heavy = _dir.filePath("scans.jpg");
    QVERIFY(jpeg_bombs::write_file(_scan_heavy.toStdString(),
                                   jpeg_bombs::progressive_grey(jpeg_bombs::scan_heavy())));
    _view = new PanoramaWidget;
    _view->resize(VIEW_W, VIEW_H);
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view));
}

// Deleted while the application still runs, so that the decodes it cancelled are joined.
void TestPanoramaView::cleanupTestCase() {
    delete _view;
    _view = nullptr;
}

bool TestPanoramaView::load(PanoramaWidget& widget, const QString& path) {
    QSignalSpy loaded(&widget, &PanoramaWidget::image_loaded);
    QSignalSpy failed(&widget, &PanoramaWidget::load_error);
    widget.load_image(path);
    for (int waited = 0; loaded.isEmpty() && failed.isEmpty() && waited < 100; ++waited)
        QTest::qWait(50);
    if (!failed.isEmpty())
        qWarning("%s", qPrintable(failed.first().first().toString()));
    return !loaded.isEmpty();
}

// Probes at fractions of the view; the camera angles put the probed texture point well inside a cell.
void TestPanoramaView::frame_samples_data() {
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("px");
    QTest::addColumn<double>("py");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // lon 0, lat 0 looks at the photo's centre.
    QTest::newRow("centre") << 0.0 << 0.0 << 0.5 << 0.5 << 1 << 1;
    // Centre at u = 0.6: to the right lies u ~ 0.7 (right third), to the left u ~ 0.5.
    QTest::newRow("screen right is larger u") << -36.0 << 0.0 << 0.85 << 0.5 << 2 << 1;
    QTest::newRow("screen left is smaller u") << -36.0 << 0.0 << 0.15 << 0.5 << 1 << 1;
    // Tilted up 20 degrees: the top of the view reaches the photo's top third, the bottom does not.
    QTest::newRow("screen up is the top row") << 0.0 << 20.0 << 0.5 << 0.1 << 1 << 0;
    QTest::newRow("screen down stays in the middle") << 0.0 << 20.0 << 0.5 << 0.9 << 1 << 1;
    QTest::newRow("tilted down shows the bottom row") << 0.0 << -40.0 << 0.5 << 0.5 << 1 << 2;
    // Behind the start the photo's left edge continues to the right of its right edge.
    QTest::newRow("seam, right of centre") << 180.0 << 0.0 << 0.6 << 0.5 << 0 << 1;
    QTest::newRow("seam, left of centre") << 180.0 << 0.0 << 0.4 << 0.5 << 2 << 1;
    QTest::newRow("a full turn later") << 540.0 << 0.0 << 0.6 << 0.5 << 0 << 1;
}

void TestPanoramaView::frame_samples() {
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, px);
    QFETCH(double, py);
    QFETCH(int, column);
    QFETCH(int, row);
    if (_view->current_filepath() != _grid || !_view->has_image())
        QVERIFY(load(*_view, _grid));
    look_at(_view->camera(), lon, lat);
    const QImage frame = _view->grabFramebuffer();
    QCOMPARE(frame.size(), QSize(VIEW_W, VIEW_H));
    const QColor c = frame.pixelColor(static_cast<int>(px * VIEW_W), static_cast<int>(py * VIEW_H));
    const Cell cell = classify(c);
    QVERIFY2(cell.column == column && cell.row == row,
             qPrintable(QString("%1 is cell (%2, %3)").arg(describe(c)).arg(cell.column).arg(cell.row)));
    QVERIFY2(std::abs(c.red() - band_level(column)) < 20 && std::abs(c.green() - band_level(row)) < 20 &&
                 std::abs(c.blue() - 128) < 20,
             qPrintable(describe(c)));
}

void TestPanoramaView::drag_right_moves_picture_right() {
    QVERIFY(load(*_view, _grid));
    look_at(_view->camera(), -36.0, 0.0);
    const int before = column_boundary(_view->grabFramebuffer());
    QVERIFY2(before > VIEW_W / 2, qPrintable(QString::number(before)));

    send_mouse(_view, QEvent::MouseButtonPress, {100, 150}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(_view, QEvent::MouseMove, {130, 150}, Qt::NoButton, Qt::LeftButton);
    // Settle the easing at once; no fling while the button is held.
    CameraController& camera = _view->camera();
    look_at(camera, camera.target_lon, camera.target_lat);
    const int after = column_boundary(_view->grabFramebuffer());
    send_mouse(_view, QEvent::MouseButtonRelease, {130, 150}, Qt::LeftButton, Qt::NoButton);
    // 30 px of drag is 9 degrees, about 30 px on screen near the centre.
    QVERIFY2(after - before > 20 && after - before < 45,
             qPrintable(QString("%1 -> %2").arg(before).arg(after)));
}

void TestPanoramaView::failed_load_keeps_last_path() {
    QVERIFY(load(*_view, _grid));
    QCOMPARE(_view->texture_size(), QSize(720, 360));
    const QString missing = _dir.filePath("missing.jpg");
    QSignalSpy failed(_view, &PanoramaWidget::load_error);
    QVERIFY(!load(*_view, missing));
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("加载图片失败: %1\n").arg(missing)), qPrintable(message));
    QVERIFY(message.size() > QStringLiteral("加载图片失败: %1\n").arg(missing).size());
    QVERIFY(!_view->has_image());
    QCOMPARE(_view->current_filepath(), _grid);
    QCOMPARE(_view->texture_size(), QSize(720, 360));
    // The empty state over the clear colour: a dark corner, none of the photo's colours.
    const QColor corner = on_screen(*_view).pixelColor(5, 5);
    QVERIFY2(corner.red() < 25 && corner.green() < 25 && corner.blue() < 25, qPrintable(describe(corner)));
}

void TestPanoramaView::clear_then_reload() {
    QVERIFY(load(*_view, _grid));
    const TiledTexture texture = _view->renderer.current_texture;
    _view->clear_image();
    QVERIFY(!_view->has_image());
    QVERIFY(_view->current_filepath().isEmpty());
    QVERIFY(!_view->renderer.is_loaded);
    // The texture stays allocated until the next load replaces it.
    QCOMPARE(_view->renderer.current_texture, texture);
    look_at(_view->camera(), 0.0, 0.0);
    const QColor corner = on_screen(*_view).pixelColor(5, 5);
    QVERIFY2(corner.red() < 25 && corner.green() < 25, qPrintable(describe(corner)));

    QVERIFY(load(*_view, _grid));
    QVERIFY(_view->has_image());
    QCOMPARE(_view->current_filepath(), _grid);
    // Read from the screen: the empty state has gone with the photo's arrival.
    const Cell cell = classify(on_screen(*_view).pixelColor(VIEW_W / 2, VIEW_H / 2));
    QVERIFY(cell.column == 1 && cell.row == 1);
}

// Moving the widget to another window gives it a new context: the renderer makes its objects again
// and the shown photo comes back.
void TestPanoramaView::new_context_renders_again() {
    if (draws_on_cpu(*_view))
        QSKIP("checks the GL renderer's own objects, not made when drawing on the CPU");
    QWidget first;
    auto* view = new PanoramaWidget(&first);
    view->resize(VIEW_W, VIEW_H);
    first.resize(VIEW_W, VIEW_H);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QVERIFY(load(*view, _grid));
    const QOpenGLContext* old_context = view->context();
    QSignalSpy released(view->context(), &QOpenGLContext::aboutToBeDestroyed);

    QWidget second;
    second.resize(VIEW_W, VIEW_H);
    QSignalSpy loaded(view, &PanoramaWidget::image_loaded);
    view->setParent(&second);
    view->show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QCOMPARE(released.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
    QVERIFY(view->context() && view->context() != old_context);
    QVERIFY(view->renderer.is_initialized());
    QVERIFY(view->has_image());
    look_at(view->camera(), 0.0, 0.0);
    const QColor centre = view->grabFramebuffer().pixelColor(VIEW_W / 2, VIEW_H / 2);
    const Cell cell = classify(centre);
    QVERIFY2(cell.column == 1 && cell.row == 1, qPrintable(describe(centre)));
}

// The scan-heavy photo takes seconds to decode; the small one, asked for meanwhile, is what stays, and
// the first load reports nothing, then or later.
void TestPanoramaView::later_load_replaces_the_running_one() {
    QSignalSpy loaded(_view, &PanoramaWidget::image_loaded);
    QSignalSpy failed(_view, &PanoramaWidget::load_error);
    _view->load_image(_scan_heavy);
    QTest::qWait(200);
    QVERIFY(_view->is_loading());
    _view->load_image(_small_grid);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QCOMPARE(loaded.at(0).first().toString(), _small_grid);
    QCOMPARE(_view->current_filepath(), _small_grid);
    QCOMPARE(_view->texture_size(), QSize(360, 180));
    QVERIFY(!_view->is_loading());
    QTest::qWait(500);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(failed.size(), 0);
}

// While the decode reads scan after scan, the event loop keeps turning (a 10 ms timer keeps ticking);
// past the cap the load is refused with its reason. A loop that waited for the decode would stand still
// for nearly the whole load; on a loaded machine every turn is slow, but the turns stay spread over it.
void TestPanoramaView::scan_heavy_load_keeps_the_loop_turning() {
    QElapsedTimer clock;
    std::vector<qint64> turns; // ms since the load began, while it ran
    qint64 ended = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (_view->is_loading())
            turns.push_back(clock.elapsed());
    });
    QStringList failures;
    // The ticker is the receiver: both connections end with this function, however it returns.
    connect(_view, &PanoramaWidget::load_error, &ticker, [&](const QString& message) {
        ended = clock.elapsed();
        failures << message;
    });
    ticker.start(10);
    clock.start();
    _view->load_image(_scan_heavy);
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 60000);
    QVERIFY2(
        failures.first().startsWith(QStringLiteral("加载图片失败: %1\nJPEG 文件的扫描超过").arg(_scan_heavy)),
        qPrintable(failures.first()));
    qint64 longest = 0;
    qint64 previous = 0;
    turns.push_back(ended);
    for (const qint64 turn : turns) {
        longest = std::max(longest, turn - previous);
        previous = turn;
    }
    QVERIFY2(longest < ended / 2,
             qPrintable(QStringLiteral("the loop stood still for %1 ms of a %2 ms load (%3 turns)")
                            .arg(longest)
                            .arg(ended)
                            .arg(turns.size() - 1)));
    QVERIFY(!_view->has_image());
}

void TestPanoramaView::loading_overlay_shows_spinner() {
    QSignalSpy loaded(_view, &PanoramaWidget::image_loaded);
    _view->load_image(_grid);
    QVERIFY(_view->is_loading());
    const QImage frame = _view->grabFramebuffer();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    // The spinner is drawn in the accent blue around 15 px above the centre; the veil darkens the rest.
    int blue = 0;
    for (int y = VIEW_H / 2 - 45; y < VIEW_H / 2 + 15; ++y) {
        for (int x = VIEW_W / 2 - 30; x < VIEW_W / 2 + 30; ++x) {
            const QColor c = frame.pixelColor(x, y);
            blue += (c.blue() > 150 && c.blue() > c.red() + 80) ? 1 : 0;
        }
    }
    QVERIFY2(blue > 5, qPrintable(QString::number(blue)));
    const QColor corner = frame.pixelColor(5, 5);
    QVERIFY2(corner.red() < 30 && corner.green() < 30, qPrintable(describe(corner)));
}

void TestPanoramaView::wheel_emits_fov_data() {
    QTest::addColumn<int>("angle");
    QTest::addColumn<double>("fov");
    QTest::newRow("one notch away") << 120 << 70.0;
    QTest::newRow("two notches back") << -240 << 85.0;
    QTest::newRow("half notch") << 60 << 72.5;
    QTest::newRow("horizontal only") << 0 << 75.0;
    QTest::newRow("far in, clamped") << 1200 << 30.0;
}

void TestPanoramaView::wheel_emits_fov() {
    QFETCH(int, angle);
    QFETCH(double, fov);
    _view->camera().reset();
    QSignalSpy spy(_view, &PanoramaWidget::fov_changed);
    send_wheel(_view, angle);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toDouble(), fov);
    QCOMPARE(_view->current_fov(), fov);
}

void TestPanoramaView::right_button_menu_and_no_turn() {
    PanoramaWidget fresh;
    fresh.resize(200, 150);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(!fresh.has_image());

    send_mouse(&fresh, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
    send_mouse(&fresh, QEvent::MouseMove, {120, 90}, Qt::NoButton, Qt::RightButton);
    send_mouse(&fresh, QEvent::MouseButtonRelease, {120, 90}, Qt::RightButton, Qt::NoButton);
    QCOMPARE(fresh.camera().target_lon, 0.0);
    QCOMPARE(fresh.camera().target_lat, 0.0);

    QSignalSpy menu(&fresh, &PanoramaWidget::context_menu_requested);
    const QPoint global = fresh.mapToGlobal(QPoint(120, 90));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(120, 90), global);
    QCoreApplication::sendEvent(&fresh, &event);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first().first().toPoint(), global);
    QVERIFY(event.isAccepted());
}

void TestPanoramaView::keys() {
    CameraController& camera = _view->camera();
    camera.reset();
    QSignalSpy fov(_view, &PanoramaWidget::fov_changed);

    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(_view, &left);
    camera.update();
    QVERIFY2(camera.target_lon < 0.0, qPrintable(QString::number(camera.target_lon)));
    QKeyEvent left_up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(_view, &left_up);
    const double held = camera.target_lon;
    camera.update();
    QCOMPARE(camera.target_lon, held);

    camera.wheel_scroll(2.0);
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    QCoreApplication::sendEvent(_view, &r);
    QCOMPARE(camera.fov, 75.0);
    QCOMPARE(camera.target_lon, 0.0);
    QCOMPARE(fov.size(), 0);

    // Unmapped keys stay unaccepted so that the window sees them (Esc leaves full screen).
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(_view, &esc);
    QVERIFY(!esc.isAccepted());
}

void TestPanoramaView::empty_state_logo_data() {
    QTest::addColumn<QString>("logo_path");
    QTest::addColumn<bool>("is_picture");
    QTest::addColumn<bool>("shown");
    QTest::newRow("in resources") << "resources/logo_128x128.png" << true << true;
    QTest::newRow("in the root") << "logo_128x128.png" << true << true;
    QTest::newRow("not a picture") << "resources/logo_128x128.png" << false << false;
    QTest::newRow("absent") << QString() << false << false;
}

void TestPanoramaView::empty_state_logo() {
    QFETCH(QString, logo_path);
    QFETCH(bool, is_picture);
    QFETCH(bool, shown);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("resources"));
    if (!logo_path.isEmpty()) {
        QImage logo(64, 64, QImage::Format_RGB888);
        logo.fill(QColor(255, 0, 255));
        if (is_picture) {
            QVERIFY(logo.save(root.filePath(logo_path), "PNG"));
        } else {
            QFile file(root.filePath(logo_path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a png");
        }
    }
    qputenv("VELLMARK_RESOURCE_ROOT", root.path().toUtf8());
    PanoramaWidget view;
    view.resize(VIEW_W, VIEW_H);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage frame = on_screen(view);
    qunsetenv("VELLMARK_RESOURCE_ROOT");

    // Scaled up to 128 x 128 at ((w - 128) / 2, (h - 228) / 2) = (136, 36).
    const auto magenta = [&](int x, int y) {
        const QColor c = frame.pixelColor(x, y);
        return c.red() > 200 && c.blue() > 200 && c.green() < 60;
    };
    QCOMPARE(magenta(137, 37), shown);
    QCOMPARE(magenta(262, 162), shown);
    QVERIFY(!magenta(134, 100));
    QVERIFY(!magenta(200, 34));
    QVERIFY(!magenta(200, 166));
}

// The empty state lies over the view as a widget of its own; a drag through the window still turns the
// view beneath it.
void TestPanoramaView::empty_state_passes_the_pointer_on() {
    PanoramaWidget fresh;
    fresh.resize(200, 150);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(!fresh.has_image());
    // Through the window, so that the window picks the widget under the pointer.
    QWindow* window = fresh.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(window, QPoint(120, 90));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(120, 90));
    QVERIFY2(fresh.camera().target_lon != 0.0, qPrintable(QString::number(fresh.camera().target_lon)));
}

void TestPanoramaView::broken_shaders_fail_loads_data() {
    QTest::addColumn<QString>("vert");
    QTest::addColumn<QString>("frag");
    QTest::addColumn<QString>("cause");
    const QString vert =
        "#version 330 core\nlayout(location = 0) in vec3 aPosition;\n"
        "layout(location = 1) in vec2 aTexCoord;\nuniform mat4 uMVPMatrix;\nout vec2 vTexCoord;\n"
        "void main() { vTexCoord = aTexCoord; gl_Position = uMVPMatrix * vec4(aPosition, 1.0); }\n";
    const QString frag = "#version 330 core\nin vec2 vTexCoord;\nuniform sampler2D uPanorama;\nout vec4 c;\n"
                         "void main() { c = texture(uPanorama, vTexCoord); }\n";
    QTest::newRow("missing fragment shader") << vert << QString() << "shaders/panorama.frag";
    QTest::newRow("vertex shader does not compile") << "#version 330 core\nvoid main() { nonsense; }\n"
                                                    << frag << "shaders/panorama.vert";
    QTest::newRow("stages do not link") << vert
                                        << "#version 330 core\nin vec3 vTexCoord;\nout vec4 c;\n"
                                           "void main() { c = vec4(vTexCoord, 1.0); }\n"
                                        << "链接";
}

void TestPanoramaView::broken_shaders_fail_loads() {
    if (draws_on_cpu(*_view))
        QSKIP("checks the GL renderer's own objects, not made when drawing on the CPU");
    QFETCH(QString, vert);
    QFETCH(QString, frag);
    QFETCH(QString, cause);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("shaders"));
    const auto write = [&](const QString& name, const QString& text) {
        if (text.isNull())
            return;
        QFile file(root.filePath("shaders/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    write("panorama.vert", vert);
    write("panorama.frag", frag);

    qputenv("VELLMARK_RESOURCE_ROOT", root.path().toUtf8());
    PanoramaWidget broken;
    broken.resize(200, 150);
    broken.show();
    QVERIFY(QTest::qWaitForWindowExposed(&broken));
    QSignalSpy failed(&broken, &PanoramaWidget::load_error);
    const bool ok = load(broken, _grid);
    qunsetenv("VELLMARK_RESOURCE_ROOT");

    QVERIFY(!ok);
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("加载图片失败: %1\n").arg(_grid)), qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
    QVERIFY(!broken.has_image());
    QVERIFY(!broken.grabFramebuffer().isNull());
}

void TestPanoramaView::drawing_follows_motion_data() {
    QTest::addColumn<QString>("stimulus");
    QTest::newRow("turning key held") << "key";
    QTest::newRow("drag, then its fling") << "drag";
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("reset key") << "reset";
    QTest::newRow("load with its spinner") << "load";
}

// The clock runs while the picture can change and stops once it is still; at rest no frame is drawn.
void TestPanoramaView::drawing_follows_motion() {
    QFETCH(QString, stimulus);
    if (!_view->has_image())
        QVERIFY(load(*_view, _grid));
    QVERIFY(QTest::qWaitFor([&] { return !_view->is_drawing(); }, 10000));
    QVERIFY(_view->camera().is_at_rest());
    // A frame asked for here takes any frame still owed to earlier steps with it; after it none come.
    // The window asks for a frame at most a refresh interval ahead, so a timer set later than that
    // fires after any frame the view could have asked for itself.
    QSignalSpy frames(_view, &QOpenGLWidget::frameSwapped);
    _view->update();
    QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 10000));
    frames.clear();
    bool later = false;
    QTimer::singleShot(100, _view, [&] { later = true; });
    QVERIFY(QTest::qWaitFor([&] { return later; }, 10000));
    QVERIFY2(frames.isEmpty(), "frames keep coming at rest");

    CameraController& camera = _view->camera();
    const double lon = camera.target_lon;
    QSignalSpy loaded(_view, &PanoramaWidget::image_loaded);
    if (stimulus == "key") {
        send_key(_view, QEvent::KeyPress, Qt::Key_Left);
    } else if (stimulus == "drag") {
        send_mouse(_view, QEvent::MouseButtonPress, {100, 150}, Qt::LeftButton, Qt::LeftButton);
        send_mouse(_view, QEvent::MouseMove, {140, 150}, Qt::NoButton, Qt::LeftButton);
    } else if (stimulus == "wheel") {
        send_wheel(_view, 120);
    } else if (stimulus == "reset") {
        camera.target_lon += 40.0;
        send_key(_view, QEvent::KeyPress, Qt::Key_R);
    } else {
        _view->load_image(_grid);
    }
    QVERIFY(_view->is_drawing());

    // While a key or the button is held frames keep coming, and they move the camera.
    if (stimulus == "key" || stimulus == "drag") {
        QTest::qWait(200);
        QVERIFY(_view->is_drawing());
        if (stimulus == "key")
            QVERIFY2(camera.target_lon < lon, qPrintable(QString::number(camera.target_lon)));
    }
    if (stimulus == "key")
        send_key(_view, QEvent::KeyRelease, Qt::Key_Left);
    else if (stimulus == "drag")
        send_mouse(_view, QEvent::MouseButtonRelease, {140, 150}, Qt::LeftButton, Qt::NoButton);
    QVERIFY(QTest::qWaitFor([&] { return !_view->is_drawing(); }, 20000));
    QVERIFY(camera.is_at_rest());
    QVERIFY(frames.size() > 0);
    if (stimulus == "load")
        QCOMPARE(loaded.size(), 1);
    if (stimulus == "drag")
        QVERIFY2(camera.target_lon > lon + 12.0, qPrintable(QString::number(camera.target_lon)));
    camera.reset();
}

void TestPanoramaView::prefetch_used_unless_file_changed_data() {
    QTest::addColumn<bool>("stamp_kept");
    QTest::addColumn<bool>("loaded");
    // Same size, time and file, other bytes: only the prefetched pixels can show the grid.
    QTest::newRow("file as it was decoded") << true << true;
    QTest::newRow("file changed since") << false << false;
}

void TestPanoramaView::prefetch_used_unless_file_changed() {
    QFETCH(bool, stamp_kept);
    QFETCH(bool, loaded);
    if (!_view->has_image())
        QVERIFY(load(*_view, _grid));
    const QString neighbour = _dir.filePath("neighbour.jpg");
    QFile::remove(neighbour);
    QVERIFY(QFile::copy(_small_grid, neighbour));
    QVERIFY(set_modified(neighbour, FIXED_TIME));
    _view->prefetch_neighbours({neighbour});
    QCOMPARE(_view->prefetched().paths(), QStringList({neighbour}));
    QVERIFY(QTest::qWaitFor([&] { return _view->prefetched().is_done(neighbour); }, 10000));

    QFile file(neighbour);
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(file.size(), 'x'));
    file.close();
    QVERIFY(set_modified(neighbour, stamp_kept ? FIXED_TIME : FIXED_TIME.addSecs(10)));

    QSignalSpy failed(_view, &PanoramaWidget::load_error);
    QCOMPARE(load(*_view, neighbour), loaded);
    QVERIFY(_view->prefetched().paths().isEmpty());
    if (loaded) {
        QCOMPARE(_view->texture_size(), QSize(360, 180));
        look_at(_view->camera(), 0.0, 0.0);
        const Cell cell = classify(_view->grabFramebuffer().pixelColor(VIEW_W / 2, VIEW_H / 2));
        QVERIFY(cell.column == 1 && cell.row == 1);
    } else {
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(
            QStringLiteral("加载图片失败: %1\n").arg(neighbour)));
    }
}

void TestPanoramaView::failed_prefetch_is_silent() {
    const QString broken = _dir.filePath("broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a jpeg");
    file.close();
    QSignalSpy failed(_view, &PanoramaWidget::load_error);
    _view->prefetch_neighbours({broken});
    QVERIFY(QTest::qWaitFor([&] { return _view->prefetched().is_done(broken); }, 10000));
    QTest::qWait(50);
    QCOMPARE(failed.size(), 0);
    // The load itself decodes the file and reports what it finds.
    QVERIFY(!load(*_view, broken));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("加载图片失败: %1\n").arg(broken)));
}

// The next photo of the shown one's size goes into the same texture, and shows; another size gets its own.
void TestPanoramaView::same_size_photo_written_over_shown_one() {
    const QString mirrored = write_grid_panorama(_dir.filePath("mirrored grid.jpg"), 720, 360, true);
    QVERIFY(!mirrored.isEmpty());
    QVERIFY(load(*_view, _grid));
    const TiledTexture texture = _view->renderer.current_texture;
    const auto column_at_right = [this] {
        look_at(_view->camera(), -36.0, 0.0);
        return classify(_view->grabFramebuffer().pixelColor(VIEW_W * 85 / 100, VIEW_H / 2)).column;
    };
    QCOMPARE(column_at_right(), 2);

    QVERIFY(load(*_view, mirrored));
    QCOMPARE(_view->renderer.current_texture, texture);
    QCOMPARE(column_at_right(), 0);

    QVERIFY(load(*_view, _small_grid));
    QCOMPARE(_view->texture_size(), QSize(360, 180));
    QCOMPARE(column_at_right(), 2);
}

// A photo wider than one piece's budget allows is drawn from two pieces, the seam on a hard edge between
// black and white rows. Zoomed in so far that one row spans dozens of pixels, filtering shows the edge as
// an even ramp; a piece that lacked its neighbour's row, or was read a row off, would make a step.
void TestPanoramaView::no_seam_between_texture_pieces() {
    if (draws_on_cpu(*_view))
        QSKIP("checks the GL renderer's own objects, not made when drawing on the CPU");
    constexpr int WIDTH = 8192;
    constexpr int HEIGHT = 1100;
    const TexturePieces layout = TexturePieces::for_size(WIDTH, HEIGHT);
    QCOMPARE(layout.count, 2);
    QImage image(WIDTH, HEIGHT, QImage::Format_Grayscale8);
    for (int y = 0; y < HEIGHT; ++y)
        std::fill_n(image.scanLine(y), WIDTH, y < layout.step ? 0 : 255);
    const QString path = _dir.filePath("two pieces.jpg");
    QVERIFY(image.save(path, "JPG", 100));
    QVERIFY(load(*_view, path));
    QCOMPARE(_view->renderer.current_texture.layout.count, 2);

    CameraController& camera = _view->camera();
    camera.fov = 1.0;
    look_at(camera, 0.0, 90.0 - 180.0 * layout.step / HEIGHT);
    const QImage frame = _view->grabFramebuffer();
    std::vector<int> column;
    for (int y = 0; y < VIEW_H; ++y)
        column.push_back(qGray(frame.pixel(VIEW_W / 2, y)));
    const auto [darkest, lightest] = std::minmax_element(column.begin(), column.end());
    QVERIFY2(*darkest < 10 && *lightest > 245,
             qPrintable(QStringLiteral("%1 .. %2").arg(*darkest).arg(*lightest)));
    int steepest = 0;
    int halfway = 0;
    for (int y = 1; y < VIEW_H; ++y) {
        steepest =
            std::max(steepest, std::abs(column[static_cast<size_t>(y)] - column[static_cast<size_t>(y - 1)]));
        halfway += std::abs(column[static_cast<size_t>(y)] - 128) < 40 ? 1 : 0;
    }
    // One row over 1° spans about 50 pixels of the 300: some 5 levels a pixel.
    QVERIFY2(steepest <= 16, qPrintable(QStringLiteral("a step of %1 levels").arg(steepest)));
    QVERIFY2(halfway >= 10, qPrintable(QStringLiteral("%1 pixels near mid grey").arg(halfway)));
}

void TestPanoramaView::tilted_pieces_leave_no_hole_data() {
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("roll");
    QTest::newRow("pitched up, rolled") << 20.0 << 10.0;
    QTest::newRow("pitched down") << -35.0 << 0.0;
    QTest::newRow("rolled far") << 0.0 << 45.0;
}

// Each piece's pass draws only the sphere's stacks its rows can reach; a tilted photo's rows reach
// stacks off their own, and every direction must still show the photo, never the clear colour.
void TestPanoramaView::tilted_pieces_leave_no_hole() {
    if (draws_on_cpu(*_view))
        QSKIP("checks the GL renderer's own objects, not made when drawing on the CPU");
    QFETCH(double, pitch);
    QFETCH(double, roll);
    const QString path = grey_photo(_dir, "grey pieces.jpg", 1100);
    QVERIFY(load(*_view, path));
    QVERIFY(_view->renderer.current_texture.layout.count > 1);
    PanoGeometry geometry;
    geometry.pitch = pitch;
    geometry.roll = roll;
    _view->set_geometry(geometry);
    for (const double lon : {0.0, 120.0, 240.0}) {
        for (const double lat : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
            look_at(_view->camera(), lon, lat);
            const QPoint hole = hole_in(_view->grabFramebuffer(), 5);
            QVERIFY2(hole.x() < 0, qPrintable(QStringLiteral("a hole at (%1, %2) looking at %3, %4")
                                                  .arg(hole.x())
                                                  .arg(hole.y())
                                                  .arg(lon)
                                                  .arg(lat)));
        }
    }
    _view->set_geometry({});
}

void TestPanoramaView::planet_pieces_leave_no_hole_data() {
    QTest::addColumn<double>("fov");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("roll");
    QTest::newRow("level, default") << CameraController::PLANET_DEFAULT_FOV << 0.0 << 0.0;
    QTest::newRow("level, close") << CameraController::PLANET_MIN_FOV << 0.0 << 0.0;
    QTest::newRow("level, far") << CameraController::PLANET_MAX_FOV << 0.0 << 0.0;
    QTest::newRow("pitched, rolled") << 180.0 << 20.0 << 10.0;
    QTest::newRow("rolled far") << CameraController::PLANET_DEFAULT_FOV << 0.0 << 45.0;
}

// The little planet's pass for a piece draws only the ring of the screen its rows reach; a ring too narrow
// leaves pixels that no pass draws, showing the clear colour.
void TestPanoramaView::planet_pieces_leave_no_hole() {
    if (draws_on_cpu(*_view))
        QSKIP("checks the GL renderer's own objects, not made when drawing on the CPU");
    QFETCH(double, fov);
    QFETCH(double, pitch);
    QFETCH(double, roll);
    const QString path = grey_photo(_dir, "grey planet pieces.jpg", 2200);
    QVERIFY(load(*_view, path));
    QVERIFY(_view->renderer.current_texture.layout.count > 2);
    PanoGeometry geometry;
    geometry.pitch = pitch;
    geometry.roll = roll;
    _view->set_geometry(geometry);
    CameraController& camera = _view->camera();
    camera.set_projection(CameraController::Projection::LittlePlanet);
    camera.fov = fov;
    for (const double lon : {0.0, 100.0, 230.0}) {
        look_at(camera, lon, 0.0);
        const QPoint hole = hole_in(_view->grabFramebuffer(), 1);
        QVERIFY2(hole.x() < 0,
                 qPrintable(
                     QStringLiteral("a hole at (%1, %2) turned to %3").arg(hole.x()).arg(hole.y()).arg(lon)));
    }
    camera.set_projection(CameraController::Projection::Perspective);
    _view->set_geometry({});
}

QTEST_MAIN(TestPanoramaView)
#include "test_panorama_view.moc"
