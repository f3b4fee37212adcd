/*
 * Runs one SQL statement and keeps its whole result as flat cells. SQLite and PostgreSQL
 * connections are driven through their C interfaces, and any other connection goes through
 * `Command`. `exec` wraps each run in a `StatementRun`, then `run` picks the engine. Each run
 * clears the previous result and appends one `Cell` per column of each row, so `m_cells` is
 * row-major with `m_columns` cells to a row. Every cell's text sits in the single `m_texts`
 * buffer. The `Native` handles are kept between runs and replaced whenever the connection under
 * the session changes. The readers `text`, `money` and `date` turn a cell back into a value.
 */
#include "BulkStatement.h"
#include <QtCore/QLocale>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <atomic>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

// Turns each `?` outside single quotes into `$1`, `$2` and so on, counting from the left. For
// example, `a = ? AND b = '?' AND c = ?` becomes `a = $1 AND b = '?' AND c = $2`. A doubled quote
// `''` inside a literal toggles twice, so the quoted state stays right.
QByteArray NumberedMarkers(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    bool quoted = false;
    int n = 0;
    for (QChar c : sql) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u'?' && !quoted)
            out += u'$' + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

namespace {
// An engine's failure, recorded and told as the driver's would be.
QString failed(const QString& text, const QString& code)
{
    // Wraps the engine's message and code in a statement-error `QSqlError`, so callers get the
    // same wording as from driver failures.
    return DatabaseErrorText(QSqlError(QString(), text, QSqlError::StatementError, code));
}

// Numbers the server-side statement names. It is atomic, so statements run from different threads
// still get distinct names within the process.
std::atomic<int> g_names{0};
}

// Engine handles for one connection. Only one of `lite` or `server` is set, and `statement` is
// used only on SQLite.
struct BulkStatement::Native {
    sqlite3* lite = nullptr;
    sqlite3_stmt* statement = nullptr;
    PGconn* server = nullptr;
    int backend = 0;   // a connection made again may come at the same address
    QByteArray name;   // of the statement prepared on the server

    // Releases the SQLite prepared statement. `sqlite3_finalize` accepts a null pointer, so a
    // `Native` made for a server connection is destroyed without effect.
    ~Native() { sqlite3_finalize(statement); }
};

// `once` marks a statement run rarely. SQLite then prepares it without the persistent hint, and
// the server runs it unprepared each time.
BulkStatement::BulkStatement(const Session& s, QString sql, bool once)
    : m_session(s), m_sql(std::move(sql)), m_once(once)
{
}

BulkStatement::~BulkStatement()
{
    // Only a server statement that was actually prepared under a name has anything to release.
    if (!m_native || !m_native->server || m_native->name.isEmpty())
        return;
    // Released only on the connection it was prepared on, and only where the
    // release cannot fail a transaction.
    const QSqlDatabase db = m_session.database();
    PGconn* now = db.isOpen() ? ServerHandleOf(db) : nullptr;
    // Same pointer, same backend process and a usable connection together show that the named
    // statement still exists on the server.
    if (now == m_native->server && PQstatus(now) == CONNECTION_OK && PQbackendPID(now) == m_native->backend
        && (PQtransactionStatus(now) == PQTRANS_IDLE || PQtransactionStatus(now) == PQTRANS_INTRANS))
        PQclear(PQexec(now, "DEALLOCATE " + m_native->name));
}

bool BulkStatement::exec(const SqlParams& params, QString* error)
{
    // `StatementRun` must allow the statement before anything runs. `finish` is told the outcome
    // afterwards, so every run is reported whether it fails or not.
    StatementRun statement(m_session, m_sql);
    if (!statement.mayRun()) {
        *error = statement.error();
        return false;
    }
    const bool ran = run(params, error);
    statement.finish(ran);
    return ran;
}

bool BulkStatement::run(const SqlParams& params, QString* error)
{
    // The previous result is dropped first. A failure therefore never leaves stale rows readable.
    m_cells.clear();
    m_texts.clear();
    m_columns = 0;
    // Amount parameters are checked before any engine is touched. A rejected parameter returns
    // with `error` set by `AmountsStorable`.
    if (!AmountsStorable(params, error))
        return false;
    if (!m_session.ensureConnected()) {
        *error = m_session.lastError();
        return false;
    }
    const QSqlDatabase db = m_session.database();
    if (!db.isOpen()) {
        *error = QStringLiteral("The database is not open.");
        return false;
    }
    sqlite3* lite = SqliteHandleOf(db);
    PGconn* server = lite ? nullptr : ServerHandleOf(db);
    // Falls back to `Command` when the handle is neither an SQLite nor a PostgreSQL one, or when
    // the server connection is still busy with a query (`PQTRANS_ACTIVE`).
    if (!lite && (!server || PQtransactionStatus(server) == PQTRANS_ACTIVE))
        return viaCommand(params, error);

    const Dialect dialect = m_session.dialect();
    // Observed statements are noted with their parameter values before running, as `Command` would
    // be. This is what lets a caller capture them.
    if (StatementsObserved()) {
        QVariantList values;
        for (const SqlParam& p : params)
            values.push_back(p.toVariant(dialect));
        NoteStatement(m_sql, values);
    }
    // The server's backend process id tells a reconnection apart from the old connection even when
    // libpq reuses the same `PGconn` address.
    const int backend = server ? PQbackendPID(server) : 0;
    if (!m_native || m_native->lite != lite || m_native->server != server || m_native->backend != backend) {
        // A connection made again since needs the statement again.
        m_native = std::make_unique<Native>();
        m_native->lite = lite;
        m_native->server = server;
        m_native->backend = backend;
    }

    if (lite) {
        sqlite3_stmt*& st = m_native->statement;
        const auto fail = [&] {
            *error = failed(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(lite))),
                            QString::number(sqlite3_extended_errcode(lite)));
            if (st) {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
            m_cells.clear();
            m_texts.clear();
            m_session.checkConnection();
            return false;
        };
        // The statement is prepared once per `Native` and reused on later runs, so only parameters
        // change between runs. On failure the half-made statement is finalised and cleared, and
        // the next run tries again.
        if (!st) {
            const QByteArray sql = m_sql.toUtf8();
            if (sqlite3_prepare_v3(lite, sql.constData(), int(sql.size()), m_once ? 0 : SQLITE_PREPARE_PERSISTENT, &st,
                                   nullptr)
                != SQLITE_OK) {
                sqlite3_finalize(st);
                st = nullptr;
                return fail();
            }
        }
        // Clears leftovers from an earlier run. Any parameter this run does not bind then reads as
        // NULL.
        sqlite3_clear_bindings(st);
        // Texts go as UTF-8, held until the statement has run: UTF-16 the
        // engine would convert a character at a time.
        std::vector<QByteArray> texts(params.size());
        for (int i = 0; i < int(params.size()); ++i) {
            // SQLite parameters are numbered from 1, so parameter `i` binds at `i + 1`.
            const QVariant v = params[size_t(i)].toVariant(dialect);
            int rc;
            if (v.isNull()) {
                rc = sqlite3_bind_null(st, i + 1);
            } else {
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
                case QMetaType::Double: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
                case QMetaType::QByteArray: {
                    texts[size_t(i)] = v.toByteArray();
                    const QByteArray& b = texts[size_t(i)];
                    // Byte arrays bind as blobs. Every other non-numeric type goes in as UTF-8
                    // text.
                    rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_STATIC);
                    break;
                }
                default: {
                    texts[size_t(i)] = v.toString().toUtf8();
                    const QByteArray& t = texts[size_t(i)];
                    rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_STATIC);
                }
                }
            }
            if (rc != SQLITE_OK)
                return fail();
        }
        const int columns = sqlite3_column_count(st);
        int rc;
        // Each step appends one cell per column. A NULL column still takes its cell, which is left
        // empty by the `continue`, so column positions stay aligned.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                Cell& cell = m_cells.emplace_back();
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: continue;
                case SQLITE_INTEGER: cell.kind = Kind::Integer; break;
                case SQLITE_FLOAT: cell.kind = Kind::Real; break;
                default:
                    // The text is copied into `m_texts` before the numeric reads below.
                    addText(cell, reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                }
                // Integer and real are read for every non-null cell, text included, so a numeric
                // text still answers as a number.
                cell.integer = sqlite3_column_int64(st, c);
                cell.real = sqlite3_column_double(st, c);
            }
        // Stepping that ends in anything other than `SQLITE_DONE` is an error, even when some rows
        // were already collected; `fail` discards them.
        if (rc != SQLITE_DONE)
            return fail();
        // Reset lets the next run step again. Clearing the bindings drops the pointers into
        // `texts`, which is freed on return.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        m_columns = columns;
        return true;
    }

    // Prefers the result's own message and SQLSTATE. With no result it uses the connection's
    // message, and the SQLSTATE is appended to the text as well.
    const auto fail = [&](PGresult* r) {
        const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(server));
        if (code)
            text += QStringLiteral("(%1)").arg(QLatin1String(code));
        *error = failed(text, code ? QString::fromLatin1(code) : QString());
        PQclear(r);
        m_cells.clear();
        m_texts.clear();
        // A lost connection took the prepared statement with it.
        if (m_session.checkConnection())
            m_native.reset();
        return false;
    };
    // The name is set only after a successful prepare. A failed prepare is therefore tried again
    // on the next run.
    if (m_native->name.isEmpty() && !m_once) {
        const QByteArray name = "vorna_bulk_" + QByteArray::number(++g_names);
        PGresult* r = PQprepare(server, name.constData(), NumberedMarkers(m_sql).constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            return fail(r);
        PQclear(r);
        m_native->name = name;
    }
    // A NULL parameter leaves its `values` entry null, which libpq sends as SQL NULL. Its length
    // and format entries are then not used.
    std::vector<QByteArray> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const QVariant v = params[i].toVariant(dialect);
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: texts[i] = QByteArray::number(v.toLongLong()); break;
        // The shortest text that reads back as the same double.
        case QMetaType::Double: texts[i] = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); break;
        case QMetaType::QByteArray:
            texts[i] = v.toByteArray();
            // Format 1 sends the bytes as binary, so they need no escaping. Every other value
            // travels as text (format 0).
            formats[i] = 1;
            break;
        default: texts[i] = v.toString().toUtf8();
        }
        values[i] = texts[i].constData();
        lengths[i] = int(texts[i].size());
    }
    // Results are always asked for in text format (the last argument 0), which is why each cell
    // below is parsed from text.
    PGresult* r = m_once ? PQexecParams(server, NumberedMarkers(m_sql).constData(), int(params.size()), nullptr,
                                        values.data(), lengths.data(), formats.data(), 0)
                         : PQexecPrepared(server, m_native->name.constData(), int(params.size()), values.data(),
                                          lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        return fail(r);
    const int rows = PQntuples(r), columns = PQnfields(r);
    // The server reports the row count up front, so the cell vector is sized once.
    m_cells.reserve(size_t(rows) * size_t(columns));
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c) {
            Cell& cell = m_cells.emplace_back();
            if (PQgetisnull(r, row, c))
                continue;
            const char* p = PQgetvalue(r, row, c);
            const int size = PQgetlength(r, row, c);
            // Server cells are always `Kind::Text`, keeping the exact text the server sent.
            addText(cell, p, size);
            // A whole number is both; any other text is read as a real number.
            if (const auto [at, ec] = std::from_chars(p, p + size, cell.integer); ec == std::errc() && at == p + size)
                cell.real = double(cell.integer);
            else
                std::from_chars(p, p + size, cell.real);
        }
    PQclear(r);
    m_columns = columns;
    return true;
}

bool BulkStatement::viaCommand(const SqlParams& params, QString* error)
{
    Command c(m_session);
    if (!c.open(m_sql, params)) {
        *error = c.lastError();
        return false;
    }
    // `Command` columns are numbered from 1, while the cells keep the same row-major order as the
    // direct paths.
    const int columns = c.columnCount();
    for (bool row = c.moveFirst(); row; row = c.moveNext())
        for (int k = 1; k <= columns; ++k) {
            Cell& cell = m_cells.emplace_back();
            const QVariant v = c.value(k);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong: cell.kind = Kind::Integer; break;
            case QMetaType::Double: cell.kind = Kind::Real; break;
            default: {
                const QByteArray text = v.toString().toUtf8();
                addText(cell, text.constData(), text.size());
            }
            }
            // As on SQLite, every non-null cell also carries its value read as an integer and as a
            // real, with 0 where `Command` gives none.
            cell.integer = c.int64Value(k).value_or(0);
            cell.real = c.doubleValue(k).value_or(0);
        }
    m_columns = columns;
    return true;
}

// Cells hold an offset and length into the shared `m_texts` buffer rather than a string each. For
// example, `ab` then `cde` put the second text at offset 2 with size 3.
void BulkStatement::addText(Cell& c, const char* text, qsizetype size)
{
    c.kind = Kind::Text;
    c.textAt = m_texts.size();
    c.textSize = size;
    m_texts.append(text, size);
}

// A NULL cell gives an empty string. Numbers are written back in decimal, with reals in their
// shortest exact form.
QString BulkStatement::text(int row, int column) const
{
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Kind::Null: return {};
    case Kind::Integer: return QString::number(c.integer);
    case Kind::Real: return QString::number(c.real, 'g', QLocale::FloatingPointShortest);
    case Kind::Text: break;
    }
    return QString::fromUtf8(textOf(c));
}

Money BulkStatement::money(int row, int column) const
{
    // As sqlvalue::toMoney reads what the driver gives: the server's exact
    // text, SQLite's number.
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Kind::Null: return Money::null();
    // An integer cell is a whole amount, scaled up by `Money::kScale` into units.
    case Kind::Integer: return Money::fromUnits(c.integer * Money::kScale);
    case Kind::Real: return Money::fromDouble(c.real);
    case Kind::Text: break;
    }
    // Server amounts arrive here as text and are parsed without rounding through a double.
    return Money::fromInvariantString(QString::fromLatin1(textOf(c)));
}

// A real cell is handed to `DateTime` as a number. An integer cell is read like SQL text from its
// decimal digits.
DateTime BulkStatement::date(int row, int column) const
{
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Kind::Null: return DateTime::null();
    case Kind::Real: return DateTime(c.real);
    case Kind::Integer: return DateTime::fromSqlText(QString::number(c.integer));
    case Kind::Text: break;
    }
    return DateTime::fromSqlText(QString::fromLatin1(textOf(c)));
}
