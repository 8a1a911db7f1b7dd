// The main window's status bar: facts about the shown photo, with a clickable file name.
#pragma once

#include <QList>
#include <QStatusBar>
#include <QString>

class ClickableLabel;
class QLabel;

class PanoramaStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit PanoramaStatusBar(QWidget* parent = nullptr);

    void update_info(const QString& filename, int width, int height, const QString& file_size_str, double fov,
                     const QString& gps_summary = QString());
    void set_filename(const QString& filename);
    void set_file_size(const QString& file_size_str);
    // "No GPS" and empty text both clear the label.
    void set_gps(const QString& gps_summary);
    void clear();
    void add_separator();

    ClickableLabel* label_filename = nullptr;
    QLabel* label_size = nullptr;
    QLabel* label_file_size = nullptr;
    QLabel* label_zoom = nullptr;
    QLabel* label_gps = nullptr;

signals:
    void rename_clicked();

private:
    void _show_frame(bool visible);

    QList<QLabel*> _separators;
};
