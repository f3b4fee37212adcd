#pragma once
#include "Database.h"
#include "HResult.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class QSqlQuery;

// Column status of a record buffer: a value is present, or the column is NULL.
inline constexpr std::int32_t DBSTATUS_S_OK = 0;
inline constexpr std::int32_t DBSTATUS_S_ISNULL = 3;

// One column of a record: its value, its status and its length in bytes (for
// text two bytes a character, without terminator). A reader uses the value
// only when the status is DBSTATUS_S_OK; a writer sets a value with set() or
// writes NULL with setNull(), whatever the value still holds. A null amount
// set is NULL; an invalid one is kept, and the write refuses it: an amount
// is written with set() alone, so no figure that left the type becomes NULL.
template <class T>
struct Column {
    T value{};
    std::int32_t status = DBSTATUS_S_ISNULL;
    std::int32_t length = 0;

    bool isNull() const { return status != DBSTATUS_S_OK; }
    void set(const T& v)
    {
        value = v;
        if constexpr (std::is_same_v<T, Money>) {
            if (v.isNull()) {
                status = DBSTATUS_S_ISNULL;
                return;
            }
        }
        status = DBSTATUS_S_OK;
        length = lengthOf(v);
    }
    void setNull() { status = DBSTATUS_S_ISNULL; }
    // The value, or `fallback` when the column is NULL.
    T valueOr(const T& fallback) const { return isNull() ? fallback : value; }

    static std::int32_t lengthOf(const T& v)
    {
        if constexpr (std::is_same_v<T, QString>)
            return std::int32_t(v.size() * 2);
        else if constexpr (std::is_same_v<T, QByteArray>)
            return std::int32_t(v.size());
        else
            return std::int32_t(sizeof(T));
    }
};

// Writes a text column as the program stores texts: an empty one as NULL.
inline void SetTextOrNull(Column<QString>& c, const QString& v)
{
    if (v.isEmpty())
        c.setNull();
    else
        c.set(v);
}

namespace records {

// The currency decimals are read as 32-bit integers, every other SMALLINT and
// BIT column as 16-bit.
constexpr bool isWideSmallInt(const char* name)
{
    auto eq = [](const char* a, const char* b) {
        while (*a && *a == *b) { ++a; ++b; }
        return *a == *b;
    };
    return eq(name, "DecVal") || eq(name, "DecNum");
}

template <schema::ColKind K, bool Wide = false> struct ColumnTraits;
template <bool W> struct ColumnTraits<schema::ColKind::Key, W> { using type = std::int32_t; };
template <bool W> struct ColumnTraits<schema::ColKind::Int, W> { using type = std::int32_t; };
template <> struct ColumnTraits<schema::ColKind::SmallInt, false> { using type = std::int16_t; };
template <> struct ColumnTraits<schema::ColKind::SmallInt, true> { using type = std::int32_t; };
template <bool W> struct ColumnTraits<schema::ColKind::Bit, W> { using type = std::int16_t; };
template <bool W> struct ColumnTraits<schema::ColKind::Real, W> { using type = double; };
template <bool W> struct ColumnTraits<schema::ColKind::Currency, W> { using type = Money; };
template <bool W> struct ColumnTraits<schema::ColKind::DateTime, W> { using type = DateTime; };
template <bool W> struct ColumnTraits<schema::ColKind::Text, W> { using type = QString; };
template <bool W> struct ColumnTraits<schema::ColKind::Memo, W> { using type = QString; };
template <bool W> struct ColumnTraits<schema::ColKind::Binary, W> { using type = QByteArray; };

template <schema::ColKind K, bool Wide = false>
using ColumnType = Column<typename ColumnTraits<K, Wide>::type>;

// How a buffer is read and written: the C++ type of its Column<>.
enum class BufferType { I4, I2, R8, CY, DT, Text, Bytes };

BufferType bufferTypeOf(schema::ColKind kind, bool wide);

// A buffer bound to a result column, by name or by position.
struct Binding {
    const char* name;         // null for a column bound by position
    schema::ColKind kind;
    BufferType type;
    int width;                // characters for text, bytes for binary; 0 = unlimited
    void* column;             // the Column<T> member
    bool bound = true;        // false: left out of the statement (and never written)
    int index = -1;           // position in the open result
};

// A parameter member, in the order of the statement's '?' markers.
struct ParamBinding {
    BufferType type;          // I4, I2 or DT
    const void* value;
};

}

// The machinery shared by every record: one statement on the session, the
// current row copied into the column buffers on every move.
class RecordBase {
public:
    virtual ~RecordBase();
    RecordBase(const RecordBase&) = delete;
    RecordBase& operator=(const RecordBase&) = delete;

    // Opens the record with the class's default statement, or with `sql`,
    // which must return every bound column. Extra parameters follow the
    // record's own parameters in marker order; a statement with fewer markers
    // takes only the first ones. Fails when the statement fails or a bound
    // column is missing; nothing is left open then.
    HRESULT OpenRowset(const Session& session, const QString& sql = QString(), const SqlParams& extra = {});
    // S_OK with a row current, DB_S_ENDOFROWSET when there is none.
    HRESULT MoveFirst();
    HRESULT MoveNext();
    // Copies the current row into the buffers of accessor 0 (the key) or 1
    // (every other column); a query record has only accessor 0.
    virtual HRESULT GetData(int accessor);
    virtual void Close();

    bool isOpen() const { return m_query != nullptr; }
    QString lastError() const { return m_error; }
    // What the last call that failed met (OpenRowset, a move, a write).
    const DbError& failure() const { return m_failure; }
    const std::vector<records::Binding>& bindings() const { return m_bindings; }
    // The class's statement for a dialect; empty when callers must pass their own.
    virtual QString defaultSql(Dialect d) const = 0;

protected:
    enum class BindBy { Name, Ordinal };
    explicit RecordBase(BindBy by) : m_bindBy(by) {}

    void addColumn(const char* name, schema::ColKind kind, int width, void* column);
    void addParam(records::BufferType type, const void* value) { m_params.push_back({type, value}); }
    void clearParams() { m_params.clear(); }
    // Called after every move and on close; onRow() tells whether a row is current.
    virtual void afterMove() {}
    void fetchColumns(int accessor);   // -1: all
    bool onRow() const { return m_onRow; }
    QVariant toVariant(const records::Binding& b, HRESULT* hr) const;
    void fail(const QString& text)
    {
        m_error = text;
        m_failure = DbError::last();
    }
    QSqlQuery* query() const { return m_query.get(); }

    Session m_session;
    Dialect m_dialect = Dialect::SQLite;
    std::vector<records::Binding> m_bindings;

private:
    HRESULT openRowset(const Session& session, const QString& sqlText, const SqlParams& extra);
    HRESULT moved();
    // Gives the statement back to the session's cache (no other state touched).
    void releaseQuery();

    BindBy m_bindBy;
    std::vector<records::ParamBinding> m_params;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_sql;
    QString m_error;
    DbError m_failure{};
    bool m_onRow = false;
    bool m_started = false;
    bool m_forwardOnly = false;
};

// An updatable record over one table: accessor 0 binds the key column,
// accessor 1 every other column, both by name.
class TableRecord : public RecordBase {
public:
    ~TableRecord() override;

    // Writes accessor 1 (every bound column but the key) into the current row.
    HRESULT SetData();
    // Inserts a row from accessor 1; the database makes the key. Keeping the
    // row makes it current: GetData(0) then reads the new key.
    HRESULT Insert(bool keepRow = true);
    // Ready for Insert without reading a row first: no statement runs until
    // the insert (a new record's rowset would be read only to be empty).
    HRESULT OpenForInsert(const Session& session);
    HRESULT GetData(int accessor) override;
    // Also releases the prepared writes.
    void Close() override;

    // Leaves a column out of the statement: it is neither read nor written, so
    // a list that does not show it never pulls it. Before OpenRowset only; the
    // key cannot be left out.
    bool setColumnBound(const char* name, bool bound);
    // The bound columns as a SELECT list ("IDArticolo, Matricola, ...").
    QString selectList() const;
    QString defaultSql(Dialect d) const override;

    const schema::TableDef& table() const { return *m_table; }
    bool isReadOnly() const { return m_readOnly; }

    // The key parameter (WHERE key = ? of the default statement); callers
    // passing their own statement use it for their one integer.
    std::int32_t m_keyParam = 0;

protected:
    explicit TableRecord(const char* table);
    void afterMove() override;
    void setReadOnly() { m_readOnly = true; }

private:
    void releaseWrites();
    bool prepareWrite(std::unique_ptr<QSqlQuery>& q, QString& cachedSql, const QString& sql);
    HRESULT bindWriteValues(QSqlQuery& q, int* count = nullptr);

    const schema::TableDef* m_table;
    std::int32_t m_currentKey = 0;
    bool m_insertOnly = false;  // opened by OpenForInsert
    bool m_haveRow = false;     // a fetched or inserted row is current
    bool m_insertedRow = false; // the current row is the one last inserted
    bool m_writtenRow = false;  // SetData wrote the current row
    bool m_readOnly = false;
    std::unique_ptr<QSqlQuery> m_update;
    std::unique_ptr<QSqlQuery> m_insert;
    QString m_updateSql;
    QString m_insertSql;
};

// A read-only record over a canned statement: columns bound by position.
class QueryRecord : public RecordBase {
protected:
    QueryRecord() : RecordBase(BindBy::Ordinal) {}
    // Columns by position, in SELECT-list order.
    void addColumn(schema::ColKind kind, int width, void* column)
    {
        RecordBase::addColumn(nullptr, kind, width, column);
    }
};
