/*
 * Turns style sheets written with colour names into ones Qt can read, and supplies the message
 * boxes' sheets and the fonts. sheet scans a text once and looks each @ name up in a table that
 * points into the palette; message_box_sheet picks a body by look, adds the shared rule for the
 * default button and sends the whole through sheet.
 */
#include "ui/theme.h"

#include <QApplication>

#include <utility>

namespace theme {

namespace {

// A palette colour can be used in a style sheet only if it has a row here. The rows hold
// addresses, so a name and the constant cannot drift apart.
const std::pair<const char*, const QColor*> NAMED[] = {
    {"background", &BACKGROUND},
    {"surface", &SURFACE},
    {"raised", &RAISED},
    {"line", &LINE},
    {"line-strong", &LINE_STRONG},
    {"text", &TEXT_MAIN},
    {"text-soft", &TEXT_SOFT},
    {"text-faint", &TEXT_FAINT},
    {"text-dim", &TEXT_DIM},
    {"accent", &ACCENT},
    {"accent-hover", &ACCENT_HOVER},
    {"selected-text", &SELECTED_TEXT},
    {"success", &SUCCESS},
    {"failure", &FAILURE},
    {"warning", &WARNING},
};

// Compares whole names, so "text" does not match "text-soft". An empty or unknown name gives null.
const QColor* named(QStringView name) {
    for (const auto& [key, colour] : NAMED) {
        if (name == QLatin1String(key))
            return colour;
    }
    return nullptr;
}

// Keys in the table must keep to these characters: a digit or capital ends the name early.
bool name_char(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-');
}

} // namespace

// In "color: @text-soft; padding" the name runs up to the semicolon and becomes #999999. Replaced
// text is not scanned again.
QString sheet(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('@')) {
            out += text[i++];
            continue;
        }
        // end is at least i + 1, so the loop moves on even for a lone @, which is copied as it is.
        qsizetype end = i + 1;
        while (end < text.size() && name_char(text[end]))
            ++end;
        const QColor* colour = named(QStringView(text).mid(i + 1, end - i - 1));
        // name() gives #rrggbb without alpha, so a translucent colour would turn opaque here.
        out += colour ? colour->name() : text.mid(i, end - i);
        i = end;
    }
    return out;
}

QString message_box_sheet(BoxLook look) {
    QString body;
    switch (look) {
    case BoxLook::Notice:
        body = QStringLiteral(
            "QMessageBox { background: @surface; color: @text; }"
            "QLabel { color: @text-soft; font-size: 13px; min-height: 40px; }"
            "QPushButton { background: @line; border: 1px solid @line-strong; border-radius: 6px;"
            " padding: 8px 20px; color: @text-soft; font-size: 13px; }"
            "QPushButton:hover { background: @line-strong; color: @text; }");
        break;
    case BoxLook::Question:
        body = QStringLiteral(
            "QMessageBox { background: @surface; color: @text; }"
            "QLabel { color: @text-soft; font-size: 13px; }"
            "QPushButton { background: @line; border: 1px solid @line-strong; border-radius: 6px;"
            " padding: 8px 20px; color: @text-soft; font-size: 13px; }"
            "QPushButton:hover { background: @line-strong; color: @text; }");
        break;
    case BoxLook::Delete:
        body =
            QStringLiteral("QMessageBox { background: @surface; color: @text; }"
                           "QPushButton { background: @raised; border: 1px solid @line; border-radius: 6px;"
                           " padding: 8px 16px; color: @text-soft; font-size: 13px; }"
                           "QPushButton:hover { background: @line; color: @text; }");
        break;
    }
    // Joined on before sheet runs, so that its @ names are resolved along with the body's.
    return sheet(body + QStringLiteral("QPushButton:default { border-color: @accent; color: @text; }"));
}

QFont interface_font() {
    QFont font;
    // Qt tries the families in this order, and the later ones serve where the earlier are not
    // installed.
    font.setFamilies({QStringLiteral("-apple-system"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
                      QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),
                      QStringLiteral("sans-serif")});
    font.setPointSize(10);
    return font;
}

QFont overlay_font(int point_size) {
    // A copy: changing its size leaves the application's font as it was.
    QFont font = QApplication::font();
    font.setPointSize(point_size);
    return font;
}

} // namespace theme
