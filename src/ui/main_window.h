// The one main window: photo list, central view, components and the commands that join them.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QStringList>

class PanoramaWidget;
class ToastManager;
class QMenu;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void _load_images(const QStringList& paths);
    void _load_current_image();
    void _on_load_error(const QString& error);
    void _on_open();

    ToastManager* toast = nullptr;
    QStringList image_list;
    int current_index = -1;
    QStringList recent_files;
    QList<QPair<QString, QString>> _rename_history;
    PanoramaWidget* panorama_widget = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _setup_actions();
    void _load_style_sheet();
    QAction* _add_action(const QString& text, const QKeySequence& keys);
};
