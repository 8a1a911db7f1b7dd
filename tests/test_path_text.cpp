// Paths in messages: every byte that is no UTF-8 shows as \xHH, a lone surrogate from a Windows name as
// \uDXXX, so that two different names never read the same.
#include "platform/path_text.h"

#include <QtTest>

// Checks the text form of raw path bytes: the data slot pairs input bytes with the expected
// output, and Qt Test runs the slot of the same name once per row to compare them. Bytes that
// already form valid UTF-8 come back unchanged, the others as escapes.
class TestPathText : public QObject {
    Q_OBJECT
private slots:
    void shown_path_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("/photos/DJI_0001.JPG") << QByteArray("/photos/DJI_0001.JPG");
        QTest::newRow("chinese and emoji")
            << QByteArray("/全景/\xF0\x9F\x98\x80.jpg") << QByteArray("/全景/\xF0\x9F\x98\x80.jpg");
        QTest::newRow("latin-1 byte") << QByteArray("bad\xff.jpg") << QByteArray("bad\\xff.jpg");
        // EF BF BD is valid UTF-8 for U+FFFD, so it stays as it is; if bad bytes were shown with
        // that character, this name and the one with \xff would read the same.
        QTest::newRow("replacement character is a name of its own")
            << QByteArray("bad\xEF\xBF\xBD.jpg") << QByteArray("bad\xEF\xBF\xBD.jpg");
        QTest::newRow("stray continuation") << QByteArray("a\x80") << QByteArray("a\\x80");
        QTest::newRow("truncated sequence at the end")
            << QByteArray("x\xE5\x85") << QByteArray("x\\xe5\\x85");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QByteArray("\\xc0\\xaf");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << QByteArray("\\xf4\\x90\\x80\\x80");
        // ED A0 80 carries the bits of U+D800, so the three bytes become one escape, not three.
        QTest::newRow("lone high surrogate") << QByteArray("a\xED\xA0\x80.jpg") << QByteArray("a\\uD800.jpg");
        QTest::newRow("lone low surrogate") << QByteArray("\xED\xBF\xBF") << QByteArray("\\uDFFF");
    }
    void shown_path() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(platform::shown_path(path.toStdString())), shown);
    }
};

QTEST_APPLESS_MAIN(TestPathText)
#include "test_path_text.moc"
