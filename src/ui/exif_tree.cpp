#include "ui/exif_tree.h"

#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {
constexpr double ARROW_HALF = 4.0;
// The two field columns; the value column after them keeps the view's own eliding (none).
constexpr int FIELD_COLUMNS = 2;

// A field name or label too long for its column ends in an ellipsis, so the cut shows.
class FieldDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};
} // namespace

ExifTree::ExifTree(QWidget* parent) : QTreeWidget(parent) {
    for (int column = 0; column < FIELD_COLUMNS; ++column)
        setItemDelegateForColumn(column, new FieldDelegate(this));
}

int ExifTree::_text_width(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegateForIndex(index)->sizeHint(option, index).width();
}

void ExifTree::fit_column(int column, int minimum, int maximum) {
    int widest = minimum;
    const int decoration = rootIsDecorated() ? indentation() : 0;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        int width = _text_width(indexFromItem(*it, column));
        if (column == 0) {
            int depth = 0;
            for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                ++depth;
            width += decoration + depth * indentation();
        }
        widest = std::max(widest, width);
    }
    setColumnWidth(column, std::min(widest, maximum));
}

QString ExifTree::selected_row_text() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !selected.first()->parent())
        return QString();
    const QTreeWidgetItem* item = selected.first();
    return item->text(0) + QLatin1Char('\t') + item->text(1) + QLatin1Char('\t') + item->text(2);
}

// The toolkit paints these arrows in the palette's text colour of the window's current state, which the
// dark style sheet does not reach in every state; a fixed colour keeps them visible.
void ExifTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    if (!model()->hasChildren(index))
        return;
    const QRectF cell(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    const QPointF c = cell.center();
    const double h = ARROW_HALF;
    const QPolygonF arrow =
        isExpanded(index)
            ? QPolygonF({{c.x() - h, c.y() - h / 2}, {c.x() + h, c.y() - h / 2}, {c.x(), c.y() + h / 2}})
            : QPolygonF({{c.x() - h / 2, c.y() - h}, {c.x() + h / 2, c.y()}, {c.x() - h / 2, c.y() + h}});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::TEXT_FAINT);
    painter->drawPolygon(arrow);
    painter->restore();
}

// A field cut short by its column shows whole as a tooltip; values carry theirs as item data.
bool ExifTree::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect cell = visualRect(index);
        if (index.isValid() && index.column() < FIELD_COLUMNS && _text_width(index) > cell.width()) {
            QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), cell);
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void ExifTree::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Copy)) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    const QString text = selected_row_text();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    event->accept();
}
