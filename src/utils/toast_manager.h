// Short-lived notifications floating over the main window.
#pragma once

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;

// What a kind looks like: icon, border colour and default duration.
struct ToastKind {
    QString icon;
    QString border_color;
    int default_duration_ms;
};
ToastKind toast_kind(const QString& kind);

// One notification with its own timer. It deletes itself after fade_out, so no plain pointer to it
// may be kept past `dismissed`.
class Toast : public QFrame {
    Q_OBJECT
public:
    explicit Toast(const QString& message, const QString& kind = QStringLiteral("info"),
                   QWidget* parent = nullptr);

    void show_toast(int duration_ms = 2500);
    void fade_out();

    QLabel* label = nullptr;
    QTimer* timer = nullptr;

signals:
    void dismissed(Toast* toast);
};

class ToastManager : public QObject {
    Q_OBJECT
public:
    // The parent owns the manager and the toasts, and show() reads its width, so it must not be
    // null.
    explicit ToastManager(QWidget* parent);

    // The kind sets only the look: "error" passed here without a duration stays 2500 ms, not the
    // 3000 of error().
    void show(const QString& message, const QString& kind = QStringLiteral("info"), int duration = 2500);
    void success(const QString& message, int duration = 2500);
    void error(const QString& message, int duration = 3000);
    void warning(const QString& message, int duration = 3000);
    void info(const QString& message, int duration = 2500);

    QWidget* parent_widget() const { return _parent; }
    // Toasts shown and not yet dismissed, oldest first; the count places the next one.
    QList<Toast*> active_toasts;

private:
    void _on_dismissed(Toast* toast);

    QWidget* _parent;
};
