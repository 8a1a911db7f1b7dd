/*
 * Checks the panorama status bar through its public labels, signals and visibility, inside a real
 * main window that is on screen. Each test starts with a fresh window and an untouched bar, drives
 * it with update_info, set_filename or clear, then reads back label texts, positions and signal
 * counts. Tables of rows feed the text and click tests. Separators have no accessor here, so they
 * are found by their text, and context menu events that leak out of the bar are counted by the
 * window around it.
 */
#include "ui/clickable_label.h"
#include "ui/status_bar.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {
// Qt hands a context menu event that a widget ignores to its parent, so this window counts the
// ones that nothing below it stopped.
class CountingWindow : public QMainWindow {
public:
    int context_menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        ++context_menus;
        event->accept();
    }
};

// The bar puts this prefix before the name, so expected label texts need it too.
const QString PENCIL = QString::fromUtf8("\xE2\x9C\x8F ");

// Searches all descendants for labels whose whole text is "|". Hidden ones are found as well,
// which the test of clear needs, and the order of the result is not the order on screen.
QList<QLabel*> separators(const QWidget* bar) {
    QList<QLabel*> found;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("|"))
            found << label;
    }
    return found;
}
} // namespace

class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and before each data row, so no text or visibility carries
    // over.
    void init() {
        window = new CountingWindow;
        window->setCentralWidget(new QWidget(window));
        bar = new PanoramaStatusBar(window);
        window->setStatusBar(bar);
        window->resize(1200, 300);
        // A child's isVisible() is true only while its ancestors are shown, so without this each
        // visibility check on the bar would be false.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // The window owns the bar and the central widget, so this deletes them too.
    void cleanup() { delete window; }

    void hidden_until_first_update();
    void update_info_texts_data();
    void update_info_texts();
    void gps_label_empties_and_refills();
    void clear_leaves_an_empty_bar();
    void widgets_in_order();
    void clicks_data();
    void clicks();
    void no_context_menu();

private:
    CountingWindow* window = nullptr;
    PanoramaStatusBar* bar = nullptr;
};

void TestStatusBar::hidden_until_first_update() {
    QVERIFY(!bar->isVisible());
    // Setting the name alone fills its label but must not bring up a bar that has no photo data
    // yet.
    bar->set_filename(QStringLiteral("a.jpg"));
    QCOMPARE(bar->label_filename->text(), PENCIL + "a.jpg");
    QVERIFY(!bar->isVisible());
    QVERIFY(bar->label_size->text().isEmpty());

    bar->update_info(QStringLiteral("a.jpg"), 100, 50, QStringLiteral("1 KB"), 75.0);
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->isSizeGripEnabled());

    // On a visible bar the name changes alone, as after a rename: the size text from update_info
    // stays.
    bar->set_filename(QStringLiteral("b.jpg"));
    QCOMPARE(bar->label_filename->text(), PENCIL + "b.jpg");
    QCOMPARE(bar->label_size->text(), QString::fromUtf8("尺寸 100 × 50"));
    QVERIFY(bar->isVisible());
}

void TestStatusBar::update_info_texts_data() {
    QTest::addColumn<QString>("filename");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("file_size");
    QTest::addColumn<double>("fov");
    QTest::addColumn<QString>("gps");
    QTest::addColumn<QString>("zoom_text");
    QTest::addColumn<QString>("gps_text");

    const QString summary = QString::fromUtf8("22.536250°N, 113.935347°E");
    QTest::newRow("drone photo") << "a.jpg" << 8192 << 4096 << "12.3 MB" << 75.0 << summary
                                 << QString::fromUtf8("视场角: 75°") << "GPS " + summary;
    // The field of view is shown as whole degrees, with ties going to the even neighbour: 74.5
    // gives 74 and 75.5 gives 76. Both values are exact in binary, so they are true ties.
    QTest::newRow("half rounds down to even")
        << "a.jpg" << 1 << 1 << "1 B" << 74.5 << QString() << QString::fromUtf8("视场角: 74°") << QString();
    QTest::newRow("half rounds up to even")
        << "a.jpg" << 1 << 1 << "1 B" << 75.5 << QString() << QString::fromUtf8("视场角: 76°") << QString();
    // Rounding in two steps would first make this 75.5 and then 76; a single rounding gives 75.
    QTest::newRow("just below a half") << "a.jpg" << 1 << 1 << "1 B" << 75.49999999 << QString()
                                       << QString::fromUtf8("视场角: 75°") << QString();
    QTest::newRow("minimum fov") << "a.jpg" << 1 << 1 << "1 B" << 30.0 << QString()
                                 << QString::fromUtf8("视场角: 30°") << QString();
    // Exactly "No GPS" counts as no position and leaves the label empty, as an empty string does.
    // The next row shows that a longer text starting the same way is displayed.
    QTest::newRow("no GPS text") << "a.jpg" << 1 << 1 << "1 B" << 120.0 << "No GPS"
                                 << QString::fromUtf8("视场角: 120°") << QString();
    QTest::newRow("GPS text that merely contains No GPS")
        << "a.jpg" << 1 << 1 << "1 B" << 90.0 << "No GPS fix" << QString::fromUtf8("视场角: 90°")
        << "GPS No GPS fix";
}

void TestStatusBar::update_info_texts() {
    QFETCH(QString, filename);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, file_size);
    QFETCH(double, fov);
    QFETCH(QString, gps);
    QFETCH(QString, zoom_text);
    QFETCH(QString, gps_text);

    bar->update_info(filename, width, height, file_size, fov, gps);
    QCOMPARE(bar->label_filename->text(), PENCIL + filename);
    QCOMPARE(bar->label_size->text(), QString::fromUtf8("尺寸 %1 × %2").arg(width).arg(height));
    QCOMPARE(bar->label_file_size->text(), QString::fromUtf8("大小 ") + file_size);
    QCOMPARE(bar->label_zoom->text(), zoom_text);
    QCOMPARE(bar->label_gps->text(), gps_text);
    QVERIFY(bar->isVisible());
}

void TestStatusBar::gps_label_empties_and_refills() {
    const QString summary = QString::fromUtf8("22.536250°N, 113.935347°E");
    bar->update_info(QStringLiteral("a.jpg"), 2, 1, QStringLiteral("1 B"), 75, summary);
    QCOMPARE(bar->label_gps->text(), "GPS " + summary);

    bar->update_info(QStringLiteral("b.jpg"), 2, 1, QStringLiteral("1 B"), 75, QStringLiteral("No GPS"));
    QVERIFY(bar->label_gps->text().isEmpty());
    // Only the GPS text goes away; the separator before it stays, unlike after clear.
    for (QLabel* separator : separators(bar))
        QVERIFY(separator->isVisible());

    // Leaving out the last argument must also give an empty label, not keep an earlier summary.
    bar->update_info(QStringLiteral("c.jpg"), 2, 1, QStringLiteral("1 B"), 75);
    QVERIFY(bar->label_gps->text().isEmpty());

    bar->update_info(QStringLiteral("d.jpg"), 2, 1, QStringLiteral("1 B"), 75, summary);
    QCOMPARE(bar->label_gps->text(), "GPS " + summary);
    QVERIFY(bar->label_gps->isVisible());
}

// After the last photo is deleted: no texts, and no separators or underlined name left standing alone.
void TestStatusBar::clear_leaves_an_empty_bar() {
    bar->update_info(QStringLiteral("a.jpg"), 8192, 4096, QStringLiteral("12.3 MB"), 75.0,
                     QStringLiteral("1°N, 2°E"));
    bar->clear();
    const QList<QLabel*> labels = {bar->label_filename, bar->label_size, bar->label_file_size,
                                   bar->label_zoom, bar->label_gps};
    for (QLabel* label : labels)
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    // The bar itself stays up after clear; the name label and the separators are what is hidden.
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->label_filename->isVisible());
    const QList<QLabel*> bars = separators(bar);
    QCOMPARE(bars.size(), 3);
    for (QLabel* separator : bars)
        QVERIFY(!separator->isVisible());

    // The same separator pointers are checked again, so update_info has to show the existing
    // labels, not replace them.
    bar->update_info(QStringLiteral("b.jpg"), 2, 1, QStringLiteral("1 B"), 75.0);
    QVERIFY(bar->label_filename->isVisible());
    for (QLabel* separator : bars)
        QVERIFY(separator->isVisible());
}

// Left to right: name | size | file size, then zoom | GPS with no separator before zoom.
void TestStatusBar::widgets_in_order() {
    bar->update_info(QStringLiteral("a.jpg"), 8192, 4096, QStringLiteral("12.3 MB"), 75.0,
                     QStringLiteral("1°N, 2°E"));
    // Positions are mapped to the bar, so that labels compare correctly even if they have
    // different parents.
    auto x_of = [this](QWidget* w) { return w->mapTo(bar, QPoint(0, 0)).x(); };

    QList<QLabel*> bars = separators(bar);
    // findChildren gives no left-to-right order, so the separators are sorted by position before
    // they are placed in the expected sequence.
    std::sort(bars.begin(), bars.end(), [&](QLabel* a, QLabel* b) { return x_of(a) < x_of(b); });
    QCOMPARE(bars.size(), 3);
    const QList<QWidget*> order = {bar->label_filename,  bars[0],         bar->label_size, bars[1],
                                   bar->label_file_size, bar->label_zoom, bars[2],         bar->label_gps};
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(x_of(order[i - 1]) < x_of(order[i]), qPrintable(QString::number(i)));
    // Permanent widgets sit at the right-hand end.
    QVERIFY(x_of(bar->label_filename) > bar->width() / 3);
    // toString() gives "true" for a bool property as well as for that string, so either type
    // passes.
    QCOMPARE(bar->label_filename->property("filename").toString(), QStringLiteral("true"));
    QCOMPARE(bar->label_filename->cursor().shape(), Qt::PointingHandCursor);
}

void TestStatusBar::clicks_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    // Signals expected for one press of the button.
    QTest::addColumn<int>("emitted");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 0;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
}

void TestStatusBar::clicks() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, emitted);

    // The file name is clickable whatever it shows, even when empty.
    bar->update_info(QStringLiteral("a.jpg"), 2, 1, QStringLiteral("1 B"), 75);
    // Both ends of the chain are watched: the label's own signal and the one the bar emits.
    QSignalSpy rename(bar, &PanoramaStatusBar::rename_clicked);
    QSignalSpy clicked(bar->label_filename, &ClickableLabel::clicked);
    QTest::mousePress(bar->label_filename, button);
    QTest::mouseRelease(bar->label_filename, button);
    bar->set_filename(QString());
    // No release follows this press, so the total of two for the left button holds only if the
    // signal comes with the press and the earlier release added none.
    QTest::mousePress(bar->label_filename, button);
    QCOMPARE(rename.count(), 2 * emitted);
    QCOMPARE(clicked.count(), 2 * emitted);

    // A press on another label must leave the rename count as it was.
    QTest::mousePress(bar->label_size, button);
    QCOMPARE(rename.count(), 2 * emitted);
}

void TestStatusBar::no_context_menu() {
    bar->update_info(QStringLiteral("a.jpg"), 2, 1, QStringLiteral("1 B"), 75, QStringLiteral("1°N, 2°E"));
    const QList<QWidget*> targets = {bar, bar->label_filename, bar->label_size, bar->label_gps};
    for (QWidget* target : targets) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), target->mapToGlobal(QPoint(1, 1)));
        // sendEvent passes an ignored context menu event up the parents, so a count of 0 means
        // that the bar and its labels stopped each one.
        QApplication::sendEvent(target, &event);
    }
    QCOMPARE(window->context_menus, 0);

    // The counter-check: the same event on the plain central widget does reach the window, which
    // shows that the count of 0 above is not due to a counter that never moves.
    QWidget* outside = window->centralWidget();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), outside->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(outside, &event);
    QCOMPARE(window->context_menus, 1);
}

QTEST_MAIN(TestStatusBar)
#include "test_status_bar.moc"
