// Moving files to the freedesktop.org trash, with the home trash in a temporary data folder.
#include "utils/file_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "support/test_files.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat follows symbolic links, so the number is that of the file system the path finally leads to.
// A failed call gives dev_t(-1).
dev_t device_of(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

// A writable folder on another file system than the home folder, if this machine has one.
QString other_mount() {
    const dev_t home = device_of(QDir::homePath());
    // The order is the preference: /dev/shm wins when both qualify. For user id 1000 the second
    // candidate is /run/user/1000.
    for (const QString& candidate :
         {QStringLiteral("/dev/shm"), QStringLiteral("/run/user/%1").arg(::getuid())}) {
        const QFileInfo info(candidate);
        if (info.isDir() && info.isWritable() && device_of(candidate) != home)
            return candidate;
    }
    // An empty path tells the mount tests to skip themselves instead of failing on a machine with
    // a single file system.
    return QString();
}

struct TrashEntry {
    QString name;     // under files/ and, with ".trashinfo", under info/
    QString path;     // Path= as written
    QString deletion; // DeletionDate= as written
    QStringList lines;
};

// The list is driven by info/, not by files/: a file without its info file does not show up, and a
// trash folder that does not exist yet gives an empty list.
QList<TrashEntry> entries_of(const QString& trash) {
    QList<TrashEntry> entries;
    const QDir info_dir(trash + "/info");
    for (const QString& info_name : info_dir.entryList({"*.trashinfo"}, QDir::Files)) {
        TrashEntry entry;
        // "DJI_0001.JPG.trashinfo" gives "DJI_0001.JPG", the name to look for under files/.
        entry.name = info_name.chopped(int(qstrlen(".trashinfo")));
        entry.lines =
            QString::fromUtf8(content_of(info_dir.filePath(info_name))).split('\n', Qt::SkipEmptyParts);
        // 5 and 13 are the lengths of "Path=" and "DeletionDate=". The scan does not stop at a
        // match, so of a repeated key the last line counts.
        for (const QString& line : entry.lines) {
            if (line.startsWith("Path="))
                entry.path = line.mid(5);
            if (line.startsWith("DeletionDate="))
                entry.deletion = line.mid(13);
        }
        entries << entry;
    }
    return entries;
}

// The original location an entry records: absolute, or relative to the folder that holds the trash.
QString original_of(const TrashEntry& entry, const QString& trash_parent) {
    // Decoding comes before the test for a leading slash. "a%0Ab.jpg" becomes a name with a real
    // line break, and "photos/x.jpg" under the parent /dev/shm becomes /dev/shm/photos/x.jpg.
    const QString path = QUrl::fromPercentEncoding(entry.path.toUtf8());
    return path.startsWith('/') ? path : trash_parent + '/' + path;
}

} // namespace

// The tests share one home trash for the whole run and do not empty it in between. Each must
// therefore compare counts with those it took itself, or pick out its entries by their original
// path.
class TestTrash : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data_home; // stands in for ~/.local/share
    std::unique_ptr<QTemporaryDir> _photos;    // on the home folder's file system
    // Null when the variable was not set at all, which differs from set but empty; cleanupTestCase
    // relies on that difference.
    QByteArray _saved_data_home;

    QString home_trash() const { return _data_home->path() + "/Trash"; }

    // A failing check returns from this helper only, not from the test that called it, so the
    // callers make it their last step.
    void check_entry(const TrashEntry& entry, const QString& trash, const QString& trash_parent,
                     const QString& original, const QByteArray& content, const QDateTime& before,
                     const QDateTime& after) {
        // value(0) gives an empty string for an info file without lines, so the comparison fails
        // where an index would be out of range.
        QCOMPARE(entry.lines.value(0), QStringLiteral("[Trash Info]"));
        QCOMPARE(original_of(entry, trash_parent), original);
        // URL-escaped: nothing outside printable ASCII, no raw space.
        for (const QChar c : entry.path)
            QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F, qPrintable(entry.path));
        const QDateTime deleted = QDateTime::fromString(entry.deletion, "yyyy-MM-ddTHH:mm:ss");
        QVERIFY2(deleted.isValid(), qPrintable(entry.deletion));
        // The recorded date has whole seconds, while the clock has milliseconds. A file trashed at
        // 12:00:00.700 is dated 12:00:00, before the moment of the call; the callers widen the
        // window by a second on either side to allow for it.
        QVERIFY(deleted >= before && deleted <= after);
        QCOMPARE(content_of(trash + "/files/" + entry.name), content);
    }

private slots:
    void initTestCase() {
        // Both folders are made under the home folder, not in the system's temporary folder, which
        // may be another file system and would bring a mount's trash into play.
        _data_home = std::make_unique<QTemporaryDir>(QDir::homePath() + "/.vellmark-trash-test-XXXXXX");
        _photos = std::make_unique<QTemporaryDir>(QDir::homePath() + "/.vellmark-photos-test-XXXXXX");
        if (!_data_home->isValid() || !_photos->isValid())
            QSKIP("the home folder is not writable");
        // Read before it is overwritten. From here on, home_trash() and the trash that
        // move_to_trash is expected to use are the same folder.
        _saved_data_home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(_data_home->path()));
    }

    void cleanupTestCase() {
        if (_saved_data_home.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", _saved_data_home);
    }

    void trashed_file_lands_in_the_home_trash_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "DJI_0001.JPG";
        // The percent sign must itself be escaped, as %25, or decoding the entry would not give
        // the name back.
        QTest::newRow("space, percent, hash, chinese") << "航拍 100% #1.jpg";
        // Written raw, the line break would end the Path line after "a" and leave "b.jpg" as a
        // line of its own.
        QTest::newRow("newline") << "a\nb.jpg";
    }
    void trashed_file_lands_in_the_home_trash() {
        QFETCH(QString, name);
        const QString original = _photos->filePath(name);
        // Each file holds its own name, so the content check also shows that the right file was
        // paired with the entry.
        make_file(original, name.toUtf8());
        const QList<TrashEntry> before_entries = entries_of(home_trash());
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        QVERIFY(::move_to_trash(original));

        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(!QFileInfo::exists(original));
        const QList<TrashEntry> entries = entries_of(home_trash());
        QCOMPARE(entries.size(), before_entries.size() + 1);
        // The entry is found by where the file came from, because the name it gets inside the
        // trash is for move_to_trash to choose.
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const TrashEntry& entry) {
            return original_of(entry, _data_home->path()) == original;
        });
        QVERIFY2(found != entries.end(), qPrintable(original));
        check_entry(*found, home_trash(), _data_home->path(), original, name.toUtf8(), before, after);
    }

    // Two photos of the same name from different folders both stay restorable.
    void same_name_twice_keeps_both() {
        QTemporaryDir other(QDir::homePath() + "/.vellmark-photos-test-XXXXXX");
        QVERIFY(other.isValid());
        const QString first = _photos->filePath("twin.jpg");
        const QString second = other.filePath("twin.jpg");
        make_file(first, "first");
        make_file(second, "second");
        QVERIFY(::move_to_trash(first));
        QVERIFY(::move_to_trash(second));
        // Keyed by original path. A missing entry reads as empty bytes and fails the comparisons
        // below.
        QMap<QString, QByteArray> by_origin;
        for (const TrashEntry& entry : entries_of(home_trash()))
            by_origin.insert(original_of(entry, _data_home->path()),
                             content_of(home_trash() + "/files/" + entry.name));
        QCOMPARE(by_origin.value(first), QByteArray("first"));
        QCOMPARE(by_origin.value(second), QByteArray("second"));
    }

    // Another program left files/orphan.jpg without its info file: the name is taken all the same.
    void orphan_in_files_is_passed_over() {
        QVERIFY(QDir().mkpath(home_trash() + "/files"));
        make_file(home_trash() + "/files/orphan.jpg", "left behind");
        // The same path is trashed twice: the first round meets a name taken only under files/,
        // the second meets that one and the entry of the first round.
        for (const char* content : {"first", "second"}) {
            const QString photo = _photos->filePath("orphan.jpg");
            make_file(photo, content);
            QVERIFY(::move_to_trash(photo));
            QVERIFY(!QFile::exists(photo));
        }
        QCOMPARE(content_of(home_trash() + "/files/orphan.jpg"), QByteArray("left behind"));
        // Both entries record the same original path, so a map would keep just one of them; a
        // sorted list keeps both and does not depend on the order of the folder listing.
        QList<QByteArray> kept;
        for (const TrashEntry& entry : entries_of(home_trash())) {
            if (original_of(entry, _data_home->path()) == _photos->filePath("orphan.jpg")) {
                QVERIFY(entry.name != "orphan.jpg");
                kept << content_of(home_trash() + "/files/" + entry.name);
            }
        }
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, QList<QByteArray>({"first", "second"}));
    }

    void missing_file_is_refused() {
        // A refusal must leave no info file behind either, hence the count.
        const qsizetype before = entries_of(home_trash()).size();
        QVERIFY(!::move_to_trash(_photos->filePath("never-there.jpg")));
        QCOMPARE(entries_of(home_trash()).size(), before);
    }

    // Where no trash can take the file, it stays; it is never deleted instead.
    void unusable_mount_trash_refuses() {
        const QString mount = other_mount();
        if (mount.isEmpty())
            QSKIP("no writable folder on another file system");
        const QString trash = QStringLiteral("%1/.Trash-%2").arg(mount).arg(::getuid());
        if (QFileInfo::exists(trash) || QFileInfo::exists(mount + "/.Trash"))
            QSKIP("that file system already has a trash");
        // A plain file holds the path, so no folder can be created there.
        make_file(trash, "a file where the trash folder would be");
        QTemporaryDir folder(mount + "/vellmark-photos-XXXXXX");
        QVERIFY(folder.isValid());
        const QString original = folder.filePath("stays.jpg");
        make_file(original, "stays");
        // The result is kept until the blocking file is removed, since a failed QVERIFY leaves the
        // function at once.
        const bool trashed = ::move_to_trash(original);
        QFile::remove(trash);
        QVERIFY(!trashed);
        QCOMPARE(content_of(original), QByteArray("stays"));
    }

    // A file on another mount goes to that mount's own trash folder.
    void file_on_another_mount_uses_that_mounts_trash() {
        const QString mount = other_mount();
        if (mount.isEmpty())
            QSKIP("no writable folder on another file system");
        const QString trash = QStringLiteral("%1/.Trash-%2").arg(mount).arg(::getuid());
        // Noted before the move, which may create the folder; the cleanup removes the whole trash
        // only if it was not there before.
        const bool trash_existed = QFileInfo::exists(trash);
        QTemporaryDir folder(mount + "/vellmark-photos-XXXXXX");
        QVERIFY(folder.isValid());
        const QString original = folder.filePath("mounted.jpg");
        make_file(original, "mounted");
        // The mount's trash may hold the user's own files, so only entries that record this test's
        // photo are counted or removed.
        const auto ours = [&] {
            QList<TrashEntry> found;
            for (const TrashEntry& entry : entries_of(trash)) {
                if (original_of(entry, mount) == original)
                    found << entry;
            }
            return found;
        };
        // Runs on every return, including that of a failed check. It is declared after what it
        // captures by reference, so it runs while those objects still exist.
        const auto cleanup = qScopeGuard([&] {
            for (const TrashEntry& entry : ours()) {
                QFile::remove(trash + "/files/" + entry.name);
                QFile::remove(trash + "/info/" + entry.name + ".trashinfo");
            }
            if (!trash_existed)
                QDir(trash).removeRecursively();
        });
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        QVERIFY(::move_to_trash(original));

        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(!QFileInfo::exists(original));
        const QList<TrashEntry> entries = ours();
        QCOMPARE(entries.size(), 1);
        check_entry(entries.first(), trash, mount, original, "mounted", before, after);
    }
};

// No window is opened here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTrash)
#include "test_trash_linux.moc"
