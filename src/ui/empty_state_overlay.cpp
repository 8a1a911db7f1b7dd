/*
 * Paints a hint over the view: a veil across the whole widget, then the logo, title and subtitle
 * as one vertically centred block, and a footnote near the bottom edge. paintEvent works downwards
 * through y, starting each text below the part before it plus a gap. The logo is looked up on the
 * first paint and kept; if it can't be loaded, an emoji is drawn instead.
 */
#include "ui/empty_state_overlay.h"

#include "ui/theme.h"
#include "utils/resource_root.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {

constexpr int LOGO_SIZE = 128;
constexpr int GLYPH_HEIGHT = 60;
constexpr int TITLE_HEIGHT = 28;
constexpr int SUBTITLE_HEIGHT = 40;
constexpr int BLOCK_GAP = 16;

// Rounds down for negative values too, as when the widget is smaller than its content: -5 gives
// -3, where integer division would give -2.
int floor_div2(int value) {
    return static_cast<int>(std::floor(value / 2.0));
}

} // namespace

EmptyStateOverlay::EmptyStateOverlay(QWidget* parent) : QWidget(parent) {
    // Clicks, drags, the wheel and drops belong to the view beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only what paintEvent draws covers the view: no background, whatever the style sheet says.
    setAttribute(Qt::WA_NoSystemBackground);
}

const QPixmap& EmptyStateOverlay::_logo() {
    if (!_logo_looked_up) {
        // Set before the search, so a failure is remembered as well: a missing logo is not
        // searched for on each paint, and the null pixmap tells paintEvent to draw the emoji.
        _logo_looked_up = true;
        const QString name = QStringLiteral("logo_128x128.png");
        QString path = get_resource_path(name);
        if (!QFileInfo::exists(path))
            path = resource_root() + QLatin1Char('/') + name;
        // Scaled once, not on every paint.
        if (QFileInfo::exists(path) && _logo_pixmap.load(path))
            _logo_pixmap =
                _logo_pixmap.scaled(LOGO_SIZE, LOGO_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return _logo_pixmap;
}

void EmptyStateOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), theme::OVERLAY_VEIL);

    const int w = width();
    const int h = height();
    const QPixmap& logo = _logo();
    const int logo_height = logo.isNull() ? GLYPH_HEIGHT : LOGO_SIZE;
    const int total = logo_height + BLOCK_GAP + TITLE_HEIGHT + BLOCK_GAP + SUBTITLE_HEIGHT;
    // With a logo the total is 128 + 16 + 28 + 16 + 40 = 228, so in a widget 600 px high the block
    // starts at 186. With the emoji the total is 160.
    const int start_y = floor_div2(h - total);

    int y = 0;
    if (!logo.isNull()) {
        // The scaled pixmap's own width is used, since keeping the aspect ratio can leave it
        // narrower than LOGO_SIZE.
        painter.drawPixmap(floor_div2(w - logo.width()), start_y, logo);
        y = start_y + logo.height() + BLOCK_GAP;
    } else {
        painter.setFont(theme::overlay_font(48));
        painter.setPen(theme::EMPTY_FRAME);
        // Aligned within the whole widget rather than at start_y; GLYPH_HEIGHT only reserves its
        // room in the block.
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("🖼\n"));
        y = start_y + GLYPH_HEIGHT + BLOCK_GAP;
    }

    painter.setFont(theme::overlay_font(16));
    painter.setPen(theme::EMPTY_TITLE);
    painter.drawText(QRect(0, y, w, TITLE_HEIGHT), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                     QStringLiteral("拖拽全景照片到此处"));
    y += TITLE_HEIGHT + BLOCK_GAP;

    // CJK fonts set two 12 pt lines taller than the 40 px box; clipping would cut off the second line.
    painter.setFont(theme::overlay_font(12));
    painter.setPen(theme::EMPTY_HINT);
    painter.drawText(QRect(0, y, w, SUBTITLE_HEIGHT), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                     QStringLiteral("或按 Ctrl + O 打开照片\n支持 JPG、JPEG 格式"));

    painter.setFont(theme::overlay_font(10));
    painter.setPen(theme::EMPTY_FOOTNOTE);
    // Placed from the bottom edge, from h - 40 to h - 10, independently of y and not counted in
    // total.
    painter.drawText(QRect(0, h - 40, w, 30), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                     QStringLiteral("🖱 拖拽旋转视角 · 滚轮缩放 · 右键菜单"));
}
