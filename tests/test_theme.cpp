/*
 * Checks how theme::sheet swaps @names in style sheet text for hex colours and what it leaves as
 * it stands. The first pair of functions compares whole strings, so a change outside the names
 * fails too. The second pair takes finished sheets, those of the three box looks and the built
 * style.qss, and searches them for names left over.
 */
#include "ui/theme.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void names_become_colours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("one name") << "color: @text;"
                                  << "color: #e8e8e8;";
        // Replacing @line first would turn @line-strong into "#333333-strong", so the whole name
        // has to be matched.
        QTest::newRow("a longer name sharing a prefix")
            << "border: 1px solid @line-strong; background: @line;"
            << "border: 1px solid #444444; background: #333333;";
        // The name ends with the text itself, with no semicolon or brace to stop it.
        QTest::newRow("at the end") << "QLabel { color: @text-soft"
                                    << "QLabel { color: #999999";
        QTest::newRow("hyphenated, then a brace") << "{ background: @accent-hover}"
                                                  << "{ background: #6ab2ff}";
        QTest::newRow("unknown name kept") << "color: @nope;"
                                           << "color: @nope;";
        QTest::newRow("lone at sign kept") << "a @ b @"
                                           << "a @ b @";
        QTest::newRow("no names") << "QMainWindow { background: #1a1a1a; }"
                                  << "QMainWindow { background: #1a1a1a; }";
        QTest::newRow("upper case is no name") << "color: @TEXT;"
                                               << "color: @TEXT;";
    }
    void names_become_colours() {
        QFETCH(QString, text);
        QFETCH(QString, sheet);
        QCOMPARE(theme::sheet(text), sheet);
    }

    // A misspelt colour name in a sheet would be left as text and the toolkit would drop the rule.
    void every_sheet_names_known_colours_data() {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("notice box") << theme::message_box_sheet(theme::BoxLook::Notice);
        QTest::newRow("question box") << theme::message_box_sheet(theme::BoxLook::Question);
        QTest::newRow("delete box") << theme::message_box_sheet(theme::BoxLook::Delete);
        // The build directory is a string literal from the build, joined to the rest of the path
        // at compile time.
        QFile file(QStringLiteral(VELLMARK_BUILD_DIR "/resources/style.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow("window style sheet") << theme::sheet(QString::fromUtf8(file.readAll()));
    }
    void every_sheet_names_known_colours() {
        QFETCH(QString, sheet);
        // The hyphen belongs to the pattern so that a failure reports the whole name, not just its
        // first part.
        const QRegularExpressionMatch left = QRegularExpression(QStringLiteral("@[\\w-]+")).match(sheet);
        QVERIFY2(!left.hasMatch(), qPrintable(left.captured()));
        // An empty sheet would pass the check above; asking for a "#" makes sure there are colours
        // in it.
        QVERIFY(sheet.contains(QStringLiteral("#")));
    }

    void boxes_show_the_default_button_by_its_accent() {
        for (theme::BoxLook look : {theme::BoxLook::Notice, theme::BoxLook::Question, theme::BoxLook::Delete})
            QVERIFY(theme::message_box_sheet(look).contains(
                QStringLiteral("QPushButton:default { border-color: #4a9eff; color: #e8e8e8; }")));
    }
};

QTEST_GUILESS_MAIN(TestTheme)
#include "test_theme.moc"
