// The dock "🗺 航线地图" beside the view: the flight map and, under it, how many photos of the list
// have no GPS.
#pragma once

#include <QDockWidget>

class FlightMapWidget;
class QLabel;

class FlightMapDock : public QDockWidget {
    Q_OBJECT
public:
    explicit FlightMapDock(QWidget* parent = nullptr);

    // "{n} 张照片没有 GPS", hidden when every photo has GPS; "正在读取 {n} 张照片…" while some are unread.
    void set_counts(qsizetype without_gps, qsizetype unread);

    FlightMapWidget* map = nullptr;
    QLabel* label_count = nullptr;
};
