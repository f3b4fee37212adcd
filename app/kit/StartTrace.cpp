#include "StartTrace.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <functional>
#include <utility>

namespace starttrace {
namespace {
QElapsedTimer& clock()
{
    static QElapsedTimer t;
    return t;
}

QByteArray setting()
{
    static const QByteArray value = qgetenv("VORNA_TRACE");
    return value;
}

int requestedView()
{
    const int at = setting().indexOf("view=");
    if (at < 0)
        return -1;
    bool ok = false;
    const int v = setting().mid(at + 5, 1).toInt(&ok);
    return ok ? v : -1;
}

// Start-up work still under way, and what waits for its end.
int g_holds = 0;
std::function<void()> g_afterHolds;

void whenReleased(std::function<void()> then)
{
    if (g_holds == 0)
        then();
    else
        g_afterHolds = std::move(then);
}

// Waits for the first paint of a widget, then for the event loop to run dry.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* w, const char* painted, const char* idle, std::function<void()> then)
        : QObject(w), m_painted(painted), m_idle(idle), m_then(std::move(then))
    {
        w->installEventFilter(this);
        // A widget already shown gets a paint of its own.
        w->update();
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            o->removeEventFilter(this);
            // The paint itself ends after this returns: count it done then,
            // and idle once every event posted until then has been handled.
            QTimer::singleShot(0, this, [this] {
                step(m_painted);
                QTimer::singleShot(0, this, [this] {
                    step(m_idle);
                    if (m_then)
                        m_then();
                    deleteLater();
                });
            });
        }
        return false;
    }

private:
    const char* m_painted;
    const char* m_idle;
    std::function<void()> m_then;
    bool m_seen = false;
};
}

bool enabled()
{
    return !setting().isEmpty();
}

void begin()
{
    if (!clock().isValid())
        clock().start();
}

long long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void step(const char* what)
{
    if (!enabled())
        return;
    begin();
    std::fprintf(stderr, "vorna-trace %8.1f ms %6.1f MB  %s\n", double(clock().nsecsElapsed()) / 1e6,
                 double(residentKb()) / 1024.0, what);
    std::fflush(stderr);
}

void step(const char* what, long long count)
{
    if (enabled())
        step(QByteArray(what).append(": ").append(QByteArray::number(count)).constData());
}

void watchFirstPaint(QWidget* window, void (*showView)(int view))
{
    if (!enabled() || !window)
        return;
    const bool quit = setting().contains("quit");
    const int view = requestedView();
    new PaintWatch(window, "window painted", "first idle after paint", [window, quit, view, showView] {
        whenReleased([window, quit, view, showView] {
            if (view >= 0 && showView) {
                step("showing view", view);
                showView(view);
                // The view's own list, once painted and idle.
                new PaintWatch(window, "view painted", "view idle after paint", [quit] {
                    if (quit)
                        QCoreApplication::quit();
                });
                return;
            }
            if (quit)
                QCoreApplication::quit();
        });
    });
}

void hold()
{
    if (enabled())
        ++g_holds;
}

void release()
{
    if (!enabled() || g_holds == 0 || --g_holds > 0 || !g_afterHolds)
        return;
    // Once the events the work posted have been handled.
    QTimer::singleShot(0, [then = std::exchange(g_afterHolds, {})] { then(); });
}

}
