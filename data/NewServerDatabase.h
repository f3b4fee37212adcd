#pragma once
#include "ConnData.h"
#include "Schema.h"
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// A new PostgreSQL database built from the SQLite template: its tables, its
// indexes, its units of measure and its schema version.
namespace newdb {

// One column of a template table, as SQLite describes it.
struct TemplateColumn {
    QString name;
    QString declaredType;   // as written in CREATE TABLE ("INTEGER", "VARCHAR(30)"...)
    bool notNull = false;
    bool rowKey = false;    // the table's single INTEGER PRIMARY KEY (SQLite numbers it)
};

// The PostgreSQL type for a declared SQLite type; empty when there is none.
QString postgresType(const TemplateColumn& c);

// The column's definition in CREATE TABLE. SQLite keeps several of our kinds
// under one declared type (yes/no and small integers as INTEGER, amounts as
// REAL, dates as TEXT), so a column that our own schema knows takes the
// PostgreSQL type of its kind; any other column goes by its declared type.
// Empty when the type cannot be mapped.
QString postgresColumn(const TemplateColumn& c, const schema::ColumnDef* known);

// A unit's text as the new database stores it: trimmed, first character kept,
// the rest in lower case. Null when nothing is left (stored as NULL).
QString normalisedUnitText(const QString& text);

// A name written as a PostgreSQL identifier (double quotes, inner ones doubled).
QString quotedIdentifier(const QString& name);

struct TemplateIndex {
    QString name;
    QString table;
    QStringList columns;   // every column, in the index's order
    bool unique = false;
};

struct TemplateUnit {
    QString sigla;         // null for NULL
    QString descrizione;
};

// Everything the new database takes from the template, read before anything
// is made on the server.
struct TemplatePlan {
    QStringList createTables;   // in the template's order
    QList<TemplateIndex> indexes;
    QList<TemplateUnit> units;  // already normalised
    std::optional<int> version;
};

// Reads a template file (a private copy is read, the file is never changed).
// False with a message when it cannot be read or a column has no PostgreSQL type.
bool readTemplate(const QString& file, TemplatePlan* plan, QString* error);

QString createIndexSql(const TemplateIndex& i);
// The unit insert as the user sees it in "Error importing: %s".
QString unitInsertText(const TemplateUnit& u);

struct BuildResult {
    enum Status {
        Created,
        NoTemplate,       // no install folder or no template file: nothing to say
        TemplateError,    // the template cannot be read or mapped
        NoName,           // no database name given
        ServerError,      // the server cannot be reached or refused a statement
        NameTaken,        // a database of that name exists already
        VersionError,     // the version row could not be written (error: the statement)
    };
    Status status = ServerError;
    QString error;               // the engine's text, when there is one
    QStringList failedImports;   // unit rows that could not be written
};

// Builds the database `name` on the server from the template file. Nothing is
// made when the name is taken or the template cannot be read; when a table,
// the version or the commit fails, the half-built database is dropped again.
BuildResult buildServerDatabase(const QString& templateFile, const conndata::ServerLogin& login,
                                const QString& name);

}
