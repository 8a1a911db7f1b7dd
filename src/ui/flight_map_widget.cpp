/*
 * Draws the photos that have GPS as a map and turns mouse input into view changes or a
 * photo_clicked signal. Photos keep their east and north coordinates in the model; the viewport
 * converts them to pixels at each paint and hit test, so zooming and panning never touch the
 * photos. A drag or the wheel sets _user_moved, which stops new photos and resizes from refitting
 * the map until fit_all clears it. Setters and handlers store state and ask for an update, and
 * paint_map draws the whole picture from that state.
 */
#include "ui/flight_map_widget.h"

#include "ui/plane_qt.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double HIT_RADIUS = 8.0;
// Manhattan distance in pixels that a press may wander and still be a click: 3 across and 1 down
// is 4 and passes, 5 starts a pan.
constexpr int CLICK_SLOP = 4;
constexpr double WHEEL_ZOOM = 1.25;
constexpr double DOT_RADIUS = 3.0;
constexpr double PATH_WIDTH = 2.0;
constexpr double END_RING_RADIUS = 7.5;

// One antialiased dot, blitted for every photo: thousands of blits cost far less than as many ellipses.
QPixmap make_dot() {
    // 2 * 3 + 2 = 8 pixels: the dot's diameter of 6 and one pixel on each side for its antialiased
    // edge.
    const int size = static_cast<int>(2 * DOT_RADIUS + 2);
    QPixmap dot(size, size);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::MAP_DOT);
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), DOT_RADIUS, DOT_RADIUS);
    return dot;
}

} // namespace

const QColor FlightMapWidget::START = theme::MAP_START;
const QColor FlightMapWidget::END = theme::MAP_END;

FlightMapWidget::FlightMapWidget(QWidget* parent) : QWidget(parent), _dot(make_dot()) {
    setMouseTracking(true);
    setMinimumSize(240, 240);
    // Qt then no longer clears the widget before a paint, so paint_map has to fill the whole
    // rectangle first, or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlightMapWidget::set_photos(const std::vector<PhotoGeo>& photos) {
    _model.set_photos(photos);
    // The index pointed into the old list; if kept, the ring and card could land on a different
    // photo.
    _hover = -1;
    if (!_user_moved)
        fit_all();
    update();
}

void FlightMapWidget::set_current(const QString& path) {
    _current_path = path;
    update();
}

void FlightMapWidget::set_view(std::optional<double> heading, double horizontal_fov) {
    _heading = heading;
    _horizontal_fov = horizontal_fov;
    update();
}

void FlightMapWidget::fit_all() {
    _view.fit(_model.bounds(), to_plane(QSizeF(size())), FIT_MARGIN);
    _user_moved = false;
    update();
}

void FlightMapWidget::resizeEvent(QResizeEvent* event) {
    // A view the user has chosen only learns the new size; an untouched one is fitted afresh.
    if (_user_moved)
        _view.set_size(to_plane(QSizeF(size())));
    else
        _view.fit(_model.bounds(), to_plane(QSizeF(size())), FIT_MARGIN);
    QWidget::resizeEvent(event);
}

void FlightMapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_map(painter);
}

void FlightMapWidget::paint_map(QPainter& painter) {
    painter.fillRect(rect(), theme::BACKGROUND);
    const std::vector<MapPhoto>& photos = _model.photos();
    if (photos.empty()) {
        painter.setPen(theme::TEXT_FAINT);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("没有带 GPS 的照片"));
        return;
    }

    // Positions have the same indices as the model's photos, so the flight order, the current
    // photo and _hover all index this list directly.
    QList<QPointF> points(qsizetype(photos.size()));
    for (std::size_t i = 0; i < photos.size(); ++i)
        points[qsizetype(i)] = to_qt(_view.to_screen(photos[i].east, photos[i].north));

    painter.setRenderHint(QPainter::Antialiasing);
    if (photos.size() > 1) {
        // Separate segments: the raster engine strokes one long wide polyline several times slower.
        const std::vector<int>& order = _model.flight_order();
        QList<QLineF> segments;
        segments.reserve(qsizetype(order.size()));
        for (std::size_t i = 1; i < order.size(); ++i)
            segments.append(QLineF(points[order[i - 1]], points[order[i]]));
        painter.setPen(QPen(theme::MAP_PATH, PATH_WIDTH));
        painter.drawLines(segments.constData(), static_cast<int>(segments.size()));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(START, 2.0));
        painter.drawEllipse(points[order.front()], END_RING_RADIUS, END_RING_RADIUS);
        painter.setPen(QPen(END, 2.0));
        painter.drawEllipse(points[order.back()], END_RING_RADIUS, END_RING_RADIUS);
    }
    const QPointF half(_dot.width() / 2.0, _dot.height() / 2.0);
    // Widened by half a dot on every side, so that a dot whose centre lies just outside still
    // shows its visible part.
    const QRectF visible = QRectF(rect()).adjusted(-half.x(), -half.y(), half.x(), half.y());
    for (const QPointF& p : points) {
        if (visible.contains(p))
            painter.drawPixmap(p - half, _dot);
    }

    // Looked up by path at each paint, so the highlight follows its photo into a new list,
    // whatever its index there; a negative result draws none.
    const int current = _model.index_of(_current_path.toStdString());
    if (current >= 0) {
        const QPointF at = points[current];
        if (_heading) {
            // QPainter angles run anticlockwise from three o'clock; compass ones clockwise from north.
            const double start = 90.0 - *_heading - _horizontal_fov / 2.0;
            // Heading 90 with a 90 degree field starts at 90 - 90 - 45 = -45 and sweeps to 45,
            // centred on three o'clock, which is east. Starting at the dot makes arcTo add the
            // first straight side, and closing the path adds the other.
            QPainterPath wedge;
            wedge.moveTo(at);
            wedge.arcTo(
                QRectF(at.x() - WEDGE_RADIUS, at.y() - WEDGE_RADIUS, 2 * WEDGE_RADIUS, 2 * WEDGE_RADIUS),
                start, _horizontal_fov);
            wedge.closeSubpath();
            QColor fill = theme::ACCENT;
            fill.setAlpha(70);
            painter.setPen(QPen(theme::ACCENT, 1));
            painter.setBrush(fill);
            painter.drawPath(wedge);
        }
        painter.setPen(QPen(theme::TEXT_MAIN, 1.5));
        painter.setBrush(theme::ACCENT);
        painter.drawEllipse(at, 6.0, 6.0);
    }
    if (_hover >= 0 && _hover < int(photos.size())) {
        painter.setPen(QPen(theme::ACCENT, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(points[_hover], 8.0, 8.0);
    }

    _draw_north_arrow(painter);
    _draw_scale_bar(painter);
    // Drawn last, so that dots, arrow and scale bar cannot cover the card.
    if (_hover >= 0 && _hover < int(photos.size()))
        _draw_hover_card(painter, points[_hover]);
}

// The arrow always points up and ignores the viewport, so it holds only while the map is drawn
// with north at the top.
void FlightMapWidget::_draw_north_arrow(QPainter& painter) {
    const QPointF tip(width() - 24.0, 14.0);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(7, 20));
    arrow.lineTo(tip + QPointF(0, 15));
    arrow.lineTo(tip + QPointF(-7, 20));
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::TEXT_MAIN);
    painter.drawPath(arrow);
    painter.setPen(theme::TEXT_MAIN);
    painter.drawText(QRectF(tip.x() - 10, tip.y() + 22, 20, 16), Qt::AlignCenter, QStringLiteral("N"));
}

void FlightMapWidget::_draw_scale_bar(QPainter& painter) {
    const ScaleBar bar = scale_bar(_view.scale(), width() / 3.0);
    if (bar.pixels <= 0.0)
        return;
    const double left = 14.0;
    const double y = height() - 16.0;
    painter.setPen(QPen(theme::TEXT_MAIN, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(left, y), QPointF(left + bar.pixels, y));
    painter.drawLine(QPointF(left, y - 5), QPointF(left, y));
    painter.drawLine(QPointF(left + bar.pixels, y - 5), QPointF(left + bar.pixels, y));
    // The text box is 80 pixels wider than the bar, which leaves a label room to run past a short
    // bar.
    painter.drawText(QRectF(left, y - 22, bar.pixels + 80, 16), Qt::AlignLeft | Qt::AlignBottom,
                     QString::fromStdString(bar.label));
}

// Needs a valid _hover, which paint_map checks before the call.
void FlightMapWidget::_draw_hover_card(QPainter& painter, const QPointF& at) {
    const QString text = QString::fromStdString(hover_text(_model.photos()[std::size_t(_hover)].photo));
    const QFontMetricsF metrics(painter.font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 400, 200), Qt::AlignLeft, text);
    // The 16 and 12 added here are the padding of 8 at each side and 6 at top and bottom that the
    // text is inset by below.
    QRectF card(at + QPointF(12, 12), bounds.size() + QSizeF(16, 12));
    // Kept inside the map: flipped to the other side of the dot near the right or bottom edge.
    if (card.right() > width())
        card.moveRight(at.x() - 12);
    if (card.bottom() > height())
        card.moveBottom(at.y() - 12);
    painter.setPen(QPen(theme::LINE_STRONG, 1));
    painter.setBrush(theme::MAP_CARD);
    painter.drawRoundedRect(card, 6, 6);
    painter.setPen(theme::TEXT_MAIN);
    painter.drawText(card.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop, text);
}

void FlightMapWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _panning = false;
        // _press_pos stays put for the slop test and the click; _last_pos moves along with each
        // pan step.
        _press_pos = _last_pos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void FlightMapWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (_pressed && (event->buttons() & Qt::LeftButton)) {
        // Once a pan has begun the slop no longer counts, or dragging back near the start would
        // stall the map. The first step covers the whole way from the press, so the map does not
        // lag behind the cursor.
        if (_panning || (pos - _press_pos).manhattanLength() > CLICK_SLOP) {
            _view.pan(to_plane(QPointF(pos - _last_pos)));
            _panning = true;
            _user_moved = true;
            _last_pos = pos;
            update();
        }
    } else {
        const int hover = photo_at(_model, _view, to_plane(event->position()), HIT_RADIUS);
        if (hover != _hover) {
            _hover = hover;
            setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void FlightMapWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _pressed) {
        _pressed = false;
        if (!_panning) {
            // Tests where the button went down, not where it came up, so a slight wander still
            // picks the dot aimed at.
            const int hit = photo_at(_model, _view, to_plane(QPointF(_press_pos)), HIT_RADIUS);
            if (hit >= 0)
                emit photo_clicked(QString::fromStdString(_model.photos()[std::size_t(hit)].photo.path));
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void FlightMapWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        fit_all();
    QWidget::mouseDoubleClickEvent(event);
}

void FlightMapWidget::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units. A full notch zooms by 1.25, a notch back by 0.8, and a
    // touchpad's 60 units by the square root of 1.25, about 1.12, so small steps add up to the
    // same zoom.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0.0) {
        _view.zoom_at(to_plane(event->position()), std::pow(WHEEL_ZOOM, notches));
        _user_moved = true;
        update();
    }
    // Accepted even when nothing zooms, so that the scroll does not pass on to a parent widget.
    event->accept();
}

void FlightMapWidget::leaveEvent(QEvent* event) {
    // No move events arrive once the mouse is outside, so the ring and card would otherwise stay.
    if (_hover >= 0) {
        _hover = -1;
        update();
    }
    QWidget::leaveEvent(event);
}
