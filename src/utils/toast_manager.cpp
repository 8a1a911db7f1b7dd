/*
 * Builds notification frames and stacks them downwards over a parent widget. The manager creates a
 * toast as the parent's child, places it by message length and by how many toasts are still
 * listed, starts it and lists it. When its timer fires, the toast signals its dismissal, hides and
 * deletes itself, and the manager takes it off the list.
 */
#include "utils/toast_manager.h"

#include "ui/theme.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int SHADOW_BLUR = 18;
}

ToastKind toast_kind(const QString& kind) {
    if (kind == QLatin1String("success"))
        return {QStringLiteral("\u2705"), theme::SUCCESS.name(), 2500};
    if (kind == QLatin1String("error"))
        return {QStringLiteral("\u274C"), theme::FAILURE.name(), 3000};
    if (kind == QLatin1String("warning"))
        return {QStringLiteral("\u26A0\uFE0F"), theme::WARNING.name(), 3000};
    // Any other text gets the info look.
    return {QStringLiteral("\u2139\uFE0F"), theme::LINE.name(), 2500};
}

Toast::Toast(const QString& message, const QString& kind, QWidget* parent) : QFrame(parent) {
    const ToastKind look = toast_kind(kind);
    // The style sheet below selects by this name, which keeps the border and fill off the label,
    // itself a QFrame.
    setObjectName(QStringLiteral("toast"));
    setProperty("type", kind);
    setFixedHeight(40);
    setMinimumWidth(200);
    setMaximumWidth(600);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setAlignment(Qt::AlignCenter);
    label = new QLabel(look.icon + QStringLiteral("  ") + message, this);
    label->setStyleSheet(
        theme::sheet(QStringLiteral("color: @text; font-size: 13px; background: transparent;")));
    layout->addWidget(label);

    setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#toast { background: @surface; border: 1px solid %1; border-radius: 8px; }")
            .arg(look.border_color)));

    // A kind's border alone vanishes over a photo of its own shade (the info border over a dark sky): a soft
    // dark halo sets every toast off from whatever lies under it, and the fill does over dark photos.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(SHADOW_BLUR);
    shadow->setOffset(0, 2);
    shadow->setColor(theme::TOAST_SHADOW);
    setGraphicsEffect(shadow);

    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &Toast::fade_out);
}

void Toast::show_toast(int duration_ms) {
    show();
    raise();
    // Starting a running timer restarts it, so a second call begins the full duration again.
    timer->start(duration_ms);
}

void Toast::fade_out() {
    timer->stop();
    // The signal goes out while the toast is still whole, and deleteLater puts the deletion off
    // until control is back in the event loop, so the timer's call and the receivers finish on a
    // live object.
    emit dismissed(this);
    hide();
    deleteLater();
}

ToastManager::ToastManager(QWidget* parent) : QObject(parent), _parent(parent) {}

void ToastManager::show(const QString& message, const QString& kind, int duration) {
    auto* toast = new Toast(message, kind, _parent);
    // Code points are counted, not UTF-16 units, so a character stored as a surrogate pair counts
    // once. 10 of them give a width of 220; 5 give 140, raised to 200; 40 give 700, cut to 600.
    const int length = static_cast<int>(message.toUcs4().size());
    const int width = std::min(std::max(length * 16 + 60, 200), 600);
    // Floor division: a toast wider than the window gets a negative x.
    const int span = _parent->width() - width;
    // A 495 wide window under a 600 wide toast has span -105, which gives x = -53.
    const int x = span >= 0 ? span / 2 : -((-span + 1) / 2);
    // Each listed toast moves the next one down by its height of 40 and a gap of 8: 56, 104, 152.
    const int y = 56 + 48 * static_cast<int>(active_toasts.size());
    toast->setGeometry(x, y, width, 40);
    connect(toast, &Toast::dismissed, this, &ToastManager::_on_dismissed);
    toast->show_toast(duration);
    // The timer can fire only once the event loop runs again, so the toast is listed before its
    // dismissal looks for it.
    active_toasts.append(toast);
}

void ToastManager::success(const QString& message, int duration) {
    show(message, QStringLiteral("success"), duration);
}
void ToastManager::error(const QString& message, int duration) {
    show(message, QStringLiteral("error"), duration);
}
void ToastManager::warning(const QString& message, int duration) {
    show(message, QStringLiteral("warning"), duration);
}
void ToastManager::info(const QString& message, int duration) {
    show(message, QStringLiteral("info"), duration);
}

void ToastManager::_on_dismissed(Toast* toast) {
    active_toasts.removeOne(toast);
}
