// Rename with undo, share, reveal, copy, delete, and the file context menu.
#include "session/photo_list.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"
#include "ui/themed_message_box.h"
#include "ui/toolbar.h"
#include "utils/file_utils.h"
#include "utils/toast_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace {

// Room for the question about a long file name, which would otherwise touch the box's edge.
constexpr int DELETE_BOX_WIDTH = 400;

// The last dot of the name and what follows; empty when the name has no dot after its first character.
QString extension_of(const QString& name) {
    // In "a.b.jpg" the last dot is at 3, which gives ".jpg". For ".jpg" the index is 0 and for a
    // name without a dot it is -1, and both give an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

} // namespace

void MainWindow::_on_rename_from_toolbar() {
    _show_rename_dialog();
}

void MainWindow::_on_rename_from_statusbar() {
    _show_rename_dialog();
}

// Lets the user edit only the stem: "roof.jpg" splits into "roof" and ".jpg", and the extension is
// put back unchanged. The list does the renaming, and the view follows through _on_photo_renamed,
// so nothing is refreshed here.
void MainWindow::_show_rename_dialog() {
    if (!panorama_widget->has_image()) {
        toast->info(QStringLiteral("请先打开一张图片"));
        return;
    }
    const QString path = panorama_widget->current_filepath();
    const QString name = path_file_name(path);
    const QString ext = extension_of(name);
    const QString old_stem = name.left(name.size() - ext.size());

    RenameDialog dialog(old_stem, ext, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString new_stem = dialog.entered_text().trimmed();
    // A blank or unchanged name counts as a cancel and gives no message.
    if (new_stem.isEmpty() || new_stem == old_stem)
        return;

    const FilenameCheck check = validate_filename(new_stem);
    if (!check.valid) {
        toast->error(check.message);
        return;
    }
    // The new name stays in the photo's own folder. Testing for a taken name here gives the user a
    // clear message before the list is asked; the rename can still fail, so its result is checked
    // as well.
    const QString target = QFileInfo(path).dir().filePath(new_stem + ext);
    if (QFileInfo::exists(target) && target != path) {
        toast->error(QStringLiteral("文件已存在: %1").arg(new_stem + ext));
        return;
    }
    const RenameResult result = photos->rename(path, new_stem);
    if (!result.success) {
        toast->error(result.message);
        return;
    }
    toast->success(QStringLiteral("重命名成功: %1").arg(path_file_name(result.new_path)));
}

// The history belongs to the list and is read here only to tell "nothing to undo" from a failed
// undo.
void MainWindow::_on_undo_rename() {
    if (_rename_history.isEmpty()) {
        toast->info(QStringLiteral("没有可撤销的重命名操作"));
        return;
    }
    const UndoneRename result = photos->undo_rename();
    if (!result.success) {
        toast->error(result.message);
        return;
    }
    toast->success(QStringLiteral("已撤销: %1").arg(path_file_name(result.to)));
}

// A rename and its undo alike: the photo on show keeps its view and takes the name it now has.
void MainWindow::_on_photo_renamed(const QString& from, const QString& to) {
    // An undo can concern a photo that is no longer on show, and then the view must keep its own
    // path.
    if (panorama_widget->current_filepath() != from)
        return;
    // The view takes the new path before the refreshes, which read from the new name because the
    // old one no longer exists.
    panorama_widget->set_current_filepath(to);
    statusbar->set_filename(path_file_name(to));
    _update_exif_panel(to);
    _update_geo(to);
}

// Opens the site's address only; the photo is not handed over.
void MainWindow::_on_share() {
    toast->info(QStringLiteral("正在打开%1...").arg(QLatin1String(SITE_NAME)));
    open_url_in_browser(QLatin1String(SITE_URL));
}

void MainWindow::_on_open_in_explorer() {
    if (!panorama_widget->has_image())
        return;
    if (!open_in_explorer(panorama_widget->current_filepath())) {
        toast->error(QStringLiteral("打开文件夹失败: 找不到可用的文件管理器"));
        return;
    }
    toast->success(QStringLiteral("已在资源管理器中打开"));
}

void MainWindow::_on_copy_filename() {
    if (!panorama_widget->has_image())
        return;
    QApplication::clipboard()->setText(path_file_name(panorama_widget->current_filepath()));
    toast->success(QStringLiteral("文件名已复制到剪贴板"));
}

void MainWindow::_on_copy_filepath() {
    if (!panorama_widget->has_image())
        return;
    QApplication::clipboard()->setText(panorama_widget->current_filepath());
    toast->success(QStringLiteral("文件路径已复制到剪贴板"));
}

void MainWindow::_on_delete() {
    if (!panorama_widget->has_image())
        return;
    // Both strings are copies taken before the removal, since the view may have moved to another
    // photo by the time the toast needs the name.
    const QString path = panorama_widget->current_filepath();
    const QString name = path_file_name(path);

    ThemedMessageBox box(this, QSize(DELETE_BOX_WIDTH, 0));
    box.setWindowTitle(QStringLiteral("确认删除"));
    box.setText(QStringLiteral("确定要删除 %1 吗？").arg(name));
    box.setInformativeText(QStringLiteral("文件将移至回收站"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter answers No, so a stray key press does not delete the photo.
    box.setDefaultButton(QMessageBox::No);
    box.setIcon(QMessageBox::NoIcon);
    box.set_look(theme::BoxLook::Delete);
    if (box.exec() != QMessageBox::Yes)
        return;

    // The list is given the file operation as a callback, and its result decides between the two
    // messages. The callback holds path by reference, so it must not be kept beyond this call.
    if (!photos->remove(path, [&path] { return move_to_trash(path); })) {
        toast->error(QStringLiteral("删除失败"));
        return;
    }
    toast->success(QStringLiteral("已移至回收站: %1").arg(name));
}

// Moves the view on after a removal. An unlisted photo changes nothing here. Otherwise the list's
// current entry is loaded, which relies on the list having already dropped the path and set its
// index. When no photo is left, the view, status bar, buttons and EXIF panel return to their empty
// state.
void MainWindow::_on_photo_removed(const QString&, bool listed) {
    if (!listed)
        return;
    if (!image_list.isEmpty()) {
        _load_current_image();
        return;
    }
    panorama_widget->clear_image();
    statusbar->clear();
    toolbar->set_buttons_enabled(false);
    exif_panel->hide();
}

void MainWindow::_on_panorama_context_menu(const QPoint& global_pos) {
    if (panorama_widget->has_image())
        context_menu->popup(global_pos);
}
