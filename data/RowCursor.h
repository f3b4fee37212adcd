#pragma once
#include "Database.h"
#include "Money.h"
#include <memory>
#include <vector>

class QSqlError;

// Reads the rows of one statement on the session's connection, column by
// column (from 0), without a variant or a string per value: through the
// engine's own client library on the connection the driver lends (SQLite or
// PostgreSQL), else through QtSql. For lists of many rows.
class RowCursor {
public:
    virtual ~RowCursor();
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;
    // Moves to the next row; false at the end or on a failure (failed()).
    virtual bool next() = 0;
    // Whether the rows ended on a failure, and what it met (also the
    // thread's last failure then, as for any statement).
    bool failed() const { return m_failed; }
    const DbError& error() const { return m_failure; }
    virtual bool isNull(int column) const = 0;
    // Numbers and amounts as the driver's value converts: 0 (null for an
    // amount) for NULL, and a text where a number belongs read as a text.
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual Money money(int column) const = 0;
    // Appends the text as UTF-16 and returns its length.
    virtual size_t appendText(int column, std::vector<char16_t>& out) const = 0;
    QString text(int column) const;
    // The text's UTF-8 bytes as the engine holds them, valid until the next
    // call on the cursor; false when it holds none (then use appendText).
    virtual bool utf8(int column, const char** data, size_t* size) const
    {
        (void)column, (void)data, (void)size;
        return false;
    }

    // The statement a streamed cursor runs as, kept until its rows end.
    void holdStatement(std::unique_ptr<StatementRun> run) { m_run = std::move(run); }

protected:
    explicit RowCursor(const Session& s) : m_session(s) {}
    // The rows ended on a failure: recorded as a failed statement's is (a
    // broken connection found), and a streamed statement undone alone.
    void failed(const QSqlError& error);
    // The rows ended at their end: a streamed statement is kept.
    void ended();

private:
    Session m_session;
    std::unique_ptr<StatementRun> m_run;
    bool m_failed = false;
    DbError m_failure{};
};

enum class CursorKind { Any, QtSql, Stream };
// Runs a statement with "?" markers; the failure it met when it does not
// run. QtSql forces the driver's own interface. Stream has the server send
// the rows one at a time rather than the whole result at once (SQLite always
// steps through them): a result of hundreds of thousands of rows is then
// never held whole, which cost the program more time than the server's work.
// Until its last row has been read (or the cursor is gone) the session's
// connection serves no other statement. A streamed read that fails after
// its first rows, inside a transaction, is undone alone as any statement
// (the transaction stays usable where it would after a failed statement).
Fetched<std::unique_ptr<RowCursor>> OpenRowCursor(const Session& s, const QString& sql, const SqlParams& params = {},
                                                  CursorKind kind = CursorKind::Any);
