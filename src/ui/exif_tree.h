// The EXIF panel's tree: group rows whose arrows stay visible in every window state, columns that fit
// their field names, and Ctrl+C that copies a field row.
#pragma once

#include <QTreeWidget>

class ExifTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ExifTree(QWidget* parent = nullptr);

    // Widens the column to its widest entry, in every group whether expanded or not, but not below
    // `minimum`.
    void fit_column(int column, int minimum);

    // "Name\tLabel\tText" of the selected field row; empty when none is selected.
    QString selected_row_text() const;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
};
