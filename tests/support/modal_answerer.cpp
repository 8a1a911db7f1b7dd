/*
 * A repeating timer looks for the active modal widget. Timers also fire in the nested event loop
 * of exec(), so the answer runs while the code that opened the dialog is still blocked. The list
 * of titles doubles as the count that polling, waiting and the destructor compare with the
 * expected number.
 */
#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

namespace {

constexpr int POLL_MS = 10;

ModalAnswerer* armed = nullptr;

void fail(const QString& message) {
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

void close_modal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

ModalAnswerer::ModalAnswerer(Act act, int expected) : _act(std::move(act)), _expected(expected) {
    if (armed)
        fail(QStringLiteral("a second dialog answerer was armed while the first still is"));
    else
        armed = this;
    QObject::connect(&_timer, &QTimer::timeout, [this] { _poll(); });
    _timer.start(POLL_MS);
}

ModalAnswerer::~ModalAnswerer() {
    _timer.stop();
    // An answerer that was refused because another is armed must not clear the other's
    // registration.
    if (armed == this)
        armed = nullptr;
    // A test that has already failed may have returned before opening its dialogs, so their
    // absence is not reported on top.
    if (_titles.size() < _expected && !QTest::currentTestFailed())
        fail(QStringLiteral("expected %1 dialog(s), %2 came").arg(_expected).arg(_titles.size()));
}

bool ModalAnswerer::wait(int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (_titles.size() < _expected && clock.elapsed() < timeout_ms)
        QTest::qWait(POLL_MS);
    if (_titles.size() < _expected) {
        fail(QStringLiteral("expected %1 dialog(s) within %2 ms, %3 came")
                 .arg(_expected)
                 .arg(timeout_ms)
                 .arg(_titles.size()));
        return false;
    }
    return true;
}

void ModalAnswerer::_poll() {
    // An answer that opens a nested event loop lets the timer fire again inside it.
    if (_answering)
        return;
    // The pointer turns null if the answer deletes the dialog, which the check after the answer
    // relies on.
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const QString title = modal->windowTitle();
    if (_titles.size() >= _expected) {
        close_modal(modal);
        fail(QStringLiteral("unexpected dialog \"%1\" after the %2 expected").arg(title).arg(_expected));
        return;
    }
    // Counted before the answer runs, so the answer already sees its own dialog in titles().
    _titles.append(title);
    _answering = true;
    // A check that fails inside the answer has recorded its own message; comparing the states
    // avoids adding a second one.
    const bool failed_before = QTest::currentTestFailed();
    _act(modal);
    _answering = false;
    if (modal && modal->isVisible()) {
        close_modal(modal);
        if (QTest::currentTestFailed() == failed_before)
            fail(QStringLiteral("the answer left dialog \"%1\" open").arg(title));
    }
}

ModalAnswerer::Act click_box_button(QMessageBox::StandardButton button) {
    // The button is captured by value because the answer runs after this function has returned. A
    // failed QVERIFY2 leaves the lambda early with the box still open, and _poll() then closes it.
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box, qPrintable(QStringLiteral("not a message box: \"%1\"").arg(modal->windowTitle())));
        QAbstractButton* target = box->button(button);
        QVERIFY2(target, qPrintable(QStringLiteral("no such button in \"%1\"").arg(modal->windowTitle())));
        target->click();
    };
}
