// Photos read while another program cuts them short, and photos far larger than the address space the
// reader may use: the readers fail or give what was there, never take a signal, and hold only what they
// need.
#include "core/exif_manager.h"
#include "session/geo_catalog_feed.h"
#include "support/meta_text.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype PADDING = 4 * 1024 * 1024;

// Cuts each photo back to its photo's bytes, or to nothing and writes the photo again, then writes its
// padding again, round and round until told to stop (or a bounded number of rounds have passed).
class Truncator {
public:
    // `photo`: the bytes each file starts with, which stay once the rest is cut off.
    Truncator(const QStringList& paths, const QByteArray& photo) : _photo(photo), _keep(photo.size()) {
        for (const QString& path : paths)
            _fds.push_back(::open(QFile::encodeName(path).constData(), O_WRONLY));
        _thread = std::thread([this] { _run(); });
    }
    ~Truncator() {
        _stop = true;
        _thread.join();
        for (const int fd : _fds)
            ::close(fd);
    }
    bool opened() const {
        for (const int fd : _fds)
            if (fd < 0)
                return false;
        return true;
    }
    int rounds() const { return _rounds; }

private:
    void _run() {
        const std::vector<char> padding(std::size_t(PADDING), 'x');
        for (int round = 0; !_stop && round < 100000; ++round) {
            for (const int fd : _fds) {
                if (fd < 0 || ::ftruncate(fd, round % 3 == 0 ? 0 : _keep) != 0)
                    continue;
                // Cut to nothing, the photo is written again: the reads meet an empty file, then a
                // photo without its tail, then the whole file.
                if (round % 3 == 0 && ::pwrite(fd, _photo.constData(), std::size_t(_keep), 0) != _keep)
                    continue;
                if (::pwrite(fd, padding.data(), padding.size(), off_t(_keep)) < 0)
                    continue;
            }
            _rounds = round + 1;
        }
    }

    QByteArray _photo;
    qsizetype _keep;
    std::vector<int> _fds;
    std::atomic<bool> _stop{false};
    std::atomic<int> _rounds{0};
    std::thread _thread;
};

struct Run {
    int code = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// The companion with its address space limited to `limit` bytes.
Run run_limited(const QStringList& args, rlim_t limit) {
    QProcess p;
    p.setChildProcessModifier([limit] {
        const rlimit as{limit, limit};
        ::setrlimit(RLIMIT_AS, &as);
    });
    p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), args);
    Run r;
    r.finished = p.waitForFinished(120000);
    if (!r.finished)
        p.kill();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestPhotoReads : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;

    // A photo without XMP followed by padding, so that the XMP search reads on to its end while it is cut.
    QString padded_photo(const QString& name, QByteArray& jpeg) {
        const QString path = _dir.filePath(name);
        jpeg = read_file(QStringLiteral(VELLMARK_TEST_DATA "/gps_ii.jpg"));
        make_file(path, jpeg + QByteArray(PADDING, 'x'));
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // The EXIF read and the XMP search of a photo cut short meanwhile: each read fails or gives the
    // fields of the photo as it was; the process takes no signal.
    void exif_read_of_a_photo_cut_short() {
        QByteArray jpeg;
        const QString path = padded_photo(QStringLiteral("cut.jpg"), jpeg);
        const qsizetype fields = ExifManager().read_exif(utf8(path)).size();
        QVERIFY(fields > 3);
        const Truncator cutter({path}, jpeg);
        QVERIFY(cutter.opened());
        int reads = 0;
        int failed = 0;
        for (; reads < 20000 && cutter.rounds() < 30; ++reads) {
            ExifManager manager;
            const ExifRecord& record = manager.read_exif(utf8(path));
            if (record.contains("_error"))
                ++failed;
            else
                QCOMPARE(record.size(), fields);
        }
        QVERIFY(cutter.rounds() >= 30);
        QVERIFY(failed < reads);
    }

    // The geo catalog's worker reads a photo that is cut short meanwhile, again and again, and gets
    // through each time.
    void geo_catalog_of_a_photo_cut_short() {
        QByteArray jpeg;
        const QStringList paths{padded_photo(QStringLiteral("geo.jpg"), jpeg)};
        const Truncator cutter(paths, jpeg);
        QVERIFY(cutter.opened());
        for (int round = 0; cutter.rounds() < 1000; ++round) {
            QVERIFY(round < 20000);
            GeoCatalogFeed catalog;
            QEventLoop loop;
            QObject::connect(&catalog, &GeoCatalogFeed::changed, &loop, [&] {
                if (catalog.pending() == 0)
                    loop.quit();
            });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            catalog.set_paths(paths);
            loop.exec();
            QCOMPARE(catalog.photos().size(), std::size_t(paths.size()));
        }
    }

    void large_sparse_photo_in_small_address_space_data() {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("info") << QStringList{"info"};
        QTest::newRow("info --json") << QStringList{"info", "--json"};
        QTest::newRow("export") << QStringList{"export"};
    }

    // A 4 GB photo, nearly all of it a hole, read by a companion that may use 1 GB of address space.
    void large_sparse_photo_in_small_address_space() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers reserve more address space than the limit");
#endif
        QFETCH(QStringList, command);
        const QString path = _dir.filePath(QStringLiteral("sparse.jpg"));
        if (!QFile::exists(path)) {
            QVERIFY(QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/gps_ii.jpg"), path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(qint64(4) << 30));
        }
        QStringList args = command;
        args << path;
        if (command.first() == QLatin1String("export"))
            args << QStringLiteral("-o") << _dir.filePath(QStringLiteral("sparse.json"));
        const Run r = run_limited(args, rlim_t(1) << 30);
        QVERIFY(r.finished);
        QVERIFY2(r.code == 0, r.err.constData());
        if (command.first() == QLatin1String("export"))
            QVERIFY(read_file(_dir.filePath(QStringLiteral("sparse.json"))).contains("\"GPSInfo\""));
        else
            QVERIFY2(r.out.contains("GPS"), r.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestPhotoReads)
#include "test_photo_reads_linux.moc"
