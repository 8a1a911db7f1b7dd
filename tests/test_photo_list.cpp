/*
 * Drives a PhotoList over geotagged photos written into a temporary folder and checks that a
 * change to the list also reaches what depends on it: cached metadata, photos decoded ahead,
 * recent files, rename history, the geo catalog and the signals. The list works on the very
 * ExifManager and NeighbourPrefetch that the tests inspect. A typical test fills the list with
 * replace(), warms a cache by reading metadata or through decode_ahead(), attaches signal spies,
 * acts, and then compares state and signal counts. The catalog reads in the background, so
 * catalogued() waits for it before answering.
 */
#include "core/exif_manager.h"
#include "session/geo_catalog_feed.h"
#include "session/photo_list.h"
#include "support/geo_photos.h"
#include "support/meta_text.h"
#include "view/neighbour_prefetch.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const texture_loader::DecodeLimits LIMITS{texture_loader::MAX_TEXTURE_WIDTH, 16384};

using Pairs = QList<QPair<QString, QString>>;

} // namespace

// Qt Test calls init() before and cleanup() after every test slot, once per data row, so no row
// sees the list or caches of another. A slot ending in _data only fills the table for the slot of
// the same name without the suffix.
class TestPhotoList : public QObject {
    Q_OBJECT
private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _exif = std::make_unique<ExifManager>();
        _prefetch = std::make_unique<NeighbourPrefetch>();
        // Built last, because the list takes the other two objects by reference.
        _list = std::make_unique<PhotoList>(*_exif, *_prefetch);
    }
    void cleanup() {
        // The list goes before the prefetcher it was built on. The folder and the ExifManager stay
        // until the next init() replaces them, when no list refers to them any more.
        _list.reset();
        _prefetch.reset();
    }

    void neighbours_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("expected");
        // The expected indexes stand in order: the next photo first, then the previous one, both
        // wrapping. From index 0 of three that is 1, then 2; from index 2 it is 0, then 1.
        QTest::newRow("first of three") << 3 << 0 << QList<int>{1, 2};
        QTest::newRow("last of three") << 3 << 2 << QList<int>{0, 1};
        // With two photos the next and the previous are the same one, which must be listed once; a
        // single photo is not its own neighbour.
        QTest::newRow("two") << 2 << 1 << QList<int>{0};
        QTest::newRow("one") << 1 << 0 << QList<int>{};
    }
    void neighbours() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, expected);
        const QStringList paths = photos(count);
        _list->replace(paths);
        _list->go_to(index);
        QStringList wanted;
        for (const int i : expected)
            wanted.append(paths[i]);
        QCOMPARE(_list->neighbours(), wanted);
    }

    void browsing_wraps() {
        // Stepping through an empty list must leave the index at -1 rather than wrap to some
        // position.
        _list->step(1);
        QCOMPARE(_list->current_index(), -1);
        const QStringList paths = photos(3);
        _list->replace(paths);
        QCOMPARE(_list->on_show(), paths[0]);
        _list->step(-1);
        QCOMPARE(_list->current_index(), 2);
        QCOMPARE(_list->on_show(), paths[2]);
        _list->step(1);
        QCOMPARE(_list->current_index(), 0);
        // Index 3 is one past the end of three photos: go_to() ignores it instead of wrapping as
        // step() does, so the index stays 0.
        _list->go_to(3);
        QCOMPARE(_list->current_index(), 0);
    }

    // The photo browsed away from is read afresh when it is shown again; the others stay cached.
    void leaving_a_photo_drops_its_metadata() {
        const QStringList paths = {photo("a.jpg", 10.0), photo("b.jpg", 10.0)};
        _list->replace(paths);
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[0]))).startsWith("10.0"));
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[1]))).startsWith("10.0"));
        // The files are overwritten on disk behind the manager's back, so the latitude tells where
        // an answer came from: 10.0 is the cached entry, 20.0 a fresh read.
        photo("a.jpg", 20.0);
        photo("b.jpg", 20.0);
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[0]))).startsWith("10.0"));
        // Going from index 0 to 1 leaves a.jpg, whose entry is dropped; b.jpg is only arrived at
        // and still answers 10.0.
        _list->go_to(1);
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[0]))).startsWith("20.0"));
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[1]))).startsWith("10.0"));
    }

    void recent_files() {
        QSignalSpy changed(_list.get(), &PhotoList::recent_changed);
        // One more name than fits, so p0.jpg falls off the end and p1.jpg becomes the oldest.
        for (int i = 0; i < PhotoList::MAX_RECENT + 1; ++i)
            _list->add_recent(QString("p%1.jpg").arg(i));
        // Adding a name already listed moves it to the front without a second entry and without
        // pushing another out, yet it is announced like the others: MAX_RECENT + 1 additions plus
        // this one give MAX_RECENT + 2 signals.
        _list->add_recent("p5.jpg");
        QCOMPARE(_list->recent_files().size(), PhotoList::MAX_RECENT);
        QCOMPARE(_list->recent_files().first(), QString("p5.jpg"));
        QCOMPARE(_list->recent_files().count("p5.jpg"), 1);
        QCOMPARE(_list->recent_files().last(), QString("p1.jpg"));
        QCOMPARE(changed.size(), PhotoList::MAX_RECENT + 2);
        QCOMPARE(changed.last().first().toStringList(), _list->recent_files());
        // Forgetting is not announced: the menu keeps the entry until its next rebuild.
        _list->forget_recent("p5.jpg");
        QVERIFY(!_list->recent_files().contains("p5.jpg"));
        QCOMPARE(changed.size(), PhotoList::MAX_RECENT + 2);
    }

    void rename_and_undo() {
        const QStringList paths = {photo("a.jpg", 10.0), photo("b.jpg", 10.0)};
        // Paths are compared as strings, so this one needs the same native separators that photo()
        // gives.
        const QString c = QDir::toNativeSeparators(_dir->filePath("c.jpg"));
        _list->replace(paths);
        _list->add_recent(paths[0]);
        _list->add_recent(paths[1]);
        // Gives the rename a decoded photo to carry over and, with the read below, a metadata
        // entry to drop.
        decode_ahead({paths[0]});
        QVERIFY(_exif->read_exif(utf8(paths[0])).find("_error") == nullptr);
        // The spies are attached after the setup, so the two add_recent() calls above are not
        // counted.
        QSignalSpy renamed(_list.get(), &PhotoList::renamed);
        QSignalSpy undone(_list.get(), &PhotoList::rename_undone);
        QSignalSpy recent(_list.get(), &PhotoList::recent_changed);

        // The new name comes without an extension; the file keeps its .jpg.
        const RenameResult result = _list->rename(paths[0], "c");
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.new_path, c);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed.first(), QVariantList({paths[0], c}));
        QCOMPARE(_list->image_list(), QStringList({c, paths[1]}));
        QCOMPARE(_list->on_show(), c);
        QCOMPARE(_list->rename_history(), Pairs({{paths[0], c}}));
        QCOMPARE(recent.size(), 1);
        // The recent list was b, a. The renamed entry is replaced where it stands, giving b, c,
        // and does not move to the front.
        QCOMPARE(recent.last().first().toStringList(), QStringList({paths[1], c}));
        // The decoded photo is kept under its new path instead of being decoded again.
        QCOMPARE(_prefetch->paths(), QStringList({c}));
        // The entry of the old name is gone: reading it now finds no file.
        QVERIFY(_exif->read_exif(utf8(paths[0])).find("_error") != nullptr);
        QCOMPARE(catalogued(), QStringList({c, paths[1]}));

        const UndoneRename back = _list->undo_rename();
        QVERIFY2(back.success, qPrintable(back.message));
        QCOMPARE(back.from, c);
        QCOMPARE(back.to, paths[0]);
        QCOMPARE(undone.size(), 1);
        QCOMPARE(undone.first(), QVariantList({c, paths[0]}));
        QCOMPARE(_list->image_list(), paths);
        QCOMPARE(_list->on_show(), paths[0]);
        QVERIFY(_list->rename_history().isEmpty());
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent.last().first().toStringList(), QStringList({paths[1], paths[0]}));
        QCOMPARE(_prefetch->paths(), QStringList({paths[0]}));
        QVERIFY(_exif->read_exif(utf8(c)).find("_error") != nullptr);
        QCOMPARE(catalogued(), paths);
        // An undo is announced by rename_undone alone, so the count of renamed is still the one
        // from the rename.
        QCOMPARE(renamed.size(), 1);
    }

    // A rename or an undo that fails changes nothing and says nothing; the undo still leaves the history.
    void failures_are_silent() {
        const QStringList paths = {photo("a.jpg", 10.0), photo("b.jpg", 10.0)};
        _list->replace(paths);
        _list->add_recent(paths[0]);
        QSignalSpy renamed(_list.get(), &PhotoList::renamed);
        QSignalSpy undone(_list.get(), &PhotoList::rename_undone);
        QSignalSpy recent(_list.get(), &PhotoList::recent_changed);
        QVERIFY(!_list->rename(_dir->filePath("missing.jpg"), "c").success);
        QVERIFY(_list->rename_history().isEmpty());

        QVERIFY(_list->rename(paths[0], "c").success);
        // With a.jpg taken again, undoing would have to overwrite a file, so it must fail and
        // c.jpg must stay on the list.
        photo("a.jpg", 30.0); // something takes the old name meanwhile
        const UndoneRename back = _list->undo_rename();
        QVERIFY(!back.success);
        QVERIFY(!back.message.isEmpty());
        QVERIFY(_list->rename_history().isEmpty());
        QCOMPARE(_list->image_list().first(), QDir::toNativeSeparators(_dir->filePath("c.jpg")));
        // The single renamed and recent signals come from the rename that worked; neither the
        // failed rename nor the failed undo adds one.
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(undone.size(), 0);
        QCOMPARE(recent.size(), 1);
        // The failed undo has used up its history entry, so nothing is left to undo.
        QVERIFY(!_list->undo_rename().success);
    }

    void remove_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("next_index");
        // The index stays put, so the photo after the removed one moves into view; removing the
        // last of three wraps to 0.
        QTest::newRow("second of three") << 3 << 1 << 1;
        QTest::newRow("last of three") << 3 << 2 << 0;
        QTest::newRow("only one") << 1 << 0 << 0;
    }
    void remove() {
        QFETCH(int, count);
        QFETCH(int, shown);
        QFETCH(int, next_index);
        const QStringList paths = photos(count);
        _list->replace(paths);
        _list->go_to(shown);
        for (const QString& path : paths)
            _list->add_recent(path);
        decode_ahead(_list->neighbours());
        QSignalSpy removed(_list.get(), &PhotoList::removed);
        QSignalSpy recent(_list.get(), &PhotoList::recent_changed);
        const QString gone = paths[shown];

        // The callback does the deleting and reports whether it worked. On false the list must
        // stay as it was, with no signal.
        QVERIFY(!_list->remove(gone, [] { return false; }));
        QCOMPARE(_list->image_list(), paths);
        QCOMPARE(removed.size(), 0);

        QVERIFY(_list->remove(gone, [&gone] { return QFile::remove(gone); }));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first(), QVariantList({gone, true}));
        QStringList left = paths;
        left.removeAt(shown);
        QCOMPARE(_list->image_list(), left);
        QCOMPARE(_list->current_index(), next_index);
        // After the only photo is removed, value(0) on the empty list gives an empty string, so
        // nothing may be on show although the index is 0.
        QCOMPARE(_list->on_show(), left.value(next_index));
        QCOMPARE(recent.size(), 1);
        QVERIFY(!recent.first().first().toStringList().contains(gone));
        QCOMPARE(_list->recent_files().size(), count - 1);
        QCOMPARE(catalogued(), left);
    }

    void remove_of_a_file_off_the_list() {
        const QStringList paths = photos(2);
        const QString other = photo("other.jpg", 10.0);
        _list->replace(paths);
        QSignalSpy removed(_list.get(), &PhotoList::removed);
        QSignalSpy recent(_list.get(), &PhotoList::recent_changed);
        // The callback only claims success and the file stays on disk: remove() goes by the answer
        // it gets.
        QVERIFY(_list->remove(other, [] { return true; }));
        QCOMPARE(removed.first(), QVariantList({other, false}));
        QCOMPARE(_list->image_list(), paths);
        QCOMPARE(_list->on_show(), paths[0]);
        QCOMPARE(recent.size(), 0);
    }

    void rewrite() {
        const QStringList paths = {photo("a.jpg", 10.0), photo("b.jpg", 10.0)};
        _list->replace(paths);
        // Leaving a.jpg drops its metadata, so the read below caches it afresh at 10.0 before the
        // rewrite.
        _list->go_to(1);
        decode_ahead({paths[0]});
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[0]))).startsWith("10.0"));
        QSignalSpy rewritten(_list.get(), &PhotoList::rewritten);
        QVERIFY(!_list->rewrite(paths[0], [] { return false; }));
        QCOMPARE(rewritten.size(), 0);

        // The callback writes the file anew at 20.0. The list must then drop both the cached
        // metadata and the decoded photo, since each describes the old bytes.
        QVERIFY(_list->rewrite(paths[0], [this] { return !photo("a.jpg", 20.0).isEmpty(); }));
        QCOMPARE(rewritten.size(), 1);
        QCOMPARE(rewritten.first(), QVariantList({paths[0]}));
        QVERIFY(qt(_exif->get_gps_summary(utf8(paths[0]))).startsWith("20.0"));
        QVERIFY(_prefetch->paths().isEmpty());
        QCOMPARE(_list->image_list(), paths);
    }

private:
    // A photo taken at `lat` (north), in the test's folder; empty when it could not be written.
    QString photo(const QString& name, double lat) {
        const QString path = QDir::toNativeSeparators(_dir->filePath(name));
        GeoPhotoFields fields;
        fields.lat = lat;
        fields.lon = 113.9353;
        return write_geo_photo(path, fields) ? path : QString();
    }
    QStringList photos(int count) {
        QStringList paths;
        // Latitudes rise by one degree per photo: p0.jpg lies at 10.0, p1.jpg at 11.0, p2.jpg at
        // 12.0.
        for (int i = 0; i < count; ++i)
            paths.append(photo(QString("p%1.jpg").arg(i), 10.0 + i));
        return paths;
    }
    // Decodes the photos ahead and waits until each is done, as browsing would have left them.
    void decode_ahead(const QStringList& paths) {
        _prefetch->want(paths, LIMITS);
        // Waiting through qWaitFor keeps the event loop running meanwhile. An empty list, as for a
        // lone photo's neighbours, waits for nothing.
        for (const QString& path : paths)
            QVERIFY(QTest::qWaitFor([&] { return _prefetch->is_done(path); }, 10000));
        QCOMPARE(_prefetch->paths(), paths);
    }
    // The paths the geo catalog describes, once it has read them all.
    QStringList catalogued() {
        GeoCatalogFeed* catalog = _list->geo_catalog();
        // On a timeout the result is a marker that equals no photo path, so the caller's
        // comparison fails and prints the reason.
        if (!QTest::qWaitFor([catalog] { return catalog->pending() == 0; }, 10000))
            return {QStringLiteral("<catalog still reading>")};
        QStringList paths;
        for (const PhotoGeo& entry : catalog->photos())
            paths.append(QString::fromStdString(entry.path));
        return paths;
    }

    // Members are destroyed in reverse order, so the list goes first and the folder last.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ExifManager> _exif;
    std::unique_ptr<NeighbourPrefetch> _prefetch;
    std::unique_ptr<PhotoList> _list;
};

QTEST_GUILESS_MAIN(TestPhotoList)
#include "test_photo_list.moc"
