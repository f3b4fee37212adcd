/*
 * Sets up four date-range readers over existing table records. Each constructor replaces the
 * inherited parameters with two date buffers, bound in order to the two ? markers of its
 * defaultSql, which fills in the record's column list from selectList(); all but the movement list
 * are made read-only.
 */
#include "TableRecords.h"

CMovimentiListAccessor::CMovimentiListAccessor()
{
    // Cleared first, so the two dates are the only parameters and the first one takes the first
    // marker.
    clearParams();
    addParam(records::BufferType::DT, &m_dataFrom);
    addParam(records::BufferType::DT, &m_dataTo);
}

QString CMovimentiListAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT %1 FROM Movimenti WHERE Data BETWEEN ? AND ? ORDER BY Data DESC").arg(selectList());
}

CScadenzeRangeAccessor::CScadenzeRangeAccessor()
{
    setReadOnly();
    clearParams();
    addParam(records::BufferType::DT, &m_dataInit);
    addParam(records::BufferType::DT, &m_dataEnd);
}

QString CScadenzeRangeAccessor::defaultSql(Dialect) const
{
    // Only entries lying wholly inside the period are read: one starting before the first date or
    // ending after the second is left out.
    return QStringLiteral("SELECT %1 FROM Scadenze WHERE DataInit >= ? AND DataEnd <= ?").arg(selectList());
}

CFattureRangeAccessor::CFattureRangeAccessor()
{
    setReadOnly();
    clearParams();
    addParam(records::BufferType::DT, &m_dataFrom);
    addParam(records::BufferType::DT, &m_dataTo);
}

QString CFattureRangeAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT %1 FROM Fatture WHERE Data BETWEEN ? AND ? ORDER BY Data DESC").arg(selectList());
}

CPrimaNotaRangeAccessor::CPrimaNotaRangeAccessor()
{
    setReadOnly();
    clearParams();
    addParam(records::BufferType::DT, &m_dataFrom);
    addParam(records::BufferType::DT, &m_dataTo);
}

QString CPrimaNotaRangeAccessor::defaultSql(Dialect) const
{
    return QStringLiteral("SELECT %1 FROM PrimaNota WHERE Data BETWEEN ? AND ?").arg(selectList());
}
