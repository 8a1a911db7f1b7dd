// Answers the modal dialogs that a command opens with exec(), so tests can drive them.
#pragma once

#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

// Armed from construction to the end of its scope; one may be armed at a time. Each modal widget
// that comes while armed goes to `act`, up to `expected` of them. The dialog never stays open: when
// `act` leaves it open (a failed check returns early), the answerer closes it and the test fails;
// a dialog beyond the expected ones is closed and fails the test too. At scope end the test fails
// when fewer than `expected` dialogs came.
class ModalAnswerer {
public:
    using Act = std::function<void(QWidget* modal)>;

    explicit ModalAnswerer(Act act, int expected = 1);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // Runs the event loop until every expected dialog was answered, for dialogs that come later
    // than the call that schedules them; false, with the test failed, after the timeout.
    bool wait(int timeout_ms = 5000);

    // Window titles of the dialogs answered so far.
    const QStringList& titles() const { return _titles; }

private:
    void _poll();

    Act _act;
    int _expected;
    QStringList _titles;
    QTimer _timer;
    bool _answering = false;
};

// An answer for a QMessageBox: clicks its standard button.
ModalAnswerer::Act click_box_button(QMessageBox::StandardButton button);
