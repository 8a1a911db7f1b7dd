/*
 * Runs is_image_file over a table of paths: a JPEG extension in upper, lower or mixed case is
 * accepted, judged from the path text alone, as the paths need not exist.
 */
#include "utils/file_utils.h"

#include <QtTest>

class TestFileUtils : public QObject {
    Q_OBJECT
private slots:
    void is_image_file_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("lower jpg") << "/photos/a.jpg" << true;
        QTest::newRow("upper JPG") << "a.JPG" << true;
        QTest::newRow("mixed Jpeg") << "/x/b.Jpeg" << true;
        QTest::newRow("double extension") << "/x/x.tar.jpeg" << true;
        QTest::newRow("windows separators") << "C:\\photos\\a.jpg" << true;
        QTest::newRow("png") << "/x/a.png" << false;
        // The path is not trimmed, so the extension here is "jpg " with a space, which doesn't
        // match.
        QTest::newRow("trailing space") << "/x/a.jpg " << false;
        // With nothing but dots before "jpg" there is no real name, so this row and the next are
        // refused.
        QTest::newRow("dot jpg only") << "/x/.jpg" << false;
        QTest::newRow("two dots jpg") << "/x/..jpg" << false;
        // Only the last part of the path counts; a dot in a folder's name gives the file no
        // extension.
        QTest::newRow("folder ends in .jpg") << "/x/holiday.jpg/readme" << false;
        QTest::newRow("no extension") << "/x/photo" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("jpg without dot") << "/x/jpg" << false;
        QTest::newRow("hidden file with extension") << "/x/.hidden.jpg" << true;
    }
    void is_image_file() {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(::is_image_file(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestFileUtils)
#include "test_file_utils.moc"
