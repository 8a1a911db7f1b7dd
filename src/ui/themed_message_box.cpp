#include "ui/themed_message_box.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>

ThemedMessageBox::ThemedMessageBox(QWidget* parent, QSize minimum) : QMessageBox(parent), _minimum(minimum) {}

void ThemedMessageBox::set_look(theme::BoxLook look) {
    setStyleSheet(theme::message_box_sheet(look));
}

bool ThemedMessageBox::event(QEvent* event) {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        _finish_layout();
    // The toolkit placed the box for the size it had before it was shown.
    if (event->type() == QEvent::Show && parentWidget()) {
        const QRect over = parentWidget()->window()->geometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
    return handled;
}

void ThemedMessageBox::_finish_layout() {
    for (QAbstractButton* button : buttons()) {
        if (!button->icon().isNull())
            button->setIcon(QIcon());
    }
    auto* grid = qobject_cast<QGridLayout*>(layout());
    // Width beyond the texts' own goes to the text column, so the texts stay at the left.
    const int text_column = grid ? grid->columnCount() - 1 : 0;
    if (grid && grid->columnStretch(text_column) == 0)
        grid->setColumnStretch(text_column, 1);
    if (grid && icon() == QMessageBox::NoIcon) {
        // The box keeps an indent column for the icon it does not have: no width, and no gap after it.
        for (int i = 0; i < grid->count(); ++i) {
            QSpacerItem* spacer = grid->itemAt(i)->spacerItem();
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (spacer && row == 0 && column == 0 && spacer->sizeHint().width() > 0) {
                spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
                grid->invalidate();
            }
        }
        if (grid->horizontalSpacing() != 0)
            grid->setHorizontalSpacing(0);
    }
    if (_minimum.isValid() && isVisible()) {
        const QSize held = size().expandedTo(_minimum);
        if (held != size())
            setFixedSize(held);
    }
}
