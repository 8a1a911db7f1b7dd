/*
 * Enter and leave events set a hover flag and schedule a repaint, which fills the background while
 * the flag is set. A left press searches the chain of parents for a dock to hide.
 */
#include "ui/close_button.h"

#include "ui/theme.h"

#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {
// In the fixed 28 px square the strokes run from 8 to 20 on both axes.
const int INSET = 8;
}

CloseButton::CloseButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
}

void CloseButton::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QWidget::enterEvent(event);
}

void CloseButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QWidget::leaveEvent(event);
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hover)
        painter.fillRect(rect(), theme::CLOSE_HOVER);
    painter.setPen(QPen(Qt::white, 2));
    const int w = width();
    const int h = height();
    painter.drawLine(INSET, INSET, w - INSET, h - INSET);
    painter.drawLine(w - INSET, INSET, INSET, h - INSET);
}

void CloseButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The dock need not be the direct parent. The nearest one is hidden, and without one the press
    // does nothing.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(ancestor)) {
            dock->hide();
            return;
        }
    }
}
