// A small painted "X" that hides the dock widget it sits in.
#pragma once

#include <QWidget>

class CloseButton : public QWidget {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);

    bool hover() const { return _hover; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool _hover = false;
};
