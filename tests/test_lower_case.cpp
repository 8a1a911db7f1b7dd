// The sort key of photo names: the lower case of every code point as Qt's tables give it, and the order of
// a folder's photos by that key.
#include "utils/lower_case.h"
#include "utils/photo_files.h"

#include <QtTest>

namespace {

std::string utf8_of(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

void make_file(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestLowerCase : public QObject {
    Q_OBJECT
private slots:
    void every_code_point_as_qt_lowers_it() {
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF) // no text holds a surrogate; Qt drops a BOM
                continue;
            const QString text = QString::fromUcs4(&c, 1);
            const QList<uint> qt = text.toLower().toUcs4();
            const std::u32string ours = lower_case_code_points(text.toStdString());
            if (ours != std::u32string(qt.begin(), qt.end()))
                QFAIL(qPrintable(QStringLiteral("U+%1 lowers differently").arg(uint(c), 4, 16)));
        }
    }

    // Each byte that starts no sequence counts as one replacement character, as in Qt's text of it.
    void bytes_that_are_no_utf8() {
        for (const char* bytes : {"A\xff"
                                  "B",
                                  "\xe4\xb8", "\xe4\xb8x", "\xf0\x90\x80", "\xc0\xaf", "\xed\xa0\x80"}) {
            const QList<uint> qt = QString::fromUtf8(bytes).toLower().toUcs4();
            QCOMPARE(lower_case_code_points(bytes), std::u32string(qt.begin(), qt.end()));
        }
    }

    // A folder's photos come sorted by their lower-cased names, letters of any script included.
    void folder_order() {
        QTemporaryDir dir;
        const QStringList names = {QString::fromUtf8("Я.jpg"),
                                   QString::fromUtf8("б.jpg"),
                                   "B.jpg",
                                   "a.JPG",
                                   QString::fromUtf8("Ä.jpg"),
                                   QString::fromUtf8("İ.jpg"),
                                   "i.jpg",
                                   QString::fromUtf8("Ω.jpeg"),
                                   QString::fromUtf8("𐐀.jpg"),
                                   QString::fromUtf8("\xEF\xBB\xBFZ.jpg")};
        for (const QString& name : names)
            make_file(dir.filePath(name));
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return a.toLower().toUcs4() < b.toLower().toUcs4();
        });
        QStringList found;
        for (const std::string& path : collect_image_paths(dir.path().toStdString()))
            found << QString::fromStdString(path_file_name(path));
        QCOMPARE(found, expected);
        QCOMPARE(found.first(), QStringLiteral("a.JPG"));
        QCOMPARE(found.last(), QString::fromUtf8("𐐀.jpg"));
    }
};

QTEST_APPLESS_MAIN(TestLowerCase)
#include "test_lower_case.moc"
