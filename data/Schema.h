#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <span>
#include <vector>

// SQL dialect of the open connection, as stored in TypeConnection.
enum class Dialect : int { SQLite = 0, PostgreSQL = 1 };

namespace schema {

inline constexpr int kCurrentVersion = 21;
inline constexpr int kMemoMaxChars = 150000;
inline constexpr int kBinaryMaxBytes = 150001;

enum class ColKind { Key, Int, SmallInt, Bit, Real, Currency, DateTime, Text, Memo, Binary };

struct ColumnDef {
    const char* name;
    ColKind kind;
    int width;   // TEXT(n) only
    int step;    // upgrade step that added it; 0 = before step 1
};

struct TableDef {
    const char* name;
    int step;    // upgrade step that created it; 0 = before step 1
    std::span<const ColumnDef> columns;

    const ColumnDef* key() const;   // nullptr for Informazioni
    const ColumnDef* column(const QString& name) const;
};

struct IndexDef {
    const char* name;
    const char* table;
    QStringList columns;
    bool unique;
    // An index over lower(column) for lookups without regard to case, on the
    // server only: SQLite compares these columns NOCASE through the plain
    // index. It serves equality and prefix LIKE whatever the server's collation.
    bool lowerCase = false;
    // An index for SQLite alone: the server orders and finds these rows by
    // other means.
    bool fileOnly = false;
    // The server's own index over these keys, written out (expressions and
    // orders), for the server alone.
    const char* serverKeys = nullptr;
    // The rows it holds (a partial index), alike on both engines; a
    // statement that uses it repeats this condition word for word.
    const char* where = nullptr;

    bool appliesTo(Dialect d) const
    {
        return (!lowerCase || d == Dialect::PostgreSQL) && (!fileOnly || d == Dialect::SQLite)
            && (!serverKeys || d == Dialect::PostgreSQL);
    }
};

// The invoice rows imported before they kept their sale's key: a partial
// index holds them, and the statement that reads them repeats this.
inline constexpr const char* kOldImports = "IDMovimento IS NULL AND (Notes LIKE 'Imported from stock movement ID %' "
                                           "OR Descrizione LIKE 'Reference to stock movement number %')";

struct UnitDef {
    const char* sigla;
    const char* descrizione;
};

std::span<const TableDef> tables();
const TableDef* table(const QString& name);
std::span<const IndexDef> indexes();
// Indexes that earlier descriptions made and a wider one now covers.
QStringList retiredIndexes();
std::span<const UnitDef> defaultUnits();

// Column type text of each engine.
QString columnType(const ColumnDef& c, Dialect d);
// CREATE TABLE for the table as it stood at `version` (columns whose step is
// below the version; the current version gives every column).
QString createTableSql(const TableDef& t, Dialect d, int version = kCurrentVersion);
// CREATE INDEX on an engine (lowerCase indexes: PostgreSQL only).
QString createIndexSql(const IndexDef& i, Dialect d);
// Every statement that makes an empty database of the current version: tables, indexes,
// the version row and the default units of measure.
QStringList createDatabaseSql(Dialect d);

}
