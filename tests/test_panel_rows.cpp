// The rows, GPS summary and panorama verdict of every photo in the fixtures, against the text they gave when
// the expected file was last made. A mismatch writes the new text beside the build for review.
#include "core/exif_manager.h"

#include <QtTest>

namespace {

// Builds one photo's block: each group's key in brackets, its rows as tab-separated name, label
// and text, then the GPS and panorama lines. The expected file holds this same layout, so changing
// a separator or the order here means remaking that file.
QString photo_text(ExifManager& manager, const QString& path) {
    const std::string file = path.toStdString();
    std::string out;
    for (const ExifGroup& group : manager.get_grouped_exif(file)) {
        out += '[' + group.key + "]\n";
        for (const ExifRow& row : group.rows)
            out += row.name + '\t' + row.label + '\t' + row.text + '\n';
    }
    const PanoramaCheck pano = manager.is_panorama(file);
    out += "gps\t" + manager.get_gps_summary(file) + '\n';
    out += std::string("panorama\t") + (pano.is_panorama ? "yes" : "no") + '\t' + pano.reason + '\n';
    return QString::fromStdString(out);
}

} // namespace

class TestPanelRows : public QObject {
    Q_OBJECT
private slots:
    void every_fixture();
};

void TestPanelRows::every_fixture() {
    const QDir data(QStringLiteral(VELLMARK_TEST_DATA));
    // Sorted by name, because the blocks are joined in this order and must line up with the
    // expected file.
    const QStringList photos = data.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    // Without this, a wrong data directory would give an empty list and the loop would read no
    // photo.
    QVERIFY(photos.size() >= 10);
    ExifManager manager;
    QString actual;
    for (const QString& name : photos)
        actual += QLatin1String("== ") + name + QLatin1Char('\n') + photo_text(manager, data.filePath(name));

    QFile expected_file(data.filePath(QStringLiteral("panel_rows.txt")));
    QVERIFY(expected_file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(expected_file.readAll());
    // Written before the comparisons below, since a failing QCOMPARE returns from the function at
    // once.
    if (actual != expected) {
        QFile out(QStringLiteral(VELLMARK_BUILD_DIR "/panel_rows.actual.txt"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    const QStringList actual_lines = actual.split(QLatin1Char('\n'));
    const QStringList expected_lines = expected.split(QLatin1Char('\n'));
    // Going line by line makes the failure show the first differing line instead of the whole
    // text. The shorter list bounds the index; the size check afterwards catches lines missing or
    // added at the end.
    for (qsizetype i = 0; i < std::min(actual_lines.size(), expected_lines.size()); ++i)
        QCOMPARE(actual_lines[i], expected_lines[i]);
    QCOMPARE(actual_lines.size(), expected_lines.size());
}

QTEST_GUILESS_MAIN(TestPanelRows)
#include "test_panel_rows.moc"
