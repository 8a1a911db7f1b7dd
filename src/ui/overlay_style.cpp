/*
 * Copies the application font and changes only its point size.
 */
#include "ui/overlay_style.h"

#include <QApplication>

QFont overlay_font(int point_size) {
    QFont font = QApplication::font();
    font.setPointSize(point_size);
    return font;
}
