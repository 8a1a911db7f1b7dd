// The neighbour prefetch on real files: which decodes it hands over, when a file change, rename, delete or
// a new list takes them away, its bound of two, a failed decode kept silent, and the hold.
#include "view/neighbour_prefetch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

namespace {

// Real limits are needed for any decode to start; nothing_without_limits() shows what default ones
// do.
const texture_loader::DecodeLimits LIMITS{texture_loader::MAX_TEXTURE_WIDTH, 16384};
// Whole milliseconds, so a time set back by hand is the very time the stamp saw.
const QDateTime FIXED_TIME = QDateTime::fromMSecsSinceEpoch(1700000000000);

// The time can only be set on an open file. ReadWrite leaves the contents as they are, where
// WriteOnly alone would empty the file.
bool set_modified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

// The common course is want() to start the decodes, settle() to wait for their threads, and take()
// to ask for one. The tests differ in what happens to the file or to the list in between.
class TestNeighbourPrefetch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void handed_over_unless_changed_data();
    void handed_over_unless_changed();
    void rename_moves_the_decode();
    void release_drops_only_unfinished();
    void at_most_two_distinct();
    void failed_decode_is_silent();
    void kept_only_within_its_share_data();
    void kept_only_within_its_share();
    void budget_beside_the_photo_data();
    void budget_beside_the_photo();
    void held_decodes_wait();
    void nothing_without_limits();

private:
    QString copy_fixture(const QString& fixture, const QString& name);
    bool settle(NeighbourPrefetch& prefetch);

    // Replacing it in init() deletes the directory of the test before, together with its files.
    std::unique_ptr<QTemporaryDir> _dir;
    // Paths of the two photos that init() copies, empty if the copying failed.
    QString _a;
    QString _b;
};

// QtTest calls this before each test function and each data row, so a row that changes or deletes
// its file cannot disturb the next.
void TestNeighbourPrefetch::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _a = copy_fixture("no_exif.jpg", "a.jpg");
    _b = copy_fixture("photo_3x2.jpg", "b.jpg");
}

// Returns an empty path when the copy or the setting of its time fails. QFile::copy() does not
// overwrite, so the name must still be free.
QString TestNeighbourPrefetch::copy_fixture(const QString& fixture, const QString& name) {
    const QString path = _dir->filePath(name);
    if (!QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/") + fixture, path) ||
        !set_modified(path, FIXED_TIME))
        return {};
    return path;
}

// Waits up to ten seconds for all the decodes listed at the moment of asking. A failed decode
// counts as done, and an empty list is settled at once.
bool TestNeighbourPrefetch::settle(NeighbourPrefetch& prefetch) {
    const auto all_done = [&] {
        for (const QString& path : prefetch.paths()) {
            if (!prefetch.is_done(path))
                return false;
        }
        return true;
    };
    return QTest::qWaitFor(all_done, 10000);
}

void TestNeighbourPrefetch::handed_over_unless_changed_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("handed_over");
    QTest::newRow("unchanged") << "none" << true;
    QTest::newRow("modification time moved") << "touch" << false;
    QTest::newRow("grown") << "append" << false;
    // Size and modification time are both the old ones here, so comparing only those two would
    // wrongly hand the decode over.
    QTest::newRow("replaced by an equal copy, same size and time") << "replace" << false;
    QTest::newRow("deleted") << "delete" << false;
    QTest::newRow("forgotten") << "forget" << false;
    QTest::newRow("list replaced") << "clear" << false;
    QTest::newRow("no longer a neighbour") << "unwant" << false;
}

void TestNeighbourPrefetch::handed_over_unless_changed() {
    QFETCH(QString, change);
    QFETCH(bool, handed_over);
    QVERIFY(!_a.isEmpty() && !_b.isEmpty());
    NeighbourPrefetch prefetch;
    prefetch.want({_a, _b}, LIMITS);
    QCOMPARE(prefetch.paths(), QStringList({_a, _b}));
    // The decode is finished before the file changes. What the row tests is therefore whether the
    // finished result still belongs to the file, not a read that was disturbed.
    QVERIFY(settle(prefetch));

    if (change == "touch") {
        QVERIFY(set_modified(_a, FIXED_TIME.addSecs(10)));
    } else if (change == "append") {
        QFile file(_a);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\xFF\xD9");
        file.close();
        // Puts the time back, so that only the size differs from the file that was decoded.
        QVERIFY(set_modified(_a, FIXED_TIME));
    } else if (change == "replace") {
        // The copy is made while the original still exists, so the two are certainly different
        // files and not one that the file system has reused.
        const QString copy = copy_fixture("no_exif.jpg", "a.tmp");
        QVERIFY(!copy.isEmpty());
        // Another file under the same name; a rename over it is not portable.
        QVERIFY(QFile::remove(_a));
        QVERIFY(QFile::rename(copy, _a));
    } else if (change == "delete") {
        QVERIFY(QFile::remove(_a));
    } else if (change == "forget") {
        prefetch.forget(_a);
    } else if (change == "clear") {
        prefetch.clear();
    } else if (change == "unwant") {
        // A new list without the path drops its decode and leaves the one for the other photo
        // alone.
        prefetch.want({_b}, LIMITS);
    }

    // For the changes made on disk nothing tells the prefetch about them, so take() has to find
    // out by looking at the file again.
    const std::shared_ptr<BackgroundDecode> decode = prefetch.take(_a);
    QCOMPARE(decode != nullptr, handed_over);
    // The entry is gone after take() either way: handed over, or dropped because it no longer fits
    // the file.
    QVERIFY(!prefetch.paths().contains(_a));
    if (decode) {
        const BackgroundDecode::Progress progress = decode->progress();
        QVERIFY(progress.done && progress.ok);
        // The size of the picture in no_exif.jpg, so the decode is that of the path asked for and
        // not of its neighbour.
        QCOMPARE(decode->width(), 64);
        QCOMPARE(decode->height(), 32);
    }
    // Whatever happens to one photo, the other keeps its decode; only clear() takes both.
    QCOMPARE(prefetch.paths().contains(_b), change != "clear");
}

void TestNeighbourPrefetch::rename_moves_the_decode() {
    NeighbourPrefetch prefetch;
    prefetch.want({_a, _b}, LIMITS);
    QVERIFY(settle(prefetch));
    const QString renamed = _dir->filePath("renamed.jpg");
    QVERIFY(QFile::rename(_a, renamed));
    // The file is moved first and the prefetch told afterwards. The decode stays valid under the
    // new name and keeps its place in the list.
    prefetch.rename(_a, renamed);
    QCOMPARE(prefetch.paths(), QStringList({renamed, _b}));
    QVERIFY(!prefetch.take(_a));
    const std::shared_ptr<BackgroundDecode> decode = prefetch.take(renamed);
    QVERIFY(decode);
    QVERIFY(decode->progress().ok);

    // A name that still had a decode of its own keeps only the moved one.
    QVERIFY(QFile::rename(renamed, _a));
    prefetch.want({_a, _b}, LIMITS);
    // Only the names matter here and no file is moved. The entry that already had the target name
    // gives way to the moved one, so one path does not appear twice.
    prefetch.rename(_b, _a);
    QCOMPARE(prefetch.paths(), QStringList({_a}));
}

void TestNeighbourPrefetch::release_drops_only_unfinished() {
    NeighbourPrefetch prefetch;
    // Held before want(), so that neither decode can finish before release() is called.
    prefetch.hold(true);
    prefetch.want({_a, _b}, LIMITS);
    prefetch.release(_a);
    QCOMPARE(prefetch.paths(), QStringList({_b}));
    prefetch.hold(false);
    QVERIFY(settle(prefetch));
    // The same call on a finished decode changes nothing: its work is done and can still be handed
    // over.
    prefetch.release(_b);
    QCOMPARE(prefetch.paths(), QStringList({_b}));
}

void TestNeighbourPrefetch::at_most_two_distinct() {
    const QString c = copy_fixture("texture_gray.jpg", "c.jpg");
    NeighbourPrefetch prefetch;
    // The repeated path and the empty one use up no place, so the second photo still gets in and
    // only the third is left over.
    prefetch.want({_a, _a, QString(), _b, c}, LIMITS);
    QCOMPARE(prefetch.paths(), QStringList({_a, _b}));
    prefetch.want({c, _b}, LIMITS);
    // A decode that is already there stays and comes before the newly started one, although the
    // new list names them the other way round.
    QCOMPARE(prefetch.paths(), QStringList({_b, c}));
}

void TestNeighbourPrefetch::failed_decode_is_silent() {
    const QString broken = _dir->filePath("broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a jpeg at all");
    file.close();
    NeighbourPrefetch prefetch;
    prefetch.want({broken, _dir->filePath("missing.jpg")}, LIMITS);
    // A file that is not there is not even started; one that fails is kept until asked for.
    QCOMPARE(prefetch.paths(), QStringList({broken}));
    QVERIFY(settle(prefetch));
    // The failure shows only as a null result, as if there had been no prefetch, and the entry
    // goes with it.
    QVERIFY(!prefetch.take(broken));
    QVERIFY(prefetch.paths().isEmpty());
}

void TestNeighbourPrefetch::kept_only_within_its_share_data() {
    QTest::addColumn<long long>("spare"); // bytes over twice the image, the budget of two entries
    QTest::addColumn<bool>("handed_over");
    QTest::newRow("exactly two images") << 0LL << true;
    // Two bytes less in the budget are one byte less in each half. For an image of 6144 bytes the
    // budget is 12286 and the half 6143, just too small.
    QTest::newRow("a byte short of two") << -2LL << false;
    // LLONG_MIN stands for a budget of zero, since it cannot be added to the size of two images.
    QTest::newRow("nothing") << LLONG_MIN << false;
}

// A decode larger than its half of the budget is dropped when asked for, so the load decodes the file itself.
void TestNeighbourPrefetch::kept_only_within_its_share() {
    QFETCH(long long, spare);
    QFETCH(bool, handed_over);
    // Decodes the same file separately to learn its size, so that the budget follows the fixture
    // and not a number written here.
    BackgroundDecode probe(_a, LIMITS);
    QVERIFY(probe.wait_for(0).planned);
    // Three bytes a pixel: 64 × 32 gives 6144.
    const long long image = 3LL * probe.width() * probe.height();
    QVERIFY(image > 0);
    const size_t budget = spare == LLONG_MIN ? 0 : static_cast<size_t>(2 * image + spare);
    NeighbourPrefetch prefetch;
    prefetch.want({_a, _b}, LIMITS, budget);
    QVERIFY(settle(prefetch));
    const std::shared_ptr<BackgroundDecode> decode = prefetch.take(_a);
    QCOMPARE(static_cast<bool>(decode), handed_over);
    if (decode)
        QVERIFY(decode->progress().ok);
}

void TestNeighbourPrefetch::budget_beside_the_photo_data() {
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("neighbour");
    QTest::addColumn<bool>("fits");
    QTest::newRow("8000x4000 beside its like") << QSize(8000, 4000) << QSize(8000, 4000) << true;
    QTest::newRow("8192x8192 beside its like") << QSize(8192, 8192) << QSize(8192, 8192) << false;
    QTest::newRow("8192x16384 beside its like") << QSize(8192, 16384) << QSize(8192, 16384) << false;
    QTest::newRow("8192x4096, nothing shown") << QSize(0, 0) << QSize(8192, 4096) << true;
    QTest::newRow("8192x8192, nothing shown") << QSize(0, 0) << QSize(8192, 8192) << false;
}

// Two neighbours of the photo's own size fit beside an ordinary photo, not beside one of a quarter
// gigapixel; the view then stays within its bound with both kept.
void TestNeighbourPrefetch::budget_beside_the_photo() {
    QFETCH(QSize, shown);
    QFETCH(QSize, neighbour);
    QFETCH(bool, fits);
    const size_t budget = NeighbourPrefetch::budget_beside(shown.width(), shown.height());
    const auto bytes = [](const QSize& size) { return 3ULL * size.width() * size.height(); };
    // Each entry may use an equal share of the budget. A neighbour of 8000 × 4000 takes 96,000,000
    // bytes, so two of them need a budget of at least 192,000,000.
    QCOMPARE(budget / NeighbourPrefetch::MAX_ENTRIES >= bytes(neighbour), fits);
    // The shown photo is counted at four bytes a pixel, not at the three of a decoded neighbour,
    // and the view's fixed reserve comes on top.
    const unsigned long long resident =
        4ULL * shown.width() * shown.height() + NeighbourPrefetch::VIEW_RESERVE;
    // Beside a photo of 8000 × 4000, 128,000,000 bytes plus the reserve and the budget must stay
    // within 144,000,000 plus the allowance. A larger budget has to keep to this, whatever the
    // neighbours need.
    QVERIFY(resident + budget <= bytes(shown) * 3 / 2 + NeighbourPrefetch::VIEW_ALLOWANCE);
}

void TestNeighbourPrefetch::held_decodes_wait() {
    NeighbourPrefetch prefetch;
    // The hold has to come before want(); set later, it could find a small photo already decoded.
    prefetch.hold(true);
    prefetch.want({_a, _b}, LIMITS);
    // Both threads come to the hold before their first row.
    QVERIFY(QTest::qWaitFor([&] { return prefetch.is_parked(_a) && prefetch.is_parked(_b); }, 10000));
    QVERIFY(!prefetch.is_done(_a));
    QVERIFY(!prefetch.is_done(_b));

    // Handing one over lets it run although the others stay held.
    const std::shared_ptr<BackgroundDecode> decode = prefetch.take(_a);
    QVERIFY(decode);
    QVERIFY(QTest::qWaitFor([&] { return decode->progress().done; }, 10000));
    QVERIFY(decode->progress().ok);
    QVERIFY(!decode->progress().parked);
    // The other decode is still waiting although the first has run to its end, so take() did not
    // lift the hold for both.
    QVERIFY(prefetch.is_parked(_b));
    QVERIFY(!prefetch.is_done(_b));

    prefetch.hold(false);
    QVERIFY(settle(prefetch));
    QVERIFY(prefetch.is_done(_b));
}

void TestNeighbourPrefetch::nothing_without_limits() {
    NeighbourPrefetch prefetch;
    // Default limits allow no decode, so want() starts none and lists no path.
    prefetch.want({_a, _b}, {});
    QVERIFY(prefetch.paths().isEmpty());
    QVERIFY(!prefetch.take(_a));
}

// The waiting in settle() needs an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestNeighbourPrefetch)
#include "test_neighbour_prefetch.moc"
