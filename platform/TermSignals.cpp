/*
 * Turns SIGTERM and SIGINT into ordinary event-loop calls. watch creates a connected socket pair,
 * and onSignal writes the signal number as one byte into one end. A QSocketNotifier on the other
 * end reads that byte and passes it to the handler on the main thread.
 */
#include "TermSignals.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace termsignals {
namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int sig)
{
    const int saved = errno;
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
    errno = saved;
}
}

bool watch(std::function<void(int)> handler)
{
    // A second call, or a call made before the application object exists, does nothing and returns
    // false.
    if (g_pipe[0] >= 0 || !QCoreApplication::instance())
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char c = 0;
        if (::read(g_pipe[1], &c, 1) == 1 && handler)
            handler(int(c));
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // The first signal asks for a clean end; a second one finds the default again.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}
}
