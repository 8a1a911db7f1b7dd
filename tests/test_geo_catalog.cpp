// The background catalog of the list's positions: list order, each path once, fresher entries kept,
// paths that leave the list dropped.
#include "session/geo_catalog_feed.h"
#include "support/geo_photos.h"

#include <QtTest>

#include <filesystem>
#include <system_error>

namespace {

// Generous: reading 200 photos took over 6 s under Wine on a loaded machine.
constexpr int READ_ALL_MS = 60000;

GeoPhotoFields at(double lat, double lon) {
    GeoPhotoFields s;
    s.lat = lat;
    s.lon = lon;
    return s;
}

QStringList paths_of(const std::vector<PhotoGeo>& photos) {
    QStringList out;
    for (const PhotoGeo& p : photos)
        out.append(QString::fromStdString(p.path));
    return out;
}

} // namespace

class TestGeoCatalog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reads_the_list_in_the_background();
    void entries_of_the_gui_thread_win();
    void paths_leaving_the_list_are_dropped();
    void destroyed_while_reading();

private:
    QTemporaryDir _dir;
    QStringList _photos;
};

void TestGeoCatalog::initTestCase() {
    QVERIFY(_dir.isValid());
    for (int i = 0; i < 200; ++i) {
        const QString path = _dir.filePath(QString("p%1.jpg").arg(i, 3, 10, QChar('0')));
        QVERIFY(write_geo_photo(path, at(22.0 + i * 1e-4, 113.0)));
        _photos.append(path);
    }
}

void TestGeoCatalog::reads_the_list_in_the_background() {
    GeoCatalogFeed catalog;
    QSignalSpy changed(&catalog, &GeoCatalogFeed::changed);
    // Repeated and unreadable paths, in a shuffled order.
    QStringList list = {_photos[5], _photos[1], _dir.filePath("missing.jpg"), _photos[5], _photos[3]};
    catalog.set_paths(list);
    QCOMPARE(catalog.pending(), std::size_t(5));
    QTRY_COMPARE_WITH_TIMEOUT(catalog.pending(), std::size_t(0), READ_ALL_MS);
    QVERIFY(changed.size() >= 2);
    const std::vector<PhotoGeo> photos = catalog.photos();
    QCOMPARE(paths_of(photos), QStringList({_photos[5], _photos[1], list[2], _photos[3]}));
    QVERIFY(!photos[2].position);
    QCOMPARE(photos[0].position->lat, 22.0005);
    QCOMPARE(photos[0].name, std::string("p005.jpg"));
}

void TestGeoCatalog::entries_of_the_gui_thread_win() {
    GeoCatalogFeed catalog;
    catalog.set_paths(_photos);
    PhotoGeo fresh;
    fresh.path = _photos.last().toStdString();
    fresh.position = geo::LatLon{1.0, 2.0};
    catalog.update(fresh);
    QTRY_COMPARE_WITH_TIMEOUT(catalog.pending(), std::size_t(0), READ_ALL_MS);
    QCOMPARE(catalog.photos().size(), std::size_t(_photos.size()));
    QCOMPARE(catalog.find(_photos.last())->position->lat, 1.0);
    QCOMPARE(catalog.find(_photos.first())->position->lat, 22.0);
}

void TestGeoCatalog::paths_leaving_the_list_are_dropped() {
    GeoCatalogFeed catalog;
    catalog.set_paths(_photos.mid(0, 10));
    QTRY_COMPARE_WITH_TIMEOUT(catalog.pending(), std::size_t(0), READ_ALL_MS);
    // A rename: the old path leaves, the new one is read.
    const QString renamed = _dir.filePath("renamed.jpg");
    QVERIFY(QFile::copy(_photos[4], renamed));
    QStringList list = _photos.mid(0, 10);
    list[4] = renamed;
    catalog.set_paths(list);
    QVERIFY(!catalog.find(_photos[4]));
    QCOMPARE(catalog.pending(), std::size_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(catalog.pending(), std::size_t(0), READ_ALL_MS);
    QCOMPARE(paths_of(catalog.photos()), list);
    QCOMPARE(catalog.find(renamed)->position->lat, 22.0004);
    catalog.set_paths({});
    QVERIFY(catalog.photos().empty());
}

// Destroyed between two batches: the worker stops and is joined, and no batch of it reaches the catalog
// that is gone (under the sanitizers that would be a use after free).
void TestGeoCatalog::destroyed_while_reading() {
    auto* catalog = new GeoCatalogFeed;
    const QPointer<GeoCatalogFeed> alive(catalog);
    std::size_t pending_when_destroyed = 0;
    connect(catalog, &GeoCatalogFeed::changed, this, [&] {
        if (!catalog->photos().empty() && pending_when_destroyed == 0) {
            pending_when_destroyed = catalog->pending();
            catalog->deleteLater();
        }
    });
    // A list long enough to be still unread when the first batch arrives, even on a busy machine where
    // the worker runs on while this thread waits for a core: 4,000 names of the same photos.
    QStringList many;
    for (int i = 0; i < 4000; ++i) {
        const QString path = _dir.filePath(QString("many%1.jpg").arg(i));
        std::error_code error;
        std::filesystem::create_hard_link(_photos[i % _photos.size()].toStdU16String(), path.toStdU16String(),
                                          error);
        QVERIFY2(!error, error.message().c_str());
        many.append(path);
    }
    catalog->set_paths(many);
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), READ_ALL_MS);
    QVERIFY2(pending_when_destroyed > 0, "the list was read whole before the catalog went");
    QCoreApplication::sendPostedEvents();

    // A catalog made afterwards reads on its own thread as before.
    GeoCatalogFeed next;
    next.set_paths(_photos.mid(0, 3));
    QTRY_COMPARE_WITH_TIMEOUT(next.pending(), std::size_t(0), READ_ALL_MS);
    QCOMPARE(paths_of(next.photos()), _photos.mid(0, 3));
}

QTEST_GUILESS_MAIN(TestGeoCatalog)
#include "test_geo_catalog.moc"
