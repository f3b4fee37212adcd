#include "RowCursor.h"
#include "BulkStatement.h"
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>
#include <charconv>
#include <cstring>
#include <optional>
#include <libpq-fe.h>
#include <sqlite3.h>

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

// ---- SQLite, on the driver's own handle ----

class SqliteCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(sqlite3* db, const QString& sql, const QVariantList& params, QString* error)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK || !st) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            return nullptr;
        }
        auto cursor = std::unique_ptr<SqliteCursor>(new SqliteCursor(st));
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
                *error = QString::fromUtf8(sqlite3_errmsg(db));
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
        m_failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        if (m_failed)
            m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_st)));
        return rc == SQLITE_ROW;
    }
    bool failed() const override { return m_failed; }
    QString error() const override { return m_error; }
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
    explicit SqliteCursor(sqlite3_stmt* st) : m_st(st) {}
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
    bool m_failed = false;
    QString m_error;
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
    static std::unique_ptr<RowCursor> open(PGconn* conn, const QString& sql, const QVariantList& params, QString* error)
    {
        const ParamTexts values(params);
        PGresult* res = PQexecParams(conn, NumberedMarkers(sql).constData(), values.count(), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            *error = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
            PQclear(res);
            return nullptr;
        }
        return std::unique_ptr<RowCursor>(new PgCursor(res));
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
    explicit PgCursor(PGresult* res) : m_res(res), m_rows(PQntuples(res)) {}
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
    static std::unique_ptr<RowCursor> open(PGconn* conn, const QString& sql, const QVariantList& params, QString* error)
    {
        const ParamTexts values(params);
        if (!PQsendQueryParams(conn, NumberedMarkers(sql).constData(), values.count(), nullptr, values.data(),
                               nullptr, nullptr, 0)) {
            *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return nullptr;
        }
        PQsetSingleRowMode(conn);
        // The first answer tells a statement the server refused from one that runs.
        auto cursor = std::unique_ptr<PgStreamCursor>(new PgStreamCursor(conn, PQgetResult(conn)));
        if (cursor->m_failed) {
            *error = cursor->m_error;
            return nullptr;
        }
        return cursor;
    }
    ~PgStreamCursor() override
    {
        // The rows not read are read and dropped: a request to stop would
        // end a transaction under way as failed.
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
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
    bool failed() const override { return m_failed; }
    QString error() const override { return m_error; }

private:
    PgStreamCursor(PGconn* conn, PGresult* first) : PgCursor(first), m_conn(conn) { take(); }
    // Notes the end or a failure in the answer just taken.
    void take()
    {
        const ExecStatusType status = m_res ? PQresultStatus(m_res) : PGRES_TUPLES_OK;
        if (status == PGRES_SINGLE_TUPLE)
            return;
        m_done = true;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            m_failed = true;
            m_error = QString::fromUtf8(m_res ? PQresultErrorMessage(m_res) : PQerrorMessage(m_conn)).trimmed();
        }
        // The connection is free for the next statement once its last answer is taken.
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
    }
    PGconn* m_conn;
    bool m_first = true;
    bool m_done = false;
    bool m_failed = false;
    QString m_error;
};

// ---- any driver, through QtSql ----

class QtSqlCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
                                           QString* error)
    {
        auto c = std::unique_ptr<QtSqlCursor>(new QtSqlCursor(db));
        c->m_q.setForwardOnly(true);
        bool ok = c->m_q.prepare(sql);
        for (int i = 0; ok && i < params.size(); ++i)
            c->m_q.addBindValue(params[i]);
        if (!ok || !c->m_q.exec()) {
            *error = DatabaseErrorText(c->m_q.lastError());
            return nullptr;
        }
        return c;
    }
    bool next() override { return m_q.next(); }
    // A step that fails ends the rows with the query's error.
    bool failed() const override { return m_q.lastError().isValid(); }
    QString error() const override { return DatabaseErrorText(m_q.lastError()); }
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
    explicit QtSqlCursor(const QSqlDatabase& db) : m_q(db) {}
    QSqlQuery m_q;
};

}

std::unique_ptr<RowCursor> OpenRowCursor(const Session& s, const QString& sql, const SqlParams& params, CursorKind kind,
                                         QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    error->clear();
    if (!AmountsStorable(params, error))
        return nullptr;
    QVariantList values;
    for (const SqlParam& p : params)
        values.push_back(p.toVariant(s.dialect()));
    StatementRun statement(s, sql);
    if (!statement.mayRun()) {
        *error = statement.error();
        return nullptr;
    }
    NoteStatement(sql, values);
    const auto ran = [&statement](std::unique_ptr<RowCursor> c) {
        statement.finish(c != nullptr);
        return c;
    };
    for (int attempt = 0;; ++attempt) {
        // A server connection lost meanwhile is made again first, as for any statement.
        if (!s.ensureConnected()) {
            *error = s.lastError();
            return nullptr;
        }
        const QSqlDatabase db = s.database();
        if (!db.isOpen()) {
            *error = s.lastError();
            return nullptr;
        }
        if (kind != CursorKind::QtSql) {
            if (sqlite3* h = SqliteHandleOf(db))
                return ran(SqliteCursor::open(h, sql, values, error));
            // The driver's connection may be busy with a result it still streams:
            // then the statement goes through the driver.
            PGconn* h = ServerHandleOf(db);
            if (h && PQtransactionStatus(h) != PQTRANS_ACTIVE) {
                if (auto c = kind == CursorKind::Stream ? PgStreamCursor::open(h, sql, values, error)
                                                        : PgCursor::open(h, sql, values, error))
                    return ran(std::move(c));
                // The connection was found lost only now: outside a transaction
                // a read is safe to run once more, on a new one.
                if (s.checkConnection()) {
                    if (attempt > 0 || s.isTransactionActive())
                        return nullptr;
                    continue;
                }
                // The statement itself failed: run again through the driver it
                // would fail once more (in a transaction, only as aborted),
                // hiding the reason.
                return nullptr;
            }
        }
        return ran(QtSqlCursor::open(db, sql, values, error));
    }
}
