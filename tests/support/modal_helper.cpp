#include "support/modal_helper.h"

#include "utils/toast_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> act, int timeout_ms)
    : _seen(std::make_shared<bool>(false)), _title(std::make_shared<QString>()),
      _alive(std::make_shared<bool>(true)) {
    auto timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto seen = _seen;
    auto title = _title;
    auto alive = _alive;
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (!*alive || started->elapsed() > timeout_ms) {
            timer->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        *seen = true;
        *title = modal->windowTitle();
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(20);
}

ModalAnswerer::~ModalAnswerer() {
    *_alive = false;
}

QStringList toast_texts(const ToastManager* manager) {
    QStringList texts;
    for (const Toast* toast : manager->active_toasts)
        texts.append(toast->label->text());
    return texts;
}
