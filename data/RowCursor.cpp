#include "RowCursor.h"
#include "BulkStatement.h"
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <charconv>
#include <cstring>
#include <optional>
#include <libpq-fe.h>
#include <sqlite3.h>

RowCursor::~RowCursor()
{
    if (m_run)
        m_run->finish(!m_failed);
}

void RowCursor::failed(const QSqlError& error)
{
    if (m_failed)
        return;
    DatabaseErrorText(error);
    m_session.checkConnection();
    m_failed = true;
    m_failure = DbError::last();
    if (m_run) {
        m_run->fail(m_failure);
        m_run.reset();
    }
}

void RowCursor::ended()
{
    if (m_run) {
        m_run->finish(true);
        m_run.reset();
    }
}

QString RowCursor::text(int column) const
{
    std::vector<char16_t> buffer;
    appendText(column, buffer);
    return QString(reinterpret_cast<const QChar*>(buffer.data()), qsizetype(buffer.size()));
}

namespace {
void appendUtf16(std::vector<char16_t>& out, const char16_t* p, size_t n)
{
    out.insert(out.end(), p, p + n);
}

// The engines' own errors as the driver would give them, so that their kind
// (busy, stopped, a full disk) is told as for any statement.
QSqlError sqliteError(sqlite3* db)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(db)));
}

QSqlError serverError(const PGresult* res, PGconn* conn)
{
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    return QSqlError(QString(), text.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : text,
                     QSqlError::StatementError, code ? QString::fromLatin1(code) : QString());
}

// ---- SQLite, on the driver's own handle ----

class SqliteCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(const Session& s, sqlite3* db, const QString& sql, const QVariantList& params,
                                           QSqlError* error)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK || !st) {
            *error = sqliteError(db);
            sqlite3_finalize(st);
            return nullptr;
        }
        auto cursor = std::unique_ptr<SqliteCursor>(new SqliteCursor(s, st));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            int rc;
            if (v.isNull())
                rc = sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Double)
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else {
                const QString t = v.toString();
                rc = sqlite3_bind_text16(st, i + 1, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                *error = sqliteError(db);
                return nullptr;
            }
        }
        return cursor;
    }
    ~SqliteCursor() override { sqlite3_finalize(m_st); }
    bool next() override
    {
        ++m_row;
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_DONE)
            ended();
        else if (rc != SQLITE_ROW)
            failed(sqliteError(sqlite3_db_handle(m_st)));
        return rc == SQLITE_ROW;
    }
    bool isNull(int c) const override { return type(c) == SQLITE_NULL; }
    // A column holds any type on SQLite: what its usual type does not hold
    // is converted as the driver's value would be.
    qint64 integer(int c) const override
    {
        const int t = type(c);
        return t == SQLITE_INTEGER || t == SQLITE_NULL ? sqlite3_column_int64(m_st, c) : value(c).toLongLong();
    }
    double real(int c) const override
    {
        const int t = type(c);
        return t == SQLITE_FLOAT || t == SQLITE_INTEGER || t == SQLITE_NULL ? sqlite3_column_double(m_st, c)
                                                                            : value(c).toDouble();
    }
    Money money(int c) const override
    {
        return type(c) == SQLITE_FLOAT ? Money::fromDouble(sqlite3_column_double(m_st, c)) : sqlvalue::toMoney(value(c));
    }
    bool utf8(int c, const char** data, size_t* size) const override
    {
        if (type(c) != SQLITE_TEXT)
            return false;
        *data = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        *size = size_t(sqlite3_column_bytes(m_st, c));
        return *data != nullptr;
    }
    size_t appendText(int c, std::vector<char16_t>& out) const override
    {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_st, c));
        const size_t n = size_t(sqlite3_column_bytes16(m_st, c)) / 2;
        if (p)
            appendUtf16(out, p, n);
        return p ? n : 0;
    }

private:
    SqliteCursor(const Session& s, sqlite3_stmt* st) : RowCursor(s), m_st(st) {}
    // The value as the driver reads it.
    QVariant value(int c) const
    {
        switch (type(c)) {
        case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_st, c)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_st, c));
        case SQLITE_NULL: return {};
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, c)), sqlite3_column_bytes(m_st, c));
        default: return text(c);
        }
    }
    // The type the value is stored as, asked once a row: after a value has
    // been converted, the engine's answer is no longer the stored type.
    int type(int c) const
    {
        if (size_t(c) >= m_types.size())
            m_types.resize(size_t(c) + 1, {0, 0});
        auto& [row, t] = m_types[size_t(c)];
        if (row != m_row) {
            row = m_row;
            t = sqlite3_column_type(m_st, c);
        }
        return t;
    }
    sqlite3_stmt* m_st;
    quint64 m_row = 0;
    mutable std::vector<std::pair<quint64, int>> m_types;   // the row it was asked in, and the type
};

// ---- PostgreSQL, on the driver's own connection ----

// An amount as the server writes a NUMERIC ("-12.3400"), read without a
// string; nothing for any other text (read as the driver's value is).
std::optional<Money> plainAmount(const char* p, int n)
{
    const bool negative = n > 0 && *p == '-';
    int i = negative ? 1 : 0;
    std::int64_t units = 0;
    int digits = 0, decimals = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i, ++digits)
        units = units * 10 + (p[i] - '0');
    if (i < n && p[i] == '.')
        for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i, ++decimals)
            units = units * 10 + (p[i] - '0');
    if (i != n || digits == 0 || digits > 14 || decimals > 4)
        return std::nullopt;
    for (; decimals < 4; ++decimals)
        units *= 10;
    return Money::fromUnits(negative ? -units : units);
}

// A statement's values as the texts libpq sends (NULL as none).
class ParamTexts {
public:
    explicit ParamTexts(const QVariantList& params)
    {
        m_texts.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            m_texts.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            m_values.push_back(v.isNull() ? nullptr : m_texts.back().constData());
        }
    }
    int count() const { return int(m_values.size()); }
    const char* const* data() const { return m_values.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_values;
};

class PgCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(const Session& s, PGconn* conn, const QString& sql, const QVariantList& params,
                                           QSqlError* error)
    {
        const ParamTexts values(params);
        PGresult* res = PQexecParams(conn, NumberedMarkers(sql).constData(), values.count(), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            *error = serverError(res, conn);
            PQclear(res);
            return nullptr;
        }
        return std::unique_ptr<RowCursor>(new PgCursor(s, res));
    }
    ~PgCursor() override { PQclear(m_res); }
    bool next() override { return ++m_row < m_rows; }
    bool isNull(int c) const override { return PQgetisnull(m_res, m_row, c) != 0; }
    qint64 integer(int c) const override
    {
        qint64 v = 0;
        const char* p = PQgetvalue(m_res, m_row, c);
        std::from_chars(p, p + PQgetlength(m_res, m_row, c), v);
        return v;
    }
    double real(int c) const override
    {
        double v = 0;
        const char* p = PQgetvalue(m_res, m_row, c);
        std::from_chars(p, p + PQgetlength(m_res, m_row, c), v);
        return v;
    }
    // As the driver gives it: exact NUMERIC text, a number for the other types.
    Money money(int c) const override
    {
        if (isNull(c))
            return Money::null();
        switch (PQftype(m_res, c)) {
        case kInt2:
        case kInt4:
        case kInt8: return Money::fromUnits(integer(c) * Money::kScale);
        case kFloat4:
        case kFloat8: return Money::fromDouble(real(c));
        default: {
            const char* p = PQgetvalue(m_res, m_row, c);
            const int n = PQgetlength(m_res, m_row, c);
            if (const std::optional<Money> m = plainAmount(p, n))
                return *m;
            return Money::fromInvariantString(QString::fromUtf8(p, n));
        }
        }
    }
    bool utf8(int c, const char** data, size_t* size) const override
    {
        *data = PQgetvalue(m_res, m_row, c);
        *size = size_t(PQgetlength(m_res, m_row, c));
        return true;
    }
    size_t appendText(int c, std::vector<char16_t>& out) const override
    {
        const int n = PQgetlength(m_res, m_row, c);
        const char* p = PQgetvalue(m_res, m_row, c);
        // Plain ASCII needs no decoder.
        bool ascii = true;
        for (int i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (ascii) {
            out.insert(out.end(), p, p + n);
            return size_t(n);
        }
        const QString t = QString::fromUtf8(p, n);
        appendUtf16(out, reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
        return size_t(t.size());
    }

protected:
    PgCursor(const Session& s, PGresult* res) : RowCursor(s), m_res(res), m_rows(PQntuples(res)) {}
    PGresult* m_res;
    int m_row = -1;
    int m_rows;

private:
    // The server's type numbers (pg_type.oid).
    static constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;
};

// The rows one at a time, as the server sends them (libpq's single-row mode).
class PgStreamCursor : public PgCursor {
public:
    // The statement it runs as is held until the rows end, so that a
    // failure among them is undone alone; null, with the error, when the
    // statement could not be sent (the statement is then the caller's).
    static std::unique_ptr<RowCursor> open(const Session& s, PGconn* conn, const QString& sql,
                                           const QVariantList& params, std::unique_ptr<StatementRun>& run,
                                           QSqlError* error)
    {
        const ParamTexts values(params);
        if (!PQsendQueryParams(conn, NumberedMarkers(sql).constData(), values.count(), nullptr, values.data(),
                               nullptr, nullptr, 0)) {
            *error = serverError(nullptr, conn);
            return nullptr;
        }
        PQsetSingleRowMode(conn);
        run->streaming();
        // The first answer tells a statement the server refused from one that runs.
        auto cursor = std::unique_ptr<PgStreamCursor>(new PgStreamCursor(s, conn, PQgetResult(conn)));
        cursor->holdStatement(std::move(run));
        cursor->take();
        return cursor;
    }
    ~PgStreamCursor() override
    {
        // The rows not read are read and dropped: a request to stop would
        // end a transaction under way as failed. A failure among them is
        // still a failure.
        while (!m_done) {
            PQclear(m_res);
            m_res = PQgetResult(m_conn);
            take();
        }
    }
    bool next() override
    {
        if (!m_first) {
            PQclear(m_res);
            m_res = m_done ? nullptr : PQgetResult(m_conn);
            take();
        }
        m_first = false;
        if (m_res && PQresultStatus(m_res) == PGRES_SINGLE_TUPLE) {
            m_row = 0;
            return true;
        }
        return false;
    }

private:
    PgStreamCursor(const Session& s, PGconn* conn, PGresult* first) : PgCursor(s, first), m_conn(conn) {}
    // Notes the end or a failure in the answer just taken.
    void take()
    {
        if (m_done)
            return;
        const ExecStatusType status = m_res ? PQresultStatus(m_res) : PGRES_TUPLES_OK;
        if (status == PGRES_SINGLE_TUPLE)
            return;
        m_done = true;
        const bool bad = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
        const QSqlError error = bad ? serverError(m_res, m_conn) : QSqlError();
        // The connection is free for the next statement once its last answer is taken.
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
        if (bad)
            failed(error);
        else
            ended();
    }
    PGconn* m_conn;
    bool m_first = true;
    bool m_done = false;
};

// ---- any driver, through QtSql ----

class QtSqlCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(const Session& s, const QSqlDatabase& db, const QString& sql,
                                           const QVariantList& params, QSqlError* error)
    {
        auto c = std::unique_ptr<QtSqlCursor>(new QtSqlCursor(s, db));
        c->m_q.setForwardOnly(true);
        bool ok = c->m_q.prepare(sql);
        for (int i = 0; ok && i < params.size(); ++i)
            c->m_q.addBindValue(params[i]);
        if (!ok || !c->m_q.exec()) {
            *error = c->m_q.lastError();
            return nullptr;
        }
        return c;
    }
    bool next() override
    {
        if (m_q.next())
            return true;
        // A step that fails ends the rows with the query's error.
        if (m_q.lastError().isValid())
            failed(m_q.lastError());
        else
            ended();
        return false;
    }
    bool isNull(int c) const override { return m_q.isNull(c); }
    qint64 integer(int c) const override { return m_q.value(c).toLongLong(); }
    double real(int c) const override { return m_q.value(c).toDouble(); }
    Money money(int c) const override { return sqlvalue::toMoney(m_q.value(c)); }
    size_t appendText(int c, std::vector<char16_t>& out) const override
    {
        const QString t = m_q.value(c).toString();
        appendUtf16(out, reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
        return size_t(t.size());
    }

private:
    QtSqlCursor(const Session& s, const QSqlDatabase& db) : RowCursor(s), m_q(db) {}
    QSqlQuery m_q;
};

}

Fetched<std::unique_ptr<RowCursor>> OpenRowCursor(const Session& s, const QString& sql, const SqlParams& params,
                                                  CursorKind kind)
{
    QString refused;
    if (!AmountsStorable(params, &refused))
        return DbError::last();
    QVariantList values;
    for (const SqlParam& p : params)
        values.push_back(p.toVariant(s.dialect()));
    for (int attempt = 0;; ++attempt) {
        auto statement = std::make_unique<StatementRun>(s, sql);
        if (!statement->mayRun())
            return DbError::last();
        NoteStatement(sql, values);
        // A server connection lost meanwhile is made again first, as for any statement.
        if (!s.ensureConnected())
            return DbError::last();
        const QSqlDatabase db = s.database();
        if (!db.isOpen()) {
            const DbError closed{DbFailure::ConnectionLost, QStringLiteral("The database is not open.")};
            statement->fail(closed);
            return closed;
        }
        QSqlError error;
        std::unique_ptr<RowCursor> cursor;
        bool server = false;
        if (kind != CursorKind::QtSql) {
            if (sqlite3* h = SqliteHandleOf(db)) {
                cursor = SqliteCursor::open(s, h, sql, values, &error);
            } else if (PGconn* h = ServerHandleOf(db); h && PQtransactionStatus(h) != PQTRANS_ACTIVE) {
                // (A connection busy with a result it still streams takes the
                // statement through the driver.)
                server = true;
                cursor = kind == CursorKind::Stream ? PgStreamCursor::open(s, h, sql, values, statement, &error)
                                                    : PgCursor::open(s, h, sql, values, &error);
            }
        }
        if (!cursor && !server)
            cursor = QtSqlCursor::open(s, db, sql, values, &error);
        if (cursor && !cursor->failed()) {
            if (statement)   // a streamed one holds its statement until its rows end
                statement->finish(true);
            return Fetched<std::unique_ptr<RowCursor>>(std::move(cursor));
        }
        // What the statement met, recorded as for any statement (a streamed
        // one refused at its first answer recorded it already).
        if (!cursor) {
            DatabaseErrorText(error);
            s.checkConnection();
            statement->fail(DbError::last());
        }
        const DbError met = cursor ? cursor->error() : DbError::last();
        // A server connection found lost only now: outside a transaction a
        // read is safe to run once more, on a new one. (Run again through
        // the driver, a statement that failed would fail once more, hiding
        // the reason.)
        if (server && met.kind == DbFailure::ConnectionLost && attempt == 0 && !s.isTransactionActive())
            continue;
        met.restore();
        return met;
    }
}
