#pragma once
// A loopback relay between a benchmark's connection and a PostgreSQL server:
// it counts the round trips that pass it and may hold each one back a
// while, as a slower network would. A round trip is a request of the
// program's (one or more packets, up to the server's answer) and its
// answer: the client library waits for the answer before it sends the next
// request, so each run of the program's packets that follows an answer (or
// opens the connection) is one round trip, and that is what is counted and
// delayed, once.
#include "ConnectionString.h"
#include <QtCore/QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

class LatencyRelay {
public:
    // The server at host:port (loopback); each round trip held back `delay`.
    LatencyRelay(int serverPort, std::chrono::microseconds delay) : m_serverPort(serverPort), m_delay(delay)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0
            || ::pipe(m_wake) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~LatencyRelay()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!::write(m_wake[1], &stop, 1);
            m_thread.join();
        }
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    LatencyRelay(const LatencyRelay&) = delete;
    LatencyRelay& operator=(const LatencyRelay&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // The connection string with the relay in the server's place.
    QString through(const QString& connectionString) const
    {
        ConnectionString cs = ConnectionString::parse(connectionString);
        cs.set(QStringLiteral("Port"), QString::number(m_port));
        return cs.toString();
    }
    long long roundTrips() const { return m_roundTrips; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool answered = true;   // the server spoke last: the program's next packet opens a round trip
    };
    static bool sendAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    static void noDelay(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // The delay, to within a few microseconds: a sleep wakes a fraction of a
    // millisecond late, so the last part is waited for awake.
    void holdBack() const
    {
        if (m_delay.count() <= 0)
            return;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + m_delay;
        if (m_delay > std::chrono::microseconds(300))
            std::this_thread::sleep_for(m_delay - std::chrono::microseconds(250));
        while (Clock::now() < until) {
        }
    }
    void run()
    {
        std::vector<Pair> pairs;
        std::vector<char> buf(1 << 16);
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            const size_t polled = pairs.size();
            if (fds[1].revents & POLLIN) {
                Pair p;
                p.client = ::accept(m_listen, nullptr, nullptr);
                p.server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(quint16(m_serverPort));
                if (p.client >= 0 && p.server >= 0
                    && ::connect(p.server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                    noDelay(p.client);
                    noDelay(p.server);
                    pairs.push_back(p);
                } else {
                    for (int fd : {p.client, p.server})
                        if (fd >= 0)
                            ::close(fd);
                }
            }
            std::vector<size_t> gone;
            for (size_t i = 0; i < polled; ++i) {
                Pair& p = pairs[i];
                const pollfd& fromClient = fds[2 + 2 * i];
                const pollfd& fromServer = fds[3 + 2 * i];
                bool open = true;
                if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(p.client, buf.data(), buf.size(), 0);
                    if (n > 0 && p.answered) {
                        ++m_roundTrips;
                        p.answered = false;
                        holdBack();
                    }
                    open = n > 0 && sendAll(p.server, buf.data(), n);
                }
                if (open && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.server, buf.data(), buf.size(), 0);
                    if (n > 0)
                        p.answered = true;
                    open = n > 0 && sendAll(p.client, buf.data(), n);
                }
                if (!open)
                    gone.push_back(i);
            }
            for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
                ::close(pairs[*it].client);
                ::close(pairs[*it].server);
                pairs.erase(pairs.begin() + std::ptrdiff_t(*it));
            }
        }
        for (Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_serverPort = 0;
    std::chrono::microseconds m_delay;
    std::atomic<long long> m_roundTrips{0};
    std::thread m_thread;
};

}
