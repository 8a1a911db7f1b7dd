#include "ui/exif_panel.h"

#include "ui/close_button.h"
#include "ui/exif_tree.h"
#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
struct GroupLook {
    const char* key;
    const char* label;
    bool expanded;
};

const GroupLook GROUPS[] = {
    {"Image", "\U0001F4F7 图像信息", true},    {"GPS", "\U0001F6F0 GPS 坐标", true},
    {"XMP", "\U0001F681 无人机姿态", true},    {"Exif", "\U0001F4F8 相机参数", false},
    {"Thumbnail", "\U0001F5BC 缩略图", false}, {"Other", "\U0001F4CC 其他", false},
};

const QSet<QString>& highlighted_fields() {
    static const QSet<QString> fields = {
        QStringLiteral("GPSLatitude"),
        QStringLiteral("GPSLongitude"),
        QStringLiteral("GPSAltitude"),
        QStringLiteral("DateTimeOriginal"),
        QStringLiteral("Make"),
        QStringLiteral("Model"),
        QStringLiteral("GimbalYawDegree"),
        QStringLiteral("GimbalPitchDegree"),
        QStringLiteral("GimbalRollDegree"),
        QStringLiteral("FlightYawDegree"),
        QStringLiteral("ProjectionType"),
        QStringLiteral("AbsoluteAltitude"),
        QStringLiteral("RelativeAltitude"),
        QStringLiteral("ProductName"),
    };
    return fields;
}

// The field columns' widths, widened to their longest entry when a photo's rows are filled in, up to a
// limit that leaves the values room in the narrowest panel. Labels past it are mostly untranslated
// names that repeat the first column.
constexpr int NAME_COLUMN_WIDTH = 150;
constexpr int NAME_COLUMN_LIMIT = 200;
constexpr int LABEL_COLUMN_WIDTH = 90;
constexpr int LABEL_COLUMN_LIMIT = 100;

// The branch area is left unstyled: it is transparent as it is, and any QTreeWidget::branch rule
// makes the style sheet engine drop the expand arrows of the group rows.
// The item's "border: none" makes the engine apply the padding to every row, not only to the hovered
// one, whose text would otherwise step 4 px to the right under the mouse.
const char* const PANEL_STYLE =
    "QTreeWidget { background: @background; border: none; color: @text;"
    " font-size: 12px; outline: none; }"
    "QTreeWidget::item { padding: 3px 4px; border: none; }"
    "QTreeWidget::item:hover { background: @raised; }"
    "QTreeWidget::item:selected { background: @line; }"
    "QHeaderView::section { background: @surface; border: none;"
    " border-bottom: 1px solid @line; padding: 5px 4px;"
    " font-size: 11px; color: @text-faint; }"
    "QPushButton { background: @raised; border: 1px solid @line;"
    " border-radius: 6px; padding: 8px 12px; color: @text-soft; font-size: 12px; }"
    "QPushButton:hover { background: @line; color: @text;"
    " border-color: @accent; }";

// Rows of every group with this key, in the order handed in; a key normally occurs once.
std::vector<ExifRow> rows_for(const GroupedExif& grouped, const char* key) {
    std::vector<ExifRow> rows;
    for (const ExifGroup& group : grouped) {
        if (group.key == key)
            rows.insert(rows.end(), group.rows.begin(), group.rows.end());
    }
    return rows;
}
} // namespace

ExifPanel::ExifPanel(QWidget* parent) : QDockWidget(parent) {
    setWindowTitle(QStringLiteral("\U0001F4CB EXIF 信息"));
    setObjectName(QStringLiteral("ExifPanel"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::RightDockWidgetArea);
    setMinimumWidth(420);
    setMaximumWidth(550);
    setStyleSheet(theme::sheet(QLatin1String(PANEL_STYLE)));
    setTitleBarWidget(_build_title_bar());
    setWidget(_build_body());
    hide();
}

QWidget* ExifPanel::_build_title_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("exif_title_bar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("\U0001F4CB EXIF 信息"), bar);
    title->setStyleSheet(theme::sheet(QStringLiteral("color: @text; font-size: 14px; font-weight: 500;")));
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(new CloseButton(bar));
    return bar;
}

QWidget* ExifPanel::_build_body() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tree = new ExifTree(body);
    tree->setColumnCount(3);
    tree->setHeaderLabels({QStringLiteral("字段名(EN)"), QStringLiteral("字段名(中)"), QStringLiteral("值")});
    tree->setColumnWidth(0, NAME_COLUMN_WIDTH);
    tree->setColumnWidth(1, LABEL_COLUMN_WIDTH);
    tree->header()->setStretchLastSection(true);
    tree->setIndentation(16);
    tree->setAnimated(true);
    tree->setRootIsDecorated(true);
    tree->setExpandsOnDoubleClick(false);
    tree->setTextElideMode(Qt::ElideNone);
    connect(tree, &QTreeWidget::itemClicked, this, &ExifPanel::_on_item_clicked);
    layout->addWidget(tree);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 8, 12, 12);
    buttons->setSpacing(8);
    btn_export = new QPushButton(QStringLiteral("\U0001F4E4 导出EXIF"), body);
    btn_export->setToolTip(QStringLiteral("导出当前照片的 EXIF 到 JSON"));
    btn_import = new QPushButton(QStringLiteral("\U0001F4E5 回写EXIF"), body);
    btn_import->setToolTip(QStringLiteral("从 JSON 回写 EXIF 到当前照片"));
    connect(btn_export, &QPushButton::clicked, this, &ExifPanel::export_clicked);
    connect(btn_import, &QPushButton::clicked, this, &ExifPanel::import_clicked);
    buttons->addWidget(btn_export);
    buttons->addWidget(btn_import);
    layout->addLayout(buttons);
    return body;
}

void ExifPanel::update_exif(const GroupedExif& grouped) {
    tree->clear();
    QFont group_font;
    group_font.setPointSize(12);
    group_font.setBold(true);

    for (const GroupLook& look : GROUPS) {
        const std::vector<ExifRow> rows = rows_for(grouped, look.key);
        if (rows.empty())
            continue;
        auto* group_item = new QTreeWidgetItem(tree, {QString::fromUtf8(look.label), QString(), QString()});
        group_item->setFont(0, group_font);
        group_item->setForeground(0, theme::ACCENT);
        // A group row only opens and closes; selected it would trade its accent for the selection colour.
        group_item->setFlags(group_item->flags() & ~Qt::ItemIsSelectable);
        for (const ExifRow& row : rows) {
            const QString name = QString::fromStdString(row.name);
            const QString text = QString::fromStdString(row.text);
            auto* item = new QTreeWidgetItem(group_item, {name, QString::fromStdString(row.label), text});
            // Long values run past the panel's edge.
            item->setToolTip(2, text);
            const bool highlighted = highlighted_fields().contains(name);
            item->setForeground(0, highlighted ? theme::TEXT_MAIN : theme::TEXT_FAINT);
            item->setForeground(1, highlighted ? theme::TEXT_MAIN : theme::TEXT_FAINT);
            item->setForeground(2, highlighted ? theme::TEXT_MAIN : theme::TEXT_SOFT);
        }
        group_item->setExpanded(look.expanded);
    }
    tree->fit_column(0, NAME_COLUMN_WIDTH, NAME_COLUMN_LIMIT);
    tree->fit_column(1, LABEL_COLUMN_WIDTH, LABEL_COLUMN_LIMIT);
}

void ExifPanel::_on_item_clicked(QTreeWidgetItem* item) {
    if (item && item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
}
