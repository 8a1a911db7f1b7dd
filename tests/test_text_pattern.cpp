// The pattern wrapper finds what QRegularExpression, over the same PCRE2, finds in the same text: word
// characters of any script, letter case beyond ASCII, empty matches, and bytes that are no UTF-8.
#include "utils/text_pattern.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Matches prefix:name="value" and captures the three parts. The lookbehind stops a match from
// starting in the middle of a word, and the possessive quantifiers (++ and *+) give nothing back,
// so a failed attempt ends without retrying shorter words.
const char* const ATTRIBUTE = "(?<!\\w)(\\w++):(\\w++)\\s*+=\\s*+\"([^\"]*+)\"";

// Every match's groups joined by "|", one match a line.
QString wrapper_matches(const QString& pattern, const QString& subject, PatternOptions options) {
    const TextPattern compiled(pattern.toStdString(), options);
    const std::string text = subject.toStdString();
    QStringList lines;
    compiled.for_each_match(text, [&](const PatternMatch& m) {
        QStringList groups;
        // Group 0, the whole match, comes first. A group that took no part must still be listed as
        // empty, or the fields would shift against the Qt result.
        for (const std::string_view g : m.groups)
            groups << QString::fromUtf8(g.data(), qsizetype(g.size()));
        lines << groups.join(QLatin1Char('|'));
    });
    return lines.join(QLatin1Char('\n'));
}

// The reference result, in the same line format as wrapper_matches, with the wrapper's options
// translated to Qt's.
QString qt_matches(const QString& pattern, const QString& subject, PatternOptions options) {
    QRegularExpression::PatternOptions qt_options;
    if (options.ignore_case)
        qt_options |= QRegularExpression::CaseInsensitiveOption;
    if (options.unicode_classes)
        qt_options |= QRegularExpression::UseUnicodePropertiesOption;
    const QRegularExpression compiled(pattern, qt_options);
    QStringList lines;
    auto it = compiled.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList groups;
        // captureCount() leaves out group 0, hence the <=.
        for (int i = 0; i <= compiled.captureCount(); ++i)
            groups << m.captured(i);
        lines << groups.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestTextPattern : public QObject {
    Q_OBJECT
private slots:
    void same_matches_data();
    void same_matches();
    void words_of_any_script();
    void invalid_utf8();
    void invalid_pattern();
};

void TestTextPattern::same_matches_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("ignore_case");
    QTest::addColumn<bool>("unicode_classes");
    QTest::addColumn<QString>("expected");
    const QString attribute = QString::fromLatin1(ATTRIBUTE);
    QTest::newRow("attributes, Latin")
        << attribute << "<rdf:Description a:B=\"1\" c:D = \"two\"  e:F=\"\">" << false << true
        << "a:B=\"1\"|a|B|1\nc:D = \"two\"|c|D|two\ne:F=\"\"|e|F|";
    QTest::newRow("attributes, Chinese and Cyrillic")
        << attribute << QString::fromUtf8("<d 相机:型号=\"大疆\" фото:Широта=\"22.5\">") << false << true
        << QString::fromUtf8("相机:型号=\"大疆\"|相机|型号|大疆\nфото:Широта=\"22.5\"|фото|Широта|22.5");
    // With ASCII classes the Chinese letters are no word characters, so the first attribute is
    // skipped and only ab:cd is found.
    QTest::newRow("attributes, ASCII words only")
        << attribute << QString::fromUtf8("<d 相机:型号=\"x\" ab:cd=\"y\">") << false << false
        << "ab:cd=\"y\"|ab|cd|y";
    QTest::newRow("no start inside a word")
        << attribute << "xab:cd=\"1\"" << false << true << "xab:cd=\"1\"|xab|cd|1";
    QTest::newRow("Han") << "\\p{Han}+" << QString::fromUtf8("权限 denied 不够") << false << false
                         << QString::fromUtf8("权限\n不够");
    // The Kelvin sign U+212A folds to k and the long s U+017F to s, so ignoring case must follow
    // Unicode even while the classes stay ASCII.
    QTest::newRow("case beyond ASCII")
        << "^(?:kelvin long s)$" << QString::fromUtf8("\u212Aelvin long \u017F") << true << false
        << QString::fromUtf8("\u212Aelvin long \u017F");
    QTest::newRow("case of Cyrillic")
        << "широта" << QString::fromUtf8("ШИРОТА") << true << false << QString::fromUtf8("ШИРОТА");
    // At "b" group 1 is unset, giving "b||b"; at "a" group 2 is, giving "a|a|".
    QTest::newRow("unset group") << "(a)|(b)"
                                 << "ba" << false << false << "b||b\na|a|";
    // Five matches: one empty before each of the three characters, then "x", then one empty at the
    // end. Here é takes two bytes and 𝟏 four, so stepping by bytes would add empty lines.
    QTest::newRow("empty matches step by characters")
        << "x*" << QString::fromUtf8("aé𝟏x") << false << false << "\n\n\nx\n";
    // The Arabic digit between 2 and 4 splits the run under ASCII classes and joins it in the next
    // row.
    QTest::newRow("digits, ASCII") << "\\d+" << QString::fromUtf8("12٣4") << false << false << "12\n4";
    QTest::newRow("digits, any script")
        << "\\d+" << QString::fromUtf8("12٣4") << false << true << QString::fromUtf8("12٣4");
    // Ignoring case also widens the class [0-9a-f], which is how D9 matches.
    QTest::newRow("decoder message")
        << "^(?:corrupt jpeg data: (\\d+) extraneous bytes before marker (0x[0-9a-f]{2}))$"
        << "Corrupt JPEG data: 12 extraneous bytes before marker 0xD9" << true << false
        << "Corrupt JPEG data: 12 extraneous bytes before marker 0xD9|12|0xD9";
}

void TestTextPattern::same_matches() {
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(bool, ignore_case);
    QFETCH(bool, unicode_classes);
    QFETCH(QString, expected);
    PatternOptions options;
    options.ignore_case = ignore_case;
    options.unicode_classes = unicode_classes;
    // Qt is compared first, so a wrong expected text fails here and is not mistaken for a fault in
    // the wrapper.
    QCOMPARE(qt_matches(pattern, subject, options), expected);
    QCOMPARE(wrapper_matches(pattern, subject, options), expected);
}

void TestTextPattern::words_of_any_script() {
    PatternOptions unicode;
    unicode.unicode_classes = true;
    const TextPattern word("\\w++", unicode);
    PatternMatch m;
    QVERIFY(word.match(" Широта", m));
    QCOMPARE(m.begin, std::size_t(1));
    // Offsets count bytes, not characters: one space and six two-byte letters end at 13.
    QCOMPARE(m.end, std::string(" Широта").size());
    // The start offset is in bytes too; 型 takes three, so the search begins at 号.
    QVERIFY(word.match("型号", m, 3));
    QCOMPARE(QString::fromUtf8(m.groups[0].data(), qsizetype(m.groups[0].size())), QString::fromUtf8("号"));
    // Without options, \w is ASCII only.
    QVERIFY(!TextPattern("\\w").found_in("型号"));
}

// A byte that starts no sequence is no character, yet the text around it is searched.
void TestTextPattern::invalid_utf8() {
    const TextPattern digits("\\d+");
    std::vector<std::string> found;
    // The literal is split because \xff would otherwise take the digits 34 into its escape. The
    // length 6 counts 1, 2, \xff, 3, 4 and \xc3, the last being a lead byte with nothing after it.
    digits.for_each_match(std::string("12\xff"
                                      "34\xc3",
                                      6),
                          [&](const PatternMatch& m) { found.emplace_back(m.groups[0]); });
    QCOMPARE(found, (std::vector<std::string>{"12", "34"}));
    // Even "." finds nothing when no byte forms a character.
    QVERIFY(!TextPattern(".").found_in(std::string("\xff\xfe")));
}

void TestTextPattern::invalid_pattern() {
    // A pattern that does not compile still gives a usable object: it reports itself as not valid
    // and finds nothing, not even its own text.
    const TextPattern broken("(unclosed");
    QVERIFY(!broken.valid());
    QVERIFY(!broken.found_in("(unclosed"));
    QVERIFY(TextPattern("closed").valid());
}

QTEST_APPLESS_MAIN(TestTextPattern)
#include "test_text_pattern.moc"
