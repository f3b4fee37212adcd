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
// lost connection); the rows a statement returns are read whole, as integers
// or as real numbers.
// "?" markers numbered "$1", "$2", ... as libpq takes them (never inside quoted text).
QByteArray NumberedMarkers(const QString& sql);

class BulkStatement {
public:
    BulkStatement(const Session& s, QString sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // Runs it with these values, in marker ("?") order; false with the
    // engine's message.
    bool exec(const SqlParams& params, QString* error);
    int rowCount() const { return m_columns > 0 ? int(m_values.size() / size_t(m_columns)) : 0; }
    // 0 for NULL.
    qint64 integer(int row, int column) const { return m_values[size_t(row) * size_t(m_columns) + size_t(column)]; }
    double real(int row, int column) const { return m_reals[size_t(row) * size_t(m_columns) + size_t(column)]; }

private:
    struct Native;
    bool viaCommand(const SqlParams& params, QString* error);
    Session m_session;
    QString m_sql;
    std::unique_ptr<Native> m_native;
    int m_columns = 0;
    std::vector<qint64> m_values;
    std::vector<double> m_reals;
};
