/*
 * Drives a real MainWindow through construction, style sheet lookup, file loading, drag and drop,
 * and closing. The files named like photos hold no image, so a load that gets through the filters
 * ends in a modal error box. ErrorBoxes supplies the callback that a ModalAnswerer runs on such a
 * box, and it keeps the text and size for later checks. Loads end after _load_images has returned,
 * so the tests wait for the boxes before they look at what was recorded.
 */
#include "support/modal_answerer.h"
#include "support/window_helpers.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "utils/toast_manager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Makes a file whose name can pass the extension filter but whose content cannot be decoded, and
// returns its full path.
QString touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not really a photo");
    return path;
}

// Plays a whole drop on the window. sendEvent delivers at once, so the mime data and both events
// can live on the stack.
void drop(MainWindow& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The application routes a drop only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// Answers a load-error box: keeps its message and width, then closes it.
struct ErrorBoxes {
    QStringList texts;
    QList<QSize> sizes;
    // The callback holds a pointer to this object, so the ErrorBoxes must be declared before the
    // ModalAnswerer that uses it and thus outlive it.
    ModalAnswerer::Act act() {
        return [this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            texts.append(box->informativeText());
            sizes.append(box->size());
            // Closing comes last, after the text and size have been read from the box.
            box->done(QMessageBox::Ok);
        };
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void construction() {
        MainWindow window;
        // The size asked for, read before a smaller screen or a window manager has its say.
        QCOMPARE(window.size(), QSize(1400, 900));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Vellmark - Lumbrel"));
        QCOMPARE(window.minimumSize(), QSize(1024, 640));
        // Once shown, the window may have been shrunk to fit the screen, but it must stay between
        // its minimum size and the size asked for.
        QVERIFY2(window.width() >= 1024 && window.width() <= 1400 && window.height() >= 640 &&
                     window.height() <= 900,
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        QVERIFY(window.acceptDrops());
        QVERIFY(window.image_list.isEmpty());
        QCOMPARE(window.current_index, -1);
        QCOMPARE(window.centralWidget()->layout()->count(), 1);
        QCOMPARE(window.centralWidget()->layout()->itemAt(0)->widget(), window.panorama_widget);

        const QList<QAction*> actions = window.actions();
        QVERIFY(!actions.isEmpty());
        QCOMPARE(actions.first()->text(), QString("打开"));
        QCOMPARE(actions.first()->shortcut(), QKeySequence("Ctrl+O"));
    }

    void style_sheet_lookup_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("applied");
        QTest::newRow("missing") << QByteArray() << false << false;
        QTest::newRow("valid utf-8") << QByteArray("QMainWindow { background: #1a1a1a; } /* \xe6\x9a\x97 */")
                                     << true << true;
        // The bytes ff fe can never occur in UTF-8. One bad sequence makes the whole sheet go
        // unused, even though the rule before it is readable.
        QTest::newRow("invalid utf-8")
            << QByteArray("QMainWindow { background: #1a1a1a; } \xff\xfe") << true << false;
    }
    void style_sheet_lookup() {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(bool, applied);
        QTemporaryDir root;
        QDir(root.path()).mkpath("resources");
        QDir(root.path()).mkpath("shaders");
        if (present) {
            QFile file(root.filePath("resources/style.qss"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The variable is set only around the constructor, which is where the sheet is looked up.
        // It is cleared before the checks because a failing QCOMPARE returns early and would leave
        // it set for the tests that follow.
        qputenv("VELLMARK_RESOURCE_ROOT", root.path().toUtf8());
        MainWindow window;
        qunsetenv("VELLMARK_RESOURCE_ROOT");
        QCOMPARE(!window.styleSheet().isEmpty(), applied);
        if (applied)
            QCOMPARE(window.styleSheet(), QString::fromUtf8(content));
    }

    void load_images_filters_and_counts() {
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        ErrorBoxes boxes;
        // a.jpg and c.JPEG are not photos: each load ends in the error box.
        ModalAnswerer answerer(boxes.act(), 2);
        const QString a = touch(dir, "a.jpg");
        const QString png = touch(dir, "b.png");
        const QString c = touch(dir, "c.JPEG");

        // The PNG exists but has the wrong extension, so two of the three paths remain; the
        // extension check ignores case, as c.JPEG shows.
        window._load_images({a, png, c});
        QCOMPARE(window.image_list, QStringList({a, c}));
        QCOMPARE(window.current_index, 0);
        QVERIFY(toast_texts(window.toast).contains(QString::fromUtf8("\u2705  已加载 2 张图片")));
        // a's load ends before the next list comes, which would cancel it.
        QTRY_COMPARE_WITH_TIMEOUT(answerer.titles().size(), 1, 5000);

        // A single photo gives no count toast.
        for (Toast* t : window.toast->active_toasts)
            t->fade_out();
        // The earlier toasts were faded out just above, so the empty list expected below speaks
        // for this load alone.
        window._load_images({c});
        QCOMPARE(window.image_list, QStringList({c}));
        QVERIFY(toast_texts(window.toast).isEmpty());

        // Only unsupported files: warning, previous state kept.
        window._load_images({png});
        // A call that finds nothing to load must leave the list from the call before it in place.
        QCOMPARE(window.image_list, QStringList({c}));
        QVERIFY(toast_texts(window.toast).last().endsWith("未找到支持的图片文件（JPG/JPEG）"));

        // The bad files end in the load-error box with the photo's path in the message.
        QVERIFY(answerer.wait());
        // Each box names its photo; c's load may come while a's box is still open.
        QStringList failed;
        for (int i = 0; i < boxes.texts.size(); ++i) {
            QVERIFY(boxes.sizes[i].width() >= 500);
            QVERIFY(boxes.sizes[i].height() >= 200);
            // Only the first line of the message holds the fixed words and the path; the lines
            // after it are not compared.
            failed.append(boxes.texts[i].section('\n', 0, 0));
        }
        // The order in which the boxes come is not fixed, so the texts are sorted before they are
        // compared.
        failed.sort();
        QCOMPARE(failed, QStringList({"加载图片失败: " + a, "加载图片失败: " + c}));
        QCOMPARE(window.image_list, QStringList({c}));
    }

    void empty_list_does_nothing() {
        MainWindow window;
        // An empty list is not treated as a list of unsupported files: no toast appears and the
        // index stays at -1.
        window._load_images({});
        QVERIFY(window.toast->active_toasts.isEmpty());
        QCOMPARE(window.current_index, -1);
    }

    void drops() {
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        ErrorBoxes boxes;
        ModalAnswerer answerer(boxes.act(), 1);

        // A web address has no local path, so it counts as unrecognised even though it ends in
        // .jpg.
        drop(window, {QUrl("https://example.com/a.jpg")});
        QVERIFY(toast_texts(window.toast).last().endsWith("未找到可识别的文件"));

        QDir(dir.path()).mkdir("photos");
        // An existing folder is recognised, so when it holds no photo the message is the one about
        // formats, not the one about unrecognised files.
        drop(window, {QUrl::fromLocalFile(dir.filePath("photos"))});
        QVERIFY(toast_texts(window.toast).last().endsWith("未找到支持的图片文件（JPG/JPEG）"));

        // A folder named like a photo is accepted as one (and fails to load later).
        QDir(dir.path()).mkdir("trip.jpg");
        // The path gone.jpg does not exist and is dropped from the list without stopping the load
        // of the other one.
        drop(window,
             {QUrl::fromLocalFile(dir.filePath("trip.jpg")), QUrl::fromLocalFile(dir.filePath("gone.jpg"))});
        QCOMPARE(window.image_list, QStringList({dir.filePath("trip.jpg")}));
        QVERIFY(answerer.wait());
    }

    void many_dropped_paths() {
        QTemporaryDir dir;
        MainWindow window;
        QList<QUrl> urls;
        // None of these files exist, so even a very long list must end in the same toast as a
        // single unrecognised item.
        for (int i = 0; i < 10000; ++i)
            urls.append(QUrl::fromLocalFile(dir.filePath(QString("missing_%1.jpg").arg(i))));
        drop(window, urls);
        QVERIFY(toast_texts(window.toast).last().endsWith("未找到可识别的文件"));
    }

    void drag_enter_needs_urls() {
        MainWindow window;
        QMimeData text;
        text.setText("hello");
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &refused);
        QVERIFY(!refused.isAccepted());
        QMimeData urls;
        // A folder's URL is enough here: the entry of a drag is judged by the presence of URLs,
        // not by what they point to.
        urls.setUrls({QUrl::fromLocalFile("/tmp")});
        QDragEnterEvent accepted(QPoint(10, 10), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &accepted);
        QVERIFY(accepted.isAccepted());
    }

    void close_cleans_up() {
        // The window is made with new because WA_DeleteOnClose deletes it; on the stack it would
        // be destroyed twice.
        auto* window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->close());
        // The deletion is deferred to the event loop, so the guard turns null only after events
        // have been processed.
        QTRY_VERIFY(guard.isNull());
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
