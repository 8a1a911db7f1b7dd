/*
 * Builds the dock around a flight map: its own title bar, the map, and a status line beneath it.
 * The constructor lays everything out once and leaves the dock hidden; after that, set_counts
 * decides whether the status line shows. Photos, position and heading go straight to the map
 * through the public pointer, as the dock forwards none of them.
 */
#include "ui/flight_map_dock.h"

#include "ui/close_button.h"
#include "ui/flight_map_widget.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FlightMapDock::FlightMapDock(QWidget* parent) : QDockWidget(parent) {
    const QString title = QStringLiteral("\U0001F5FA 航线地图");
    setWindowTitle(title);
    setObjectName(QStringLiteral("FlightMapDock"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setMinimumWidth(320);
    // The selector matches by object name, so the colour does not spread to child widgets; the
    // name given to the body below must stay the same.
    setStyleSheet(theme::sheet(QStringLiteral("QWidget#flight_map_body { background: @background; }")));

    auto* bar = new QWidget(this);
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(16, 10, 8, 10);
    auto* title_label = new QLabel(title, bar);
    title_label->setStyleSheet(
        theme::sheet(QStringLiteral("color: @text; font-size: 14px; font-weight: 500;")));
    bar_layout->addWidget(title_label);
    bar_layout->addStretch();
    bar_layout->addWidget(new CloseButton(bar));
    // This bar replaces the one Qt would draw from the window title, which still names the dock's
    // toggle action.
    setTitleBarWidget(bar);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("flight_map_body"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    map = new FlightMapWidget(body);
    layout->addWidget(map, 1);
    label_count = new QLabel(body);
    label_count->setStyleSheet(theme::sheet(
        QStringLiteral("color: @text-soft; font-size: 12px; padding: 6px 12px; background: @surface;"
                       " border-top: 1px solid @line;")));
    label_count->hide();
    layout->addWidget(label_count);
    setWidget(body);
    hide();
}

// Counts of 3 and 2 show both parts joined by a dot, 0 and 5 only the second; with both at 0 the
// line hides and the map takes over its height.
void FlightMapDock::set_counts(qsizetype without_gps, qsizetype unread) {
    QStringList parts;
    if (without_gps > 0)
        parts << QStringLiteral("%1 张照片没有 GPS").arg(without_gps);
    if (unread > 0)
        parts << QStringLiteral("正在读取 %1 张照片…").arg(unread);
    label_count->setText(parts.join(QStringLiteral(" · ")));
    label_count->setVisible(!parts.isEmpty());
}
