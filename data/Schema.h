#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <span>
#include <vector>

// SQL dialect of the open connection, as stored in TypeConnection.
enum class Dialect : int { SQLite = 0, PostgreSQL = 1 };

namespace schema {

inline constexpr int kCurrentVersion = 20;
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
};

struct UnitDef {
    const char* sigla;
    const char* descrizione;
};

std::span<const TableDef> tables();
const TableDef* table(const QString& name);
std::span<const IndexDef> indexes();
std::span<const UnitDef> defaultUnits();

// Column type text of each engine.
QString columnType(const ColumnDef& c, Dialect d);
// CREATE TABLE for the table as it stood at `version` (columns whose step is
// below the version; version 20 gives every column).
QString createTableSql(const TableDef& t, Dialect d, int version = kCurrentVersion);
QString createIndexSql(const IndexDef& i);
// Every statement that makes an empty version-20 database: tables, indexes,
// the version row and the default units of measure.
QStringList createDatabaseSql(Dialect d);

}
