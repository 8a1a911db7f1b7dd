// Message boxes in the window's dark theme that keep the minimum size they are given.
#pragma once

#include "ui/theme.h"

#include <QMessageBox>
#include <QSize>

// QMessageBox fixes its size to its texts whenever it lays itself out, so setMinimumSize has no effect;
// this box widens and heightens itself to its minimum after each such layout. Without an icon its texts
// start at the buttons' left edge instead of beside an empty icon column, and its buttons carry no
// style icons (the Fusion style's coloured balls on Yes and No).
class ThemedMessageBox : public QMessageBox {
    Q_OBJECT
public:
    explicit ThemedMessageBox(QWidget* parent, QSize minimum = QSize());

    // One of the theme's looks for message boxes.
    void set_look(theme::BoxLook look);

protected:
    bool event(QEvent* event) override;

private:
    void _finish_layout();

    QSize _minimum;
};
