// The one main window: photo list, central view, components and the commands that join them.
#pragma once

#include "ui/view_saver.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ExifManager;
class ExifPanel;
class FlightMapDock;
class GeoCatalogFeed;
class PanoramaStatusBar;
class PhotoList;
struct PanoramaCheck;
class PanoramaToolBar;
class PanoramaWidget;
class ToastManager;
class QMenu;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The publisher's image-sharing site.
    static constexpr const char* SITE_NAME = "Lumbrel";
    static constexpr const char* SITE_URL = "https://lumbrel.example/";

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Photos entering the window.
    void _on_open();
    void _load_images(const QStringList& paths);
    void _load_current_image();
    void _on_load_error(const QString& error);

    // After a load, browsing and recent files.
    void _on_image_loaded(const QString& path);
    void _on_fov_changed(double fov);
    void _add_recent(const QString& path);
    void _on_recent_selected(const QString& path);
    void _on_prev();
    void _on_next();
    void _update_exif_panel(const QString& path);
    void _prefetch_neighbours();

    // File commands.
    void _show_rename_dialog();
    void _on_rename_from_toolbar();
    void _on_rename_from_statusbar();
    void _on_undo_rename();
    void _on_share();
    void _on_open_in_explorer();
    void _on_copy_filename();
    void _on_copy_filepath();
    void _on_delete();
    void _on_panorama_context_menu(const QPoint& global_pos);

    // Metadata commands.
    void _on_toggle_exif();
    void _on_export_exif();
    void _on_import_exif();

    // Full screen and help.
    void _on_toggle_fullscreen();
    void _on_show_shortcuts();
    void _on_toggle_little_planet();
    void _on_save_view();

    // Where and which way: the compass, the flight map and the neighbour markers.
    void _on_face_north();
    void _on_toggle_map();
    void _on_map_photo_clicked(const QString& path);
    void _on_neighbour_clicked(const QString& path, double view_heading);
    // The photo on show's position and heading, read afresh (after a load or a write-back).
    void _update_geo(const QString& path);
    // The list's positions into the map and the markers.
    void _refresh_geo();

    // The views that follow the photo list's notices.
    void _on_photo_renamed(const QString& from, const QString& to);
    void _on_photo_removed(const QString& path, bool listed);
    void _on_photo_rewritten(const QString& path);

    // File dialogs, replaceable so tests can answer them.
    std::function<QStringList()> ask_open_photos;
    std::function<QString(const QString& suggested)> ask_export_path;
    std::function<QString()> ask_import_path;
    // Where and how large to save the view; nothing when cancelled.
    std::function<std::optional<SaveViewChoice>(const QString& suggested, QSize view, QSize wide)>
        ask_save_view;
    // Whether the file that exists at this path may be replaced.
    std::function<bool(const QString& path)> ask_replace_file;
    // Whether the photo looks like a panorama, replaceable so tests can make the check fail.
    std::function<PanoramaCheck(const QString& path)> check_panorama;

    std::unique_ptr<ExifManager> exif_manager;
    PanoramaWidget* panorama_widget = nullptr;
    // The photo list and what follows it; the window's state below is the list's, read-only here.
    PhotoList* photos = nullptr;
    const QStringList& image_list;
    const int& current_index;
    const QStringList& recent_files;
    const QList<QPair<QString, QString>>& _rename_history;
    ToastManager* toast = nullptr;
    PanoramaToolBar* toolbar = nullptr;
    PanoramaStatusBar* statusbar = nullptr;
    ExifPanel* exif_panel = nullptr;
    QMenu* context_menu = nullptr;
    GeoCatalogFeed* geo_catalog = nullptr;
    FlightMapDock* flight_map = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void _setup_layout();
    void _setup_actions();
    void _setup_context_menu();
    void _load_style_sheet();
    void _setup_geo();
    void _setup_view_commands();
    // Shows a photo of the list as browsing does.
    bool _show_photo(const QString& path);
    struct PendingFacing {
        QString path;
        double heading = 0.0;
    };
    // Set only by a marker click: the next load of that photo keeps the view's compass direction.
    std::optional<PendingFacing> _pending_facing;

    QAction* _add_action(const QString& text, const QKeySequence& keys, void (MainWindow::*handler)());
};
