/*
 * Builds two modal dialogs in code, with their style sheets passed through theme::sheet. The
 * shortcut help is generated from SHORTCUT_TABLE, so a new shortcut needs a row there and no
 * layout work. The rename prompt only collects text: it ends accepted or rejected, and the caller
 * then reads entered_text() and does the renaming.
 */
#include "ui/dialogs.h"

#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Display text only: no key is bound here, so a changed binding has to be changed in this table
// too. Rows of one group must stand together, because _build starts a heading whenever the group
// differs from the row before. The extern declaration in the header gives this const table
// external linkage.
const QList<ShortcutEntry> SHORTCUT_TABLE = {
    {QStringLiteral("文件操作"), QStringLiteral("打开照片"), QStringLiteral("Ctrl + O")},
    {QStringLiteral("文件操作"), QStringLiteral("重命名当前文件"), QStringLiteral("F2")},
    {QStringLiteral("文件操作"), QStringLiteral("撤销重命名"), QStringLiteral("Ctrl + Z")},
    {QStringLiteral("文件操作"), QStringLiteral("文件菜单"), QStringLiteral("右键单击")},
    {QStringLiteral("文件操作"), QStringLiteral("保存视图"), QStringLiteral("Ctrl + S")},
    {QStringLiteral("浏览导航"), QStringLiteral("水平旋转"), QStringLiteral("\u2190 \u2192")},
    {QStringLiteral("浏览导航"), QStringLiteral("垂直旋转"), QStringLiteral("\u2191 \u2193")},
    {QStringLiteral("浏览导航"), QStringLiteral("缩放"), QStringLiteral("+ / -")},
    {QStringLiteral("浏览导航"), QStringLiteral("重置视角"), QStringLiteral("R")},
    {QStringLiteral("浏览导航"), QStringLiteral("上一张"), QStringLiteral("PgUp")},
    {QStringLiteral("浏览导航"), QStringLiteral("下一张"), QStringLiteral("PgDown")},
    {QStringLiteral("浏览导航"), QStringLiteral("全屏"), QStringLiteral("F11")},
    {QStringLiteral("浏览导航"), QStringLiteral("退出全屏"), QStringLiteral("Esc")},
    {QStringLiteral("浏览导航"), QStringLiteral("朝北"), QStringLiteral("N")},
    {QStringLiteral("浏览导航"), QStringLiteral("航线地图"), QStringLiteral("M")},
    {QStringLiteral("浏览导航"), QStringLiteral("小行星"), QStringLiteral("P")},
    {QStringLiteral("EXIF 操作"), QStringLiteral("EXIF 信息面板"), QStringLiteral("I")},
    {QStringLiteral("分享"), QStringLiteral("分享到Lumbrel"), QStringLiteral("Ctrl + T")},
    {QStringLiteral("其他"), QStringLiteral("删除文件"), QStringLiteral("Delete")},
    {QStringLiteral("其他"), QStringLiteral("显示快捷键"), QStringLiteral("?")},
};

ShortcutDialog::ShortcutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("快捷键"));
    setMinimumWidth(420);
    setModal(true);
    // This call replaces all window flags, so Qt::Dialog has to be named again. Without a frame
    // there is no title bar, which is why the dialog draws its own title and close button.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    _build();
}

void ShortcutDialog::_build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("\u2328 快捷键"), this);
    // The @ names are not Qt style sheet syntax, so sheets that use them must go through
    // theme::sheet before Qt sees them.
    title->setStyleSheet(theme::sheet(QStringLiteral("color: @text; font-size: 16px; font-weight: bold;")));
    layout->addWidget(title);

    // A drawn line spans the dialog's whole width, which a row of box-drawing characters does not.
    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFixedHeight(1);
    separator->setStyleSheet(theme::sheet(QStringLiteral("background: @line; border: none;")));
    layout->addWidget(separator);

    // Starts empty, so the first row differs from it and gets a heading.
    QString current_group;
    for (const ShortcutEntry& entry : SHORTCUT_TABLE) {
        // The first five rows share one group and so stand under a single heading; the sixth
        // brings the next group and the second heading.
        if (entry.group != current_group) {
            current_group = entry.group;
            auto* group = new QLabel(entry.group, this);
            group->setStyleSheet(theme::sheet(
                QStringLiteral("color: @accent; font-size: 12px; font-weight: bold; margin-top: 4px;")));
            layout->addWidget(group);
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* action = new QLabel(entry.action, this);
        action->setStyleSheet(theme::sheet(QStringLiteral("color: @text-soft; font-size: 13px;")));
        auto* keys = new QLabel(entry.keys, this);
        keys->setStyleSheet(theme::sheet(
            QStringLiteral("background: @line; color: @text; padding: 2px 10px; border-radius: 4px;"
                           " font-family: 'Consolas', 'Courier New', monospace; font-size: 12px;")));
        row->addWidget(action);
        // The stretch takes up the spare width, so the action stays at the left edge and the keys
        // line up at the right.
        row->addStretch();
        row->addWidget(keys);
        // The row was made without a parent; adding it here hands its ownership to the dialog's
        // layout.
        layout->addLayout(row);
    }

    layout->addSpacing(16);

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setStyleSheet(theme::sheet(
        QStringLiteral("QPushButton { background: @line; border: 1px solid @line-strong; border-radius: 6px;"
                       " padding: 8px 16px; color: @text-soft; font-size: 13px; }"
                       "QPushButton:hover { background: @line-strong; color: @text; }")));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* button_row = new QHBoxLayout;
    // Equal stretches on both sides keep the button centred.
    button_row->addStretch();
    button_row->addWidget(close);
    button_row->addStretch();
    layout->addLayout(button_row);
}

void ShortcutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    // The key is passed on in every case, so QDialog keeps its own handling, such as Enter
    // pressing the default button.
    QDialog::keyPressEvent(event);
}

RenameDialog::RenameDialog(const QString& old_stem, const QString& extension, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("重命名"));
    setMinimumWidth(500);
    setMinimumHeight(180);
    setModal(true);
    // Set on the dialog, these rules also reach the label and the line edit inside it. The buttons
    // carry sheets of their own below.
    setStyleSheet(theme::sheet(QStringLiteral("QDialog { background: @surface; }"
                                              "QLabel { color: @text-soft; font-size: 13px; }"
                                              "QLineEdit { background: @background; border: 1px solid "
                                              "@accent; border-radius: 4px; padding: 8px 12px;"
                                              " color: @text; font-size: 14px; }")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    layout->addWidget(
        new QLabel(QStringLiteral("请输入新文件名（扩展名 %1 会自动保留）:").arg(extension), this));

    // Holds the stem alone; the extension appears only in the prompt above. As a child of the
    // dialog the field is deleted with it, and so are the two buttons, so code using these public
    // pointers must neither delete them nor keep them longer than the dialog.
    name_edit = new QLineEdit(old_stem, this);
    // With the old stem selected, the first typed character replaces it.
    name_edit->selectAll();
    name_edit->setMinimumHeight(36);
    layout->addWidget(name_edit);

    auto* buttons = new QHBoxLayout;
    // A single stretch in front pushes both buttons to the right edge.
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("取消"), this);
    cancel_button->setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { background: @line; border: 1px solid @line-strong; "
                                    "border-radius: 6px; padding: 8px 20px;"
                                    " color: @text-soft; font-size: 13px; }"
                                    "QPushButton:hover { background: @line-strong; color: @text; }")));
    confirm_button = new QPushButton(QStringLiteral("确认"), this);
    confirm_button->setStyleSheet(theme::sheet(QStringLiteral(
        "QPushButton { background: @accent; border: none; border-radius: 6px; padding: 8px 24px;"
        " color: @selected-text; font-size: 13px; }"
        "QPushButton:hover { background: @accent-hover; }")));
    // Enter in the field confirms. Without this the toolkit would make "取消", the first button,
    // the implicit default, and Enter would silently drop the typed name.
    cancel_button->setAutoDefault(false);
    // With neither button as a default, Enter in the field acts only through the returnPressed
    // connection below. A default button would answer the same key press as well.
    confirm_button->setAutoDefault(false);
    // Enter and the confirm button both end in accept(), so the caller sees one result for either
    // way.
    connect(name_edit, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel_button);
    buttons->addWidget(confirm_button);
    layout->addLayout(buttons);
}

// Gives the text exactly as it stands, with any surrounding spaces and possibly empty. It also
// returns what was typed before a cancel, so the dialog's result has to be checked first.
QString RenameDialog::entered_text() const {
    return name_edit->text();
}
