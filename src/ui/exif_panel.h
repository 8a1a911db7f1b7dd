// The docked side panel that shows one photo's grouped metadata and offers export and write-back.
#pragma once

#include "metadata/grouped_exif.h"
#include "ui/exif_tree.h"

#include <QDockWidget>

class QPushButton;
class QTreeWidgetItem;

class ExifPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit ExifPanel(QWidget* parent = nullptr);

    void update_exif(const GroupedExif& grouped);

    ExifTree* tree = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_import = nullptr;

signals:
    void export_clicked();
    void import_clicked();

private:
    QWidget* _build_title_bar();
    QWidget* _build_body();
    void _on_item_clicked(QTreeWidgetItem* item);
};
