// The EXIF panel's tree: group rows whose arrows stay visible in every window state, field columns that
// fit their entries (or end them in an ellipsis and show them whole as a tooltip), and Ctrl+C that copies
// a field row.
#pragma once

#include <QTreeWidget>

class ExifTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ExifTree(QWidget* parent = nullptr);

    // Sets the column to the width of its widest entry, in every group whether expanded or not, kept
    // between `minimum` and `maximum`.
    void fit_column(int column, int minimum, int maximum);

    // "Name\tLabel\tText" of the selected field row; empty when none is selected.
    QString selected_row_text() const;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int _text_width(const QModelIndex& index) const;
};
