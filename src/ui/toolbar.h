// The main window's toolbar: command buttons, the recent-files menu and the product title.
#pragma once

#include <QString>
#include <QStringList>
#include <QToolBar>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

class PanoramaToolBar : public QToolBar {
    Q_OBJECT
public:
    // Entries the recent menu shows at most; the list handed in may be longer.
    static constexpr int RECENT_MENU_LIMIT = 10;

    explicit PanoramaToolBar(QWidget* parent = nullptr);

    void update_recent_menu(const QStringList& recent_files);
    void set_buttons_enabled(bool enabled);

    QToolButton* btn_open = nullptr;
    QToolButton* btn_rename = nullptr;
    QToolButton* btn_share = nullptr;
    QToolButton* btn_exif = nullptr;
    QToolButton* btn_fullscreen = nullptr;
    QToolButton* btn_shortcuts = nullptr;
    QMenu* recent_menu = nullptr;
    QToolButton* btn_recent = nullptr;
    QLabel* title_label = nullptr;

signals:
    void open_clicked();
    void rename_clicked();
    void share_clicked();
    void exif_clicked();
    void fullscreen_clicked();
    void shortcuts_clicked();
    void recent_file_selected(const QString& path);

private:
    QToolButton* _add_button(const char* object_name, const QString& text, const QString& tooltip);
    void _on_recent_triggered(QAction* action);
};
