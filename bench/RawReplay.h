#pragma once
// The statements an operation ran, replayed raw: through sqlite3 or libpq on
// the session's own connection, each prepared once (a statement planned per
// run on the server is sent with its values, as the program sends it), every
// value of every row read. Statements the operation ran on other threads (on
// connections of their own) are replayed at the same time on as many
// connections of the replay's own, opened as the program opens them. What the
// same work costs without the program.
#include "BulkStatement.h"
#include "Database.h"
#include <QtSql/QSqlDriver>
#include <cstdio>
#include <libpq-fe.h>
#include <atomic>
#include <map>
#include <thread>
#include <sqlite3.h>
#include <vector>

namespace bench {

struct Statement {
    QString sql;
    QVariantList values;
    std::thread::id thread;   // that ran it
};

// The statements `op` runs, as it runs them (on every connection).
inline std::vector<Statement> capture(const std::function<void()>& op)
{
    std::vector<Statement> out;
    // The observer hears every thread, one statement at a time.
    ObserveStatements([&](const QString& sql, const QVariantList& values) {
        out.push_back({sql, values, std::this_thread::get_id()});
    });
    op();
    ObserveStatements({});
    return out;
}


// Runs statements through the engine's own client library on the session's
// connection, each prepared once, reading every value of every row.
class RawReplay {
public:
    explicit RawReplay(const Session& s) : m_dialect(s.dialect()), m_connection(s.connectionString())
    {
        const QVariant h = s.database().driver()->handle();
        if (m_dialect == Dialect::SQLite)
            m_lite = *static_cast<sqlite3* const*>(h.constData());
        else
            m_pg = *static_cast<PGconn* const*>(h.constData());
    }
    ~RawReplay()
    {
        for (auto& [sql, st] : m_lites)
            sqlite3_finalize(st);
        for (auto& [sql, name] : m_names)
            PQclear(PQexec(m_pg, ("DEALLOCATE " + name).constData()));
    }
    // The statements of the thread that calls it on the session's
    // connection; those of each other thread at the same time, on a
    // connection opened for it.
    bool run(const std::vector<Statement>& list)
    {
        std::vector<const Statement*> mine;
        std::map<std::thread::id, std::vector<const Statement*>> others;
        for (const Statement& st : list)
            (st.thread == std::this_thread::get_id() ? mine : others[st.thread]).push_back(&st);
        std::atomic<bool> ok{true};
        std::vector<std::thread> threads;
        for (const auto& [id, part] : others)
            threads.emplace_back([&, part = &part] {
                DataSource ds;
                Session own;
                if (!ds.openFromInitializationString(m_connection) || !own.open(ds)) {
                    ok = false;
                    return;
                }
                {
                    RawReplay raw(own);
                    if (!raw.runAll(*part))
                        ok = false;
                }
                own.close();
                ds.close();
            });
        if (!runAll(mine))
            ok = false;
        for (std::thread& t : threads)
            t.join();
        return ok;
    }
    double sink = 0;

private:
    bool runAll(const std::vector<const Statement*>& list)
    {
        for (const Statement* st : list)
            if (!(m_lite ? lite(*st) : pg(*st))) {
                std::fprintf(stderr, "raw replay failed: %s\n", qPrintable(st->sql.left(200)));
                return false;
            }
        return true;
    }

    bool lite(const Statement& st)
    {
        sqlite3_stmt*& s = m_lites[st.sql];
        if (!s) {
            const QByteArray text = st.sql.toUtf8();
            if (sqlite3_prepare_v3(m_lite, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr)
                != SQLITE_OK)
                return false;
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        for (int i = 0; i < st.values.size(); ++i) {
            const QVariant& v = st.values[i];
            if (v.isNull()) {
                sqlite3_bind_null(s, i + 1);
                continue;
            }
            switch (v.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool: sqlite3_bind_int64(s, i + 1, v.toLongLong()); break;
            case QMetaType::Double: sqlite3_bind_double(s, i + 1, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(s, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(s, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        int rc;
        const int columns = sqlite3_column_count(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: sink += double(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: sink += sqlite3_column_double(s, c); break;
                case SQLITE_TEXT: sink += sqlite3_column_text(s, c)[0] + sqlite3_column_bytes(s, c); break;
                case SQLITE_BLOB: sink += sqlite3_column_bytes(s, c); break;
                default: break;
                }
            }
        }
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

    bool pg(const Statement& st)
    {
        PGresult* r = nullptr;
        if (st.values.isEmpty()) {
            r = PQexec(m_pg, st.sql.toUtf8().constData());
        } else {
            std::vector<QByteArray> texts(size_t(st.values.size()));
            std::vector<const char*> values(texts.size());
            std::vector<int> lengths(texts.size()), formats(texts.size());
            for (size_t i = 0; i < texts.size(); ++i) {
                const QVariant& v = st.values[int(i)];
                if (v.isNull()) {
                    values[i] = nullptr;
                    continue;
                }
                switch (v.metaType().id()) {
                case QMetaType::QByteArray: texts[i] = v.toByteArray(); formats[i] = 1; break;
                case QMetaType::Double: texts[i] = QByteArray::number(v.toDouble(), 'g', 17); break;
                case QMetaType::Bool: texts[i] = v.toBool() ? "t" : "f"; break;
                default: texts[i] = v.toString().toUtf8();
                }
                values[i] = texts[i].constData();
                lengths[i] = int(texts[i].size());
            }
            const int n = int(values.size());
            if (IsPlannedPerRun(st.sql)) {
                // Planned for its values, as the program has it.
                r = PQexecParams(m_pg, NumberedMarkers(st.sql).constData(), n, nullptr, values.data(), lengths.data(),
                                 formats.data(), 0);
            } else {
                auto it = m_names.find(st.sql);
                if (it == m_names.end()) {
                    const QByteArray name = "raw" + QByteArray::number(int(m_names.size()));
                    PGresult* p = PQprepare(m_pg, name.constData(), NumberedMarkers(st.sql).constData(), n, nullptr);
                    const bool ok = PQresultStatus(p) == PGRES_COMMAND_OK;
                    PQclear(p);
                    if (!ok)
                        return false;
                    it = m_names.emplace(st.sql, name).first;
                }
                r = PQexecPrepared(m_pg, it->second.constData(), n, values.data(), lengths.data(), formats.data(), 0);
            }
        }
        const ExecStatusType status = PQresultStatus(r);
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                sink += PQgetvalue(r, i, c)[0] + PQgetlength(r, i, c);
        PQclear(r);
        return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    }

    Dialect m_dialect;
    QString m_connection;   // other threads open theirs from it
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
    std::map<QString, sqlite3_stmt*> m_lites;
    std::map<QString, QByteArray> m_names;
};

}
