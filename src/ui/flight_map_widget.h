// The flight map itself: every photo of the list with GPS as a dot, joined in the order taken, the shown
// photo highlighted with a wedge for the view's direction, rings on the first and last photo; hover card,
// click, wheel zoom, drag, fit.
#pragma once

#include "geo/flight_map_model.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

class FlightMapWidget : public QWidget {
    Q_OBJECT
public:
    // The view's wedge around the shown photo; a fit keeps this much room at every edge.
    static constexpr double WEDGE_RADIUS = 44.0;
    static constexpr double FIT_MARGIN = WEDGE_RADIUS + 4.0;
    // The flight's first and last photo wear a ring of their own colour.
    static const QColor START;
    static const QColor END;

    explicit FlightMapWidget(QWidget* parent = nullptr);

    void set_photos(const std::vector<PhotoGeo>& photos);
    void set_current(const QString& path);
    // The view's compass direction and horizontal field of view, or none without a heading.
    void set_view(std::optional<double> heading, double horizontal_fov);
    // Shows every photo again.
    void fit_all();

    const FlightMapModel& model() const { return _model; }
    const MapViewport& viewport() const { return _view; }
    int hovered() const { return _hover; }
    // Paints the whole map into `painter`, sized as the widget: also for benchmarks without a window.
    void paint_map(QPainter& painter);

signals:
    void photo_clicked(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _draw_north_arrow(QPainter& painter);
    void _draw_scale_bar(QPainter& painter);
    void _draw_hover_card(QPainter& painter, const QPointF& at);

    FlightMapModel _model;
    MapViewport _view;
    bool _user_moved = false; // until the user zooms or pans, new photos refit the map
    QString _current_path;
    std::optional<double> _heading;
    double _horizontal_fov = 90.0;
    int _hover = -1;
    bool _pressed = false;
    bool _panning = false;
    QPoint _press_pos;
    QPoint _last_pos;
    QPixmap _dot;
};
