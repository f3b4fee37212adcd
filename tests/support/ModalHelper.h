#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <functional>
#include <utility>

// A handler WhenModal armed. Its action holds references into the frame that
// armed it, so it is disarmed (never fires) when this guard goes: held in that
// frame, it cannot fire in a later test, or in a later pass of a loop. One
// assigned anew disarms the handler it held.
class [[nodiscard]] ModalHandler {
public:
    explicit ModalHandler(QTimer* timer) : m_timer(timer) {}
    ModalHandler(ModalHandler&& other) noexcept : m_timer(std::exchange(other.m_timer, nullptr)) {}
    ModalHandler& operator=(ModalHandler&& other) noexcept
    {
        if (this != &other) {
            disarm();
            m_timer = std::exchange(other.m_timer, nullptr);
        }
        return *this;
    }
    ModalHandler(const ModalHandler&) = delete;
    ModalHandler& operator=(const ModalHandler&) = delete;
    ~ModalHandler() { disarm(); }

    // Whether it is still waiting for its dialog.
    bool armed() const { return m_timer && m_timer->isActive(); }
    void disarm()
    {
        // A handler that acted is already on its way out (deleteLater).
        if (m_timer && m_timer->isActive())
            delete m_timer.data();
        m_timer = nullptr;
    }

private:
    QPointer<QTimer> m_timer;
};

// Acts on the next modal dialog of type T once it is shown (a dialog run with
// exec() cannot be reached any other way). Polls, so it also finds a dialog
// opened later in the same command. It stays armed until it has acted or its
// guard goes; timeoutMs > 0 ends it earlier, on measured time.
template <class T>
ModalHandler WhenModal(std::function<void(T*)> action, int timeoutMs = 0)
{
    auto* timer = new QTimer;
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
    return ModalHandler(timer);
}
