// What reading a document costs: its value tree stays within a small multiple of its text, whatever the
// document's shape.
#include "utils/json_reader.h"

#include <QtTest>

#include <fstream>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define VELLMARK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The nested #if keeps a preprocessor without
// that operator from having to parse the call.
#define VELLMARK_ASAN 1
#endif
#endif

namespace {

// VmHWM of this process in bytes, -1 where the system has none.
qint64 peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number follows the label in kB: substr(6) drops "VmHWM:", stoll skips the blanks and
        // stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

// Lets the peak fall back to what is resident now (Linux 4.0 and later).
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the write, so a refusal by the kernel shows only once it is flushed.
    return bool(clear.flush());
}

// Joins count items with commas between the brackets: "[", an item "0", 3 and "]" give "[0,0,0]".
std::string repeated(const char* open, const std::function<std::string(int)>& item, int count,
                     const char* close) {
    std::string text = open;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += item(i);
    }
    return text + close;
}

} // namespace

class TestJsonReader : public QObject {
    Q_OBJECT
private slots:
    void memory_follows_the_text_data();
    void memory_follows_the_text();
};

void TestJsonReader::memory_follows_the_text_data() {
    QTest::addColumn<int>("shape");
    // The number is an index into the items array of the test, so both lists must keep the same
    // order.
    QTest::newRow("small integers") << 0;
    QTest::newRow("rationals") << 1;
    QTest::newRow("empty arrays") << 2;
    QTest::newRow("short strings") << 3;
    QTest::newRow("one-element arrays") << 4;
    QTest::newRow("members") << 5;
    QTest::newRow("long strings") << 6;
}

void TestJsonReader::memory_follows_the_text() {
#ifdef VELLMARK_ASAN
    QSKIP("the sanitizer's own bookkeeping is part of every allocation");
#endif
    QFETCH(int, shape);
    constexpr int COUNT = 500000;
    // The members get distinct keys, k0, k1 and so on, so their number can be compared with COUNT.
    const std::function<std::string(int)> items[] = {
        [](int) { return std::string("0"); },
        [](int) { return std::string("[1,1]"); },
        [](int) { return std::string("[]"); },
        [](int) { return std::string("\"\""); },
        [](int) { return std::string("[0]"); },
        [](int i) { return "\"k" + std::to_string(i) + "\":0"; },
        [](int i) { return "\"a string of some length " + std::to_string(i) + "\""; },
    };
    // Shape 5 holds key and value pairs, which need braces and are counted through members().
    const bool object = shape == 5;
    const std::string text = repeated(object ? "{" : "[", items[shape], COUNT, object ? "}" : "]");
    if (!reset_peak() || peak_resident_bytes() < 0)
        QSKIP("no way to read this process's peak memory here");
    // Taken after the text is built, so the text is already part of the baseline and the
    // difference is the reader's own cost.
    const qint64 before = peak_resident_bytes();
    const JsonReadResult read = read_json_text(text);
    // For the small integers the text has 1000001 bytes, so the limit below is 9000009 bytes,
    // about 18 for each value.
    const qint64 cost = peak_resident_bytes() - before;
    QVERIFY2(read.ok, read.message.c_str());
    QCOMPARE(object ? read.value.members().size() : read.value.items().size(), std::size_t(COUNT));
    // Ten times the document, of which the text itself is one.
    QVERIFY2(cost <= qint64(9 * text.size()),
             qPrintable(QStringLiteral("%1 bytes for %2 bytes of text").arg(cost).arg(text.size())));
}

QTEST_APPLESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"
