/*
 * Paints a compass box and the markers of neighbouring photos with a painter the caller supplies.
 * The box's place and size depend on the view rectangle and the font, not on the heading, so it
 * stays still while the view turns; draw_compass takes them from compass_rect. Markers arrive
 * already placed, with anchor, label rectangle and label visibility settled, and draw_markers only
 * draws them.
 */
#include "ui/geo_overlay.h"

#include "geo/geo.h"
#include "ui/plane_qt.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MARGIN = 14;
constexpr int DIAL_RADIUS = 30;
constexpr int PADDING = 8;
constexpr double NEEDLE_TIP = DIAL_RADIUS - 16;
// Tall enough to read at a glance; the font is picked by the letter's drawn height, not its point size.
constexpr double NORTH_LETTER_PX = 9.5;
constexpr double NORTH_LETTER_TOP = -DIAL_RADIUS + 3;

// The widest "朝向 东北 225°" of all whole headings in the compass font, measured once per font.
int widest_heading_text() {
    // Kept between calls, so the 360 texts are measured again only when the font's key changes.
    static QString measured_font;
    static int widest = 0;
    const QFont font = theme::overlay_font(12);
    if (font.key() != measured_font) {
        const QFontMetricsF metrics(font);
        double most = 0.0;
        for (int degrees = 0; degrees < 360; ++degrees)
            most =
                std::max(most, metrics.horizontalAdvance(QString::fromStdString(geo::heading_text(degrees))));
        measured_font = font.key();
        widest = static_cast<int>(std::ceil(most)) + 1;
    }
    return widest;
}

QFont north_font() {
    QFont font = theme::overlay_font(7);
    font.setBold(true);
    // Takes the first size from 9 pixels up whose N is drawn tall enough; if none is, the last one
    // tried, 39, stays.
    for (int pixels = 9; pixels < 40; ++pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).tightBoundingRect(QStringLiteral("N")).height() >= NORTH_LETTER_PX)
            break;
    }
    return font;
}

} // namespace

QRect compass_rect(const QRect& view) {
    const int text_width = widest_heading_text();
    // 2 * 30 + 2 * 8 = 76 pixels. QRect's bottom() is the last row inside, hence the + 1 below: in
    // a view 600 high from 0 the box starts at 599 + 1 - 14 - 76 = 510 and ends 14 above the edge.
    const int height = 2 * DIAL_RADIUS + 2 * PADDING;
    const int width = PADDING + 2 * DIAL_RADIUS + PADDING + text_width + PADDING + 4;
    return QRect(view.left() + MARGIN, view.bottom() + 1 - MARGIN - height, width, height);
}

// Expects a painter without a transform of its own: the dial's rotation is undone by a full reset,
// after which the text is placed in the view's coordinates.
void draw_compass(QPainter& painter, const QRect& view, double view_heading, bool magnetic) {
    const QString text = QString::fromStdString(geo::heading_text(view_heading));
    const QRect box = compass_rect(view);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::LINE_STRONG, 1));
    painter.setBrush(theme::GEO_PANEL);
    // The half pixel inset centres the one pixel outline on whole pixels, which keeps its straight
    // sides sharp.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QPointF centre(box.left() + PADDING + DIAL_RADIUS, box.top() + PADDING + DIAL_RADIUS);
    painter.setPen(QPen(theme::TEXT_FAINT, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, DIAL_RADIUS - 1, DIAL_RADIUS - 1);

    // Screen up is where the view looks, so north sits heading degrees anticlockwise from it.
    painter.translate(centre);
    // Looking east, at 90, this turns the needle a quarter anticlockwise, so north points left.
    painter.rotate(-view_heading);
    QPainterPath north;
    north.moveTo(0, -NEEDLE_TIP);
    north.lineTo(5, 0);
    north.lineTo(-5, 0);
    north.closeSubpath();
    QPainterPath south;
    south.moveTo(0, NEEDLE_TIP);
    south.lineTo(5, 0);
    south.lineTo(-5, 0);
    south.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(north, theme::FAILURE);
    painter.fillPath(south, theme::TEXT_FAINT);
    const QFont letter = north_font();
    const QRectF ink = QFontMetricsF(letter).tightBoundingRect(QStringLiteral("N"));
    painter.setFont(letter);
    painter.setPen(theme::FAILURE);
    // drawText takes a baseline, so subtracting the ink's top puts the letter's upper edge 27
    // above the centre, clear of the needle's tip at 14.
    painter.drawText(QPointF(-ink.center().x(), NORTH_LETTER_TOP - ink.top()), QStringLiteral("N"));
    painter.resetTransform();

    const QRectF text_box(centre.x() + DIAL_RADIUS + PADDING, box.top(), box.right() - centre.x(),
                          box.height());
    painter.setFont(theme::overlay_font(12));
    painter.setPen(theme::TEXT_MAIN);
    if (!magnetic) {
        painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        // In the 76 high box the heading ends 42 down and the note starts at 44, so the two lines
        // meet around the middle.
        const QRectF upper(text_box.left(), text_box.top(), text_box.width(), text_box.height() / 2 + 4);
        painter.drawText(upper, Qt::AlignLeft | Qt::AlignBottom, text);
        painter.setFont(theme::overlay_font(9));
        painter.setPen(theme::WARNING);
        const QRectF lower(text_box.left(), upper.bottom() + 2, text_box.width(), text_box.height() / 2);
        painter.drawText(lower, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("磁北"));
    }
    painter.restore();
}

QFont marker_font() {
    return theme::overlay_font(10);
}

// Shrinks with distance: 9 pixels at 0, 6.5 at half of NEIGHBOUR_RADIUS_M, and 4 from there on
// out, where the clamp stops it.
double marker_radius(double distance_m) {
    return 9.0 - 5.0 * std::clamp(distance_m / NEIGHBOUR_RADIUS_M, 0.0, 1.0);
}

// Expects the markers sorted nearest first, as the dots are drawn from the end of the list. Labels
// follow in a second pass, so that no dot covers one.
void draw_markers(QPainter& painter, const std::vector<PlacedMarker>& markers) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(marker_font());
    // Farthest first, so nearer dots lie on top.
    for (auto it = markers.crbegin(); it != markers.crend(); ++it) {
        const double r = marker_radius(it->neighbour.distance_m);
        painter.setPen(QPen(theme::TEXT_MAIN, 1.5));
        painter.setBrush(theme::ACCENT);
        painter.drawEllipse(to_qt(it->anchor), r, r);
    }
    for (const PlacedMarker& m : markers) {
        if (!m.label_shown)
            continue;
        painter.setPen(QPen(theme::LINE_STRONG, 1));
        painter.setBrush(theme::GEO_PANEL);
        painter.drawRoundedRect(to_qt(m.label_rect), 4, 4);
        painter.setPen(theme::TEXT_MAIN);
        painter.drawText(to_qt(m.label_rect), Qt::AlignCenter, QString::fromStdString(m.label));
    }
    painter.restore();
}
