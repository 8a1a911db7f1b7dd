// Saving the view (Ctrl+S) in a real window under Xvfb: the file name, the pixels, the EXIF that
// ExifTool reads back, the size choice, and never replacing a file without asking.
#include "core/camera_controller.h"
#include "geo/geo.h"
#include "geometry/angles.h"
#include "metadata/view_exif.h"
#include "support/exiftool.h"
#include "support/geo_photos.h"
#include "support/modal_answerer.h"
#include "support/window_helpers.h"
#include "ui/geo_overlay.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/view_saver.h"
#include "utils/toast_manager.h"

#include <QtTest>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Smooth colour ramps, so that the comparison with the grab measures the saving and not JPEG ringing.
QByteArray ramp_jpeg() {
    // Red runs with x and green with y, from 40 up to 219: at x = 1439, 180 * 1439 / 1440 is 179
    // in whole numbers. Neither channel reaches 0 or 255, where clipping could hide a difference.
    QImage image(1440, 720, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y,
                                QColor(40 + 180 * x / image.width(), 40 + 180 * y / image.height(), 128));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Tests trigger the action itself instead of sending key presses, so the result does not depend on
// keyboard focus. Null when no action of the window has that shortcut.
QAction* action_for(MainWindow& window, const char* keys) {
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(QString::fromLatin1(keys)))
            return action;
    }
    return nullptr;
}

// -j prints an array with one object per file, and -n gives plain numbers and codes, such as
// 22.5362 and "M", in place of readable text. Unreadable output becomes an empty object, on which
// the tag comparisons fail.
QJsonObject exiftool_tags(const QString& path) {
    const QJsonArray all = QJsonDocument::fromJson(exiftool({"-j", "-n", path})).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// Mean absolute difference per channel outside `skip`.
double mean_difference(const QImage& a, const QImage& b, const QRect& skip) {
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            count += 3;
        }
    }
    // With nothing compared the result is huge, so an empty image cannot pass for a perfect match.
    return count ? sum / count : 1e9;
}

} // namespace

// Each test gets a new window and a new folder, so hooks, toasts and camera position do not carry
// over from one to the next.
class TestViewSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void default_name();
    void saves_the_view_with_its_exif();
    void wide_and_planet();
    void never_replaces_without_asking();
    void failure_is_told_in_chinese();

private:
    // Writes the photo into the test's folder and returns its path, or an empty string when
    // writing fails.
    QString source_photo();
    // Runs Ctrl+S answering the dialog with `path`; the suggested path comes back.
    QString save(const QString& path, bool wide = false);
    QString last_toast() const;

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<MainWindow> _window;
};

void TestViewSave::initTestCase() {
    SKIP_WITHOUT_EXIFTOOL("it reads the saved EXIF back");
}

void TestViewSave::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<MainWindow>();
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

void TestViewSave::cleanup() {
    // The window goes first, while the folder with the photo it has open still exists.
    _window.reset();
    _dir.reset();
}

QString TestViewSave::source_photo() {
    GeoPhotoFields fields;
    fields.lat = 22.5362;
    fields.lon = 113.9353;
    fields.altitude = 120.5;
    fields.time = QStringLiteral("2024:05:01 10:20:30");
    // The 30° is what the photo says. Tests that turn the view use another angle, so the two can
    // be told apart in the saved file.
    fields.gps_direction = 30.0;
    fields.direction_ref = QStringLiteral("M");
    const QString path = _dir->filePath("DJI_0042.jpg");
    if (!write_geo_photo(path, fields, ramp_jpeg()))
        return {};
    // The camera names are added in a second step; -overwrite_original keeps ExifTool from leaving
    // a backup copy beside the photo.
    exiftool({"-overwrite_original", "-Make=DJI", "-Model=FC3411", path});
    return path;
}

// The hook stands in for the dialog and ignores both sizes it is offered. Callers look at the file
// and the toast as soon as this returns, so they rely on the save being finished within trigger().
// The result stays empty if the dialog was never asked for.
QString TestViewSave::save(const QString& path, bool wide) {
    QString suggested;
    _window->ask_save_view = [&](const QString& s, QSize, QSize) -> std::optional<SaveViewChoice> {
        suggested = s;
        return SaveViewChoice{path, wide};
    };
    action_for(*_window, "Ctrl+S")->trigger();
    return suggested;
}

QString TestViewSave::last_toast() const {
    const QStringList toasts = toast_texts(_window->toast);
    return toasts.isEmpty() ? QString() : toasts.last();
}

void TestViewSave::default_name() {
    const QString photo = source_photo();
    QCOMPARE(default_view_path(photo, 45.0), _dir->filePath(QString::fromUtf8("DJI_0042_视图_东北45.jpg")));
    // 359.6 rounds to 360, which has to wrap to 0 and be named north.
    QCOMPARE(default_view_path(photo, 359.6), _dir->filePath(QString::fromUtf8("DJI_0042_视图_北0.jpg")));
    QCOMPARE(default_view_path(photo, std::nullopt), _dir->filePath(QString::fromUtf8("DJI_0042_视图.jpg")));
    // Half of the 36 mm frame width over the tangent of half the angle: 18 / tan 45° = 18. The
    // next line runs it backwards, from 24 mm to about 73.7° and back to 24.
    QCOMPARE(focal_length_35mm(90.0), 18);
    QCOMPARE(focal_length_35mm(2.0 * std::atan(36.0 / 2.0 / 24.0) / DEGREE), 24);
}

void TestViewSave::saves_the_view_with_its_exif() {
    QVERIFY(load_and_wait(*_window, {source_photo()}));
    PanoramaWidget* view = _window->panorama_widget;
    view->set_view_heading(75.0);
    // The current latitude and its target are set together, so no difference is left for the
    // camera to move through while the picture is compared.
    view->camera().lat = view->camera().target_lat = -12.0;
    // The grab is the reference for the saved file, so it has to wait until drawing has settled.
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 5000);
    const QImage grab = view->grabFramebuffer();

    const QString out = _dir->filePath("saved.jpg");
    const QString suggested = save(out);
    QCOMPARE(suggested, _dir->filePath(QString::fromUtf8("DJI_0042_视图_东75.jpg")));
    QVERIFY2(last_toast().contains(QString::fromUtf8("视图已保存")) && last_toast().contains(out),
             qPrintable(last_toast()));

    const QImage saved(out);
    QCOMPARE(saved.size(), grab.size());
    // Everything but the compass, which the saved view leaves out.
    const QRect compass = compass_rect(view->rect());
    const double difference = mean_difference(saved, grab, compass);
    // Both the screen and the JPEG round colours, so a mean of up to 2 steps out of 255 is
    // accepted.
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));

    const QJsonObject tags = exiftool_tags(out);
    QCOMPARE(tags["Make"].toString(), QString("DJI"));
    QCOMPARE(tags["Model"].toString(), QString("FC3411"));
    QCOMPARE(tags["DateTimeOriginal"].toString(), QString("2024:05:01 10:20:30"));
    QVERIFY(std::fabs(tags["GPSLatitude"].toDouble() - 22.5362) < 1e-5);
    QVERIFY(std::fabs(tags["GPSLongitude"].toDouble() - 113.9353) < 1e-5);
    QVERIFY(std::fabs(tags["GPSAltitude"].toDouble() - 120.5) < 1e-3);
    // The direction is that of the view, 75, no longer the photo's 30, while the reference "M" is
    // carried over from the photo.
    QCOMPARE(tags["GPSImgDirection"].toDouble(), 75.0);
    QCOMPARE(tags["GPSImgDirectionRef"].toString(), QString("M"));
    QCOMPARE(tags["FocalLengthIn35mmFormat"].toInt(), focal_length_35mm(view->horizontal_fov()));
    QCOMPARE(tags["Software"].toString(), QString("Vellmark"));
    const QString description = tags["ImageDescription"].toString();
    for (const char* part : {"DJI_0042.jpg", "东 75°", "-12°", "透视"})
        QVERIFY2(description.contains(QString::fromUtf8(part)), qPrintable(description));
    // The angle is taken from the live view, because it depends on the window's shape.
    QVERIFY2(description.contains(QStringLiteral("%1°").arg(std::lround(view->horizontal_fov()))),
             qPrintable(description));
}

void TestViewSave::wide_and_planet() {
    QVERIFY(load_and_wait(*_window, {source_photo()}));
    PanoramaWidget* view = _window->panorama_widget;
    const QString wide = _dir->filePath("wide.jpg");
    save(wide, true);
    const QImage wide_image(wide);
    QCOMPARE(wide_image.width(), WIDE_VIEW_WIDTH);
    // The height follows the frame's proportions: a 3:2 frame gives two thirds of the width.
    QCOMPARE(wide_image.height(), int(std::lround(double(WIDE_VIEW_WIDTH) * view->frame_size().height() /
                                                  view->frame_size().width())));

    action_for(*_window, "P")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 5000);
    const QImage grab = view->grabFramebuffer();
    const QString planet = _dir->filePath("planet.jpg");
    save(planet);
    const QImage saved(planet);
    QCOMPARE(saved.size(), grab.size());
    // An empty rectangle contains no pixel, so here the whole picture is compared.
    QVERIFY(mean_difference(saved, grab, QRect()) < 2.0);
    const QJsonObject tags = exiftool_tags(planet);
    QVERIFY2(tags["ImageDescription"].toString().contains(QString::fromUtf8("小行星")),
             qPrintable(tags["ImageDescription"].toString()));
    // No lens takes a planet.
    QVERIFY(!tags.contains("FocalLengthIn35mmFormat"));
    // This test never turns the view, so the photo's own 30° is expected.
    QCOMPARE(tags["GPSImgDirection"].toDouble(), 30.0);
}

void TestViewSave::never_replaces_without_asking() {
    QVERIFY(load_and_wait(*_window, {source_photo()}));
    const QString out = _dir->filePath("taken.jpg");
    {
        // The block closes the file, so its content is on disk before the save looks at it.
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // The real question, answered with its default: No.
    {
        // ask_replace_file is not set yet, so the real message box opens inside save() and blocks
        // it; the answerer must exist beforehand to click it.
        ModalAnswerer answer([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QVERIFY(box->text().contains("taken.jpg"));
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->defaultButton()->click();
        });
        save(out);
    }
    QFile kept(out);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("mine"));
    kept.close();

    // The same save again, with the question now answered yes.
    _window->ask_replace_file = [](const QString&) { return true; };
    save(out);
    // "mine" does not decode as an image, so a readable one proves that the file was replaced.
    QVERIFY(!QImage(out).isNull());
    QVERIFY2(last_toast().contains(QString::fromUtf8("视图已保存")), qPrintable(last_toast()));
}

void TestViewSave::failure_is_told_in_chinese() {
    QVERIFY(load_and_wait(*_window, {source_photo()}));
    // The folder does not exist, so the file cannot be opened for writing.
    const QString out = _dir->filePath("no such folder/view.jpg");
    save(out);
    QVERIFY(!QFile::exists(out));
    QVERIFY2(last_toast().contains(QString::fromUtf8("保存视图失败")), qPrintable(last_toast()));
}

QTEST_MAIN(TestViewSave)
#include "test_view_save.moc"
