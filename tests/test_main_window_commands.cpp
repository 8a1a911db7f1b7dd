/*
 * Runs the window's commands, by key press or by calling their slots, and checks the toasts,
 * widgets and files they leave behind. init() gives each test its own temporary folder. The path
 * choosers are replaced through ask_export_path and ask_import_path, and modal boxes are answered
 * by a ModalAnswerer that must be alive while the command runs. The write-back tests share one
 * path: load a photo, write a JSON document, let ask_import_path return it, call _on_import_exif,
 * then compare the photo and its .bak file with bytes read beforehand.
 */
#include "support/modal_answerer.h"
#include "support/test_files.h"
#include "support/window_helpers.h"
#include "ui/clickable_label.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "utils/file_utils.h"
#include "utils/toast_manager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Gives an empty string when there is no toast, so a check on its ending fails cleanly instead of
// reading the last entry of an empty list.
QString last_toast(const MainWindow& window) {
    const QStringList texts = toast_texts(window.toast);
    return texts.isEmpty() ? QString() : texts.last();
}

// A document that sets one field of the main image directory.
void write_document(const QString& path, const QByteArray& field, const QByteArray& value) {
    // Truncating lets a test write the same path again with other values. Field and value go into
    // the text unescaped, so neither may hold a quote or a backslash. The file is closed, and so
    // flushed, when the function returns.
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write("{\"version\": \"1.1\", \"exif\": {\"Image\": {\"" + field + "\": \"" + value +
              "\"}}, \"_binary_fields\": {}}");
}

// Imports the window's document, answering Yes to the write-back question.
void write_back_with_yes(MainWindow& window) {
    // The answerer needs a name: an unnamed temporary would be gone before the question appears.
    // This one lives until the import has returned.
    const ModalAnswerer yes(click_box_button(QMessageBox::Yes));
    window._on_import_exif();
}

} // namespace

class TestMainWindowCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row. Replacing the pointer deletes
    // the previous folder with its files, so names such as doc.json can be used again.
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    void action_list() {
        MainWindow window;
        QStringList seen;
        for (QAction* action : window.actions())
            seen.append(action->text() + "=" + action->shortcut().toString());
        // Both the order and the keys are compared. toString() gives the portable spelling, so the
        // list does not depend on the system's language.
        QCOMPARE(seen, QStringList({"打开=Ctrl+O", "重命名=F2", "撤销重命名=Ctrl+Z", "分享=Ctrl+T", "EXIF=I",
                                    "全屏=F11", "快捷键=?", "上一张=PgUp", "下一张=PgDown", "删除=Del",
                                    "朝北=N", "航线地图=M", "小行星=P", "保存视图=Ctrl+S"}));
    }

    void toggle_panel_without_and_with_photo() {
        MainWindow window;
        window.show();
        window.activateWindow();
        // Shortcuts fire only in the active window, so the key clicks have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.exif_panel->isHidden());
        QTest::keyClick(&window, Qt::Key_I);
        QVERIFY(window.exif_panel->isVisible());
        // Without a photo the panel still opens, but with no rows and without a complaint.
        QCOMPARE(window.exif_panel->tree->topLevelItemCount(), 0);
        QVERIFY(window.toast->active_toasts.isEmpty());
        QTest::keyClick(&window, Qt::Key_I);
        QVERIFY(window.exif_panel->isHidden());

        QVERIFY(load_and_wait(window, {make_photo(*_dir, "p.jpg")}));
        // The tree is emptied by hand, so any rows seen afterwards must have been filled in by
        // opening the panel.
        window.exif_panel->tree->clear();
        window._on_toggle_exif();
        QVERIFY(window.exif_panel->isVisible());
        QVERIFY(window.exif_panel->tree->topLevelItemCount() > 0);
    }

    // The arrow keys go where the user last clicked: a click in the panel gives them to the tree, a click
    // in the view or Esc in the panel gives them back to the view.
    void focus_between_panel_and_view() {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(load_and_wait(window, {make_photo(*_dir, "p.jpg")}));
        window._on_toggle_exif();
        QTreeWidget* tree = window.exif_panel->tree;
        QTRY_VERIFY(tree->isVisible() && tree->topLevelItemCount() > 0);
        // The top-level rows are groups, so the first entry inside the first group is the one to
        // click.
        const QPoint row = tree->visualItemRect(tree->topLevelItem(0)->child(0)).center();

        // visualItemRect gives viewport coordinates, so the click goes to the viewport, while the
        // focus lands on the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(QApplication::focusWidget(), tree);
        QTest::mouseClick(window.panorama_widget, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(QApplication::focusWidget(), window.panorama_widget);

        // Puts the focus back in the tree, so that the Esc below has something to give back.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(QApplication::focusWidget(), tree);
        QTest::keyClick(tree, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), window.panorama_widget);
        QVERIFY(!window.isFullScreen());
    }

    void metadata_commands_need_photo() {
        MainWindow window;
        // Set by either chooser. It has to stay false, since both commands must stop before they
        // ask for a path.
        bool asked = false;
        window.ask_export_path = [&](const QString&) {
            asked = true;
            return QString();
        };
        window.ask_import_path = [&] {
            asked = true;
            return QString();
        };
        window._on_export_exif();
        QVERIFY(last_toast(window).endsWith("请先打开一张图片"));
        window._on_import_exif();
        // The second toast shows that the import gives its own notice as well.
        QCOMPARE(toast_texts(window.toast).size(), 2);
        QVERIFY(!asked);
    }

    void export_to_chosen_path() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "drone.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        QString suggested;
        const QString chosen = _dir->filePath("out.json");
        // The hook receives the proposed path, which is kept for the checks below, and its return
        // value stands for the user's choice.
        window.ask_export_path = [&](const QString& s) {
            suggested = s;
            return chosen;
        };
        window._on_export_exif();
        QVERIFY(QFile::exists(chosen));
        QVERIFY(last_toast(window).endsWith("已导出: out.json"));
        // The name ends in the time of the export, which the test cannot know, so only its shape
        // is checked: eight digits, an underscore and six digits.
        const QRegularExpression name("^EXIF_drone_\\d{8}_\\d{6}\\.json$");
        QCOMPARE(QFileInfo(suggested).absolutePath(), QFileInfo(photo).absolutePath());
        QVERIFY2(name.match(QFileInfo(suggested).fileName()).hasMatch(), qPrintable(suggested));

        // An empty path means that the user cancelled, which must end the command without another
        // toast.
        window.ask_export_path = [](const QString&) { return QString(); };
        const int toasts = static_cast<int>(toast_texts(window.toast).size());
        window._on_export_exif();
        QCOMPARE(toast_texts(window.toast).size(), toasts);
    }

    void write_back_answers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
        // Enter presses the default button. It has to count as No, so that a stray key press does
        // not rewrite the photo.
        QTest::newRow("enter") << "enter" << false;
        QTest::newRow("closed") << "closed" << false;
    }
    void write_back_answers() {
        QFETCH(QString, answer);
        QFETCH(bool, written);
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "wb.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString document = _dir->filePath("doc.json");
        write_document(document, "Artist", "Tester");
        // Read before the import: the backup has to equal these bytes, and so does the photo
        // itself when the answer is not Yes.
        const QByteArray before = read_file(photo);
        window.ask_import_path = [&] { return document; };
        {
            // The inner block ends the answerer's life right after the import, before the results
            // are checked.
            const ModalAnswerer answerer([answer](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                if (answer == "yes")
                    box->button(QMessageBox::Yes)->click();
                else if (answer == "no")
                    box->button(QMessageBox::No)->click();
                else if (answer == "enter")
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    box->reject();
            });
            window._on_import_exif();
        }
        // The backup belongs to the write, not to the question: any answer other than Yes leaves
        // no .bak behind.
        QCOMPARE(QFile::exists(photo + ".bak"), written);
        if (written) {
            QCOMPARE(read_file(photo + ".bak"), before);
            QVERIFY(read_file(photo) != before);
            QVERIFY(last_toast(window).endsWith("EXIF 回写完成（已备份至 .bak）"));
        } else {
            QCOMPARE(read_file(photo), before);
        }
    }

    // The status bar and the panel describe the photo as written.
    void write_back_refreshes_the_photo_facts() {
        MainWindow window;
        window.show();
        const QString photo = _dir->filePath("gps.jpg");
        QVERIFY(QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/gps_ii.jpg"), photo));
        // A copy takes over the permissions of its source, which may be read-only, and the
        // write-back needs a writable photo.
        QVERIFY(QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(load_and_wait(window, {photo}));
        // Fixes the starting point, so that the changed text further down can only come from the
        // write-back.
        QCOMPARE(window.statusbar->label_gps->text(), QString::fromUtf8("GPS 22.536250°N, 113.935347°E"));
        const QString document = _dir->filePath("doc.json");
        // The latitude is given as fractions: 10/1 + (30/1)/60 + (0/1)/3600 = 10.5, and S makes it
        // south. The long artist name makes the file grow enough to change the displayed size.
        make_file(document, "{\"version\": \"1.1\", \"exif\": {\"GPS\": {\"GPSLatitudeRef\": \"S\", "
                            "\"GPSLatitude\": [[10, 1], [30, 1], [0, 1]]}, \"Image\": {\"Artist\": \"" +
                                QByteArray(4000, 'A') + "\"}}, \"_binary_fields\": {}}");
        window.ask_import_path = [&] { return document; };
        write_back_with_yes(window);
        QVERIFY(last_toast(window).endsWith("EXIF 回写完成（已备份至 .bak）"));
        // The document has no longitude, so the photo keeps its own: fields are merged into the
        // existing metadata, not swapped for it as a whole.
        QCOMPARE(window.statusbar->label_gps->text(), QString::fromUtf8("GPS 10.500000°S, 113.935347°E"));
        QCOMPARE(window.statusbar->label_file_size->text(),
                 "大小 " + format_file_size(QFileInfo(photo).size()));
        // The backup has the old size. If both sizes read the same once formatted, the check above
        // could pass with a stale label, so they must differ.
        QVERIFY(window.statusbar->label_file_size->text() !=
                "大小 " + format_file_size(QFileInfo(photo + ".bak").size()));
    }

    void second_write_back_backs_up_the_first_result() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "twice.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString document = _dir->filePath("doc.json");
        // The hook returns the same path each time; what changes between the two imports is the
        // content of the document.
        window.ask_import_path = [&] { return document; };
        write_document(document, "Artist", "First");
        write_back_with_yes(window);
        const QByteArray after_first = read_file(photo);
        write_document(document, "Artist", "Second");
        write_back_with_yes(window);
        // The single .bak holds the photo as it was before the latest write. After two writes that
        // is the first result, and the original bytes are in neither file.
        QCOMPARE(read_file(photo + ".bak"), after_first);
        QVERIFY(read_file(photo) != after_first);
    }

#ifdef Q_OS_UNIX
    // A link planted at the backup's name is replaced by the backup; what it pointed at stays as it was.
    void planted_backup_link_is_replaced() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "linked.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString victim = _dir->filePath("victim.txt");
        make_file(victim, "not yours");
        // On Unix this makes a symbolic link, so writing through the backup's name would overwrite
        // victim.txt.
        QVERIFY(QFile::link(victim, photo + ".bak"));
        const QString document = _dir->filePath("doc.json");
        write_document(document, "Artist", "Tester");
        const QByteArray before = read_file(photo);
        window.ask_import_path = [&] { return document; };
        write_back_with_yes(window);
        QVERIFY(last_toast(window).endsWith("EXIF 回写完成（已备份至 .bak）"));
        // Reading follows links, so the content check below could not tell a link from a real
        // file; this one can.
        QVERIFY(!QFileInfo(photo + ".bak").isSymLink());
        QCOMPARE(read_file(photo + ".bak"), before);
        QCOMPARE(read_file(victim), QByteArray("not yours"));
    }
#endif

    // Refused before the question: the photo, an older backup and the folder stay as they were.
    void refused_write_back_leaves_every_file_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        // The second column is only the start of the message. The reason after it varies, so the
        // test looks for the text inside the toast.
        QTest::newRow("backup cannot be written") << "backup"
                                                  << "备份失败: ";
        QTest::newRow("value too long for one APP1") << "write"
                                                     << "写入 JPEG 失败: ";
    }
    void refused_write_back_leaves_every_file() {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, failure + ".jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString document = _dir->filePath("doc.json");
        // One APP1 segment cannot hold a 70 000 character maker name.
        write_document(document, "Make", failure == "write" ? QByteArray(70000, 'M') : QByteArray("DJI"));
        // A folder with the backup's name cannot be replaced by a file, which makes the backup
        // fail. In the other case an older backup is put there, to show that a refused write does
        // not touch it.
        if (failure == "backup")
            QVERIFY(QDir(_dir->path()).mkdir(failure + ".jpg.bak"));
        else
            make_file(photo + ".bak", "an older backup");
        // Taken once everything is set up, so a difference at the end must come from the import, a
        // leftover temporary file included.
        const QMap<QString, QByteArray> before = folder_state(_dir->path());
        window.ask_import_path = [&] { return document; };
        {
            const ModalAnswerer no_question(click_box_button(QMessageBox::Yes), 0);
            window._on_import_exif();
        }
        QVERIFY2(last_toast(window).contains(toast), qPrintable(last_toast(window)));
        QCOMPARE(folder_state(_dir->path()), before);
    }

    void invalid_document() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "bad.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString document = _dir->filePath("bad.json");
        QFile out(document);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("{not json");
        // The file object lives on to the end of the test, so without this close the text could
        // still sit in its buffer when the import reads the document.
        out.close();
        window.ask_import_path = [&] { return document; };
        window._on_import_exif();
        QVERIFY(last_toast(window).contains("JSON 解析失败: "));
        QVERIFY(!QFile::exists(photo + ".bak"));
    }

    // A document that write-back would refuse is refused before the question and the backup.
    void refused_document_makes_no_backup() {
        MainWindow window;
        window.show();
        const QString photo = make_photo(*_dir, "shape.jpg");
        QVERIFY(load_and_wait(window, {photo}));
        const QString document = _dir->filePath("shape.json");
        // This is valid JSON with a number where an object belongs, so it passes the parser and
        // has to be caught by the check of the document's shape.
        make_file(document, "{\"exif\": 5}");
        const QByteArray before = read_file(photo);
        window.ask_import_path = [&] { return document; };
        {
            // No question at all: a dialog while this is armed fails the test.
            const ModalAnswerer no_question(click_box_button(QMessageBox::Yes), 0);
            window._on_import_exif();
        }
        QVERIFY2(last_toast(window).contains("'exif' 字段不是对象"), qPrintable(last_toast(window)));
        QVERIFY(!QFile::exists(photo + ".bak"));
        QCOMPARE(read_file(photo), before);
    }

    void fullscreen_toggle() {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F11);
        // The window system may change the state a little later, so the test polls instead of
        // checking once.
        QTRY_VERIFY(window.isFullScreen());
        QVERIFY(window.toolbar->isHidden());
        QVERIFY(window.statusbar->isHidden());
        QVERIFY(last_toast(window).endsWith("按 F11 或 Esc 退出全屏"));
        // The hint stays for two seconds.
        QCOMPARE(window.toast->active_toasts.last()->timer->interval(), 2000);
        // Counted so that the end of the test can show that leaving full screen adds no toast.
        const int toasts = static_cast<int>(window.toast->active_toasts.size());
        QTest::keyClick(&window, Qt::Key_F11);
        QTRY_VERIFY(!window.isFullScreen());
        QVERIFY(window.toolbar->isVisible());
        QVERIFY(window.statusbar->isVisible());
        QCOMPARE(window.toast->active_toasts.size(), toasts);
    }

    void escape_handling() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Outside full screen Esc must change nothing.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isFullScreen());
        window._on_toggle_fullscreen();
        QTRY_VERIFY(window.isFullScreen());

        // Esc while the help dialog is open closes only the dialog.
        {
            // Sends Esc to the dialog itself. If the key also reached the window, the full-screen
            // check after this block would fail.
            const ModalAnswerer escape([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
            window._on_show_shortcuts();
        }
        QVERIFY(window.isFullScreen());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!window.isFullScreen());
    }

    void shortcut_dialog_contents() {
        ShortcutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("快捷键"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.findChildren<QLabel*>().first()->text(), QString::fromUtf8("\u2328 快捷键"));
        // Every key the window answers to is in the help, on a row that says what it does.
        QList<QKeySequence> listed;
        for (int i = 0; i < dialog.layout()->count(); ++i) {
            auto* row = qobject_cast<QHBoxLayout*>(dialog.layout()->itemAt(i)->layout());
            // A help row has three layout items, with the description first and the keys last.
            // Other entries, such as plain widgets, give a null row and are skipped.
            if (!row || row->count() != 3)
                continue;
            auto* what = qobject_cast<QLabel*>(row->itemAt(0)->widget());
            auto* keys = qobject_cast<QLabel*>(row->itemAt(2)->widget());
            if (!what || !keys)
                continue;
            QVERIFY2(!what->text().isEmpty(), qPrintable(keys->text()));
            // The help may write its keys with spaces, as in "Ctrl + O"; without them the text
            // parses as a portable key sequence that compares equal to the action's shortcut.
            listed.append(
                QKeySequence::fromString(QString(keys->text()).remove(' '), QKeySequence::PortableText));
        }
        MainWindow window;
        QVERIFY(!window.actions().isEmpty());
        // The check runs one way only: each action must be listed, but the help may have rows that
        // belong to no action.
        for (QAction* action : window.actions()) {
            QVERIFY2(
                listed.contains(action->shortcut()),
                qPrintable(action->text() + " " + action->shortcut().toString() + " is not in the help"));
        }
        auto* close = dialog.findChild<QPushButton*>();
        QCOMPARE(close->text(), QString("关闭"));
        // Widths are settled only when the dialog is laid out for showing, so the separator is
        // measured after this.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The line under the title runs from margin to margin.
        auto* separator = dialog.findChild<QFrame*>("separator");
        // The 48 pixels are the left and right margins together.
        QCOMPARE(separator->width(), dialog.width() - 48);
        close->click();
        QVERIFY(!dialog.isVisible());
    }

private:
    // Holds the current test's folder, which is removed from disk when the pointer is replaced or
    // destroyed.
    std::unique_ptr<QTemporaryDir> _dir;
};

QTEST_MAIN(TestMainWindowCommands)
#include "test_main_window_commands.moc"
