/*
 * Checks image collection, path splitting and size formatting against small files made in
 * temporary folders. The collection tests build a folder tree, pass it to collect_images and
 * compare the whole list, so both order and omissions count. The tests with a _data partner are
 * table-driven: Qt Test runs the partner first, then the test once for each row. The tests share
 * no state, since each one that needs files makes its own QTemporaryDir, which is removed when the
 * test returns.
 */
#include "utils/file_utils.h"

#include <QtTest>

namespace {

// Creates the parent folders first, because QFile does not make them. The file holds no image
// data, so a test that finds it shows that collection goes by name. A failed QVERIFY returns from
// this helper only: the test is marked failed, but its caller carries on.
void touch(const QString& path, qint64 size = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(size));
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

class TestFileInfo : public QObject {
    Q_OBJECT
private slots:
    void collect_walks_and_sorts();
    void collect_single_paths();
#ifdef Q_OS_UNIX
    // Windows has no links that an ordinary user can make.
    void collect_skips_folder_links();
#endif
    void file_info_data();
    void file_info();
    void file_info_sizes();
    void file_size_text_data();
    void file_size_text();
};

void TestFileInfo::collect_walks_and_sorts() {
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/a.JPG");
    // Must be absent from the result, as PNG is not collected.
    touch(root + "/b.png");
    touch(root + "/sub/c.jpeg");
    touch(root + "/B.jpg");
    touch(root + "/sub/a.JPG");
    touch(root + "/.hidden.jpg");
    touch(root + "/folder.jpg/inner.txt"); // a folder with an image name is not a file
    const QStringList found = collect_images(root);
    // Case-insensitive by name; the same name keeps the walk's order (the folder's own file first).
    const QStringList expected = {native(root + "/.hidden.jpg"), native(root + "/a.JPG"),
                                  native(root + "/sub/a.JPG"), native(root + "/B.jpg"),
                                  native(root + "/sub/c.jpeg")};
    QCOMPARE(found, expected);
}

void TestFileInfo::collect_single_paths() {
    QTemporaryDir dir;
    touch(dir.path() + "/photos/a.jpg");
    touch(dir.path() + "/p.png");
    QCOMPARE(collect_images(dir.path() + "/p.png"), QStringList());
    QCOMPARE(collect_images(dir.path() + "/missing.jpg"), QStringList());
    QCOMPARE(collect_images(QString()), QStringList());

    // The working directory belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE returns at once and would leave later tests inside a deleted
    // folder.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QStringList relative = collect_images("photos/../photos/a.jpg");
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(relative, QStringList{native(dir.path() + "/photos/a.jpg")});
}

#ifdef Q_OS_UNIX
// The real folder lies outside top, so x.jpg could turn up only by following link.jpg. A link to a
// file does count, and is listed under its own path, not its target's.
void TestFileInfo::collect_skips_folder_links() {
    QTemporaryDir dir;
    touch(dir.path() + "/real/x.jpg");
    QDir().mkpath(dir.path() + "/top");
    QVERIFY(QFile::link(dir.path() + "/real", dir.path() + "/top/link.jpg"));
    QVERIFY(QFile::link(dir.path() + "/real/x.jpg", dir.path() + "/top/file_link.jpg"));
    QCOMPARE(collect_images(dir.path() + "/top"), QStringList{native(dir.path() + "/top/file_link.jpg")});
}
#endif

void TestFileInfo::file_info_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("directory");
    QTest::newRow("plain") << "/no/such/Photo.JPG"
                           << "Photo.JPG"
                           << "Photo"
                           << ".jpg"
                           << "/no/such";
    // Only the last suffix is split off, and the stem keeps the earlier one.
    QTest::newRow("two extensions") << "/x/a.tar.gz"
                                    << "a.tar.gz"
                                    << "a.tar"
                                    << ".gz"
                                    << "/x";
    // A leading dot does not start an extension, so the whole name is the stem.
    QTest::newRow("dot file") << "/x/.bashrc"
                              << ".bashrc"
                              << ".bashrc"
                              << ""
                              << "/x";
    QTest::newRow("no extension") << "/x/README"
                                  << "README"
                                  << "README"
                                  << ""
                                  << "/x";
    QTest::newRow("bare name") << "a.jpg"
                               << "a.jpg"
                               << "a"
                               << ".jpg"
                               << ".";
    QTest::newRow("at the root") << "/a.jpg"
                                 << "a.jpg"
                                 << "a"
                                 << ".jpg"
                                 << "/";
}

void TestFileInfo::file_info() {
    QFETCH(QString, path);
    const FileInfo info = get_file_info(path);
    QTEST(info.filename, "filename");
    QTEST(info.stem, "stem");
    QTEST(info.extension, "extension");
    // Rows spell folders with forward slashes, so this column is converted before comparing and
    // cannot go through QTEST directly.
    QFETCH(QString, directory);
    QCOMPARE(info.directory, QDir::toNativeSeparators(directory));
}

void TestFileInfo::file_info_sizes() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/f.jpg";
    touch(path, 2621440);
    const FileInfo info = get_file_info(path);
    QCOMPARE(info.size_bytes, qint64(2621440));
    QCOMPARE(info.size_mb, 2.5);
    QCOMPARE(format_file_size(info.size_bytes), QString("2.5 MB"));

    touch(dir.path() + "/tie.jpg", 131072); // exactly 0.125 MB: the tie goes to the even digit
    QCOMPARE(get_file_info(dir.path() + "/tie.jpg").size_mb, 0.12);

    // A missing file still yields its name parts, with both sizes zero.
    const FileInfo missing = get_file_info(dir.path() + "/none.jpg");
    QCOMPARE(missing.size_bytes, qint64(0));
    QCOMPARE(missing.size_mb, 0.0);
    QCOMPARE(missing.filename, QString("none.jpg"));
}

void TestFileInfo::file_size_text_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below KB") << qint64(1023) << "1023 B";
    QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
    // 1280 / 1024 is exactly 1.25, which goes to the even digit 2; 1792 / 1024 is 1.75, which goes
    // up to 8.
    QTest::newRow("half tie to even down") << qint64(1280) << "1.2 KB";
    QTest::newRow("half tie to even up") << qint64(1792) << "1.8 KB";
    // The unit is chosen from the byte count before rounding: 1048575 is under 1048576, so it
    // stays in KB although 1023.999 rounds to 1024.0.
    QTest::newRow("below MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("MB") << qint64(1572864) << "1.5 MB";
    QTest::newRow("below GB") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("GB") << qint64(1073741824) << "1.00 GB";
    QTest::newRow("5 GB") << qint64(5368709120) << "5.00 GB";
}

void TestFileInfo::file_size_text() {
    QFETCH(qint64, bytes);
    QTEST(format_file_size(bytes), "text");
}

QTEST_GUILESS_MAIN(TestFileInfo)
#include "test_file_info.moc"
