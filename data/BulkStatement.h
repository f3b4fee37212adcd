#pragma once
#include "Database.h"
#include <memory>
#include <vector>

// A statement of many values run again and again on one session, as an
// import runs its batches: prepared once through the engine's own client
// library on the session's connection, each value bound straight from its
// parameter. Through QtSql every bound value also goes through a name made
// for it and a hash, which for a batch of thousands of values cost more than
// the engine's work. Without an engine handle (another driver, or a server
// connection still streaming a result) it runs as a Command would.
//
// Failures are recorded and checked as any statement's (busy, full disk, a
// lost connection); the rows a statement returns are read whole, straight
// from the engine, and each value is then read as the program's type: for
// thousands of rows QtSql's value objects also cost more than the engine.
// "?" markers numbered "$1", "$2", ... as libpq takes them (never inside quoted text).
QByteArray NumberedMarkers(const QString& sql);

class BulkStatement {
public:
    // A statement run once (`once`) is not prepared on the server: it goes
    // with its values in one round trip.
    BulkStatement(const Session& s, QString sql, bool once = false);
    ~BulkStatement();
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // Runs it with these values, in marker ("?") order; false with the
    // engine's message.
    bool exec(const SqlParams& params, QString* error);
    int rowCount() const { return m_columns > 0 ? int(m_cells.size() / size_t(m_columns)) : 0; }
    bool isNull(int row, int column) const { return cell(row, column).kind == Kind::Null; }
    // 0 for NULL.
    qint64 integer(int row, int column) const { return cell(row, column).integer; }
    double real(int row, int column) const { return cell(row, column).real; }
    // As Command reads them: null for NULL.
    QString text(int row, int column) const;
    Money money(int row, int column) const;
    DateTime date(int row, int column) const;

private:
    bool run(const SqlParams& params, QString* error);
    enum class Kind : char { Null, Integer, Real, Text };
    struct Cell {
        qint64 integer = 0;
        double real = 0;
        qsizetype textAt = 0, textSize = 0;   // in m_texts
        Kind kind = Kind::Null;
    };
    const Cell& cell(int row, int column) const { return m_cells[size_t(row) * size_t(m_columns) + size_t(column)]; }
    QByteArrayView textOf(const Cell& c) const { return QByteArrayView(m_texts).sliced(c.textAt, c.textSize); }
    void addText(Cell& c, const char* text, qsizetype size);
    struct Native;
    bool viaCommand(const SqlParams& params, QString* error);
    Session m_session;
    QString m_sql;
    bool m_once = false;
    std::unique_ptr<Native> m_native;
    int m_columns = 0;
    std::vector<Cell> m_cells;
    QByteArray m_texts;
};
