/*
 * Shows the facts of one photo as a row of labels, built once in the constructor and then only
 * given new texts. update_info fills every label and shows the bar, which starts hidden; the
 * single setters change one text each and leave the bar's visibility alone. The separators sit in
 * a shared list so that they and the file name can be switched together. clear empties the texts
 * and hides that frame, but not the bar itself.
 */
#include "ui/status_bar.h"

#include "utils/number_text.h"

#include "ui/clickable_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace {
// The @ names mean nothing to Qt: these texts must pass through theme::sheet before setStyleSheet.
const char* const INFO_STYLE = "color: @text-soft; font-size: 12px; padding: 2px 6px;";
const char* const SEPARATOR_STYLE = "color: @line; padding: 0 6px;";
const char* const FILENAME_STYLE = "QLabel[filename=\"true\"] {"
                                   " border-bottom: 1px dashed @text-dim;"
                                   " padding: 2px 8px;"
                                   " border-radius: 4px;"
                                   " color: @text-soft;"
                                   " font-size: 12px; }"
                                   "QLabel[filename=\"true\"]:hover {"
                                   " background: @raised;"
                                   " color: @accent;"
                                   " border-bottom-color: @accent; }";

// The parent owns the label; the separator list only points to it.
QLabel* make_separator(QWidget* parent) {
    auto* separator = new QLabel(QStringLiteral("|"), parent);
    separator->setStyleSheet(theme::sheet(QLatin1String(SEPARATOR_STYLE)));
    return separator;
}

QLabel* make_info_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(theme::sheet(QLatin1String(INFO_STYLE)));
    return label;
}

} // namespace

PanoramaStatusBar::PanoramaStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    // With this policy a right click is not handed on to the parent, whose own context menu could
    // otherwise open over the bar.
    setContextMenuPolicy(Qt::PreventContextMenu);

    label_filename = new ClickableLabel(QString(), this);
    label_filename->setObjectName(QStringLiteral("label_filename"));
    // The style below selects on this property, so it is set first: Qt does not restyle a widget
    // by itself when a property changes later.
    label_filename->setProperty("filename", QStringLiteral("true"));
    label_filename->setStyleSheet(theme::sheet(QLatin1String(FILENAME_STYLE)));
    connect(label_filename, &ClickableLabel::clicked, this, &PanoramaStatusBar::rename_clicked);
    addPermanentWidget(label_filename);

    add_separator();
    label_size = make_info_label(this);
    label_size->setObjectName(QStringLiteral("label_size"));
    addPermanentWidget(label_size);

    add_separator();
    label_file_size = make_info_label(this);
    label_file_size->setObjectName(QStringLiteral("label_file_size"));
    addPermanentWidget(label_file_size);

    // Zoom and GPS share one permanent widget with no margins or spacing, so only the separator's
    // own padding stands between them. That separator goes into the row instead of through
    // add_separator, yet must join the list for _show_frame to reach it.
    auto* container = new QWidget(this);
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    label_zoom = make_info_label(container);
    label_zoom->setObjectName(QStringLiteral("label_zoom"));
    label_gps = make_info_label(container);
    label_gps->setObjectName(QStringLiteral("label_gps"));
    row->addWidget(label_zoom);
    _separators.append(make_separator(container));
    row->addWidget(_separators.last());
    row->addWidget(label_gps);
    addPermanentWidget(container);

    hide();
}

void PanoramaStatusBar::add_separator() {
    _separators.append(make_separator(this));
    addPermanentWidget(_separators.last());
}

// The separators and the name's dashed underline only make sense between texts: an emptied bar
// shows none of them.
void PanoramaStatusBar::_show_frame(bool visible) {
    label_filename->setVisible(visible);
    for (QLabel* separator : _separators)
        separator->setVisible(visible);
}

void PanoramaStatusBar::update_info(const QString& filename, int width, int height,
                                    const QString& file_size_str, double fov, const QString& gps_summary) {
    // Goes through the setters so that a later change of one text keeps the same prefix.
    set_filename(filename);
    label_size->setText(QStringLiteral("尺寸 %1 \u00D7 %2").arg(width).arg(height));
    set_file_size(file_size_str);
    label_zoom->setText(QStringLiteral("视场角: ") + fixed_text(fov, 0) + QStringLiteral("\u00B0"));
    set_gps(gps_summary);
    _show_frame(true);
    show();
}

void PanoramaStatusBar::set_filename(const QString& filename) {
    label_filename->setText(QStringLiteral("\u270F ") + filename);
}

void PanoramaStatusBar::set_file_size(const QString& file_size_str) {
    label_file_size->setText(QStringLiteral("大小 ") + file_size_str);
}

void PanoramaStatusBar::set_gps(const QString& gps_summary) {
    // The match is exact and case-sensitive; other text is shown as it comes, after the prefix.
    if (!gps_summary.isEmpty() && gps_summary != QLatin1String("No GPS")) {
        label_gps->setText(QStringLiteral("GPS ") + gps_summary);
        label_gps->show();
    } else {
        label_gps->clear();
    }
}

// Clears the labels directly, because set_filename and set_file_size with empty text would leave
// their prefixes standing.
void PanoramaStatusBar::clear() {
    label_filename->clear();
    label_size->clear();
    label_file_size->clear();
    label_zoom->clear();
    label_gps->clear();
    _show_frame(false);
}
