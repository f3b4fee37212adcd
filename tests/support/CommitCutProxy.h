#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A loopback relay between the program and a PostgreSQL server that cuts the
// program's connection at its COMMIT once armed: the program's data source is
// opened through it (connectionString), the test's own checks go straight to
// the server. New connections pass, unless refused.
class CommitCutProxy {
public:
    enum class Cut {
        None,
        BeforeServer,        // the COMMIT never reaches the server
        BeforeServerKept,    // nor does the cut: the server's process waits on in
                             // the transaction (the network failed, not the server)
        AfterServerAnswer,   // the server has stored it and answered; the answer never arrives
    };
    explicit CommitCutProxy(int serverPort);
    ~CommitCutProxy();
    CommitCutProxy(const CommitCutProxy&) = delete;
    CommitCutProxy& operator=(const CommitCutProxy&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // The connection string with the relay's port in place of the server's.
    QString through(const QString& connectionString) const;
    // Closes the session and its data source and opens them again through the relay.
    bool reopen(DataSource& ds, Session& s, const QString& connectionString) const;
    // The next COMMIT sent through the relay is cut so; then the relay passes
    // everything again.
    void arm(Cut cut) { m_armed = cut; }
    // Refused: each new connection is closed at once (a server out of reach).
    void refuseNew(bool refuse) { m_refuse = refuse; }
    int cuts() const { return m_cuts; }

    // A way a COMMIT loses its connection, and what the server and the user
    // are then left with.
    struct Case {
        const char* name;
        Cut cut;
        bool reachable;   // a new connection can be made at once
        bool stored;
        DbFailure told;   // None: told as saved, as any save
        // The text of the failure told; empty for none.
        QString toldText() const;
    };
    static const std::vector<Case>& cases();
    // The next COMMIT is cut as the case says, and new connections are
    // refused while it says the server is out of reach.
    void arm(const Case& k)
    {
        refuseNew(!k.reachable);
        arm(k.cut);
    }

private:
    void run();
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_serverPort = 0;
    std::atomic<Cut> m_armed{Cut::None};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_cuts{0};
    std::thread m_thread;
    std::vector<int> m_kept;   // the server's ends of connections cut on the program's side only
};
