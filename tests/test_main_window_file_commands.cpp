/*
 * Exercises the main window's commands on the photo it shows, with real files in a temporary
 * folder: rename and undo, delete, reveal, copy and the context menu. The tests call the window's
 * handlers directly, then compare the disk with the views that name the file: image list, recent
 * list and menu, status bar, EXIF panel, prefetch and toasts. A command that opens a dialog needs
 * a ModalAnswerer constructed before it, because the statements after the command already expect
 * the answer. Loading is asynchronous, so tests wait for image_loaded before they check what
 * depends on the new photo.
 */
#include "support/modal_answerer.h"
#include "support/window_helpers.h"
#include "ui/clickable_label.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "utils/toast_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Opens the rename dialog, types a new stem into it and confirms it.
void rename_through_dialog(MainWindow& window, const QString& stem) {
    // The answerer has to exist before the dialog is opened below, and it stays alive until that
    // call has returned.
    const ModalAnswerer answerer([stem](QWidget* modal) {
        auto* dialog = qobject_cast<RenameDialog*>(modal);
        // A failed check returns from this lambda alone; the test is marked as failed but its own
        // function carries on.
        QVERIFY(dialog);
        dialog->name_edit->setText(stem);
        dialog->confirm_button->click();
    });
    window._show_rename_dialog();
}

// Deletes the shown photo, answering the confirmation with `button`.
void delete_answering(MainWindow& window, QMessageBox::StandardButton button) {
    // Declared first for the same reason as in the rename helper: the confirmation comes up inside
    // _on_delete().
    const ModalAnswerer answerer(click_box_button(button));
    window._on_delete();
}

// The text of the newest toast. With no toasts the index is -1, for which value() returns an empty
// string instead of failing, so a comparison with an expected message simply does not match.
QString last_toast(const MainWindow& window) {
    return toast_texts(window.toast).value(toast_texts(window.toast).size() - 1);
}

// The paths the recent menu offers, in its order.
QStringList recent_menu_paths(const MainWindow& window) {
    QStringList paths;
    for (const QAction* action : window.toolbar->recent_menu->actions()) {
        // Actions without a path in their data, such as separators, are left out, so an empty
        // result means that no photo is on offer.
        if (!action->data().toString().isEmpty())
            paths.append(action->data().toString());
    }
    return paths;
}

// The EXIF panel's value of a field, empty when the panel has no such row.
QString panel_value(const MainWindow& window, const QString& field) {
    // The search is recursive because the rows may sit below group items. Names are matched in
    // column 0 and the value is read from column 2; if several rows match, the first one counts.
    const QList<QTreeWidgetItem*> rows =
        window.exif_panel->tree->findItems(field, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return rows.isEmpty() ? QString() : rows.first()->text(2);
}

} // namespace

// Each slot builds its own MainWindow, so the rename history, the lists and the toasts start
// afresh and the tests do not depend on their order.
class TestMainWindowFileCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Replacing the pointer also
    // deletes the previous folder with its photos and its trash.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        // Keep the trash inside the test's own folder.
        qputenv("XDG_DATA_HOME", _dir->filePath("xdg").toUtf8());
    }

    // No answerer is set up here, so each command has to return by itself without opening a
    // dialog. The rename commands and undo explain themselves with a toast, while the others do
    // nothing.
    void commands_without_photo() {
        MainWindow window;
        window._show_rename_dialog();
        QVERIFY(last_toast(window).endsWith("请先打开一张图片"));
        window._on_rename_from_statusbar();
        window._on_rename_from_toolbar();
        // One toast for each of the three ways into renaming.
        QCOMPARE(toast_texts(window.toast).size(), 3);
        window._on_undo_rename();
        QVERIFY(last_toast(window).endsWith("没有可撤销的重命名操作"));
        const int before = static_cast<int>(toast_texts(window.toast).size());
        window._on_delete();
        window._on_copy_filename();
        window._on_copy_filepath();
        window._on_open_in_explorer();
        QCOMPARE(toast_texts(window.toast).size(), before);
    }

    void rename_and_undo() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "IMG_0001.JPG");
        const QString other = make_photo(*_dir, "other.jpg");
        QVERIFY(load_and_wait(window, {a, other}));

        // The spaces around the stem are trimmed and the extension is kept as it was written:
        // IMG_0001.JPG becomes pano.JPG, not pano.jpg.
        rename_through_dialog(window, "  pano  ");
        const QString renamed = QDir::toNativeSeparators(_dir->filePath("pano.JPG"));
        QVERIFY(QFile::exists(renamed));
        QVERIFY(!QFile::exists(a));
        // One rename has to reach each place that holds the path, or a later command would work on
        // a name that no longer exists.
        QCOMPARE(window.image_list.first(), renamed);
        QCOMPARE(window.recent_files.first(), renamed);
        QCOMPARE(window.toolbar->recent_menu->actions().first()->data().toString(), renamed);
        QCOMPARE(window._rename_history.size(), 1);
        QCOMPARE(window.panorama_widget->current_filepath(), renamed);
        QCOMPARE(window.statusbar->label_filename->text(), QString::fromUtf8("\u270F pano.JPG"));
        QCOMPARE(panel_value(window, "FileName"), QString("pano.JPG"));
        QVERIFY(last_toast(window).endsWith("重命名成功: pano.JPG"));

        // Copying after the rename shows that the command reads the current path, not the one the
        // photo was loaded with.
        window._on_copy_filepath();
        QCOMPARE(QApplication::clipboard()->text(), renamed);

        window._on_undo_rename();
        QVERIFY(QFile::exists(a));
        QCOMPARE(window.image_list.first(), a);
        QCOMPARE(window.panorama_widget->current_filepath(), a);
        QVERIFY(last_toast(window).endsWith("已撤销: IMG_0001.JPG"));
        // Every view names the file as it is again.
        QCOMPARE(window.statusbar->label_filename->text(), QString::fromUtf8("\u270F IMG_0001.JPG"));
        QCOMPARE(panel_value(window, "FileName"), QString("IMG_0001.JPG"));
        // The exact list matters: the renamed path must be gone, not merely joined by the old one.
        // The second photo is absent because it was loaded into the list but not shown.
        QCOMPARE(window.recent_files, QStringList({a}));
        QCOMPARE(recent_menu_paths(window), QStringList({a}));
        // The first undo used up the single history entry, so a second one has nothing to revert.
        window._on_undo_rename();
        QVERIFY(last_toast(window).endsWith("没有可撤销的重命名操作"));
        // The entry the menu offers opens.
        window._on_recent_selected(recent_menu_paths(window).first());
        for (const QString& text : toast_texts(window.toast))
            QVERIFY2(!text.contains("文件不存在"), qPrintable(text));
        // Choosing a recent entry replaces the list of two photos with the chosen one.
        QCOMPARE(window.image_list, QStringList({a}));
    }

    // Undoing the rename of a photo browsed away from: the list and the menu follow, the status bar and
    // the panel keep the photo on screen.
    void undo_rename_of_a_photo_browsed_away_from() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "a.jpg");
        const QString b = make_photo(*_dir, "b.jpg");
        QVERIFY(load_and_wait(window, {a, b}));
        rename_through_dialog(window, "renamed");
        const QString renamed = QDir::toNativeSeparators(_dir->filePath("renamed.jpg"));
        // Created after the first load, so the spy counts just the load that browsing starts.
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        window._on_next();
        QTRY_COMPARE(loaded.size(), 1);
        // Newest first: b.jpg was shown last, and the photo shown before it is listed under its
        // new name.
        QCOMPARE(recent_menu_paths(window), QStringList({b, renamed}));
        window._on_undo_rename();
        QCOMPARE(window.image_list, QStringList({a, b}));
        // The undo swaps the path in place. The entry stays second and does not move to the front
        // as a newly shown photo would.
        QCOMPARE(recent_menu_paths(window), QStringList({b, a}));
        QCOMPARE(window.statusbar->label_filename->text(), QString::fromUtf8("\u270F b.jpg"));
        QCOMPARE(panel_value(window, "FileName"), QString("b.jpg"));
    }

    // A recent entry of a file removed behind the viewer's back, then taken by a rename: the menu holds
    // the name once.
    void rename_onto_a_stale_recent_entry() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "a.jpg");
        const QString b = make_photo(*_dir, "b.jpg");
        QVERIFY(load_and_wait(window, {b}));
        // The file goes away without the window being told, so b.jpg stays in the recent list
        // although nothing is on disk.
        QVERIFY(QFile::remove(b));
        QVERIFY(load_and_wait(window, {a}));
        QCOMPARE(recent_menu_paths(window), QStringList({a, b}));
        // The name is free on disk, so the rename goes through. Replacing a.jpg by b.jpg in the
        // list [a, b] would give [b, b]; the older duplicate has to be dropped.
        rename_through_dialog(window, "b");
        QVERIFY(QFile::exists(b));
        QCOMPARE(window.recent_files, QStringList({b}));
        QCOMPARE(recent_menu_paths(window), QStringList({b}));
    }

    void rename_refusals() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "a.jpg");
        make_photo(*_dir, "taken.jpg");
        QVERIFY(load_and_wait(window, {a}));
        // Loading may already have produced toasts, so the silent cases are measured against this
        // count.
        const int toasts = static_cast<int>(toast_texts(window.toast).size());

        // An unchanged stem and a blank one, empty once trimmed, count as nothing to do: no rename
        // and no message.
        rename_through_dialog(window, "a");
        rename_through_dialog(window, "   ");
        QCOMPARE(toast_texts(window.toast).size(), toasts);

        rename_through_dialog(window, "bad:name");
        QVERIFY(last_toast(window).endsWith("文件名不能包含字符: :"));

        // The stem is completed with the photo's own extension before the check, so "taken"
        // collides with the existing taken.jpg.
        rename_through_dialog(window, "taken");
        QVERIFY(last_toast(window).endsWith("文件已存在: taken.jpg"));
        QVERIFY(QFile::exists(a));
        // Refused renames must leave no history entry, or a later undo would try to revert
        // something that never happened.
        QVERIFY(window._rename_history.isEmpty());

        {
            // Closing the dialog without confirming must count as a cancel. The block ends the
            // answerer's life right after this one call.
            const ModalAnswerer closer([](QWidget* modal) { modal->close(); });
            window._show_rename_dialog();
        }
        QVERIFY(QFile::exists(a));
    }

    void rename_dialog_keys() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "keys.jpg");
        QVERIFY(load_and_wait(window, {a}));
        // Esc cancels; Enter in the field confirms what was typed.
        {
            const ModalAnswerer escape([](QWidget* modal) {
                auto* dialog = qobject_cast<RenameDialog*>(modal);
                QVERIFY(dialog);
                // The dialog opens with the stem selected and without its extension, so typing
                // replaces the name and leaves .jpg alone.
                QCOMPARE(dialog->name_edit->selectedText(), QString("keys"));
                // A new name is typed before Esc on purpose: if Esc confirmed by mistake, keys.jpg
                // would be gone and the check after the dialog would fail.
                dialog->name_edit->setText("escaped");
                QTest::keyClick(dialog->name_edit, Qt::Key_Escape);
            });
            window._show_rename_dialog();
        }
        QVERIFY(QFile::exists(a));
        {
            const ModalAnswerer enter([](QWidget* modal) {
                auto* dialog = qobject_cast<RenameDialog*>(modal);
                QVERIFY(dialog);
                dialog->name_edit->setText("entered");
                QTest::keyClick(dialog->name_edit, Qt::Key_Return);
            });
            window._show_rename_dialog();
        }
        QVERIFY(QFile::exists(_dir->filePath("entered.jpg")));
        QVERIFY(!QFile::exists(a));
    }

    // Each row gives the index of the photo to delete and the index expected afterwards. Deleting
    // 1 of a, b, c leaves a, c, and index 1 is now c. Deleting 2 leaves a, b, where 2 is past the
    // end, so the index wraps to 0.
    void delete_photo_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("next_index");
        QTest::newRow("second of three") << 1 << 1;
        QTest::newRow("last of three") << 2 << 0;
    }
    void delete_photo() {
        QFETCH(int, shown);
        QFETCH(int, next_index);
        MainWindow window;
        window.show();
        const QStringList photos = {make_photo(*_dir, "a.jpg"), make_photo(*_dir, "b.jpg"),
                                    make_photo(*_dir, "c.jpg")};
        QVERIFY(load_and_wait(window, photos));
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        // One load at a time: the next one would cancel it.
        for (int i = 0; i < shown; ++i) {
            window._on_next();
            QTRY_COMPARE(loaded.size(), i + 1);
        }

        // Refusing comes first, while the photo is still there, and must leave the file in place.
        delete_answering(window, QMessageBox::No);
        QVERIFY(QFile::exists(photos[shown]));

        delete_answering(window, QMessageBox::Yes);
        QVERIFY(!QFile::exists(photos[shown]));
        // The file is moved, not erased: it turns up under its own name in the trash below the
        // XDG_DATA_HOME that init() set.
        QVERIFY(QFile::exists(_dir->filePath("xdg/Trash/files/" + QFileInfo(photos[shown]).fileName())));
        QCOMPARE(window.image_list.size(), 2);
        QCOMPARE(window.current_index, next_index);
        QVERIFY(last_toast(window).endsWith("已移至回收站: " + QFileInfo(photos[shown]).fileName()));
        QVERIFY(!window.recent_files.contains(photos[shown]));
        QVERIFY(!recent_menu_paths(window).contains(photos[shown]));
        // The photo that takes the deleted one's place is shown, and so heads the recent menu.
        QCOMPARE(recent_menu_paths(window).first(), window.image_list[next_index]);
        // Browsing caused `shown` loads and the delete adds one more: 1 + 1 = 2 in the first row,
        // 2 + 1 = 3 in the second.
        QTRY_COMPARE(loaded.size(), shown + 1);
        QCOMPARE(loaded.last().first().toString(), window.image_list[next_index]);
        // With two photos left, the next and the previous one are the same file, which is listed
        // once. Its index is 1 - next_index: 0 when photo 1 is shown, 1 when photo 0 is.
        QCOMPARE(window.panorama_widget->prefetched().paths(),
                 QStringList({window.image_list[1 - next_index]}));
    }

    // Undoing a rename of a photo that is now a neighbour moves its decode back to the old name.
    void undo_rename_reaches_the_prefetch() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "a.jpg");
        const QString b = make_photo(*_dir, "b.jpg");
        QVERIFY(load_and_wait(window, {a, b}));
        rename_through_dialog(window, "renamed");
        const QString renamed = QDir::toNativeSeparators(_dir->filePath("renamed.jpg"));
        QVERIFY(QFile::exists(renamed));
        QSignalSpy loaded(window.panorama_widget, &PanoramaWidget::image_loaded);
        window._on_next();
        QTRY_COMPARE(loaded.size(), 1);
        NeighbourPrefetch& prefetch = window.panorama_widget->prefetched();
        QCOMPARE(prefetch.paths(), QStringList({renamed}));
        // Waits up to ten seconds for the decode to finish, so the undo below has to carry over a
        // finished result and not just a queued path.
        QVERIFY(QTest::qWaitFor([&] { return prefetch.is_done(renamed); }, 10000));
        window._on_undo_rename();
        QCOMPARE(prefetch.paths(), QStringList({a}));
        // Taking the decode by the old name proves that the result itself moved along with the
        // listed path.
        QVERIFY(prefetch.take(a));
    }

    void delete_only_photo() {
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "only.jpg");
        QVERIFY(load_and_wait(window, {a}));
        // Shown by hand first; otherwise the isHidden() check further down would prove nothing
        // about the delete.
        window.exif_panel->show();
        delete_answering(window, QMessageBox::Yes);
        QVERIFY(window.image_list.isEmpty());
        QVERIFY(!window.panorama_widget->has_image());
        QVERIFY(window.panorama_widget->current_filepath().isEmpty());
        // The bar itself stays on screen; its file name is cleared.
        QVERIFY(window.statusbar->isVisible());
        QVERIFY(window.statusbar->label_filename->text().isEmpty());
        QVERIFY(!window.toolbar->btn_rename->isEnabled());
        QVERIFY(!window.toolbar->btn_exif->isEnabled());
        QVERIFY(!window.toolbar->btn_fullscreen->isEnabled());
        QVERIFY(window.exif_panel->isHidden());
        QVERIFY(last_toast(window).endsWith("已移至回收站: only.jpg"));
        QVERIFY(window.recent_files.isEmpty());
        QVERIFY(recent_menu_paths(window).isEmpty());
    }

    // Neither a file manager service nor xdg-open: an error, not the success toast.
    void reveal_without_file_manager() {
        // Set before sessionBus() is first called here, because Qt keeps the session connection
        // once it has been opened. If a bus is reached all the same and offers a file manager, the
        // test is skipped.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellmark-test-bus");
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface() &&
            bus.interface()->isServiceRegistered("org.freedesktop.FileManager1").value())
            QSKIP("a file manager service is running on this session bus");
        MainWindow window;
        window.show();
        const QString a = make_photo(*_dir, "reveal.jpg");
        QVERIFY(load_and_wait(window, {a}));
        const QByteArray path = qgetenv("PATH");
        // The folder is never created, so no program can be found through PATH.
        qputenv("PATH", QFile::encodeName(_dir->filePath("no-programs")));
        window._on_open_in_explorer();
        // Restored before the check, since a failing QVERIFY returns at once and would leave later
        // tests without a PATH.
        qputenv("PATH", path);
        QVERIFY(last_toast(window).endsWith("打开文件夹失败: 找不到可用的文件管理器"));
    }

    void copy_name_and_share() {
        MainWindow window;
        window.show();
        // The space in the name shows that both copies are plain text, with no quoting or
        // escaping.
        const QString a = make_photo(*_dir, "copy me.jpg");
        QVERIFY(load_and_wait(window, {a}));
        window._on_copy_filename();
        QCOMPARE(QApplication::clipboard()->text(), QString("copy me.jpg"));
        QVERIFY(last_toast(window).endsWith("文件名已复制到剪贴板"));
        window._on_copy_filepath();
        QCOMPARE(QApplication::clipboard()->text(), a);
    }

    void context_menu_entries() {
        MainWindow window;
        // Flattens the menu into a list of strings with "|" for a separator, so one comparison
        // covers texts, order and grouping.
        QStringList texts;
        QAction* danger = nullptr;
        for (QAction* action : window.context_menu->actions()) {
            texts.append(action->isSeparator() ? QString("|") : action->text());
            if (action->property("danger").toBool())
                danger = action;
        }
        QCOMPARE(texts,
                 QStringList(
                     {QString::fromUtf8("\u270F 重命名"), "|", QString::fromUtf8("\U0001F4C2 在文件夹中打开"),
                      QString::fromUtf8("\U0001F517 分享到Lumbrel"), "|",
                      QString::fromUtf8("\U0001F4CB 复制文件名"),
                      QString::fromUtf8("\U0001F4CB 复制文件路径"), "|", QString::fromUtf8("\u2B05 上一张"),
                      QString::fromUtf8("\u27A1 下一张"), "|", QString::fromUtf8("\U0001F5D1 删除")}));
        // Checked before it is dereferenced: the pointer stays null when no action carries the
        // "danger" property.
        QVERIFY(danger);
        QCOMPARE(danger->text(), QString::fromUtf8("\U0001F5D1 删除"));
    }

    void context_menu_needs_photo() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The signal is emitted directly in place of a real right click. With no photo loaded the
        // window has to ignore it.
        emit window.panorama_widget->context_menu_requested(window.mapToGlobal(QPoint(300, 300)));
        QVERIFY(!window.context_menu->isVisible());
        const QString a = make_photo(*_dir, "menu.jpg");
        QVERIFY(load_and_wait(window, {a}));
        emit window.panorama_widget->context_menu_requested(window.mapToGlobal(QPoint(300, 300)));
        QTRY_VERIFY(window.context_menu->isVisible());
        // Hidden again so that the visible menu checked below can come only from the event sent to
        // the window.
        window.context_menu->hide();

        // A right click over the panel reaches the window and opens the same menu.
        window.exif_panel->show();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&window, &event);
        QVERIFY(event.isAccepted());
        QTRY_VERIFY(window.context_menu->isVisible());
        window.context_menu->hide();
    }

private:
    // Owns the current test's folder; init() replaces it.
    std::unique_ptr<QTemporaryDir> _dir;
};

// The class is defined in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestMainWindowFileCommands)
#include "test_main_window_file_commands.moc"
