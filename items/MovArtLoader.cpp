#include "MovArtLoader.h"
#include "Database.h"
#include "ReadAgain.h"
#include <QtSql/QSqlDatabase>

namespace {
std::atomic<int> g_connections{0};
}

// Lives on the loader's thread and owns the connection opened there.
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
            result = artlist::LastMovements(QSqlDatabase::database(m_name, false), id, superseded);
            // A connection cut while idle (the server restarted) fails its
            // first statement: the read is made once more on a new one.
            if (result && result->failed() && result->error().kind == DbFailure::ConnectionLost) {
                closeConnection();
                if (openLike(source))
                    result = artlist::LastMovements(QSqlDatabase::database(m_name, false), id, superseded);
            }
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
        if (m_name.isEmpty())
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        m_source.clear();
    }

private:
    // A connection of this thread made like the named one of the user
    // interface; kept while that one stays the same and sound (one seen
    // broken is made again, as the session's is).
    bool openLike(const QString& source)
    {
        if (!m_name.isEmpty() && source == m_source) {
            const QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen() && !ConnectionBroken(db))
                return true;
        }
        closeConnection();
        if (source.isEmpty())
            return false;
        const QString name = QStringLiteral("vorna_movart_%1").arg(++g_connections);
        if (!OpenConnectionLike(source, name))
            return false;
        m_name = name;
        m_source = source;
        return true;
    }

    CMovArtLoader* m_owner;
    QString m_name;
    QString m_source;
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
        m_strConnection = session.isOpen() ? session.database().connectionName() : QString();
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
