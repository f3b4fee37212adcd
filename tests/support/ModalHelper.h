#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

// The handlers WhenModal armed in the running test. Their actions hold
// references into the test's own frame, so none may fire once it has ended.
inline std::vector<QPointer<QTimer>>& ArmedModalHandlers()
{
    static std::vector<QPointer<QTimer>> armed;
    return armed;
}

// Called when each test ends (TestMain's listener): whatever is still armed
// goes without firing.
inline void DisarmModalHandlers()
{
    for (const QPointer<QTimer>& t : ArmedModalHandlers())
        delete t.data();
    ArmedModalHandlers().clear();
}

// Acts on the next modal dialog of type T once it is shown (a dialog run with
// exec() cannot be reached any other way). Polls, so it also finds a dialog
// opened later in the same command. It stays armed until it has acted or the
// test ends; timeoutMs > 0 ends it earlier, on measured time.
template <class T>
void WhenModal(std::function<void(T*)> action, int timeoutMs = 0)
{
    auto* timer = new QTimer;
    ArmedModalHandlers().emplace_back(timer);
    QElapsedTimer armed;
    armed.start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, armed, action = std::move(action), timeoutMs] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if (timeoutMs > 0 && armed.elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
