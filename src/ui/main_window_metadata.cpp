// The EXIF panel toggle, export to an EXIF JSON document, and write-back with a backup.
#include "session/photo_list.h"
#include "ui/dialogs.h"
#include "ui/exif_panel.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/themed_message_box.h"
#include "utils/exif_json.h"
#include "utils/toast_manager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>

// The panel is filled on opening, after show(), so it reflects the photo now on display.
void MainWindow::_on_toggle_exif() {
    if (exif_panel->isVisible()) {
        exif_panel->hide();
        return;
    }
    exif_panel->show();
    if (panorama_widget->has_image())
        _update_exif_panel(panorama_widget->current_filepath());
}

void MainWindow::_on_export_exif() {
    if (!panorama_widget->has_image()) {
        toast->info(QStringLiteral("请先打开一张图片"));
        return;
    }
    const QString photo = panorama_widget->current_filepath();
    const QString chosen = ask_export_path(default_export_path(photo, QDateTime::currentDateTime()));
    if (chosen.isEmpty())
        return;
    const ExifJsonResult result = export_exif_json(photo, chosen);
    // The message field has two meanings: the written file's path on success and the reason on
    // failure.
    if (result.ok)
        toast->success(QStringLiteral("已导出: %1").arg(QFileInfo(result.message).fileName()));
    else
        toast->error(QStringLiteral("导出失败: %1").arg(result.message));
}

// The order is parse, check, ask, write. Each earlier step can end the command with the photo
// untouched, and the document that was checked is the same one that is written.
void MainWindow::_on_import_exif() {
    if (!panorama_widget->has_image()) {
        toast->info(QStringLiteral("请先打开一张图片"));
        return;
    }
    const QString photo = panorama_widget->current_filepath();
    const QString document_path = ask_import_path();
    if (document_path.isEmpty())
        return;
    const ParsedExifJson parsed = parse_json_for_writeback(document_path);
    if (!parsed.ok) {
        toast->error(QStringLiteral("JSON 解析失败: %1").arg(parsed.message));
        return;
    }
    // A write-back that would be refused is refused before the question and the backup.
    if (const QString refusal = check_writeback(photo, parsed.document); !refusal.isEmpty()) {
        toast->error(refusal);
        return;
    }

    ThemedMessageBox box(this, QSize(450, 0));
    box.setWindowTitle(QStringLiteral("确认回写"));
    box.setText(QStringLiteral("确认将 JSON 中的 EXIF 数据回写到当前照片？"));
    box.setInformativeText(
        QStringLiteral("仅覆盖 JSON 中存在的字段，其他字段保留原值。\n回写前将自动创建备份文件 (.bak)"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.set_look(theme::BoxLook::Question);
    if (box.exec() != QMessageBox::Yes)
        return;

    // The result lives outside the callback so that its message is still there after rewrite
    // returns. The callback hands the list only ok or not ok, and fills written by reference, so
    // it has to run within the call. The views are refreshed through the list's rewritten signal
    // and not from here.
    ExifJsonResult written;
    photos->rewrite(photo, [&] {
        written = write_exif_json_with_backup(photo, parsed.document);
        return written.ok;
    });
    if (!written.ok) {
        toast->error(written.message);
        return;
    }
    toast->success(QStringLiteral("EXIF 回写完成（已备份至 .bak）"));
}
