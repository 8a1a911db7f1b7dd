/*
 * Checks the Chinese wording that chinese_error_text gives for English system and JPEG decoder
 * messages. wording_data() fills a table of message, fallback and expected text, and QtTest runs
 * wording() once per row. The fallback column also picks the call: a null string means the
 * one-argument form, and anything else is passed as the second argument, which then leads the
 * result when the message is not recognised.
 */
#include "utils/error_text.h"

#include <QtTest>

class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void wording_data();
    void wording();
};

void TestErrorText::wording_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    // Must stay a null QString, because wording() tests isNull(). Building it from "" would make
    // it empty but not null, and these rows would then pass an empty fallback.
    const QString system;

    // The known message after the colon is translated, and the part before it, "reading a.jpg",
    // moves behind the translation in full-width brackets.
    QTest::newRow("failure after a colon") << "reading a.jpg: Premature end of JPEG file" << system
                                           << "文件不完整（JPEG 数据提前结束）（reading a.jpg）";
    QTest::newRow("unknown keeps the original")
        << "Stale file handle" << system << "系统错误（Stale file handle）";
    // With no known message after the colon, the whole text stays together in the brackets, prefix
    // included.
    QTest::newRow("unknown after a colon is unknown")
        << "cannot open /tmp/a.jpg: Stale file handle" << system
        << "系统错误（cannot open /tmp/a.jpg: Stale file handle）";
    QTest::newRow("Chinese system text unchanged") << "权限不够" << system << "权限不够";
    QTest::newRow("empty") << "" << system << "系统错误";

    const QString decoder = QStringLiteral("JPEG 数据损坏");
    QTest::newRow("not a JPEG keeps the bytes")
        << "Not a JPEG file: starts with 0x70 0x6c" << decoder << "不是 JPEG 文件（文件开头为 0x70 0x6c）";
    QTest::newRow("empty input") << "Empty input file" << decoder << "文件为空";
    QTest::newRow("truncated") << "Premature end of JPEG file" << decoder
                               << "文件不完整（JPEG 数据提前结束）";
    QTest::newRow("bad Huffman code")
        << "Corrupt JPEG data: bad Huffman code" << decoder << "JPEG 数据损坏：霍夫曼编码错误";
    // The two values swap places in the Chinese sentence: 0xd9 comes first, then 12.
    QTest::newRow("extraneous bytes keep the numbers")
        << "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9" << decoder
        << "JPEG 数据损坏：标记 0xd9 前有 12 个多余字节";
    QTest::newRow("resync keeps the marker") << "Corrupt JPEG data: found marker 0xd9 instead of RST3"
                                             << decoder << "JPEG 数据损坏：应为 RST3 标记，实为 0xd9";
    QTest::newRow("arithmetic") << "Sorry, arithmetic coding is not implemented" << decoder
                                << "不支持算术编码的 JPEG";
    QTest::newRow("unsupported process")
        << "Unsupported JPEG process: SOF type 0xc3" << decoder << "不支持的 JPEG 编码方式（SOF 类型 0xc3）";
    QTest::newRow("dimension limit") << "Maximum supported image dimension is 65500 pixels" << decoder
                                     << "图片尺寸超出上限（最大 65500 像素）";
    QTest::newRow("missing table") << "Huffman table 0x01 was not defined" << decoder
                                   << "JPEG 缺少霍夫曼表 0x01";
    QTest::newRow("unknown decoder text")
        << "Bogus DQT index 7" << decoder << "JPEG 数据损坏（Bogus DQT index 7）";
}

void TestErrorText::wording() {
    QFETCH(QString, text);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    const std::string got = fallback.isNull()
                                ? chinese_error_text(text.toStdString())
                                : chinese_error_text(text.toStdString(), fallback.toStdString());
    QCOMPARE(QString::fromStdString(got), expected);
}

QTEST_APPLESS_MAIN(TestErrorText)
#include "test_error_text.moc"
