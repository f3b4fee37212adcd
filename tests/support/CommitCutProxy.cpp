/*
 * A loopback TCP proxy between the program and the PostgreSQL server that can cut one connection
 * around a COMMIT. The constructor binds a system-chosen port and starts run() on a thread;
 * through() rewrites a connection string to that port, and reopen() reconnects a data source and
 * session through it. run() polls all pairs, forwards server bytes as they come, and splits client
 * bytes into whole protocol messages so a simple-query COMMIT is recognised before it is
 * forwarded. The armed Cut, taken once by exchange, drops the connection before the server, keeps
 * the server side open, or drops on the answer; the destructor wakes the thread through the pipe
 * and joins it.
 */
#include "CommitCutProxy.h"
#include "ConnectionString.h"
#include "Strings.h"
#include <QtCore/QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <utility>
#include <vector>

namespace {
// Reads four bytes in network order, as protocol lengths are sent.
quint32 bigEndian32(const char* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// send may write only part of the buffer, hence the loop; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool sendAll(int fd, const char* data, qsizetype size)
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

// One program connection and its own to the server.
struct Pair {
    int client = -1;
    int server = -1;
    QByteArray fromClient;       // not yet a whole message
    bool startup = true;         // before the startup message: no type bytes
    // Set after forwarding a COMMIT armed with AfterServerAnswer: the next server bytes close the
    // pair instead of reaching the client.
    bool cutOnAnswer = false;
    void close()
    {
        ::close(client);
        if (server >= 0)
            ::close(server);
        client = server = -1;
    }
};

// The length of the first whole message in `buf`, 0 when it is not all there.
qsizetype wholeMessage(const QByteArray& buf, bool startup)
{
    // After startup each message is one type byte plus a 4-byte length that counts itself but not
    // the type byte. For COMMIT, 'Q' with length 11 (the text, its terminator and the four length
    // bytes) is whole once 12 bytes are buffered.
    const qsizetype head = startup ? 0 : 1;
    if (buf.size() < head + 4)
        return 0;
    const qsizetype size = head + qsizetype(bigEndian32(buf.constData() + head));
    return buf.size() >= size ? size : 0;
}
}

CommitCutProxy::CommitCutProxy(int serverPort) : m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets the system choose; getsockname then reads the port chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // On any failure it returns without starting the thread, so the destructor joins nothing.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(m_wake) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

CommitCutProxy::~CommitCutProxy()
{
    if (m_thread.joinable()) {
        // Any byte on the pipe wakes poll, and run() stops on the wake descriptor.
        const char stop = 0;
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

QString CommitCutProxy::through(const QString& connectionString) const
{
    ConnectionString cs = ConnectionString::parse(connectionString);
    // Only the port changes; every other setting of the connection string is kept.
    cs.set(QStringLiteral("Port"), QString::number(m_port));
    return cs.toString();
}

const std::vector<CommitCutProxy::Case>& CommitCutProxy::cases()
{
    // Built once; each entry pairs a cut with the failure the program is expected to report, or
    // None.
    static const std::vector<Case> all{
        {"stored, its answer lost", Cut::AfterServerAnswer, true, true, DbFailure::None},
        {"never at the server", Cut::BeforeServer, true, false, DbFailure::ConnectionLost},
        {"never at the server, whose process waits on", Cut::BeforeServerKept, true, false, DbFailure::ConnectionLost},
        {"stored, the server out of reach", Cut::AfterServerAnswer, false, true, DbFailure::CommitUnknown},
    };
    return all;
}

QString CommitCutProxy::Case::toldText() const
{
    // Only ConnectionLost and CommitUnknown have a message; any other kind gives an empty text.
    switch (told) {
    case DbFailure::ConnectionLost: return LoadString(IDS_DATABASE_CONNECTION_LOST);
    case DbFailure::CommitUnknown: return LoadString(IDS_DATABASE_COMMIT_UNKNOWN);
    default: return {};
    }
}

// The session is closed before its data source, then both reopen through the proxy; false if
// either step fails.
bool CommitCutProxy::reopen(DataSource& ds, Session& s, const QString& connectionString) const
{
    s.close();
    ds.close();
    return ds.openFromInitializationString(through(connectionString)) && s.open(ds);
}

void CommitCutProxy::run()
{
    std::vector<Pair> pairs;
    char buf[65536];
    for (;;) {
        // Rebuilt each round: entry 0 is the wake pipe, 1 the listener, then each pair's client at
        // 2 + 2i and server at 3 + 2i.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        // Pairs accepted in this round have no poll entry yet, so only the first `polled` pairs
        // are serviced.
        const size_t polled = pairs.size();
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            // While refusing, connections are accepted and closed at once.
            if (client >= 0 && m_refuse) {
                ::close(client);
            } else if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(m_serverPort));
                if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    pairs.push_back(Pair{client, server, {}, true, false});
                } else {
                    ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
        }
        for (size_t i = 0; i < polled; ++i) {
            Pair& p = pairs[i];
            const short fromClient = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
            if (fromServer) {
                const ssize_t n = ::recv(p.server, buf, sizeof buf, 0);
                // A closed server, a failed send or an armed answer cut closes both sides; in the
                // last case the answer never reaches the client and the cut is counted.
                if (n <= 0 || p.cutOnAnswer || !sendAll(p.client, buf, n)) {
                    if (p.cutOnAnswer)
                        ++m_cuts;
                    p.close();
                    continue;
                }
            }
            if (!fromClient)
                continue;
            const ssize_t n = ::recv(p.client, buf, sizeof buf, 0);
            if (n <= 0) {
                p.close();
                continue;
            }
            p.fromClient.append(buf, n);
            // Whole messages pass one at a time, so that a COMMIT is seen
            // before it is sent on.
            for (qsizetype size; p.client >= 0 && (size = wholeMessage(p.fromClient, p.startup)) > 0;) {
                const QByteArray message = p.fromClient.left(size);
                p.fromClient.remove(0, size);
                // The COMMIT text starts after the type byte and four length bytes; only that
                // exact simple query counts, and anything else passes unchanged.
                const bool commit = !p.startup && message.startsWith('Q') && message.mid(5) == QByteArrayLiteral("COMMIT\0");
                if (p.startup) {
                    // An encryption request comes before the startup message itself.
                    const quint32 code = bigEndian32(message.constData() + 4);
                    // After the first startup-phase message, the pair stays in startup only when
                    // its code is one of these two, so the message that follows is also read
                    // without a type byte.
                    p.startup = code == 80877103 || code == 80877104;
                }
                // exchange disarms the cut, so only the first COMMIT after arming is affected.
                const Cut cut = commit ? m_armed.exchange(Cut::None) : Cut::None;
                if (cut == Cut::BeforeServer || cut == Cut::BeforeServerKept) {
                    ++m_cuts;
                    if (cut == Cut::BeforeServerKept)
                        m_kept.push_back(std::exchange(p.server, -1));
                    p.close();
                    // The pair is closed, so any bytes still buffered from the client are dropped.
                    break;
                }
                if (!sendAll(p.server, message.constData(), message.size())) {
                    p.close();
                    break;
                }
                // Covers the answer to the message just sent; a later message clears it again.
                p.cutOnAnswer = cut == Cut::AfterServerAnswer;
            }
        }
        // Closed pairs are removed only after the loop, so the poll indexes match the pairs while
        // servicing them.
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (Pair& p : pairs)
        p.close();
    // Server sockets kept open by BeforeServerKept cuts are closed only here.
    for (int fd : m_kept)
        ::close(fd);
}
