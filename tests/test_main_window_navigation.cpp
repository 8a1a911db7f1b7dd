/*
 * Checks how the main window follows the photo on show: status bar, panorama hint, compass,
 * browsing order, prefetched neighbours and recent list. Photos are written to a temporary folder
 * and loaded into a real window, whose handlers are called directly. The list and the index change
 * at once, while the decoded photo arrives later through image_loaded. Tests therefore compare the
 * former straight away and wait for the signal before they look at the rest.
 */
#include "core/exif_manager.h"
#include "support/geo_photos.h"
#include "support/window_helpers.h"
#include "ui/clickable_label.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "utils/toast_manager.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <stdexcept>

// Each slot has its own window, so the counts of toasts and recent entries start from zero.
class TestMainWindowNavigation : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test; the previous folder and its photos are deleted when the pointer is
    // replaced.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void status_bar_after_load() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "pano.jpg", 128, 64);
        // The bar stays hidden in a window that is already shown until a photo has been loaded.
        QVERIFY(!window.statusbar->isVisible());
        QVERIFY(load_and_wait(window, {photo}));
        QVERIFY(window.statusbar->isVisible());
        QCOMPARE(window.statusbar->label_filename->text(), QString::fromUtf8("\u270F pano.jpg"));
        QCOMPARE(window.statusbar->label_size->text(), QString::fromUtf8("尺寸 128 \u00D7 64"));
        QVERIFY(window.statusbar->label_file_size->text().startsWith("大小 "));
        // Right after a load the field of view has this label; changes made later are shown with
        // "Zoom:", as zoom_read_out() checks.
        QCOMPARE(window.statusbar->label_zoom->text(), QString::fromUtf8("视场角: 75°"));
        // A 2:1 photo is a panorama: no hint toast.
        for (const QString& text : toast_texts(window.toast))
            QVERIFY(!text.contains("可能非全景照片"));
        // The panel is refreshed even while hidden.
        QVERIFY(window.exif_panel->tree->topLevelItemCount() > 0);
    }

    // A panorama check that fails costs only its hint: the compass and the prefetch still follow the
    // photo browsed to.
    void failed_panorama_check_leaves_the_rest() {
        MainWindow window;
        window.show();
        const QString headed = _dir->filePath("headed.jpg");
        GeoPhotoFields fields;
        fields.lat = 22.5362;
        fields.lon = 113.9353;
        // The heading is what gives this photo a compass direction; the second photo is written
        // without one.
        fields.pose_heading = 90.0;
        QVERIFY(write_geo_photo(headed, fields));
        const QStringList photos = {headed, make_photo(*_dir, "plain.jpg"), make_photo(*_dir, "third.jpg")};
        QVERIFY(load_and_wait(window, photos));
        QVERIFY(window.panorama_widget->heading());
        // Swapped in after the first load, so it is the photo browsed to that meets the exception.
        window.check_panorama = [](const QString&) -> PanoramaCheck {
            throw std::runtime_error("no verdict");
        };
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        window._on_next();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(window.statusbar->label_filename->text(), QString::fromUtf8("\u270F plain.jpg"));
        // The heading of the first photo must not linger over a photo that has none.
        QVERIFY(!window.panorama_widget->heading());
        // From index 1 of three, the next photo is 2 and the previous one is 0.
        QCOMPARE(window.panorama_widget->prefetched().paths(), QStringList({photos[2], photos[0]}));
    }

    void gps_fixture_shows_gps() {
        MainWindow window;
        window.show();
        // VELLMARK_TEST_DATA has to be a string literal, as it is joined to the file name at
        // compile time. The fixture is copied so that the window works on a file in the test's
        // folder.
        QVERIFY(QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/gps_ii.jpg"), _dir->filePath("gps.jpg")));
        QVERIFY(load_and_wait(window, {_dir->filePath("gps.jpg")}));
        QCOMPARE(window.statusbar->label_gps->text(), QString::fromUtf8("GPS 22.536250°N, 113.935347°E"));
    }

    void non_panorama_hint() {
        MainWindow window;
        window.show();
        // 96 / 64 gives the 1.5:1 quoted in the toast, short of the 2:1 that passes without a
        // hint.
        const QString photo = make_photo(*_dir, "wide.jpg", 96, 64);
        QVERIFY(load_and_wait(window, {photo}));
        QStringList hints;
        for (const QString& text : toast_texts(window.toast)) {
            if (text.contains("可能非全景照片"))
                hints.append(text);
        }
        // Exactly one: a single load must not repeat the hint.
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.first(),
                 QString::fromUtf8("\u2139\uFE0F  提示: 宽高比 1.5:1 (非全景)，可能非全景照片"));
    }

    void zoom_read_out() {
        MainWindow window;
        window._on_fov_changed(70.0);
        QCOMPARE(window.statusbar->label_zoom->text(), QString::fromUtf8("Zoom: 70°"));
        // Halves go to the even neighbour: 72.5 reads 72 and 73.5 reads 74. Rounding halves up
        // would show 73 for the first, so the two values together pin the rule down.
        window._on_fov_changed(72.5);
        QCOMPARE(window.statusbar->label_zoom->text(), QString::fromUtf8("Zoom: 72°"));
        window._on_fov_changed(73.5);
        QCOMPARE(window.statusbar->label_zoom->text(), QString::fromUtf8("Zoom: 74°"));
    }

    void browsing_wraps() {
        MainWindow window;
        window.show();
        const QStringList photos = {make_photo(*_dir, "a.jpg"), make_photo(*_dir, "b.jpg"),
                                    make_photo(*_dir, "c.jpg")};
        QVERIFY(load_and_wait(window, photos));
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        window._on_prev();
        // Going back from index 0 wraps to 2, the last of three, and the next step wraps forward
        // to 0. The index is already updated here, before the load has finished.
        QCOMPARE(window.current_index, 2);
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.last().first().toString(), photos[2]);
        window._on_next();
        QCOMPARE(window.current_index, 0);
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(loaded.last().first().toString(), photos[0]);
    }

    void browsing_prefetches_neighbours() {
        MainWindow window;
        window.show();
        const QStringList photos = {make_photo(*_dir, "a.jpg"), make_photo(*_dir, "b.jpg"),
                                    make_photo(*_dir, "c.jpg"), make_photo(*_dir, "d.jpg")};
        QVERIFY(load_and_wait(window, photos));
        const NeighbourPrefetch& prefetch = window.panorama_widget->prefetched();
        // Next first, then previous; never the photo on show.
        QCOMPARE(prefetch.paths(), QStringList({photos[1], photos[3]}));
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        window._on_next();
        // The photo browsed to is handed to the load; the other stays until the load is done.
        QCOMPARE(prefetch.paths(), QStringList({photos[3]}));
        QTRY_COMPARE(loaded.size(), 1);
        // Now photo 1 is on show: its neighbours are 2 and 0, and the photo at 3, still held
        // during the load, is dropped.
        QCOMPARE(prefetch.paths(), QStringList({photos[2], photos[0]}));
        // A new list drops them at once.
        window._load_images({photos[3], photos[1]});
        QVERIFY(prefetch.paths().isEmpty());
        QTRY_COMPARE(loaded.size(), 2);
        // In a list of two, the other photo is both next and previous, yet it is prefetched once.
        // A list of one, loaded next, has no neighbour at all.
        QCOMPARE(prefetch.paths(), QStringList({photos[1]}));
        window._load_images({photos[0]});
        QTRY_COMPARE(loaded.size(), 3);
        QVERIFY(prefetch.paths().isEmpty());
    }

    void browsing_empty_list_does_nothing() {
        MainWindow window;
        window._on_next();
        window._on_prev();
        // -1 stands for no photo; browsing must not turn it into a valid index.
        QCOMPARE(window.current_index, -1);
        QVERIFY(window.recent_files.isEmpty());
    }

    void recent_list_rules() {
        MainWindow window;
        const QString a = _dir->filePath("a.jpg");
        const QString b = _dir->filePath("b.jpg");
        window._add_recent(a);
        window._add_recent(b);
        // Adding a known path moves it to the front and does not list it twice. The files need not
        // exist for this.
        window._add_recent(a);
        QCOMPARE(window.recent_files, QStringList({a, b}));
        // These 21 paths on top of a and b make 23. The list keeps the newest 20, p20 down to p1,
        // so p0, a and b fall off the end. The menu shows just ten of them.
        for (int i = 0; i < 21; ++i)
            window._add_recent(_dir->filePath(QString("p%1.jpg").arg(i)));
        QCOMPARE(window.recent_files.size(), 20);
        QCOMPARE(window.recent_files.first(), _dir->filePath("p20.jpg"));
        QCOMPARE(window.recent_files.last(), _dir->filePath("p1.jpg"));
        QCOMPARE(window.toolbar->recent_menu->actions().size(), 10);
    }

    void recent_entry_of_deleted_file() {
        MainWindow window;
        const QString gone = _dir->filePath("gone.jpg");
        window._add_recent(gone);
        // The missing file is noticed when its entry is chosen; the path then leaves the list and
        // a toast explains why.
        window._on_recent_selected(gone);
        QVERIFY(window.recent_files.isEmpty());
        QVERIFY(toast_texts(window.toast).last().endsWith("文件不存在，可能已被移动或删除"));
        // The menu keeps the entry until the next rebuild; choosing it again repeats the toast only.
        QCOMPARE(window.toolbar->recent_menu->actions().size(), 1);
        window._on_recent_selected(gone);
        QCOMPARE(toast_texts(window.toast).size(), 2);
        QVERIFY(window.image_list.isEmpty());
    }

    void recent_entry_replaces_list() {
        MainWindow window;
        window.show();
        QStringList photos;
        for (int i = 0; i < 5; ++i)
            photos.append(make_photo(*_dir, QString("p%1.jpg").arg(i)));
        QVERIFY(load_and_wait(window, photos));
        // Fades out the toasts of the first load, so the check at the end is about what choosing
        // the recent entry brings up.
        for (Toast* t : window.toast->active_toasts)
            t->fade_out();
        window._on_recent_selected(photos[3]);
        QCOMPARE(window.image_list, QStringList({photos[3]}));
        QCOMPARE(window.recent_files.first(), photos[3]);
        for (const QString& text : toast_texts(window.toast))
            QVERIFY(!text.contains("已加载"));
    }

    void recent_folder_is_searched() {
        MainWindow window;
        QDir(_dir->path()).mkpath("trip/day1");
        const QString inner = make_photo(*_dir, "trip/day1/x.jpg");
        // A recent entry may be a folder; it is searched below its first level, as the photo lies
        // two folders down.
        window._on_recent_selected(_dir->filePath("trip"));
        QCOMPARE(window.image_list.size(), 1);
        // Compared in canonical form, so a different spelling of the same path, for instance
        // through a symbolic link, still matches.
        QCOMPARE(QFileInfo(window.image_list.first()).canonicalFilePath(),
                 QFileInfo(inner).canonicalFilePath());
        QDir(_dir->path()).mkpath("empty");
        // A folder without photos must leave the current list as it was rather than empty it.
        window._on_recent_selected(_dir->filePath("empty"));
        QCOMPARE(window.image_list.size(), 1);
    }

private:
    // Holds the folder of the running test.
    std::unique_ptr<QTemporaryDir> _dir;
};

QTEST_MAIN(TestMainWindowNavigation)
#include "test_main_window_navigation.moc"
