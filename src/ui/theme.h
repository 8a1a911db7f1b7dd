// The window's dark theme in one place: the palette, the colour names the style sheets use, the message
// boxes' looks and the interface font. Widgets take their colours from here and nowhere else.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace theme {

// The palette; the style sheets' names for each are in brackets.
inline const QColor BACKGROUND(0x1a, 0x1a, 0x1a);    // the window, panel bodies, inputs (@background)
inline const QColor SURFACE(0x25, 0x25, 0x25);       // bars, dialogs, menus, cards (@surface)
inline const QColor RAISED(0x2d, 0x2d, 0x2d);        // buttons, hovered rows (@raised)
inline const QColor LINE(0x33, 0x33, 0x33);          // borders, separators, pressed buttons (@line)
inline const QColor LINE_STRONG(0x44, 0x44, 0x44);   // button borders, hovered buttons (@line-strong)
inline const QColor TEXT_MAIN(0xe8, 0xe8, 0xe8);     // text (@text)
inline const QColor TEXT_SOFT(0x99, 0x99, 0x99);     // secondary text, resting buttons (@text-soft)
inline const QColor TEXT_FAINT(0x88, 0x88, 0x88);    // field names, column heads (@text-faint)
inline const QColor TEXT_DIM(0x66, 0x66, 0x66);      // hints and titles in passing (@text-dim)
inline const QColor ACCENT(0x4a, 0x9e, 0xff);        // selection, focus, the default button (@accent)
inline const QColor ACCENT_HOVER(0x6a, 0xb2, 0xff);  // the accent under the pointer (@accent-hover)
inline const QColor SELECTED_TEXT(0xff, 0xff, 0xff); // text on the accent (@selected-text)
inline const QColor SUCCESS(0x4c, 0xaf, 0x50);       // (@success)
inline const QColor FAILURE(0xff, 0x44, 0x44);       // errors, and north on the compass (@failure)
inline const QColor WARNING(0xff, 0xaa, 0x00);       // (@warning)

// Painted, not in style sheets.
inline const QColor OVERLAY_VEIL(13, 13, 13, 240);    // darkens the picture under the empty state and loading
inline const QColor GEO_PANEL(0x1a, 0x1a, 0x1a, 210); // the compass and markers' backing over the picture
inline const QColor MAP_CARD(0x25, 0x25, 0x25, 235);  // the flight map's hover card
// 5.2:1 against the background, so the flight path reads on any screen; the dots stand out brighter on it.
inline const QColor MAP_PATH(0x8c, 0x8c, 0x8c);         // the flight path
inline const QColor MAP_DOT(0xd0, 0xd0, 0xd0);          // a photo on the flight map
inline const QColor MAP_START(0x3d, 0xdc, 0x84);        // the flight's first photo
inline const QColor MAP_END(0xff, 0x6b, 0x5b);          // the flight's last photo
inline const QColor EMPTY_FRAME(100, 100, 100, 80);     // the empty state's dashed drop frame
inline const QColor EMPTY_TITLE(150, 150, 150);         // the empty state's title
inline const QColor EMPTY_HINT(102, 102, 102);          // the empty state's hint
inline const QColor EMPTY_FOOTNOTE(102, 102, 102, 100); // the empty state's last line
inline const QColor CLOSE_HOVER(255, 255, 255, 30);     // a close button under the pointer
inline const QColor TOAST_SHADOW(0, 0, 0, 200);

// The style sheet with each colour name (@text, @accent, ...) replaced by its colour. Unknown names stay.
QString sheet(const QString& text);

// The message boxes' looks: a notice (the load failure), a question (the write-back) and the delete
// confirmation. Each includes the accent border that shows which button Enter presses.
enum class BoxLook { Notice, Question, Delete };
QString message_box_sheet(BoxLook look);

// The interface font: the desktop's own sans-serif family list at 10 points.
QFont interface_font();
// The application's font at `point_size`, for the texts painted over the picture.
QFont overlay_font(int point_size);

} // namespace theme
