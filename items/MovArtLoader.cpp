#include "MovArtLoader.h"
#include "Database.h"
#include "ReadAgain.h"
#include <QtSql/QSqlDatabase>

// Lives on the loader's thread and owns the session opened there.
class CMovArtLoader::Worker : public QObject {
public:
    explicit Worker(CMovArtLoader* owner) : m_owner(owner) {}
    ~Worker() override { closeConnection(); }

    void run(quint64 generation)
    {
        int id = 0;
        QString source;
        bool server = false;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            // A newer request has queued its own run.
            if (generation != m_owner->m_generation.load())
                return;
            id = m_owner->m_nArticolo;
            source = m_owner->m_strConnection;
            server = m_owner->m_bServer;
        }
        const auto superseded = [this, generation] { return generation != m_owner->m_generation.load(); };
        std::optional<Fetched<artlist::ItemMovements>> result;
        if (source.isEmpty()) {
            result.emplace(artlist::ItemMovements());   // no database: nothing to show
        } else if (!openLike(source)) {
            // A server that cannot be reached; on SQLite the file could not be opened.
            result.emplace(DbError{server ? DbFailure::ConnectionLost : DbFailure::Other, QString()});
        } else {
            result = artlist::LastMovements(m_session, id, superseded);
            // A connection cut while idle (the server restarted) fails its
            // first statement: the session makes it again for the read made
            // once more.
            if (result && result->failed() && result->error().kind == DbFailure::ConnectionLost)
                result = artlist::LastMovements(m_session, id, superseded);
        }
        if (!result || superseded())
            return;
        CMovArtLoader* owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, generation, id, movements = *result] { owner->deliver(generation, id, movements); },
            Qt::QueuedConnection);
    }

    void closeConnection()
    {
        m_session.close();
        m_source.close();
    }

private:
    // A session of this thread opened from the user interface's string; kept
    // while that stays the same.
    bool openLike(const QString& source)
    {
        if (m_session.isOpen() && m_source.connectionString() == source)
            return true;
        closeConnection();
        return m_source.openFromInitializationString(source) && m_session.open(m_source);
    }

    CMovArtLoader* m_owner;
    DataSource m_source;
    Session m_session;
};

CMovArtLoader::CMovArtLoader(QObject* parent) : QObject(parent), m_worker(new Worker(this))
{
    m_thread.setObjectName(QStringLiteral("MovArtLoader"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

CMovArtLoader::~CMovArtLoader()
{
    cancel();
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void CMovArtLoader::request(const Session& session, int idArticolo)
{
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        m_nArticolo = idArticolo;
        m_strConnection = session.isOpen() ? session.connectionString() : QString();
        m_bServer = session.dialect() == Dialect::PostgreSQL;
        generation = ++m_generation;
    }
    QMetaObject::invokeMethod(m_worker, [w = m_worker, generation] { w->run(generation); }, Qt::QueuedConnection);
}

void CMovArtLoader::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_answered = ++m_generation;
}

void CMovArtLoader::deliver(quint64 generation, int idArticolo, const Fetched<artlist::ItemMovements>& movements)
{
    if (generation != m_generation.load())
        return;
    m_answered = generation;
    emit loaded(idArticolo, movements);
}
