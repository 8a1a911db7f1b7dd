// Answers modal dialogs that a command opens with exec(), from a timer, so tests can drive them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// Waits (polling the event loop) for the next modal widget, then runs `act` on it.
// The returned flag tells whether a modal widget was seen.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> act, int timeout_ms = 5000);
    ~ModalAnswerer();
    bool seen() const { return *_seen; }
    QString seen_title() const { return *_title; }

private:
    std::shared_ptr<bool> _seen;
    std::shared_ptr<QString> _title;
    std::shared_ptr<bool> _alive;
};

// Texts of the toasts currently shown by a window's ToastManager, oldest first.
class ToastManager;
QStringList toast_texts(const ToastManager* manager);

class MainWindow;
class QTemporaryDir;

// Writes a small JPEG of the given size with four coloured quadrants.
QString make_photo(const QTemporaryDir& dir, const QString& name, int width = 64, int height = 32);

// Loads one photo into the window through its list and waits for the view's answer.
bool load_and_wait(MainWindow& window, const QStringList& paths, int timeout_ms = 10000);
