/*
 * Opens forward-only row cursors over an SQL query, choosing an implementation by the connection's
 * driver. OpenRowCursor converts the parameters once, then uses the driver's native sqlite3
 * handle, or its PGconn when that connection is idle, and falls back to QSqlQuery otherwise. The
 * SQLite cursor steps a prepared statement row by row. The PostgreSQL cursor walks a result that
 * libpq holds whole in memory. Every cursor needs next() to return true before its column readers
 * are used, and text() gathers a column through appendText.
 */
#include "RowCursor.h"
#include "BulkStatement.h"
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

QString RowCursor::text(int column) const
{
    // Each implementation appends UTF-16 code units, and the QString is built from exactly those
    // units.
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
    static std::unique_ptr<RowCursor> open(sqlite3* db, const QString& sql, const QVariantList& params)
    {
        sqlite3_stmt* st = nullptr;
        // The length is in bytes, two per UTF-16 unit. On failure the statement, which may be
        // null, is finalized and no cursor is returned.
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return nullptr;
        }
        // The cursor owns the statement before binding starts, so an early return on a failed bind
        // finalizes it through the destructor.
        auto cursor = std::unique_ptr<SqliteCursor>(new SqliteCursor(st));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            int rc;
            // SQLite placeholders count from 1. Doubles bind as real, Int and LongLong as 64-bit
            // integers, and any other type as its toString() text.
            if (v.isNull())
                rc = sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Double)
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else {
                const QString t = v.toString();
                // SQLITE_TRANSIENT makes SQLite copy the text, since t is destroyed at the end of
                // this block.
                rc = sqlite3_bind_text16(st, i + 1, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                return nullptr;
        }
        return cursor;
    }
    ~SqliteCursor() override { sqlite3_finalize(m_st); }
    bool next() override
    {
        const int rc = sqlite3_step(m_st);
        // Any code other than ROW or DONE marks a failure, so a false return from next() can be
        // told apart from a plain end of rows through failed().
        m_failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        return rc == SQLITE_ROW;
    }
    bool failed() const override { return m_failed; }
    bool isNull(int c) const override { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    qint64 integer(int c) const override { return sqlite3_column_int64(m_st, c); }
    double real(int c) const override { return sqlite3_column_double(m_st, c); }
    size_t appendText(int c, std::vector<char16_t>& out) const override
    {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_st, c));
        // The text pointer is fetched before the byte count, the order SQLite asks for so the
        // count describes the UTF-16 form just produced.
        const size_t n = size_t(sqlite3_column_bytes16(m_st, c)) / 2;
        if (p)
            appendUtf16(out, p, n);
        // A NULL column yields a null pointer: nothing is appended and 0 is returned.
        return p ? n : 0;
    }

private:
    explicit SqliteCursor(sqlite3_stmt* st) : m_st(st) {}
    sqlite3_stmt* m_st;
    bool m_failed = false;
};

// ---- PostgreSQL, on the driver's own connection ----

class PgCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(PGconn* conn, const QString& sql, const QVariantList& params)
    {
        // The UTF-8 copies must outlive PQexecParams, because values holds pointers into them.
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        texts.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            // A null parameter stays a null pointer, which libpq sends as SQL NULL. All other
            // parameters go as text, with no types given.
            texts.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            values.push_back(v.isNull() ? nullptr : texts.back().constData());
        }
        // The final 0 asks for text-format results, which is why integer() and real() parse
        // digits.
        PGresult* res = PQexecParams(conn, NumberedMarkers(sql).constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        // Only a row-returning status counts. Any other status, including a command that returns
        // no rows, clears the result and yields no cursor.
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            PQclear(res);
            return nullptr;
        }
        return std::unique_ptr<RowCursor>(new PgCursor(res));
    }
    ~PgCursor() override { PQclear(m_res); }
    // m_row starts at -1, so the first call moves to row 0. With 0 rows the first call already
    // returns false.
    bool next() override { return ++m_row < m_rows; }
    bool isNull(int c) const override { return PQgetisnull(m_res, m_row, c) != 0; }
    qint64 integer(int c) const override
    {
        qint64 v = 0;
        const char* p = PQgetvalue(m_res, m_row, c);
        // A value from_chars cannot parse leaves v at 0. For example "42" gives 42, while the
        // empty text of a NULL gives 0.
        std::from_chars(p, p + PQgetlength(m_res, m_row, c), v);
        return v;
    }
    double real(int c) const override
    {
        double v = 0;
        const char* p = PQgetvalue(m_res, m_row, c);
        // Parsed the same way: "3.5" gives 3.5, and an unparsable value gives 0.
        std::from_chars(p, p + PQgetlength(m_res, m_row, c), v);
        return v;
    }
    size_t appendText(int c, std::vector<char16_t>& out) const override
    {
        const int n = PQgetlength(m_res, m_row, c);
        const char* p = PQgetvalue(m_res, m_row, c);
        // Plain ASCII needs no decoder.
        bool ascii = true;
        // Each ASCII byte widens to one UTF-16 unit, so "kg" is copied as 2 units without
        // decoding.
        for (int i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (ascii) {
            out.insert(out.end(), p, p + n);
            return size_t(n);
        }
        // Any other byte sends the value through the UTF-8 decoder. The count returned is in
        // UTF-16 units, not bytes: the three bytes of "€" give 1.
        const QString t = QString::fromUtf8(p, n);
        appendUtf16(out, reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
        return size_t(t.size());
    }

private:
    explicit PgCursor(PGresult* res) : m_res(res), m_rows(PQntuples(res)) {}
    PGresult* m_res;
    int m_row = -1;
    int m_rows;
};

// ---- any driver, through QtSql ----

class QtSqlCursor : public RowCursor {
public:
    static std::unique_ptr<RowCursor> open(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
    {
        auto c = std::unique_ptr<QtSqlCursor>(new QtSqlCursor(db));
        // Set before prepare and exec, so the query does not keep already-read rows for scrolling
        // back.
        c->m_q.setForwardOnly(true);
        if (!c->m_q.prepare(sql))
            return nullptr;
        for (const QVariant& v : params)
            c->m_q.addBindValue(v);
        if (!c->m_q.exec())
            return nullptr;
        return c;
    }
    bool next() override { return m_q.next(); }
    bool isNull(int c) const override { return m_q.isNull(c); }
    // A NULL or unconvertible value gives 0.
    qint64 integer(int c) const override { return m_q.value(c).toLongLong(); }
    double real(int c) const override { return m_q.value(c).toDouble(); }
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

// The driver's handle when it is of the type named (the name of the
// handle's type as the driver declares it).
template <class T>
T* handleOf(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    // The driver exposes its native handle as a QVariant whose data is a pointer of the
    // driver-declared type. The type name is checked before that pointer is read.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || !h.typeName())
        return nullptr;
    for (const char* name : typeNames)
        if (std::strcmp(h.typeName(), name) == 0)
            return *static_cast<T* const*>(h.constData());
    // The result is null when there is no driver or no valid handle, or when none of the names
    // match.
    return nullptr;
}
}

std::unique_ptr<RowCursor> OpenRowCursor(const Session& s, const QString& sql, const SqlParams& params, CursorKind kind)
{
    QVariantList values;
    // Parameters are converted once for the session's dialect and reused on a second attempt.
    for (const SqlParam& p : params)
        values.push_back(p.toVariant(s.dialect()));
    // The attempt counter allows at most one repeat, which happens only after a lost PostgreSQL
    // connection.
    for (int attempt = 0;; ++attempt) {
        // A server connection lost meanwhile is made again first, as for any statement.
        if (!s.ensureConnected())
            return nullptr;
        const QSqlDatabase db = s.database();
        if (!db.isOpen())
            return nullptr;
        // Native cursors are tried only for CursorKind::Any. Every other kind goes straight to
        // QtSql.
        if (kind == CursorKind::Any) {
            if (sqlite3* h = handleOf<sqlite3>(db, {"sqlite3*"}))
                return SqliteCursor::open(h, sql, values);
            // The driver's connection may be busy with a result it still streams:
            // then the statement goes through the driver.
            PGconn* h = handleOf<PGconn>(db, {"pg_conn*", "PGconn*"});
            // PQTRANS_ACTIVE means a command is still in progress on that connection.
            if (h && PQtransactionStatus(h) != PQTRANS_ACTIVE) {
                if (auto c = PgCursor::open(h, sql, values))
                    return c;
                // The connection was found lost only now: outside a transaction
                // a read is safe to run once more, on a new one.
                if (s.checkConnection()) {
                    // A second loss in a row, or a loss inside a transaction, gives no cursor.
                    // Otherwise the loop reconnects through ensureConnected and runs the read
                    // again.
                    if (attempt > 0 || s.isTransactionActive())
                        return nullptr;
                    continue;
                }
            }
        }
        // This path is also reached when the native PostgreSQL cursor failed but the connection is
        // still there: the statement then runs once more through QtSql.
        return QtSqlCursor::open(db, sql, values);
    }
}
