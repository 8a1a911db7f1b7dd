/*
 * Fills a real ExifPanel docked in a main window and reads back what a user would meet: tree rows,
 * colours, column widths, tooltips, clipboard text, painted pixels and signals. A fresh window and
 * panel are built before each test and deleted after it, so nothing carries over from one case to
 * the next. Most tests feed update_exif with small made-up groups and then look at the panel's
 * public tree. The panel starts hidden, so tests that click or hover in it show it first and wait
 * until the window is exposed.
 */
#include "ui/close_button.h"
#include "ui/exif_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {
// Derives the other two texts from each name, so "Make" becomes a row with label "Make-cn" and
// text "Make-value". An empty name list gives a group without rows, which the skipping case needs.
ExifGroup group(const std::string& key, const std::vector<std::string>& names) {
    ExifGroup g{key, {}};
    for (const std::string& name : names)
        g.rows.push_back(ExifRow{name, name + "-cn", name + "-value"});
    return g;
}

// Reads the group labels from top to bottom. The states from top_level_expanded come in the same
// index order, so the two lists can be compared position by position.
QStringList top_level_texts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QList<bool> top_level_expanded(const QTreeWidget* tree) {
    QList<bool> states;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        states << tree->topLevelItem(i)->isExpanded();
    return states;
}

// The labels expected for the keys Image, GPS, XMP, Exif, Thumbnail and Other, declared here in
// the order in which the tree shows them.
const QString IMAGE = QString::fromUtf8("📷 图像信息");
const QString GPS = QString::fromUtf8("🛰 GPS 坐标");
const QString XMP = QString::fromUtf8("🚁 无人机姿态");
const QString EXIF = QString::fromUtf8("📸 相机参数");
const QString THUMB = QString::fromUtf8("🖼 缩略图");
const QString OTHER = QString::fromUtf8("📌 其他");
} // namespace

class TestExifPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row. If the check at its end
    // fails, the test function itself is not run.
    void init() {
        window = new QMainWindow;
        // The hover test parks the mouse on this central widget, so it has to exist and take up
        // room beside the dock.
        window->setCentralWidget(new QWidget(window));
        panel = new ExifPanel(window);
        window->addDockWidget(Qt::RightDockWidgetArea, panel);
        window->resize(1200, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // The panel is a child of the window and goes with it; deleting it here as well would free it
    // twice.
    void cleanup() { delete window; }

    void starts_hidden_and_empty();
    void groups_data();
    void groups();
    void rows_in_given_order();
    void row_colours_data();
    void row_colours();
    void refill_replaces_content();
    void click_toggles_groups();
    void group_rows_show_expand_arrows();
    void long_texts_fit_or_tell();
    void copy_selected_row();
    void hover_keeps_text_in_place();
    void close_button_hides_panel();
    void close_button_outside_dock();
    void close_button_hover_paint();
    void buttons_emit();

private:
    QMainWindow* window = nullptr;
    ExifPanel* panel = nullptr;
};

void TestExifPanel::starts_hidden_and_empty() {
    // The window is already exposed by init, so this shows that the panel itself is hidden and not
    // just waiting for its parent to appear.
    QVERIFY(!panel->isVisible());
    QCOMPARE(panel->tree->topLevelItemCount(), 0);
    QCOMPARE(panel->tree->columnCount(), 3);
    QCOMPARE(panel->tree->headerItem()->text(0), QStringLiteral("字段名(EN)"));
    QCOMPARE(panel->tree->headerItem()->text(1), QStringLiteral("字段名(中)"));
    QCOMPARE(panel->tree->headerItem()->text(2), QStringLiteral("值"));
    QCOMPARE(panel->windowTitle(), QString::fromUtf8("📋 EXIF 信息"));
    QCOMPARE(panel->objectName(), QStringLiteral("ExifPanel"));
    // DockWidgetFloatable is left out of the expected flags, so the panel cannot be detached from
    // the window; the right side is also its sole allowed area.
    QCOMPARE(panel->features(), QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    QCOMPARE(panel->allowedAreas(), Qt::RightDockWidgetArea);
    QVERIFY(panel->titleBarWidget());
    QVERIFY(panel->titleBarWidget()->findChild<CloseButton*>());
}

// The labels, expanded and row_counts columns run in parallel: position i in each of them
// describes the i-th group shown, not the i-th group given.
void TestExifPanel::groups_data() {
    QTest::addColumn<GroupedExif>("grouped");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<bool>>("expanded");
    QTest::addColumn<QList<int>>("row_counts");

    QTest::newRow("empty map") << GroupedExif() << QStringList() << QList<bool>() << QList<int>();
    QTest::newRow("only Other") << GroupedExif{group("Other", {"Foo"})} << QStringList{OTHER}
                                << QList<bool>{false} << QList<int>{1};
    // GPS comes first but has no rows, so Image ends up as top-level item 0.
    QTest::newRow("empty group is skipped") << GroupedExif{group("GPS", {}), group("Image", {"Make"})}
                                            << QStringList{IMAGE} << QList<bool>{true} << QList<int>{1};
    // The input is the exact reverse of the display order. The same row fixes which groups start
    // open: the first three do, the last three do not.
    QTest::newRow("table order whatever the input order")
        << GroupedExif{group("Other", {"A"}), group("Thumbnail", {"B"}), group("Exif", {"C"}),
                       group("XMP", {"D"}),   group("GPS", {"E"}),       group("Image", {"F"})}
        << QStringList{IMAGE, GPS, XMP, EXIF, THUMB, OTHER}
        << QList<bool>{true, true, true, false, false, false} << QList<int>{1, 1, 1, 1, 1, 1};
    // The MakerNote row is dropped with its group instead of moving to Other, and Exif given
    // before GPS is still shown after it.
    QTest::newRow("unknown key is not shown")
        << GroupedExif{group("MakerNote", {"X"}), group("Exif", {"ISO"}), group("GPS", {"GPSLatitude"})}
        << QStringList{GPS, EXIF} << QList<bool>{true, false} << QList<int>{1, 1};
    // The two Image groups hold one and two rows and merge into one group of three, although GPS
    // stands between them.
    QTest::newRow("repeated key shows one group with all its rows")
        << GroupedExif{group("Image", {"Make"}), group("GPS", {"GPSLatitude"}),
                       group("Image", {"Model", "Software"})}
        << QStringList{IMAGE, GPS} << QList<bool>{true, true} << QList<int>{3, 1};
}

void TestExifPanel::groups() {
    QFETCH(GroupedExif, grouped);
    QFETCH(QStringList, labels);
    QFETCH(QList<bool>, expanded);
    QFETCH(QList<int>, row_counts);

    panel->update_exif(grouped);
    QCOMPARE(top_level_texts(panel->tree), labels);
    QCOMPARE(top_level_expanded(panel->tree), expanded);
    // A group row acts as a heading: its text sits in column 0 and the other two stay empty.
    // Comparing the labels first makes the later row_counts[i] lookup valid, since it stops the
    // test when the number of groups differs.
    for (int i = 0; i < panel->tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = panel->tree->topLevelItem(i);
        QVERIFY(item->text(1).isEmpty());
        QVERIFY(item->text(2).isEmpty());
        QCOMPARE(item->foreground(0).color(), QColor(0x4a, 0x9e, 0xff));
        QVERIFY(item->font(0).bold());
        QCOMPARE(item->font(0).pointSize(), 12);
        QCOMPARE(item->childCount(), row_counts[i]);
    }
}

void TestExifPanel::rows_in_given_order() {
    const QString long_text(400, QLatin1Char('x'));
    // Model is placed before Make so that any sorting would show up. The last row has a label
    // equal to its name and a value of 400 characters, which must reach the tree uncut.
    ExifGroup image{"Image",
                    {{"Model", "型号", "FC3582"},
                     {"Make", "制造商", "DJI"},
                     {"ImageDescription", "ImageDescription", long_text.toStdString()}}};
    panel->update_exif({image});

    const QTreeWidgetItem* top = panel->tree->topLevelItem(0);
    QCOMPARE(top->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(top->child(i)->text(0), QString::fromStdString(image.rows[i].name));
        QCOMPARE(top->child(i)->text(1), QString::fromStdString(image.rows[i].label));
        QCOMPARE(top->child(i)->text(2), QString::fromStdString(image.rows[i].text));
    }
    // With eliding off, a value wider than its column is clipped at the edge rather than shortened
    // with dots.
    QCOMPARE(panel->tree->textElideMode(), Qt::ElideNone);
}

void TestExifPanel::row_colours_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("highlighted");

    const QStringList highlighted = {
        "GPSLatitude",    "GPSLongitude",     "GPSAltitude",       "DateTimeOriginal", "Make",
        "Model",          "GimbalYawDegree",  "GimbalPitchDegree", "GimbalRollDegree", "FlightYawDegree",
        "ProjectionType", "AbsoluteAltitude", "RelativeAltitude",  "ProductName"};
    // Each name is tried under GPS, even those such as Make that belong to another directory,
    // because the colour depends on the field name and not on the group.
    for (const QString& name : highlighted)
        QTest::newRow(qPrintable(name)) << "GPS" << name << true;
    QTest::newRow("highlight applies in any group") << "Other"
                                                    << "Make" << true;
    // Matching covers the whole name: GPSLatitude is highlighted, but a longer name that begins
    // with it is not.
    QTest::newRow("GPSLatitudeRef") << "GPS"
                                    << "GPSLatitudeRef" << false;
    QTest::newRow("case matters") << "Image"
                                  << "make" << false;
    QTest::newRow("ISO") << "Exif"
                         << "ISOSpeedRatings" << false;
}

void TestExifPanel::row_colours() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, highlighted);

    panel->update_exif({group(key.toStdString(), {name.toStdString()})});
    const QTreeWidgetItem* row = panel->tree->topLevelItem(0)->child(0);
    const QColor bright(0xe8, 0xe8, 0xe8);
    // A plain row uses two greys, 0x88 for both name columns and a slightly lighter 0x99 for the
    // value, while a highlighted row uses 0xe8 in all three.
    QCOMPARE(row->foreground(0).color(), highlighted ? bright : QColor(0x88, 0x88, 0x88));
    QCOMPARE(row->foreground(1).color(), highlighted ? bright : QColor(0x88, 0x88, 0x88));
    QCOMPARE(row->foreground(2).color(), highlighted ? bright : QColor(0x99, 0x99, 0x99));
}

void TestExifPanel::refill_replaces_content() {
    panel->update_exif({group("Image", {"Make", "Model"}), group("Exif", {"ISOSpeedRatings"})});
    // A user's expansion is not kept across refreshes.
    panel->tree->topLevelItem(1)->setExpanded(true);
    // Image disappears and Exif moves from position 1 to 0. It is rebuilt with its default
    // collapsed state and just the new row, so item pointers taken before an update must not be
    // used after it.
    panel->update_exif({group("Exif", {"FNumber"})});
    QCOMPARE(top_level_texts(panel->tree), QStringList{EXIF});
    QCOMPARE(panel->tree->topLevelItem(0)->childCount(), 1);
    QCOMPARE(panel->tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("FNumber"));
    QVERIFY(!panel->tree->topLevelItem(0)->isExpanded());

    panel->update_exif({});
    QCOMPARE(panel->tree->topLevelItemCount(), 0);
}

void TestExifPanel::click_toggles_groups() {
    // Click positions come from visualItemRect, which needs a view that is visible and laid out.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    panel->update_exif({group("Image", {"Make"}), group("Exif", {"FNumber"})});
    QTreeWidget* tree = panel->tree;
    QTreeWidgetItem* image = tree->topLevelItem(0);
    QTreeWidgetItem* exif = tree->topLevelItem(1);
    // Item rectangles are in viewport coordinates and the viewport is what receives mouse events,
    // so the click goes there and not to the tree widget itself.
    auto click = [tree](QTreeWidgetItem* item) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    };

    // The view ignores clicks while an expand animation runs; this test is about what a click does.
    QVERIFY(tree->isAnimated());
    tree->setAnimated(false);

    // Exif starts collapsed, so the first click opens it and the second closes it again.
    click(exif);
    QVERIFY(exif->isExpanded());
    click(exif);
    QVERIFY(!exif->isExpanded());

    // A click on a field row must leave both the row and its parent group as they were.
    click(image->child(0));
    QVERIFY(image->isExpanded());
    QVERIFY(!image->child(0)->isExpanded());

    click(image);
    QVERIFY(!image->isExpanded());
    // Double-click expansion is a separate feature of the base view; left on, it would add a
    // toggle of its own to those made by single clicks.
    QVERIFY(!tree->expandsOnDoubleClick());
}

// The arrows sit in the branch area left of a group row; a plain tree background there means none.
// They stay while another window is active, as when a file dialog is open.
void TestExifPanel::group_rows_show_expand_arrows() {
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Set by the application itself: the tests share one X server without a window manager, where
    // another test's window may take the focus at any time.
    QApplication::setActiveWindow(window);
    QVERIFY(window->isActiveWindow());
    panel->update_exif({group("Image", {"Make"}), group("Exif", {"FNumber"})});
    // Declared outside the loop so that it outlives the second pass. The active pass has to come
    // first, because nothing gives the focus back once this window has taken it.
    QWidget other;
    for (const bool active : {true, false}) {
        if (!active) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            QApplication::setActiveWindow(&other);
            QVERIFY(!window->isActiveWindow());
        }
        const QImage image = panel->tree->viewport()->grab().toImage();
        // Item rectangles are in logical pixels and the grabbed image is in device pixels: at a
        // ratio of 2, logical x = 5 is image column 10.
        const qreal scale = image.devicePixelRatio();
        const QColor background(0x1a, 0x1a, 0x1a);
        for (int i = 0; i < panel->tree->topLevelItemCount(); ++i) {
            const QRect row = panel->tree->visualItemRect(panel->tree->topLevelItem(i));
            // With no space left of the row there would be no pixels to count, so the branch area
            // must have some width.
            QVERIFY(row.left() > 0);
            int marked = 0;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = 0; x < row.left(); ++x)
                    marked += image.pixelColor(int(x * scale), int(y * scale)) != background ? 1 : 0;
            }
            QVERIFY2(marked > 0,
                     qPrintable(panel->tree->topLevelItem(i)->text(0) + (active ? "" : " inactive")));
        }
    }
}

// A field column fits its longest entry, collapsed groups included, up to a limit that leaves the values
// room; a field past the limit and a value cut at the panel's edge can be read whole from a tooltip.
void TestExifPanel::long_texts_fit_or_tell() {
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString value = QString::fromUtf8("31°14'21.36\"N (31.239266666666666)");
    const QString untranslated = QStringLiteral("FullPanoHeightPixelsOfTheCroppedArea");
    // The longest field name is in Exif, which starts collapsed, so column 0 fits it only if
    // closed groups are measured too. The XMP label is the one meant to pass the limit.
    panel->update_exif({{"GPS", {{"GPSLatitude", "纬度", value.toStdString()}}},
                        {"XMP", {{"CroppedHeight", untranslated.toStdString(), "2048"}}},
                        {"Exif", {{"FocalLengthIn35mmFilm", "35mm等效焦距", "24 mm"}}}});
    ExifTree* tree = panel->tree;
    QVERIFY(!tree->topLevelItem(2)->isExpanded());

    const QFontMetrics metrics(tree->font());
    // Field rows sit one level below the groups, and the top level is itself indented to make room
    // for the arrow, hence two indentations before the text starts.
    const int child_indent = 2 * tree->indentation();
    QVERIFY(tree->columnWidth(0) >= child_indent + metrics.horizontalAdvance("FocalLengthIn35mmFilm"));
    QVERIFY(tree->columnWidth(1) >= metrics.horizontalAdvance(QString::fromUtf8("35mm等效焦距")));
    // The untranslated label needs more than the column may take, so the width stops at its limit
    // of 100, which still holds the translated labels.
    QCOMPARE(tree->columnWidth(1), 100);
    // A value carries its tooltip whether or not it is cut: the short "24 mm" has one as well.
    QCOMPARE(tree->topLevelItem(0)->child(0)->toolTip(2), value);
    QCOMPARE(tree->topLevelItem(2)->child(0)->toolTip(2), QStringLiteral("24 mm"));

    // Sends the help event that a resting mouse would cause, then reads the tip. QToolTip keeps
    // one tip for the whole application, so the call that expects none is made first, before
    // another call could leave a tip showing.
    auto tooltip_at = [tree](QTreeWidgetItem* item, int column) {
        const QPoint at = tree->visualRect(tree->indexFromItem(item, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltip_at(tree->topLevelItem(0)->child(0), 1), QString());
    QCOMPARE(tooltip_at(tree->topLevelItem(1)->child(0), 1), untranslated);

    // Short names keep the columns at their given widths.
    panel->update_exif({group("Image", {"Make"})});
    // The same tree was just widened by the long texts, so this also shows that an update brings
    // the widths back down.
    QCOMPARE(tree->columnWidth(0), 150);
    QCOMPARE(tree->columnWidth(1), 90);
}

// Ctrl+C on a field row copies its three texts; a group row cannot be selected, so it copies nothing.
void TestExifPanel::copy_selected_row() {
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    panel->update_exif({group("Image", {"Make", "Model"})});
    ExifTree* tree = panel->tree;
    tree->setAnimated(false);
    QClipboard* clipboard = QApplication::clipboard();
    // A marker text: finding it unchanged after Ctrl+C proves that nothing was copied, which an
    // empty clipboard could not.
    clipboard->setText(QStringLiteral("before"));

    QTreeWidgetItem* image = tree->topLevelItem(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(image).center());
    QVERIFY(tree->selectedItems().isEmpty());
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    // The click above also closed the group, which starts open, so it is reopened to give its rows
    // a place to be clicked. Animation was switched off earlier so that the next click is not
    // swallowed.
    image->setExpanded(true);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(image->child(1)).center());
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("Model\tModel-cn\tModel-value"));
}

// The first column where a row's text shows, hovered and not.
void TestExifPanel::hover_keeps_text_in_place() {
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    panel->update_exif({group("Image", {"Make", "Model"})});
    ExifTree* tree = panel->tree;
    const QTreeWidgetItem* row = tree->topLevelItem(0)->child(0);
    const QRect rect = tree->visualItemRect(row);
    // Scans columns from the left for the first pixel lighter than 100. The dark backgrounds, 0x1a
    // plain and 0x2d hovered, stay well below that, and the 0xe8 text of Make lies well above. Two
    // pixels at the top and bottom are skipped to keep row edges out; -1 means no text was found.
    auto text_left = [&] {
        const QImage image = tree->viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        for (int x = rect.left(); x < rect.right(); ++x) {
            for (int y = rect.top() + 2; y < rect.bottom() - 2; ++y) {
                if (image.pixelColor(int(x * scale), int(y * scale)).lightness() > 100)
                    return x;
            }
        }
        return -1;
    };
    // The mouse may start over the tree, so it is moved away first; the move arrives as an event,
    // hence the waiting check.
    QTest::mouseMove(window->centralWidget(), QPoint(10, 10));
    QTRY_VERIFY(!tree->viewport()->underMouse());
    const int plain = text_left();
    // Rules out -1, since two failed scans would otherwise compare as equal.
    QVERIFY(plain > 0);
    QTest::mouseMove(tree->viewport(), rect.center());
    // Hovered once the row takes the hover background.
    QTRY_COMPARE(tree->viewport()->grab().toImage().pixelColor(rect.right() - 2, rect.center().y()),
                 QColor(0x2d, 0x2d, 0x2d));
    QCOMPARE(text_left(), plain);
}

void TestExifPanel::close_button_hides_panel() {
    panel->update_exif({group("GPS", {"GPSLatitude"})});
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(panel->isVisible());
    auto* close = panel->titleBarWidget()->findChild<CloseButton*>();
    QCOMPARE(close->size(), QSize(28, 28));

    QTest::mouseClick(close, Qt::RightButton);
    QVERIFY(panel->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!panel->isVisible());

    // Closing just hides the panel: shown again, it still has the content it was given before the
    // close.
    panel->show();
    QVERIFY(panel->isVisible());
    QCOMPARE(top_level_texts(panel->tree), QStringList{GPS});
}

// The button has no dock widget above it here. A click must then hide neither its direct parent
// nor the window around that, so both are checked.
void TestExifPanel::close_button_outside_dock() {
    QWidget holder;
    auto* inner = new QWidget(&holder);
    auto* close = new CloseButton(inner);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(holder.isVisible());
    QVERIFY(inner->isVisible());
}

// The button is never shown: grab() renders hidden widgets too, and enter and leave are sent by
// hand, so the real mouse position has no influence.
void TestExifPanel::close_button_hover_paint() {
    CloseButton close;
    const QImage plain = close.grab().toImage();
    QVERIFY(!close.hover());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&close, &enter);
    QVERIFY(close.hover());
    const QImage lit = close.grab().toImage();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&close, &leave);
    QVERIFY(!close.hover());
    QCOMPARE(close.grab().toImage(), plain);

    // The corner lies outside the X: only the hover fill changes it, towards white.
    const QColor corner_plain = plain.pixelColor(1, 1);
    const QColor corner_lit = lit.pixelColor(1, 1);
    QVERIFY(corner_lit.lightness() > corner_plain.lightness());
    // The lines cross in the middle: white there in both states.
    QCOMPARE(plain.pixelColor(plain.width() / 2, plain.height() / 2), QColor(Qt::white));
    QCOMPARE(lit.pixelColor(lit.width() / 2, lit.height() / 2), QColor(Qt::white));
}

void TestExifPanel::buttons_emit() {
    panel->show();
    // Both signals are watched during both clicks, so the counts go from 1 and 0 to 1 and 1; a
    // button that emitted the other's signal would be noticed.
    QSignalSpy exported(panel, &ExifPanel::export_clicked);
    QSignalSpy imported(panel, &ExifPanel::import_clicked);
    QCOMPARE(panel->btn_export->text(), QString::fromUtf8("📤 导出EXIF"));
    QCOMPARE(panel->btn_import->text(), QString::fromUtf8("📥 回写EXIF"));
    QCOMPARE(panel->btn_export->toolTip(), QStringLiteral("导出当前照片的 EXIF 到 JSON"));
    QCOMPARE(panel->btn_import->toolTip(), QStringLiteral("从 JSON 回写 EXIF 到当前照片"));

    QTest::mouseClick(panel->btn_export, Qt::LeftButton);
    QCOMPARE(exported.count(), 1);
    QCOMPARE(imported.count(), 0);
    QTest::mouseClick(panel->btn_import, Qt::LeftButton);
    QCOMPARE(exported.count(), 1);
    QCOMPARE(imported.count(), 1);
    // Export lies fully to the left of import, with no overlap.
    QVERIFY(panel->btn_export->geometry().right() < panel->btn_import->geometry().left());
}

// Widgets need a QApplication, which this main creates. The class is declared in a .cpp file, so
// its generated moc code has to be included below it.
QTEST_MAIN(TestExifPanel)
#include "test_exif_panel.moc"
