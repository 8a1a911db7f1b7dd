// The values handed to the Windows shell, checked without Windows.
#include "platform/windows_shell_record.h"

#include <QString>
#include <QStringList>
#include <QtTest>

using namespace platform::windows_record;

// Lets std::u16string be a table column, as the lone-surrogate rows need.
Q_DECLARE_METATYPE(std::u16string)

namespace {

// Passes the size along, so embedded and trailing NULs survive; the double-NUL check in
// trash_operation_values depends on it.
QString q(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string u(const QString& text) {
    return text.toStdU16String();
}

// How a Windows program splits its command line into arguments (the C runtime's rules).
QStringList split_command_line(const QString& line) {
    QStringList arguments;
    QString current;
    bool in_quotes = false;
    // Tells an empty quoted argument from no argument at all: "" sets it without adding a
    // character, while a run of spaces leaves it false.
    bool have_argument = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\\')) {
            qsizetype backslashes = 0;
            while (i < line.size() && line[i] == QLatin1Char('\\')) {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == QLatin1Char('"')) {
                // Before a quote, two backslashes stand for one. An odd one left over makes the
                // quote literal; otherwise the quote opens or closes a quoted part. Three
                // backslashes and a quote give one backslash and a literal quote. The loop's own
                // step then moves past the quote.
                current += QString(backslashes / 2, QLatin1Char('\\'));
                if (backslashes % 2 == 1)
                    current += QLatin1Char('"');
                else
                    in_quotes = !in_quotes;
            } else {
                current += QString(backslashes, QLatin1Char('\\'));
                // The inner loop has stopped on the character after the run, so step back or the
                // outer loop would skip it.
                --i;
            }
            have_argument = true;
        } else if (c == QLatin1Char('"')) {
            in_quotes = !in_quotes;
            have_argument = true;
        } else if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !in_quotes) {
            if (have_argument)
                arguments << current;
            current.clear();
            have_argument = false;
        } else {
            current += c;
            have_argument = true;
        }
    }
    if (have_argument)
        arguments << current;
    return arguments;
}

} // namespace

class TestShellWindowsRecord : public QObject {
    Q_OBJECT

private slots:
    void trash_operation_values() {
        // Written in decimal and in hex: 0x400 + 0x40 + 0x10 + 0x4 = 1024 + 64 + 16 + 4 = 1108.
        QCOMPARE(TRASH_FLAGS, std::uint16_t(1108));
        QCOMPARE(TRASH_FLAGS, std::uint16_t(0x454));
        const std::u16string path = u"C:\\Users\\pilot\\DJI_0001.JPG";
        const TrashOperation operation = trash_operation(path);
        QCOMPARE(operation.func, 3u);
        QCOMPARE(operation.flags, std::uint16_t(1108));
        // The first NUL ends the name, the second ends the list.
        QCOMPARE(q(operation.from), q(path) + QChar(0) + QChar(0));
    }

    void name_list_is_one_name_and_a_double_nul() {
        const std::u16string path = u"C:\\Users\\pilot\\全景 1.jpg";
        const std::u16string list = name_list(path);
        // Two units longer than the path, for the two NULs checked one by one below.
        QCOMPARE(list.size(), path.size() + 2);
        QCOMPARE(list.substr(0, path.size()), path);
        QCOMPARE(int(list[path.size()]), 0);
        QCOMPARE(int(list[path.size() + 1]), 0);
        // The shell reads names up to the first NUL: the path must be exactly the first name.
        QCOMPARE(list.find(u'\0'), path.size());
        // What the record's pFrom points at, read the way the shell reads it.
        QCOMPARE(q(std::u16string(list.c_str())), q(path));
    }

    // Only the separators may change. The two leading slashes of a share both have to be turned,
    // and a path that is already native must come back as it was.
    void separators_become_backslashes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("native");
        QTest::newRow("forward") << "C:/Users/pilot/a b.jpg"
                                 << "C:\\Users\\pilot\\a b.jpg";
        QTest::newRow("mixed") << "C:/Users\\pilot/x.JPG"
                               << "C:\\Users\\pilot\\x.JPG";
        QTest::newRow("share") << "//server/photos/x.jpg"
                               << "\\\\server\\photos\\x.jpg";
        QTest::newRow("already native") << "D:\\全景\\x.jpg"
                                        << "D:\\全景\\x.jpg";
    }
    void separators_become_backslashes() {
        QFETCH(QString, path);
        QFETCH(QString, native);
        QCOMPARE(q(with_backslashes(u(path))), native);
    }

    // For valid input Qt's own decoder supplies the expected result, so the rows need no second
    // column. They cover sequences of one to four bytes.
    void valid_utf8_converts_like_qt_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << QByteArray("C:/photos/DJI_0001.JPG");
        QTest::newRow("chinese") << QByteArray("C:/全景/航拍 照片.jpg");
        QTest::newRow("emoji outside the BMP") << QByteArray("C:/\xF0\x9F\x98\x80/x.jpg");
        // The last three bytes encode U+FFFD itself, which is valid input here and not a sign of
        // an error.
        QTest::newRow("two and three byte forms") << QByteArray("\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD");
        // This is U+10FFFF; the "beyond" row of the malformed table starts just above it.
        QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF");
        QTest::newRow("empty") << QByteArray();
    }
    void valid_utf8_converts_like_qt() {
        QFETCH(QByteArray, utf8);
        QCOMPARE(q(utf8_to_utf16(utf8.toStdString())), QString::fromUtf8(utf8));
    }

    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    void emoji_becomes_a_surrogate_pair() {
        const std::u16string wide = utf8_to_utf16("\xF0\x9F\x98\x80");
        QCOMPARE(wide.size(), std::size_t(2));
        QCOMPARE(int(wide[0]), 0xD83D);
        QCOMPARE(int(wide[1]), 0xDE00);
    }

    // In these rows each byte that can't be decoded gives one replacement character, and the valid
    // characters around it are kept.
    void malformed_utf8_becomes_replacement_characters_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("expected");
        const QString r(QChar(0xFFFD));
        // The literal is split because b is a hex digit and would be taken into the escape; the
        // same goes for the a in the last row.
        QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                          "b")
                                            << "a" + r + "b";
        QTest::newRow("invalid lead byte") << QByteArray("\xFF"
                                                         "x")
                                           << r + "x";
        // The first two bytes of a three-byte sequence: both are replaced, not the pair as one.
        QTest::newRow("truncated at end") << QByteArray("x\xE5\x85") << "x" + r + r;
        // An overlong form of the slash. Decoding it to "/" would put a path separator where the
        // bytes hold none.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << r + r;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
        // The lead byte expects two more bytes, but the a that follows must not be swallowed with
        // it.
        QTest::newRow("interrupted sequence") << QByteArray("\xE5"
                                                            "a")
                                              << r + "a";
    }
    void malformed_utf8_becomes_replacement_characters() {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, expected);
        QCOMPARE(q(utf8_to_utf16(utf8.toStdString())), expected);
    }

    // A Windows name may hold a surrogate without its partner; such a name has bytes of its own and
    // comes back unchanged, where a replacement character would name another file.
    void lone_surrogates_survive_both_ways_data() {
        QTest::addColumn<std::u16string>("name");
        QTest::addColumn<QByteArray>("bytes");
        // The lone unit is encoded as if it were an ordinary three-byte code point: 0xD800 becomes
        // ED A0 80.
        QTest::newRow("lone high") << std::u16string(u"a") + char16_t(0xD800) + u".jpg"
                                   << QByteArray("a\xED\xA0\x80.jpg");
        QTest::newRow("lone low at the end")
            << std::u16string(u"x") + char16_t(0xDFFF) << QByteArray("x\xED\xBF\xBF");
        // Low before high is no pair, so each half gets three bytes of its own.
        QTest::newRow("pair in reverse order")
            << std::u16string{char16_t(0xDC00), char16_t(0xD800)} << QByteArray("\xED\xB0\x80\xED\xA0\x80");
        QTest::newRow("proper pair stays four bytes")
            << std::u16string{char16_t(0xD83D), char16_t(0xDE00)} << QByteArray("\xF0\x9F\x98\x80");
    }
    // Checks the bytes as well as the way back, so two conversions that are wrong in matching ways
    // can't pass.
    void lone_surrogates_survive_both_ways() {
        QFETCH(std::u16string, name);
        QFETCH(QByteArray, bytes);
        const std::string utf8 = platform::windows_record::utf16_to_utf8(name);
        QCOMPARE(QByteArray::fromStdString(utf8), bytes);
        QVERIFY(utf8_to_utf16(utf8) == name);
    }

    // Quotes appear only where the path needs them. A comma counts as such a case because Explorer
    // itself separates its arguments by commas.
    void explorer_command_line_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "C:\\photos\\DJI_0001.JPG"
                               << "explorer /select, C:\\photos\\DJI_0001.JPG";
        QTest::newRow("spaces") << "C:\\My Photos\\a b.jpg"
                                << "explorer /select, \"C:\\My Photos\\a b.jpg\"";
        QTest::newRow("comma") << "C:\\a,b\\x.jpg"
                               << "explorer /select, \"C:\\a,b\\x.jpg\"";
        // The final backslash is doubled; a single one would escape the closing quote. The other
        // backslashes, including the leading pair of a share in the next row, stand before no
        // quote and stay as they are.
        QTest::newRow("trailing backslash in quotes") << "C:\\My Photos\\"
                                                      << "explorer /select, \"C:\\My Photos\\\\\"";
        QTest::newRow("share with space") << "\\\\nas\\pano share\\x.jpg"
                                          << "explorer /select, \"\\\\nas\\pano share\\x.jpg\"";
        QTest::newRow("chinese") << "D:\\全景\\航拍.jpg"
                                 << "explorer /select, D:\\全景\\航拍.jpg";
    }
    void explorer_command_line() {
        QFETCH(QString, path);
        QFETCH(QString, line);
        const QString built = q(platform::windows_record::explorer_command_line(u(path)));
        QCOMPARE(built, line);
        // Splitting the line has to give the path back as one argument, whatever spaces it
        // contains.
        QCOMPARE(split_command_line(built), (QStringList{"explorer", "/select,", path}));
    }

    // Rows hold only the argument, as the test checks that it comes back and not how it is quoted.
    void quoting_gives_every_argument_back_data() {
        QTest::addColumn<QString>("argument");
        // Without quotes an empty argument would vanish from the command line.
        QTest::newRow("empty") << "";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("quote") << "say \"hi\"";
        // The two backslashes must be doubled and the quote needs one more to be literal, five in
        // all.
        QTest::newRow("backslashes before a quote") << "a\\\\\"b";
        QTest::newRow("backslashes not before a quote") << "a\\\\b c";
        // The same pair is handled in two ways: left alone before the space, doubled to four
        // before the closing quote.
        QTest::newRow("only backslashes and a space") << "\\\\ \\\\";
    }
    // Passes the quoted text through split_command_line, which stands for the receiving program; a
    // word in front makes the argument the second one.
    void quoting_gives_every_argument_back() {
        QFETCH(QString, argument);
        const QString line = "explorer " + q(quoted_argument(u(argument)));
        QCOMPARE(split_command_line(line), (QStringList{"explorer", argument}));
    }
};

// No application object is created: these tests are plain value conversions that need no event
// loop.
QTEST_APPLESS_MAIN(TestShellWindowsRecord)
#include "test_shell_windows_record.moc"
