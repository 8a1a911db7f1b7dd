// A file rewritten in place with a backup, from one read: refused when another program changed the file
// between the read and the replace, whatever it kept the same; a linked file replaced at its target.
#include "platform/file_rewrite.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <system_error>

namespace {

// Gives the path in the system's separators and in the byte encoding Qt uses for file names, as a
// std::string for the platform layer.
std::string native(const QString& path) {
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

// The view is built from a bare pointer and a length, so the callers keep the QByteArray in a
// named variable until commit has returned.
platform::ByteView view_of(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The pattern starts with a dot, and Unix treats such files as hidden; without QDir::Hidden the
// listing would leave them out and the checks for leftovers would pass for nothing.
QStringList temporaries(const QString& folder) {
    return QDir(folder).entryList({".vellmark-*"}, QDir::Hidden | QDir::Files);
}

} // namespace

// The tests follow one order of calls: open, read_head, then commit with the backup path and the
// new head. A change by another program is slipped in between read_head and commit.
class TestFileRewrite : public QObject {
    Q_OBJECT

private slots:
    void refused_when_changed_meanwhile_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place, same size, time put back") << "same";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("replaced by another file") << "replaced";
    }

    // Their version stays, and so does the older backup; nothing of ours is left.
    void refused_when_changed_meanwhile() {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.jpg");
        const QString backup = path + ".bak";
        // Four marker bytes and 3 MiB (3 << 20 bytes) after them, so the file is far larger than
        // the four bytes asked of read_head.
        const QByteArray original = "HEAD" + QByteArray(3 << 20, 'r');
        make_file(path, original);
        make_file(backup, "an older backup");
        // A time the file system holds exactly, so that putting it back leaves the very same time.
        const QDateTime time(QDate(2021, 6, 7), QTime(8, 9, 10, 123), Qt::UTC);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }

        platform::FileRewrite rewrite;
        QVERIFY(rewrite.open(native(path)).ok);
        QVERIFY(rewrite.read_head(4).ok);
        QByteArray theirs = original;
        // Overwrites byte 10 and puts the old time back, so neither the size nor the modification
        // time gives the change away. The flush comes first, because a write reaching the file
        // later would set a new time.
        if (change == "same") {
            theirs[10] = 'X';
            QFile other(path);
            QVERIFY(other.open(QIODevice::ReadWrite));
            QVERIFY(other.seek(10));
            QCOMPARE(other.write("X", 1), qint64(1));
            QVERIFY(other.flush());
            QVERIFY(other.setFileTime(time, QFileDevice::FileModificationTime));
        } else if (change == "cut") {
            theirs = original.left(1000);
            QVERIFY(QFile::resize(path, 1000));
        } else {
            // After the rename the path leads to a different file, while the one opened for the
            // rewrite has lost its name.
            theirs = "another photo";
            make_file(dir.filePath("other.jpg"), theirs);
#ifdef _WIN32
            QSKIP("Windows lets no other file take the name of a photo that is held open");
#endif
            // Renamed over the photo in one step, as an editor saves.
            std::error_code error;
            std::filesystem::rename(std::filesystem::u8path(dir.filePath("other.jpg").toStdString()),
                                    std::filesystem::u8path(path.toStdString()), error);
            QVERIFY2(!error, error.message().c_str());
        }
        // Checks the setup itself: the time has to match in the "same" case and differ in the
        // others, or the rows would not test what they are named for.
        QCOMPARE(QFileInfo(path).lastModified() == time, change == "same");

        const QByteArray head = "NEW!";
        const std::vector<platform::ByteView> replacement = {view_of(head)};
        const std::string backup_path = native(backup);
        const platform::RewriteResult written = rewrite.commit(&backup_path, &replacement);
        QVERIFY(!written.ok);
        // Being refused is not enough: the result has to name the change as the cause, and not
        // some other failure.
        QVERIFY2(written.changed_meanwhile, written.error.c_str());
        QCOMPARE(read_file(path), theirs);
        QCOMPARE(read_file(backup), QByteArray("an older backup"));
        QCOMPARE(temporaries(dir.path()), QStringList());
    }

    // The head as given, the rest streamed; the backup holds the file as read.
    void replaces_and_backs_up() {
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        const QByteArray original = "HEAD" + QByteArray(3 << 20, '\0') + "TAIL";
        make_file(path, original);
        platform::FileRewrite rewrite;
        QVERIFY(rewrite.open(native(path)).ok);
        QVERIFY(rewrite.read_head(4).ok);
        // The head read so far is not the whole file, so commit has to fetch the remainder from
        // the file itself.
        QVERIFY(!rewrite.whole());
        const QByteArray head = "NEW HEAD";
        const std::vector<platform::ByteView> replacement = {view_of(head)};
        const std::string backup_path = native(path + ".bak");
        const platform::RewriteResult written = rewrite.commit(&backup_path, &replacement);
        QVERIFY2(written.ok, written.error.c_str());
        // read_head may take in more than the four bytes asked for, and the replacement stands for
        // all of head(). What has to survive is the original minus that many bytes, taken from its
        // end. The new head may differ in length from the old one.
        const qsizetype rest = original.size() - qsizetype(rewrite.head().size());
        QCOMPARE(read_file(path), head + original.right(rest));
        QCOMPARE(read_file(path + ".bak"), original);
        QCOMPARE(temporaries(dir.path()), QStringList());
    }

#ifdef Q_OS_UNIX
    // The file is replaced where the link points, the link stays; the backup goes beside the link.
    void linked_file_is_replaced_at_its_target() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("photos"));
        QVERIFY(QDir(dir.path()).mkdir("links"));
        const QString target = dir.filePath("photos/photo.jpg");
        const QString link = dir.filePath("links/photo.jpg");
        make_file(target, "HEAD and the rest");
        // The link is relative, so it has to be resolved from the links folder, not from the
        // current directory.
        QVERIFY(QFile::link("../photos/photo.jpg", link));

        platform::FileRewrite rewrite;
        QVERIFY(rewrite.open(native(link)).ok);
        QVERIFY(rewrite.read_head(4).ok);
        // The 17 bytes fit in the head, so the replacement is the complete new file and nothing is
        // left to stream.
        QVERIFY(rewrite.whole());
        const QByteArray head = "NEW and the rest";
        const std::vector<platform::ByteView> replacement = {view_of(head)};
        const std::string backup_path = native(link + ".bak");
        const platform::RewriteResult written = rewrite.commit(&backup_path, &replacement);
        QVERIFY2(written.ok, written.error.c_str());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_file(target), head);
        QCOMPARE(read_file(link + ".bak"), QByteArray("HEAD and the rest"));
        QVERIFY(!QFile::exists(target + ".bak"));
        // Both folders are searched, since the new photo belongs in one and the backup in the
        // other.
        QCOMPARE(temporaries(dir.filePath("photos")), QStringList());
        QCOMPARE(temporaries(dir.filePath("links")), QStringList());
    }
#endif
};

QTEST_GUILESS_MAIN(TestFileRewrite)
#include "test_file_rewrite.moc"
