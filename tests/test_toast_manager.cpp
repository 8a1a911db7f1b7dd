/*
 * Checks the toasts that ToastManager puts over a window: their size and place, the look and
 * duration of each kind, stacking, expiry and fading. Each test builds its own window and manager,
 * then reads the toasts from the manager's active_toasts list, which shrinks as they are
 * dismissed. Tests that need visible toasts or painted pixels show the window first, because a
 * child widget is not visible while its window is hidden.
 */
#include "utils/toast_manager.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QtTest>

class TestToastManager : public QObject {
    Q_OBJECT
private slots:
    void geometry_data() {
        QTest::addColumn<int>("window_width");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        // The expected x is half of what the window leaves beside the toast: (1400 - 200) / 2 =
        // 600.
        QTest::newRow("5 chars raised to minimum") << 1400 << 5 << 200 << 600;
        QTest::newRow("20 chars") << 1400 << 20 << 380 << 510;
        QTest::newRow("40 chars capped") << 1400 << 40 << 600 << 400;
        // (1401 - 380) / 2 is 510.5, and the half pixel is dropped.
        QTest::newRow("odd span rounds down") << 1401 << 20 << 380 << 510;
        // (301 - 600) / 2 is -149.5, and rounding down gives -150; plain integer division would
        // cut it to -149. The toast overhangs the window on both sides.
        QTest::newRow("window narrower than toast") << 301 << 40 << 600 << -150;
    }
    void geometry() {
        QFETCH(int, window_width);
        QFETCH(int, length);
        QFETCH(int, width);
        QFETCH(int, x);
        QWidget window;
        window.resize(window_width, 600);
        ToastManager manager(&window);
        // Chinese characters and an astral emoji count as one character each.
        QString message = QString(length - 1, QChar(0x56FE)) + QString::fromUcs4(U"\U0001F5BC");
        // The emoji takes two UTF-16 units, so QString::size() is one more than the expected
        // length, 21 in the row of 20. Sizing by it would make the toast too wide.
        manager.show(message);
        QCOMPARE(manager.active_toasts.size(), 1);
        QCOMPARE(manager.active_toasts[0]->geometry(), QRect(x, 56, width, 40));
    }

    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("border");
        QTest::addColumn<int>("duration");
        QTest::newRow("success") << "success" << QString::fromUtf8("\u2705") << "#4caf50" << 2500;
        QTest::newRow("error") << "error" << QString::fromUtf8("\u274C") << "#ff4444" << 3000;
        QTest::newRow("warning") << "warning" << QString::fromUtf8("\u26A0\uFE0F") << "#ffaa00" << 3000;
        QTest::newRow("info") << "info" << QString::fromUtf8("\u2139\uFE0F") << "#333333" << 2500;
        // An unknown kind gets the icon, border and duration of info, but the toast's type
        // property keeps the name it was given.
        QTest::newRow("unknown kind") << "fancy" << QString::fromUtf8("\u2139\uFE0F") << "#333333" << 2500;
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(QString, border);
        QFETCH(int, duration);
        QWidget window;
        window.resize(1400, 900);
        ToastManager manager(&window);
        // The four known kinds go through their own methods and only the unknown one through show.
        // No call passes a duration, so the defaults are what is measured.
        if (kind == "success")
            manager.success("ok");
        else if (kind == "error")
            manager.error("ok");
        else if (kind == "warning")
            manager.warning("ok");
        else if (kind == "info")
            manager.info("ok");
        else
            manager.show("ok", kind);
        // value(0) gives null for an empty list, where indexing would abort the run, so a missing
        // toast fails the next check instead.
        Toast* toast = manager.active_toasts.value(0);
        QVERIFY(toast);
        QCOMPARE(toast->objectName(), QString("toast"));
        QCOMPARE(toast->property("type").toString(), kind);
        QCOMPARE(toast->label->text(), icon + "  ok");
        QVERIFY(toast->styleSheet().contains("1px solid " + border));
        // Reading the timer's interval tests the duration without waiting for it.
        QCOMPARE(toast->timer->interval(), duration);
        QVERIFY(toast->timer->isSingleShot());
        QCOMPARE(toast->parentWidget(), &window);
    }

    void stacking_and_expiry() {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        ToastManager manager(&window);
        // Only the first toast is short-lived; the others have to outlast the wait below.
        manager.show("first", "info", 100);
        manager.show("second", "info", 5000);
        manager.show("third", "info", 5000);
        QCOMPARE(manager.active_toasts.size(), 3);
        // Slots are 48 pixels apart, the toast's 40 and a gap of 8: 56, 104, 152.
        QCOMPARE(manager.active_toasts[0]->y(), 56);
        QCOMPARE(manager.active_toasts[1]->y(), 104);
        QCOMPARE(manager.active_toasts[2]->y(), 152);
        // The first toast is deleted during the test, so it is held by a QPointer, which turns
        // null then.
        QPointer<Toast> first = manager.active_toasts[0];
        Toast* second = manager.active_toasts[1];

        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 3000);
        QCOMPARE(manager.active_toasts.size(), 2);
        // The survivors stay put; the next toast takes the slot of the count, over the third.
        QCOMPARE(second->y(), 104);
        // Two toasts are left, so the new one goes to 56 + 2 * 48 = 152.
        manager.show("fourth", "info", 5000);
        QCOMPARE(manager.active_toasts.last()->y(), 152);
    }

    void resize_leaves_toast_in_place() {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        ToastManager manager(&window);
        manager.info(QString(20, 'x'));
        const QRect before = manager.active_toasts[0]->geometry();
        window.resize(1100, 700);
        // Lets events left pending by the resize run, so that a late move would be seen.
        QCoreApplication::processEvents();
        QCOMPARE(manager.active_toasts[0]->geometry(), before);
    }

    // Over a background of the toast's own shade only a halo around it tells it apart; the info border
    // (#333333) alone would not.
    void stands_out_from_its_own_shade() {
        QWidget window;
        window.resize(800, 300);
        window.setStyleSheet(QStringLiteral("background: #2a2a2a;"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ToastManager manager(&window);
        manager.info(QStringLiteral("提示"));
        const QRect toast = manager.active_toasts.first()->geometry();
        const QImage image = window.grab().toImage();
        const QColor background = image.pixelColor(5, 5);
        // bottom() is the toast's last pixel row, so this point lies three pixels below it,
        // outside the border.
        const QColor below = image.pixelColor(toast.center().x(), toast.bottom() + 3);
        // The background has lightness 42, so the pixel must be darker than 34; bare background or
        // the lighter border colour would fail.
        QVERIFY2(below.lightness() + 8 < background.lightness(), qPrintable(below.name()));
    }

    void fade_out_emits_and_hides() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        ToastManager manager(&window);
        // Ten seconds keep the toast's own timer out of the test, so the dismissal comes from the
        // call to fade_out.
        manager.info("bye", 10000);
        QPointer<Toast> toast = manager.active_toasts[0];
        QVERIFY(toast->isVisible());
        QSignalSpy spy(toast.data(), &Toast::dismissed);
        toast->fade_out();
        // No event loop runs between the call and these checks: the signal, the hiding and the
        // removal from the list have all happened when fade_out returns. Only the deletion comes
        // later, which the last line waits for.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].value<Toast*>(), toast.data());
        QVERIFY(!toast->isVisible());
        QVERIFY(manager.active_toasts.isEmpty());
        QTRY_VERIFY(toast.isNull());
    }
};

QTEST_MAIN(TestToastManager)
#include "test_toast_manager.moc"
