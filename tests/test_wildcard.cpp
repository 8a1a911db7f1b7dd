// Wildcards as a Windows program expands them itself: `*` and `?` over a folder's names, letters in
// either case, Chinese names as names like any other.
#include "platform/wildcard.h"

#include <QtTest>

namespace {

#ifdef _WIN32
const char SEPARATOR = '\\';
#else
const char SEPARATOR = '/';
#endif

// Rows are written with '/' alone, and this turns them into the platform's form. The path comes by
// value, so the replacement changes only the local copy; where SEPARATOR is '/' the text stays as
// it was.
QString native(QString path) {
    return path.replace(QLatin1Char('/'), QLatin1Char(SEPARATOR));
}

// Creates an empty file; the folder it goes in must exist already. QVERIFY2 returns from this
// helper only, so a failure marks the test as failed but the caller runs on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

// Qt Test pairs each slot with the one named after it plus _data and runs it once per row, so
// column names and types there must agree with the QFETCH calls.
class TestWildcard : public QObject {
    Q_OBJECT
private slots:
    void match_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star takes the stem") << "*.jpg"
                                             << "DJI_0001.jpg" << true;
        QTest::newRow("star takes nothing") << "*.jpg"
                                            << ".jpg" << true;
        // The star can take "DJI_0001", but then ".jpg" meets ".jpe" and differs at the last
        // letter.
        QTest::newRow("other extension") << "*.jpg"
                                         << "DJI_0001.jpeg" << false;
        QTest::newRow("extension in capitals") << "*.jpg"
                                               << "DJI_0001.JPG" << true;
        QTest::newRow("pattern in capitals") << "DJI_*.JPG"
                                             << "dji_0001.jpg" << true;
        QTest::newRow("star takes dots") << "*"
                                         << "a.b.c" << true;
        QTest::newRow("star in the middle") << "a*z"
                                            << "abcz" << true;
        // After "a", the star and "z", a final "a" is left over: a match has to use up the whole
        // name.
        QTest::newRow("star must reach the end") << "a*z"
                                                 << "abcza" << false;
        // With the star empty, "a" fits but "b" meets the second "a". The matcher has to go back
        // and let the star take one "a", after which "ab" fits the rest.
        QTest::newRow("star retried after a false start") << "*ab"
                                                          << "aab" << true;
        QTest::newRow("two stars") << "*0*1*"
                                   << "DJI_0001" << true;
        QTest::newRow("question mark is one character") << "DJI_000?.jpg"
                                                        << "DJI_0001.jpg" << true;
        QTest::newRow("question mark is not none") << "DJI_000?.jpg"
                                                   << "DJI_000.jpg" << false;
        QTest::newRow("question mark is not two") << "?.jpg"
                                                  << "ab.jpg" << false;
        // toStdString gives UTF-8, where 拍 takes three bytes, so a question mark that took a
        // single byte would fail here.
        QTest::newRow("question mark takes a Chinese character") << "航?.jpg"
                                                                 << "航拍.jpg" << true;
        QTest::newRow("Chinese stem") << "航拍*"
                                      << "航拍 全景.jpg" << true;
        QTest::newRow("other Chinese stem") << "航拍*"
                                            << "全景航拍.jpg" << false;
        QTest::newRow("no wildcard is the name itself") << "a.jpg"
                                                        << "a.jpg" << true;
        QTest::newRow("no wildcard, another name") << "a.jpg"
                                                   << "ab.jpg" << false;
        QTest::newRow("empty pattern") << ""
                                       << "a" << false;
#ifdef _WIN32
        // Windows folds every letter, not only ASCII ones.
        QTest::newRow("accented capital") << "Ä*"
                                          << "ärger.jpg" << true;
        QTest::newRow("Cyrillic") << "фото*"
                                  << "ФОТО.JPG" << true;
#endif
    }
    void match() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QTEST(platform::wildcard_match(pattern.toStdString(), name.toStdString()), "matches");
    }

    void expand_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // The lists are compared in order, so the sorting is checked too: "B.JPG" stands before
        // "a.jpg", and the name with a space after 航拍 before the one with a 2.
        QTest::newRow("last component")
            << "*.jpg" << QStringList{"B.JPG", "a.jpg", "航拍 全景.jpg", "航拍2.jpg"};
        QTest::newRow("Chinese names") << "航拍*" << QStringList{"航拍 全景.jpg", "航拍2.jpg", "航拍3.jpeg"};
        QTest::newRow("one character") << "?.jpg" << QStringList{"B.JPG", "a.jpg"};
        QTest::newRow("folders match too") << "s*" << QStringList{"sub", "sub2"};
        QTest::newRow("in a named folder") << "sub/*.jpg" << QStringList{"sub/c.jpg"};
        QTest::newRow("folder component") << "*/c.jpg" << QStringList{"sub/c.jpg", "sub2/c.jpg"};
        // Plain files such as a.jpg fit the first star as well, but have nothing inside them to
        // match the second.
        QTest::newRow("folder component, files left out") << "*/*" << QStringList{"sub/c.jpg", "sub2/c.jpg"};
        QTest::newRow("nothing matches") << "*.png" << QStringList{};
        QTest::newRow("no such folder") << "missing/*.jpg" << QStringList{};
    }
    void expand() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub2")));
        // The last two names need the folders made just above.
        for (const char* name : {"a.jpg", "B.JPG", "航拍 全景.jpg", "航拍2.jpg", "航拍3.jpeg", "ab.jpeg",
                                 "sub/c.jpg", "sub2/c.jpg"})
            touch(dir.filePath(QString::fromUtf8(name)));
        // The trailing separator belongs to the base, so cutting base.size() characters off a
        // result leaves "sub/c.jpg" and not "/c.jpg" or a leading separator.
        const QString base = native(dir.path() + QLatin1Char('/'));
        QStringList found;
        for (const platform::WildcardMatch& match :
             platform::expand_wildcards((base + native(pattern)).toStdString()))
            found << QString::fromStdString(match.path).mid(base.size());
        QStringList native_expected;
        for (const QString& path : expected)
            native_expected << native(path);
        QCOMPARE(found, native_expected);
    }

    // A relative pattern gives names relative to the current folder, as the user typed them.
    void expand_relative() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        touch(dir.filePath(QStringLiteral("DJI_0001.JPG")));
        // The current folder belongs to the whole process. It is put back before the comparisons,
        // since a failing one returns at once, and before the temporary folder is removed.
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const std::vector<platform::WildcardMatch> found = platform::expand_wildcards("dji_*.jpg");
        QVERIFY(QDir::setCurrent(here));
        QCOMPARE(found.size(), std::size_t(1));
        // The path carries the name's case as on disk, not the pattern's, and no folder in front.
        QCOMPARE(QString::fromStdString(found.front().path), QStringLiteral("DJI_0001.JPG"));
        QVERIFY(found.front().kind == platform::FolderEntry::Kind::Other);
    }
};

QTEST_APPLESS_MAIN(TestWildcard)
#include "test_wildcard.moc"
