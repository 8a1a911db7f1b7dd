/*
 * Builds the row of command buttons and turns their clicks into signals; the commands themselves
 * are carried out by whoever connects to them. The recent menu is refilled as a whole by
 * update_recent_menu, and each entry carries its full path as data. When an entry is chosen,
 * _on_recent_triggered reads that path back and emits it.
 */
#include "ui/toolbar.h"

#include "ui/theme.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSizePolicy>
#include <QTimer>
#include <QToolButton>

PanoramaToolBar::PanoramaToolBar(QWidget* parent) : QToolBar(parent) {
    setWindowTitle(QStringLiteral("工具栏"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::PreventContextMenu);

    btn_open =
        _add_button("btn_open", QStringLiteral("\U0001F4C2 打开"), QStringLiteral("打开全景照片 (Ctrl+O)"));
    addSeparator();
    btn_rename =
        _add_button("btn_rename", QStringLiteral("\u270F 重命名"), QStringLiteral("重命名当前文件 (F2)"));
    addSeparator();
    btn_share =
        _add_button("btn_share", QStringLiteral("\U0001F517 分享"), QStringLiteral("分享到Lumbrel (Ctrl+T)"));
    addSeparator();
    btn_exif =
        _add_button("btn_exif", QStringLiteral("\U0001F4CB EXIF"), QStringLiteral("EXIF 信息面板 (I)"));
    btn_fullscreen =
        _add_button("btn_fullscreen", QStringLiteral("\u26F6 全屏"), QStringLiteral("全屏模式 (F11)"));
    btn_shortcuts =
        _add_button("btn_shortcuts", QStringLiteral("\u2328 快捷键"), QStringLiteral("查看快捷键 (?)"));

    // The empty widget takes all spare width, which pushes the recent button and the title to the
    // right end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    recent_menu = new QMenu(QStringLiteral("最近打开"), this);
    recent_menu->setObjectName(QStringLiteral("recent_menu"));
    btn_recent =
        _add_button("btn_recent", QStringLiteral("\U0001F550 最近"), QStringLiteral("最近打开的文件"));
    // A press opens the menu at once, so this button needs no clicked connection like the others.
    btn_recent->setPopupMode(QToolButton::InstantPopup);
    btn_recent->setMenu(recent_menu);
    // Before the first photo the menu says so, instead of opening as an empty sliver.
    update_recent_menu({});
    // The menu's grab can swallow the button's leave: once it is gone, the hover look follows the pointer.
    connect(recent_menu, &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes while the menu is still up; the zero timer puts the check off until
        // control is back in the event loop. With the button as context, the call is dropped if
        // the button is destroyed first.
        QTimer::singleShot(0, btn_recent, [button = btn_recent] {
            // Acts only when Qt still counts the button as hovered although the pointer is outside
            // it; a button really under the pointer keeps its look.
            if (button->underMouse() && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                button->setAttribute(Qt::WA_UnderMouse, false);
                button->update();
            }
        });
    });

    title_label = new QLabel(QStringLiteral("Vellmark v1.0"), this);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setStyleSheet(
        theme::sheet(QStringLiteral("color: @text-dim; font-size: 12px; padding-right: 8px;")));
    addWidget(title_label);

    connect(btn_open, &QToolButton::clicked, this, &PanoramaToolBar::open_clicked);
    connect(btn_rename, &QToolButton::clicked, this, &PanoramaToolBar::rename_clicked);
    connect(btn_share, &QToolButton::clicked, this, &PanoramaToolBar::share_clicked);
    connect(btn_exif, &QToolButton::clicked, this, &PanoramaToolBar::exif_clicked);
    connect(btn_fullscreen, &QToolButton::clicked, this, &PanoramaToolBar::fullscreen_clicked);
    connect(btn_shortcuts, &QToolButton::clicked, this, &PanoramaToolBar::shortcuts_clicked);
    // Connected to the menu, not to single actions, so entries added by later refills are covered
    // too.
    connect(recent_menu, &QMenu::triggered, this, &PanoramaToolBar::_on_recent_triggered);
}

// Adds the button at the end of the bar, so the order of calls in the constructor is the order on
// screen. The symbols are part of the text, hence the text-only style.
QToolButton* PanoramaToolBar::_add_button(const char* object_name, const QString& text,
                                          const QString& tooltip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(object_name));
    button->setText(text);
    button->setToolTip(tooltip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addWidget(button);
    return button;
}

void PanoramaToolBar::update_recent_menu(const QStringList& recent_files) {
    // Also deletes the old entries, which the menu owns, so no pointer to them may be kept across
    // a refill.
    recent_menu->clear();
    if (recent_files.isEmpty()) {
        QAction* placeholder = recent_menu->addAction(QStringLiteral("(暂无记录)"));
        placeholder->setEnabled(false);
        return;
    }
    // Takes the first entries in the order given: of 12 paths 10 are shown, of 3 all 3.
    for (const QString& path : recent_files.mid(0, RECENT_MENU_LIMIT)) {
        QAction* entry = recent_menu->addAction(QStringLiteral("\U0001F4F7 ") + QFileInfo(path).fileName());
        // The text shows only the file name, so files of the same name in two folders look alike;
        // the path tells them apart.
        entry->setData(path);
    }
}

// Covers only these three buttons; the others keep their state.
void PanoramaToolBar::set_buttons_enabled(bool enabled) {
    btn_rename->setEnabled(enabled);
    btn_exif->setEnabled(enabled);
    btn_fullscreen->setEnabled(enabled);
}

void PanoramaToolBar::_on_recent_triggered(QAction* action) {
    // An action without data, such as the placeholder, gives an empty path and emits nothing.
    const QString path = action ? action->data().toString() : QString();
    if (!path.isEmpty())
        emit recent_file_selected(path);
}
