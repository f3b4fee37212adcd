#pragma once
#include "ArticoliStore.h"
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <atomic>

class Session;

// Reads the latest movements of the selected item off the user-interface
// thread, on a connection of its own made like the session's. Only the
// newest request counts: a worker still busy with an older one stops at its
// next check, and whatever it finds is dropped, so the pane never shows the
// movements of an item that is no longer selected.
class CMovArtLoader : public QObject {
    Q_OBJECT
public:
    explicit CMovArtLoader(QObject* parent = nullptr);
    ~CMovArtLoader() override;

    // Asks for the movements of an item; supersedes every earlier request.
    void request(const Session& session, int idArticolo);
    // Drops every request still open (the pane is being emptied).
    void cancel();
    // True while the newest request has not been answered.
    bool pending() const { return m_answered.load() != m_generation.load(); }

signals:
    // The answer to the newest request, on the user-interface thread. A read
    // that met a broken server connection was made once more on a new one; a
    // read that still failed comes with its failure set and no rows.
    void loaded(int idArticolo, const Fetched<artlist::ItemMovements>& movements);

private:
    class Worker;
    friend class Worker;
    void deliver(quint64 generation, int idArticolo, const Fetched<artlist::ItemMovements>& movements);

    QThread m_thread;
    Worker* m_worker;
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_answered{0};
    QMutex m_mutex;   // guards the request below
    int m_nArticolo = 0;
    QString m_strConnection;
    bool m_bServer = false;
};
