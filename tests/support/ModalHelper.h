#pragma once
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

// Acts on the next modal dialog of type T once it is shown (a dialog run with
// exec() cannot be reached any other way). Polls, so it also finds a dialog
// opened later in the same command.
template <class T>
void WhenModal(std::function<void(T*)> action, int timeoutMs = 5000)
{
    auto timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action, timeoutMs] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if ((*waited += 10) > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
