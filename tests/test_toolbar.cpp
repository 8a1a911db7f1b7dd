/*
 * Drives PanoramaToolBar inside a real main window: clicks, geometry, the menu of recent photos,
 * enabled states and right clicks. init builds a fresh window and toolbar before each test
 * function and each data row, and cleanup deletes them, so no state passes from one to the next.
 * Tests act on the toolbar's public widgets or its update methods, then read the result from
 * signal spies, from the menu's actions or from the window's count of context-menu events.
 */
#include "ui/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {
// Counts the context-menu events that reach the window instead of opening its toolbar menu.
class CountingWindow : public QMainWindow {
public:
    // Starts at 0 for each test, as init makes a new window.
    int context_menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The base class handler is left out, since it would pop up the menu; accepting the event
        // ends its way up the parents.
        ++context_menus;
        event->accept();
    }
};

// Numbers start at 0, so paths(3) ends with p2.jpg and a shorter list is always the beginning of a
// longer one. The row with twenty entries relies on that.
QStringList paths(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("/photos/p%1.jpg").arg(i);
    return list;
}

// Texts come in menu order and disabled entries count too, so the placeholder shows up as an
// entry.
QStringList entry_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}
} // namespace

class TestToolbar : public QObject {
    Q_OBJECT
private slots:
    void init() {
        window = new CountingWindow;
        toolbar = new PanoramaToolBar(window);
        window->addToolBar(Qt::TopToolBarArea, toolbar);
        window->resize(1000, 200);
        window->show();
        // Layout and geometry are only settled once the window is on screen; layout_order and the
        // mouse clicks depend on that.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // The toolbar is a child of the window and goes with it. Qt Test calls this after a failed
    // test as well.
    void cleanup() { delete window; }

    void buttons_data();
    void buttons();
    void layout_order();
    void recent_menu_before_first_update();
    void recent_button_hover_ends_with_menu();
    void recent_menu_rebuild_data();
    void recent_menu_rebuild();
    void recent_menu_rebuild_twice();
    void recent_entries_emit_their_paths();
    void placeholder_emits_nothing();
    void enabled_states();
    void no_context_menu();

private:
    // Both pointers are valid only from init to cleanup; data functions run before init and must
    // not use them.
    CountingWindow* window = nullptr;
    PanoramaToolBar* toolbar = nullptr;
};

using ButtonGetter = QToolButton* (*)(PanoramaToolBar*);
using ToolbarSignal = void (PanoramaToolBar::*)();
// Test columns keep their values in a QVariant, which needs these pointer types declared as
// metatypes before addColumn uses them.
Q_DECLARE_METATYPE(ButtonGetter)
Q_DECLARE_METATYPE(ToolbarSignal)

void TestToolbar::buttons_data() {
    // The column holds a function that finds the button, not the button: the toolbar of the row
    // does not exist yet when the rows are made.
    QTest::addColumn<ButtonGetter>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<ToolbarSignal>("signal");

    // The lambda is converted to ButtonGetter by hand, because the stream operator would otherwise
    // take the lambda's own type, which does not match the column.
    QTest::newRow("open") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_open; })
                          << QString::fromUtf8("\xF0\x9F\x93\x82 打开")
                          << QStringLiteral("打开全景照片 (Ctrl+O)") << &PanoramaToolBar::open_clicked;
    QTest::newRow("rename") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_rename; })
                            << QString::fromUtf8("\xE2\x9C\x8F 重命名")
                            << QStringLiteral("重命名当前文件 (F2)") << &PanoramaToolBar::rename_clicked;
    QTest::newRow("share") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_share; })
                           << QString::fromUtf8("\xF0\x9F\x94\x97 分享")
                           << QStringLiteral("分享到Lumbrel (Ctrl+T)") << &PanoramaToolBar::share_clicked;
    // The space after the escapes has to stay: a hex escape runs on over every hex digit that
    // follows, so an E directly after \x8B would become part of it.
    QTest::newRow("exif") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_exif; })
                          << QString::fromUtf8("\xF0\x9F\x93\x8B EXIF") << QStringLiteral("EXIF 信息面板 (I)")
                          << &PanoramaToolBar::exif_clicked;
    QTest::newRow("fullscreen") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_fullscreen; })
                                << QString::fromUtf8("\xE2\x9B\xB6 全屏") << QStringLiteral("全屏模式 (F11)")
                                << &PanoramaToolBar::fullscreen_clicked;
    QTest::newRow("shortcuts") << ButtonGetter([](PanoramaToolBar* t) { return t->btn_shortcuts; })
                               << QString::fromUtf8("\xE2\x8C\xA8 快捷键") << QStringLiteral("查看快捷键 (?)")
                               << &PanoramaToolBar::shortcuts_clicked;
}

// Each button shows its own text and tooltip and a click emits its own signal and no other.
void TestToolbar::buttons() {
    QFETCH(ButtonGetter, button);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    QFETCH(ToolbarSignal, signal);

    // By now init has made the toolbar, so the getter can be called on it.
    QToolButton* b = button(toolbar);
    QCOMPARE(b->text(), text);
    QCOMPARE(b->toolTip(), tooltip);
    // The symbol is part of the text, so an icon would show a second one beside it.
    QVERIFY(b->icon().isNull());

    // Spying on all six signals catches a button wired to a neighbour's signal as well as one that
    // is not wired. A signal added to the toolbar has to be listed here to be covered.
    const QList<ToolbarSignal> all = {
        &PanoramaToolBar::open_clicked,       &PanoramaToolBar::rename_clicked,
        &PanoramaToolBar::share_clicked,      &PanoramaToolBar::exif_clicked,
        &PanoramaToolBar::fullscreen_clicked, &PanoramaToolBar::shortcuts_clicked};
    // QSignalSpy is a QObject and cannot be copied, hence the pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (ToolbarSignal s : all)
        spies.push_back(std::make_unique<QSignalSpy>(toolbar, s));

    QTest::mouseClick(b, Qt::LeftButton);
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(spies[i]->count(), all[i] == signal ? 1 : 0);
}

// Buttons with their separators on the left, the recent button and the title pushed to the right edge.
void TestToolbar::layout_order() {
    // Expected order from left to right. Comparing each right edge with the next left edge also
    // rules out overlaps.
    const QList<QWidget*> order = {toolbar->btn_open,   toolbar->btn_rename,     toolbar->btn_share,
                                   toolbar->btn_exif,   toolbar->btn_fullscreen, toolbar->btn_shortcuts,
                                   toolbar->btn_recent, toolbar->title_label};
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(order[i - 1]->geometry().right() < order[i]->geometry().left(),
                 qPrintable(QString::number(i)));

    // The buttons are actions of the bar too, so separators are picked out by isSeparator and not
    // by the size of the list.
    int separators = 0;
    for (const QAction* action : toolbar->actions())
        separators += action->isSeparator() ? 1 : 0;
    QCOMPARE(separators, 3);

    // The spacer leaves a gap wider than any button between the commands and the recent button.
    QVERIFY(toolbar->btn_recent->geometry().left() - toolbar->btn_shortcuts->geometry().right() > 300);
    // The title has to end within 20 pixels of the bar's right edge, which fails if the spacer
    // does not take up the free width.
    QVERIFY(toolbar->width() - toolbar->title_label->geometry().right() < 20);

    QCOMPARE(toolbar->btn_recent->text(), QString::fromUtf8("\xF0\x9F\x95\x90 最近"));
    QCOMPARE(toolbar->btn_recent->toolTip(), QStringLiteral("最近打开的文件"));
    // With InstantPopup a press opens the menu directly, and the button has no click action of its
    // own.
    QCOMPARE(toolbar->btn_recent->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(toolbar->btn_recent->menu(), toolbar->recent_menu);
    QCOMPARE(toolbar->title_label->text(), QStringLiteral("Vellmark v1.0"));
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("工具栏"));
    QVERIFY(!toolbar->isMovable());
    QVERIFY(!toolbar->isFloatable());
}

// Before any photo the menu holds the disabled placeholder, not nothing (an empty popup is a sliver).
void TestToolbar::recent_menu_before_first_update() {
    // init makes no call to update_recent_menu, so this entry comes from the toolbar's
    // construction.
    QCOMPARE(entry_texts(toolbar->recent_menu), QStringList{QStringLiteral("(暂无记录)")});
    QVERIFY(!toolbar->recent_menu->actions().first()->isEnabled());
    QCOMPARE(toolbar->recent_menu->title(), QStringLiteral("最近打开"));
}

// The pointer left the button while its menu held the grab, so the button never saw the leave.
void TestToolbar::recent_button_hover_ends_with_menu() {
    QToolButton* button = toolbar->btn_recent;
    // The point lies in the window below the bar, so the real pointer is off the button when the
    // menu closes.
    QCursor::setPos(window->mapToGlobal(QPoint(10, 150)));
    // Sets the hover state by hand, as if the pointer had entered the button before the menu
    // opened.
    button->setAttribute(Qt::WA_UnderMouse, true);
    // showMenu does not return until the menu is closed, so the closing has to be scheduled before
    // the call. The popup is looked up when the timer fires, since none is open yet.
    QTimer::singleShot(200, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    button->showMenu();
    // Waits with a timeout, as the hover state may be cleared only after showMenu has returned.
    QTRY_VERIFY(!button->underMouse());
}

void TestToolbar::recent_menu_rebuild_data() {
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("data");

    const QString camera = QString::fromUtf8("\xF0\x9F\x93\xB7 ");
    // The placeholder has no path, so its data reads as an empty string. The expected list
    // therefore holds one empty string and is not itself empty.
    QTest::newRow("empty") << QStringList() << QStringList{QStringLiteral("(暂无记录)")}
                           << QStringList{QString()};
    QTest::newRow("three") << QStringList{"/a/x.jpg", "/b/y.JPG", "/c/z.jpeg"}
                           << QStringList{camera + "x.jpg", camera + "y.JPG", camera + "z.jpeg"}
                           << QStringList{"/a/x.jpg", "/b/y.JPG", "/c/z.jpeg"};
    QStringList first_ten_texts;
    for (int i = 0; i < 10; ++i)
        first_ten_texts << camera + QStringLiteral("p%1.jpg").arg(i);
    // Twenty paths go in and p0 to p9 come out: the front of the list is kept, in its order.
    QTest::newRow("twenty shows the first ten") << paths(20) << first_ten_texts << paths(10);
    // Both entries look the same, so only the path in their data tells them apart.
    QTest::newRow("same name in two folders") << QStringList{"/day1/DJI_0001.JPG", "/day2/DJI_0001.JPG"}
                                              << QStringList{camera + "DJI_0001.JPG", camera + "DJI_0001.JPG"}
                                              << QStringList{"/day1/DJI_0001.JPG", "/day2/DJI_0001.JPG"};
    QTest::newRow("name with spaces and CJK")
        << QStringList{"/照片/全景 1.jpg"} << QStringList{camera + "全景 1.jpg"}
        << QStringList{"/照片/全景 1.jpg"};
}

void TestToolbar::recent_menu_rebuild() {
    QFETCH(QStringList, recent);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, data);

    toolbar->update_recent_menu(recent);
    const QList<QAction*> actions = toolbar->recent_menu->actions();
    // Comparing the texts first also fixes the number of entries, which keeps data[i] in range
    // below: in each row texts and data have the same length.
    QCOMPARE(entry_texts(toolbar->recent_menu), texts);
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->data().toString(), data[i]);
        // Entries are enabled exactly when there are recent files; the lone placeholder of the
        // empty row is disabled.
        QCOMPARE(actions[i]->isEnabled(), !recent.isEmpty());
    }
}

void TestToolbar::recent_menu_rebuild_twice() {
    // The same list twice must give 3 entries, not 6: a rebuild replaces the old ones. The shorter
    // list and the empty one then check that nothing of the longer list stays behind.
    toolbar->update_recent_menu(paths(3));
    toolbar->update_recent_menu(paths(3));
    QCOMPARE(toolbar->recent_menu->actions().size(), 3);

    toolbar->update_recent_menu({QStringLiteral("/new/only.jpg")});
    QCOMPARE(entry_texts(toolbar->recent_menu), QStringList{QString::fromUtf8("\xF0\x9F\x93\xB7 only.jpg")});

    toolbar->update_recent_menu({});
    QCOMPARE(entry_texts(toolbar->recent_menu), QStringList{QStringLiteral("(暂无记录)")});
}

// Entries of a later rebuild still reach the handler connected once at construction.
void TestToolbar::recent_entries_emit_their_paths() {
    QSignalSpy spy(toolbar, &PanoramaToolBar::recent_file_selected);
    toolbar->update_recent_menu({QStringLiteral("/old/a.jpg")});
    toolbar->update_recent_menu({QStringLiteral("/day1/DJI_0001.JPG"), QStringLiteral("/day2/DJI_0001.JPG")});

    // Read after the second rebuild, so these are the entries of the new list and /old/a.jpg is
    // not among them.
    const QList<QAction*> actions = toolbar->recent_menu->actions();
    // Triggered in reverse order, so a handler that reported the first path or went by list order
    // would be caught. The equal file names show that the whole path is sent.
    actions[1]->trigger();
    actions[0]->trigger();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("/day2/DJI_0001.JPG"));
    QCOMPARE(spy[1][0].toString(), QStringLiteral("/day1/DJI_0001.JPG"));
}

void TestToolbar::placeholder_emits_nothing() {
    QSignalSpy spy(toolbar, &PanoramaToolBar::recent_file_selected);
    toolbar->update_recent_menu({});
    QAction* placeholder = toolbar->recent_menu->actions().value(0);
    QVERIFY(placeholder);
    // A disabled action ignores trigger(), so this call tests the disabled state; the signal
    // emitted by hand below gets past that and tests the handler.
    placeholder->trigger();
    // Even if the menu reported it, an entry without a path is ignored.
    emit toolbar->recent_menu->triggered(placeholder);
    QCOMPARE(spy.count(), 0);
}

void TestToolbar::enabled_states() {
    // These three act on the current photo and follow set_buttons_enabled; the four in the second
    // list have to stay usable without one.
    const QList<QToolButton*> need_photo = {toolbar->btn_rename, toolbar->btn_exif, toolbar->btn_fullscreen};
    const QList<QToolButton*> always = {toolbar->btn_open, toolbar->btn_share, toolbar->btn_shortcuts,
                                        toolbar->btn_recent};
    // Before any call to set_buttons_enabled, all seven start out enabled.
    for (QToolButton* b : need_photo + always)
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));

    toolbar->set_buttons_enabled(false);
    for (QToolButton* b : need_photo)
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    for (QToolButton* b : always)
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    // The menu stays enabled along with its button, so a recent photo can be picked while none is
    // open.
    QVERIFY(toolbar->recent_menu->isEnabled());

    QSignalSpy rename(toolbar, &PanoramaToolBar::rename_clicked);
    QSignalSpy open(toolbar, &PanoramaToolBar::open_clicked);
    // Real clicks show that the disabled state stops the signal and is more than a flag; the click
    // on open proves that clicks still arrive.
    QTest::mouseClick(toolbar->btn_rename, Qt::LeftButton);
    QTest::mouseClick(toolbar->btn_open, Qt::LeftButton);
    QCOMPARE(rename.count(), 0);
    QCOMPARE(open.count(), 1);

    toolbar->set_buttons_enabled(true);
    for (QToolButton* b : need_photo + always)
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    // The same spy stood at 0 above, so a count of 1 belongs to this click alone.
    QTest::mouseClick(toolbar->btn_rename, Qt::LeftButton);
    QCOMPARE(rename.count(), 1);
}

// A right click on the bar or any of its children stops at the toolbar; a child of the window
// outside the toolbar shows that such an event would otherwise reach the window.
void TestToolbar::no_context_menu() {
    // The window owns this widget, so cleanup deletes it too.
    auto* outside = new QWidget(window);
    window->setCentralWidget(outside);

    const QList<QWidget*> targets = {toolbar, toolbar->btn_open, toolbar->btn_recent, toolbar->title_label};
    for (QWidget* target : targets) {
        // Each target gets its own event, since the accepted flag of one already handled would
        // carry over. sendEvent passes an event that is not accepted on to the parents, up to the
        // window.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
    }
    QCOMPARE(window->context_menus, 0);
    // With PreventContextMenu the event stops at the toolbar; NoContextMenu would hand it on to
    // the parent, here the window.
    QCOMPARE(toolbar->contextMenuPolicy(), Qt::PreventContextMenu);

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), outside->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(outside, &event);
    // Without this count, the 0 above could also mean that the events sent here do not reach the
    // window at all.
    QCOMPARE(window->context_menus, 1);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
