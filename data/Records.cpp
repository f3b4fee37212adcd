/*
 * Binds typed record buffers to SQL statements through Qt SQL. RecordBase opens a statement (the
 * text passed in, or else its defaultSql for the session's dialect), binds its parameters by
 * position, resolves each bound column to a result index once, and copies result values into the
 * Column buffers on every move. TableRecord adds writes to one table: it builds UPDATE and INSERT
 * statements from its bound non-key columns on the first write and keeps them prepared for later
 * writes. It also tracks the current row's key, so that updates target that row and a row it wrote
 * can be read back without a new query. Statements are taken from and returned to the Session
 * under their SQL text, so a later open of the same text reuses them.
 */
#include "Records.h"
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

using records::Binding;
using records::BufferType;
using schema::ColKind;

namespace {

QString errorText(const QSqlError& e)
{
    return DatabaseErrorText(e);
}

// '?' markers outside quoted literals and names.
int countMarkers(const QString& sql)
{
    int n = 0;
    // A null QChar means outside any quote; inside one, only the same quote character closes it.
    // So in "a = ? AND b = '?'" only the first marker counts, and a doubled quote as in 'it''s?'
    // closes and reopens, keeping the '?' inside.
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            ++n;
        }
    }
    return n;
}

template <class T>
Column<T>& col(const Binding& b)
{
    // Unchecked cast: T must match b.type, which store and toVariant pick case by case.
    return *static_cast<Column<T>*>(b.column);
}

QVariant nullOf(BufferType t, Dialect d)
{
    // A typed null lets the driver bind NULL with the column's type; money follows the form
    // toVariant uses for a non-null amount, text on PostgreSQL and a double elsewhere.
    switch (t) {
    case BufferType::I4:
    case BufferType::I2: return QVariant(QMetaType::fromType<int>());
    case BufferType::R8: return QVariant(QMetaType::fromType<double>());
    case BufferType::CY:
        return d == Dialect::PostgreSQL ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(QMetaType::fromType<double>());
    case BufferType::Bytes: return QVariant(QMetaType::fromType<QByteArray>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

// "YYYY-MM-DD HH:MM:SS" as the program writes it, read without the general
// date parser (lists read many dates); anything else goes the long way.
DateTime toDate(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString();
        // The fast path needs exactly 19 characters with '-' at positions 4 and 7, a space at 10
        // and ':' at 13 and 16, and digits everywhere else.
        if (s.size() == 19) {
            const QChar* p = s.constData();
            auto num = [&](int at, int len, int& out) {
                out = 0;
                for (int i = at; i < at + len; ++i) {
                    const char16_t c = p[i].unicode();
                    if (c < u'0' || c > u'9')
                        return false;
                    out = out * 10 + (c - u'0');
                }
                return true;
            };
            int y, mo, d, h, mi, se;
            if (p[4] == u'-' && p[7] == u'-' && p[10] == u' ' && p[13] == u':' && p[16] == u':' && num(0, 4, y)
                && num(5, 2, mo) && num(8, 2, d) && num(11, 2, h) && num(14, 2, mi) && num(17, 2, se)) {
                const DateTime dt(y, mo, d, h, mi, se);
                // An impossible date such as month 13 passes the digit checks but fails here, and
                // goes on to sqlvalue::toDateTime instead of being returned.
                if (dt.isValid())
                    return dt;
            }
        }
    }
    return sqlvalue::toDateTime(v);
}

// Copies one result value into its buffer.
void store(const Binding& b, const QVariant& v)
{
    // NULL sets the buffer's null flag and leaves no value, so callers can tell a NULL from 0 or
    // an empty text.
    if (v.isNull()) {
        switch (b.type) {
        case BufferType::I4: col<std::int32_t>(b).setNull(); break;
        case BufferType::I2: col<std::int16_t>(b).setNull(); break;
        case BufferType::R8: col<double>(b).setNull(); break;
        case BufferType::CY: col<Money>(b).setNull(); break;
        case BufferType::DT: col<DateTime>(b).setNull(); break;
        case BufferType::Text: col<QString>(b).setNull(); break;
        case BufferType::Bytes: col<QByteArray>(b).setNull(); break;
        }
        return;
    }
    switch (b.type) {
    case BufferType::I4: col<std::int32_t>(b).set(v.toInt()); break;
    case BufferType::I2: col<std::int16_t>(b).set(std::int16_t(v.toInt())); break;
    case BufferType::R8: col<double>(b).set(v.toDouble()); break;
    case BufferType::CY: col<Money>(b).set(sqlvalue::toMoney(v)); break;
    case BufferType::DT: col<DateTime>(b).set(toDate(v)); break;
    case BufferType::Text: {
        auto& c = col<QString>(b);
        c.value = v.toString();
        c.status = DBSTATUS_S_OK;
        // The length is counted in bytes, two per UTF-16 unit: "abc" gives 6.
        c.length = std::int32_t(c.value.size() * 2);
        break;
    }
    case BufferType::Bytes: col<QByteArray>(b).set(v.toByteArray()); break;
    }
}

}

namespace records {
BufferType bufferTypeOf(ColKind kind, bool wide)
{
    // SmallInt widens to I4 only for the names isWideSmallInt accepts (addColumn checks that); Bit
    // always stays I2, and any kind not listed falls back to I4.
    switch (kind) {
    case ColKind::Key:
    case ColKind::Int: return BufferType::I4;
    case ColKind::SmallInt: return wide ? BufferType::I4 : BufferType::I2;
    case ColKind::Bit: return BufferType::I2;
    case ColKind::Real: return BufferType::R8;
    case ColKind::Currency: return BufferType::CY;
    case ColKind::DateTime: return BufferType::DT;
    case ColKind::Text:
    case ColKind::Memo: return BufferType::Text;
    case ColKind::Binary: return BufferType::Bytes;
    }
    return BufferType::I4;
}
}

// ---- RecordBase ---------------------------------------------------------------

RecordBase::~RecordBase()
{
    releaseQuery();
}

void RecordBase::releaseQuery()
{
    // The statement goes back to the session under its SQL text for reuse; m_sql is cleared so
    // that no text outlives its query.
    if (m_query)
        m_session.returnPrepared(m_sql, std::move(m_query));
    m_query.reset();
    m_sql.clear();
}

void RecordBase::addColumn(const char* name, ColKind kind, int width, void* column)
{
    // For Memo and Binary the width passed is replaced by the schema maxima, which toVariant uses
    // to cut text and to refuse bytes.
    Binding b{name, kind, records::bufferTypeOf(kind, name && records::isWideSmallInt(name)), width, column};
    if (kind == ColKind::Memo)
        b.width = schema::kMemoMaxChars;
    else if (kind == ColKind::Binary)
        b.width = schema::kBinaryMaxBytes;
    m_bindings.push_back(b);
}

HRESULT RecordBase::OpenRowset(const Session& session, const QString& sqlText, const SqlParams& extra)
{
    // Only a failed open keeps the last recorded DbError in m_failure, for callers that ask why it
    // failed.
    const HRESULT hr = openRowset(session, sqlText, extra);
    if (FAILED(hr))
        m_failure = DbError::last();
    return hr;
}

HRESULT RecordBase::openRowset(const Session& session, const QString& sqlText, const SqlParams& extra)
{
    // Closing first releases any earlier statement and resets every column index before anything
    // here can fail.
    Close();
    m_error.clear();
    m_session = session;
    m_dialect = session.dialect();
    // An empty sqlText takes defaultSql; accessors whose defaultSql is empty must always pass
    // their own text.
    const QString sql = sqlText.isEmpty() ? defaultSql(m_dialect) : sqlText;
    if (sql.isEmpty()) {
        m_error = QStringLiteral("The record has no statement of its own.");
        return E_INVALIDARG;
    }
    // Extra parameters holding amounts that cannot be stored are refused before any connection
    // work.
    if (!AmountsStorable(extra, &m_error))
        return DB_E_DATAOVERFLOW;
    if (!session.ensureConnected()) {
        m_error = session.lastError();
        return E_FAIL;
    }
    QSqlDatabase db = session.database();
    if (!db.isOpen()) {
        m_error = QStringLiteral("The database is not open.");
        // Recorded as a lost connection, so the failure kept by OpenRowset names that cause.
        DbError{DbFailure::ConnectionLost, m_error}.restore();
        return E_FAIL;
    }
    const int markers = countMarkers(sql);
    const int available = int(m_params.size() + extra.size());
    // Fewer values than markers fail here; surplus values are allowed, because binding stops at
    // the marker count. With 3 markers, 2 member parameters and 2 extras, both members and the
    // first extra are bound.
    if (markers > available) {
        m_error = QStringLiteral("The statement has %1 parameters; %2 were given.").arg(markers).arg(available);
        return E_INVALIDARG;
    }
    // The statement is kept on the connection between opens (see Session).
    m_forwardOnly = m_dialect == Dialect::SQLite;
    std::unique_ptr<QSqlQuery> q = session.execPrepared(sql, [&](QSqlQuery& q) {
        int bound = 0;
        // Member parameters bind first, in the order they were added, then the extras, so the
        // statement's markers must follow that order.
        for (const auto& p : m_params) {
            if (bound == markers)
                break;
            switch (p.type) {
            case BufferType::I2: q.addBindValue(int(*static_cast<const std::int16_t*>(p.value))); break;
            case BufferType::DT: {
                const DateTime& d = *static_cast<const DateTime*>(p.value);
                // An invalid date binds as a text NULL, a valid one as the program's SQL text
                // form.
                q.addBindValue(d.isValid() ? QVariant(d.toSqlText()) : QVariant(QMetaType::fromType<QString>()));
                break;
            }
            // Any other parameter type is read as a 32-bit integer.
            default: q.addBindValue(int(*static_cast<const std::int32_t*>(p.value))); break;
            }
            ++bound;
        }
        for (const auto& p : extra) {
            if (bound == markers)
                break;
            q.addBindValue(p.toVariant(m_dialect));
            ++bound;
        }
    }, &m_error);
    // No query means that preparing or running failed; execPrepared has put the reason in m_error.
    if (!q)
        return DB_E_NOTABLE;
    // Resolve every bound column once; a missing one fails the open.
    const QSqlRecord rec = q->record();
    int ordinal = 0;
    for (auto& b : m_bindings) {
        if (!b.bound) {
            b.index = -1;
            continue;
        }
        // A named binding is looked up by name; an unnamed one takes the next position among the
        // bound columns, so unnamed columns must follow the SELECT list. Unbound columns take no
        // position.
        b.index = b.name ? rec.indexOf(QLatin1String(b.name)) : ordinal;
        ++ordinal;
        // The upper bound catches positional overflow: four unnamed bindings against a
        // three-column SELECT fail on the fourth.
        if (b.index < 0 || b.index >= rec.count()) {
            m_error = b.name ? QStringLiteral("The statement does not return the column %1.").arg(QLatin1String(b.name))
                             : QStringLiteral("The statement returns %1 columns; the record binds more.").arg(rec.count());
            // Every index is reset and the statement returned, so a failed open leaves no
            // half-resolved record behind.
            for (auto& x : m_bindings)
                x.index = -1;
            session.returnPrepared(sql, std::move(q));
            return DB_E_BADCOLUMNID;
        }
    }
    m_query = std::move(q);
    // The text is kept so that releaseQuery returns the statement under the same key.
    m_sql = sql;
    return S_OK;
}

void RecordBase::fetchColumns(int accessor)
{
    QSqlQuery& q = *m_query;
    for (const auto& b : m_bindings) {
        if (b.index < 0)
            continue;
        // With BindBy::Name, accessor 0 copies only the key column and accessor 1 only the others;
        // -1, or positional binding, copies every resolved column.
        if (accessor >= 0 && m_bindBy == BindBy::Name && (accessor == 0) != (b.kind == ColKind::Key))
            continue;
        if (b.type == BufferType::DT) {
            // Not through q.value(): see sqlvalue::dateAt.
            const DateTime d = sqlvalue::dateAt(q, b.index);
            // A null result flags the buffer null rather than storing an empty date.
            if (d.isNull())
                col<DateTime>(b).setNull();
            else
                col<DateTime>(b).set(d);
            continue;
        }
        store(b, q.value(b.index));
    }
}

HRESULT RecordBase::MoveFirst()
{
    if (!m_query)
        return E_UNEXPECTED;
    // After the first pass, a forward-only query is run again under a StatementRun that may refuse
    // it, while the others seek back with first().
    if (m_started) {
        if (m_forwardOnly) {
            StatementRun statement(m_session, m_query->lastQuery());
            if (StatementsObserved())
                NoteStatement(m_query->lastQuery(), m_query->boundValues());
            if (!statement.mayRun() || !m_query->exec()) {
                m_error = statement.mayRun() ? errorText(m_query->lastError()) : statement.error();
                // Checking the connection after a failed rerun lets the session notice a broken
                // connection and rebuild it before the next statement.
                m_session.checkConnection();
                m_failure = DbError::last();
                m_onRow = false;
                return E_FAIL;
            }
            statement.finish(true);
            m_onRow = m_query->next();
        } else {
            m_onRow = m_query->first();
        }
    } else {
        // The first call only steps to row one, since an open query stands before its first row.
        m_onRow = m_query->next();
    }
    m_started = true;
    return moved();
}

HRESULT RecordBase::MoveNext()
{
    if (!m_query)
        return E_UNEXPECTED;
    // A MoveNext straight after the open also counts as started, so a later MoveFirst rewinds.
    m_started = true;
    m_onRow = m_query->next();
    return moved();
}

HRESULT RecordBase::moved()
{
    // SQLite steps through its rows as they are asked for: a step it refuses
    // ends them early, which is no end of the rows.
    const bool stepFailed = !m_onRow && m_forwardOnly && m_query->lastError().isValid();
    if (stepFailed) {
        m_error = errorText(m_query->lastError());
        m_session.checkConnection();
        m_failure = DbError::last();
    }
    // Every move copies all the columns, so GetData on the same row only copies them again.
    if (m_onRow)
        fetchColumns(-1);
    afterMove();
    // afterMove runs on a failed step too, so a subclass's row state follows even a failure;
    // E_FAIL, S_OK and DB_S_ENDOFROWSET tell the three outcomes apart.
    return stepFailed ? E_FAIL : m_onRow ? S_OK : DB_S_ENDOFROWSET;
}

HRESULT RecordBase::GetData(int accessor)
{
    if (!m_query || !m_onRow)
        return DB_E_BADROWHANDLE;
    // Accessor 1 exists only with name binding; a positional record accepts just 0, which copies
    // every column.
    if (accessor < 0 || accessor > (m_bindBy == BindBy::Name ? 1 : 0))
        return E_INVALIDARG;
    fetchColumns(m_bindBy == BindBy::Name ? accessor : -1);
    return S_OK;
}

void RecordBase::Close()
{
    releaseQuery();
    m_onRow = false;
    m_started = false;
    for (auto& b : m_bindings)
        b.index = -1;
    // afterMove runs here too, so a subclass drops its current row when the record closes.
    afterMove();
}

// Gives the value bound for a write; hr is only ever set on a failure, so a caller must start it
// at S_OK.
QVariant RecordBase::toVariant(const Binding& b, HRESULT* hr) const
{
    switch (b.type) {
    case BufferType::I4: {
        const auto& c = col<std::int32_t>(b);
        return c.isNull() ? nullOf(b.type, m_dialect) : QVariant(int(c.value));
    }
    case BufferType::I2: {
        const auto& c = col<std::int16_t>(b);
        return c.isNull() ? nullOf(b.type, m_dialect) : QVariant(int(c.value));
    }
    case BufferType::R8: {
        const auto& c = col<double>(b);
        return c.isNull() ? nullOf(b.type, m_dialect) : QVariant(c.value);
    }
    case BufferType::CY: {
        const auto& c = col<Money>(b);
        if (c.isNull() || c.value.isNull())
            return nullOf(b.type, m_dialect);
        // An amount beyond the type, or beyond what both engines keep to the
        // unit, is refused: never stored as NULL or rounded.
        if (!c.value.isStorable()) {
            if (hr)
                *hr = DB_E_DATAOVERFLOW;
            return nullOf(b.type, m_dialect);
        }
        // PostgreSQL receives the amount as invariant-locale text, the other engines as a double;
        // reads come back through sqlvalue::toMoney.
        return m_dialect == Dialect::PostgreSQL ? QVariant(c.value.toInvariantString()) : QVariant(c.value.toDouble());
    }
    case BufferType::DT: {
        const auto& c = col<DateTime>(b);
        // An invalid date is written as NULL, not refused.
        if (c.isNull() || !c.value.isValid())
            return nullOf(b.type, m_dialect);
        return QVariant(c.value.toSqlText());
    }
    case BufferType::Text: {
        const auto& c = col<QString>(b);
        if (c.isNull())
            return nullOf(b.type, m_dialect);
        // The buffer holds the column's width: a longer text never reaches the table.
        if (b.width > 0 && c.value.size() > b.width)
            return QVariant(c.value.left(b.width));
        return QVariant(c.value);
    }
    case BufferType::Bytes: {
        const auto& c = col<QByteArray>(b);
        if (c.isNull())
            return nullOf(b.type, m_dialect);
        // Cutting bytes would store a broken picture: refuse instead.
        if (b.width > 0 && c.value.size() > b.width) {
            if (hr)
                *hr = DB_E_DATAOVERFLOW;
            // An invalid QVariant with hr set; bindWriteValues stops before the statement runs.
            return {};
        }
        return QVariant(c.value);
    }
    }
    return {};
}

// ---- TableRecord --------------------------------------------------------------

TableRecord::TableRecord(const char* table) : RecordBase(BindBy::Name), m_table(schema::table(QLatin1String(table)))
{
    // The table must be known to the schema and must have a key; the key parameter added next is
    // the only member parameter, and it fills the "WHERE key = ?" of defaultSql.
    Q_ASSERT(m_table && m_table->key());
    addParam(BufferType::I4, &m_keyParam);
}

TableRecord::~TableRecord()
{
    releaseWrites();
}

void TableRecord::releaseWrites()
{
    if (m_update)
        m_session.returnPrepared(m_updateSql, std::move(m_update));
    if (m_insert)
        m_session.returnPrepared(m_insertSql, std::move(m_insert));
    m_update.reset();
    m_insert.reset();
    m_updateSql.clear();
    m_insertSql.clear();
}

void TableRecord::Close()
{
    RecordBase::Close();
    releaseWrites();
    // Leaving insert-only mode, so a later Insert needs either an open or a new OpenForInsert.
    m_insertOnly = false;
}

// Prepares for inserts without any SELECT: there is no rowset and no current row, yet Insert may
// run.
HRESULT TableRecord::OpenForInsert(const Session& session)
{
    Close();
    if (m_readOnly)
        return DB_E_NOTSUPPORTED;
    if (!session.isOpen())
        return E_FAIL;
    m_session = session;
    m_dialect = session.dialect();
    m_insertOnly = true;
    return S_OK;
}

QString TableRecord::selectList() const
{
    // Only bound columns, in binding order; the UPDATE and INSERT lists are built the same way, so
    // unbinding a column drops it from reads and writes alike.
    QStringList cols;
    for (const auto& b : m_bindings)
        if (b.bound)
            cols << QLatin1String(b.name);
    return cols.join(QStringLiteral(", "));
}

QString TableRecord::defaultSql(Dialect) const
{
    // The columns by name rather than "*", so the statement can be kept.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
        .arg(selectList(), QLatin1String(m_table->name), QLatin1String(m_table->key()->name));
}

bool TableRecord::setColumnBound(const char* name, bool bound)
{
    // Bindings change only while the record is closed, because column indexes and the write
    // statements are built from the set that is bound at that time.
    if (isOpen())
        return false;
    for (auto& b : m_bindings) {
        if (qstrcmp(b.name, name) == 0) {
            // The key stays bound: defaultSql filters by it and SetData targets it.
            if (b.kind == ColKind::Key)
                return false;
            b.bound = bound;
            return true;
        }
    }
    return false;
}

void TableRecord::afterMove()
{
    // The first binding is read as the key. A row whose key is NULL counts as no row, so SetData
    // refuses it; any move clears the written and inserted marks, so GetData fetches again.
    const auto& key = *static_cast<const Column<std::int32_t>*>(m_bindings.front().column);
    m_haveRow = onRow() && !key.isNull();
    m_currentKey = m_haveRow ? key.value : 0;
    m_insertedRow = false;
    m_writtenRow = false;
}

HRESULT TableRecord::GetData(int accessor)
{
    // After a kept insert, or for accessor 1 after an update, the buffers already hold what was
    // written, so nothing is fetched; accessor 0 after a plain update still reads from the row.
    if (m_insertedRow || (m_writtenRow && accessor == 1)) {
        // A row this record wrote: the buffers hold what the row now holds
        // (and the key of an inserted row is known).
        if (accessor == 0)
            static_cast<Column<std::int32_t>*>(m_bindings.front().column)->set(m_currentKey);
        else if (accessor != 1)
            return E_INVALIDARG;
        return S_OK;
    }
    return RecordBase::GetData(accessor);
}

bool TableRecord::prepareWrite(std::unique_ptr<QSqlQuery>& q, QString& cachedSql, const QString& sql)
{
    // The held statement is reused while the text is unchanged; otherwise it goes back to the
    // session and one prepared for the new text is taken.
    if (q && cachedSql == sql)
        return true;
    if (q)
        m_session.returnPrepared(cachedSql, std::move(q));
    QString error;
    q = m_session.takePrepared(sql, &error);
    if (!q) {
        fail(error);
        cachedSql.clear();
        return false;
    }
    cachedSql = sql;
    return true;
}

HRESULT TableRecord::bindWriteValues(QSqlQuery& q, int* count)
{
    // Positions, not appended values: a refused write leaves nothing behind.
    HRESULT hr = S_OK;
    // pos counts only the bound non-key columns, so count ends up equal to their number.
    int pos = 0;
    for (const auto& b : m_bindings) {
        if (!b.bound || b.kind == ColKind::Key)
            continue;
        q.bindValue(pos++, toVariant(b, &hr));
        if (FAILED(hr)) {
            // Only amounts and bytes raise hr in toVariant: amounts get the shared RefuseAmount
            // text, bytes name the column.
            fail(b.type == BufferType::CY
                     ? RefuseAmount()
                     : QStringLiteral("The value of %1 is larger than the column allows.").arg(QLatin1String(b.name)));
            return hr;
        }
    }
    if (count)
        *count = pos;
    return hr;
}

HRESULT TableRecord::SetData()
{
    if (m_readOnly)
        return DB_E_NOTSUPPORTED;
    // An update needs an open record standing on a row with a non-null key.
    if (!isOpen() || !m_haveRow)
        return DB_E_BADROWHANDLE;
    // Built and prepared once per open; repeated writes only bind and run.
    StatementRun statement(m_session, m_updateSql.isEmpty() ? QStringLiteral("UPDATE ") + QLatin1String(m_table->name) : m_updateSql);
    // Before the first write the run is named "UPDATE" and the table, afterwards by the prepared
    // text; the StatementRun may refuse to run at all.
    if (!statement.mayRun()) {
        fail(statement.error());
        return DB_E_ERRORSOCCURRED;
    }
    if (!m_update) {
        QStringList sets;
        for (const auto& b : m_bindings)
            if (b.bound && b.kind != ColKind::Key)
                sets << QLatin1String(b.name) + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                .arg(QLatin1String(m_table->name), sets.join(QStringLiteral(", ")),
                                     QLatin1String(m_table->key()->name));
        if (!prepareWrite(m_update, m_updateSql, sql))
            return DB_E_ERRORSOCCURRED;
    }
    int count = 0;
    const HRESULT hr = bindWriteValues(*m_update, &count);
    if (FAILED(hr)) {
        // Binding failed before exec, so the run is closed as not having succeeded.
        statement.finish(false, false);
        return hr;
    }
    // The key fills the last marker, after the SET values: with 3 bound columns it binds at
    // position 3, the fourth '?'.
    m_update->bindValue(count, int(m_currentKey));
    if (StatementsObserved())
        NoteStatement(m_update->lastQuery(), m_update->boundValues());
    if (!m_update->exec()) {
        fail(errorText(m_update->lastError()));
        // Checking the connection lets the session notice a broken one before the next statement.
        m_session.checkConnection();
        return DB_E_ERRORSOCCURRED;
    }
    // finish frees the result but keeps the statement prepared for the next write.
    m_update->finish();
    statement.finish(true);
    // Marks the row as written, so GetData(1) does not read it again.
    m_writtenRow = true;
    return S_OK;
}

HRESULT TableRecord::Insert(bool keepRow)
{
    if (m_readOnly)
        return DB_E_NOTSUPPORTED;
    // An insert runs either in an open record or after OpenForInsert.
    if (!isOpen() && !m_insertOnly)
        return E_UNEXPECTED;
    const bool pg = m_dialect == Dialect::PostgreSQL;
    StatementRun statement(m_session, m_insertSql.isEmpty() ? QStringLiteral("INSERT INTO ") + QLatin1String(m_table->name) : m_insertSql);
    if (!statement.mayRun()) {
        fail(statement.error());
        return DB_E_ERRORSOCCURRED;
    }
    if (!m_insert) {
        QStringList cols, marks;
        for (const auto& b : m_bindings) {
            if (b.bound && b.kind != ColKind::Key) {
                cols << QLatin1String(b.name);
                marks << QStringLiteral("?");
            }
        }
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QLatin1String(m_table->name), cols.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", ")));
        // PostgreSQL returns the new key from the INSERT itself; the other engines read it through
        // lastInsertId.
        if (pg)
            sql += QStringLiteral(" RETURNING ") + QLatin1String(m_table->key()->name);
        if (!prepareWrite(m_insert, m_insertSql, sql))
            return DB_E_ERRORSOCCURRED;
    }
    const HRESULT hr = bindWriteValues(*m_insert);
    if (FAILED(hr)) {
        statement.finish(false, false);
        return hr;
    }
    if (StatementsObserved())
        NoteStatement(m_insert->lastQuery(), m_insert->boundValues());
    if (!m_insert->exec()) {
        fail(errorText(m_insert->lastError()));
        m_session.checkConnection();
        return DB_E_ERRORSOCCURRED;
    }
    std::int32_t key = 0;
    if (pg) {
        if (m_insert->next())
            key = m_insert->value(0).toInt();
    } else {
        key = m_insert->lastInsertId().toInt();
    }
    m_insert->finish();
    statement.finish(true);
    // toInt of an unread value gives 0, so a key that was not read back is reported as a failure
    // even though exec succeeded.
    if (key <= 0) {
        fail(QStringLiteral("The new key could not be read back."));
        return DB_E_ERRORSOCCURRED;
    }
    // With keepRow the new key is set in the key buffer and in m_currentKey, and GetData serves
    // the row from the buffers without a query.
    if (keepRow) {
        m_currentKey = key;
        m_haveRow = true;
        m_insertedRow = true;
        static_cast<Column<std::int32_t>*>(m_bindings.front().column)->set(key);
    }
    return S_OK;
}
