#pragma once
#include "Database.h"
#include "IdTextModel.h"
#include <QtCore/QString>
#include <map>
#include <optional>
#include <vector>

// The reads and writes the document editors' stores share (movements,
// orders): the picking lists, a party found by its code, the rows of a
// document in the order kept and their linking to the document once it is
// stored. Every value a user typed travels as a statement parameter.
namespace docstore {

// Records by key with their text; empty (ok false) when the statement fails.
std::vector<IdText> LoadList(const Session& s, const QString& sql, const SqlParams& params = {}, bool* ok = nullptr);

// The condition picking customers or suppliers in CliFor. Flags are tested
// against 0: a database that came from Access holds -1, and one without the
// flag is a supplier.
QString PartyKindCondition(bool customers);

// Customers (or suppliers) by name, units by abbreviation, items by
// description.
std::vector<IdText> LoadParties(const Session& s, bool customers);
std::vector<IdText> LoadUnits(const Session& s);
std::vector<IdText> LoadProducts(const Session& s);

// The first party of the kind, by name, whose code begins with the text
// typed (taken literally, any letter case).
struct PartyMatch {
    int id = 0;
    QString codice;
    double sconto = 0;   // NULL reads 0
};
std::optional<PartyMatch> FindPartyByCode(const Session& s, const QString& typed, bool customers);

// A table of document rows: its name, its key and the column that links a
// row to its document (0 until the document is stored).
struct RowTable {
    const char* table;
    const char* key;
    const char* document;
};

// Rows by key, in the order given, each read by `from` from a statement
// that selects `columns` of the rows (alias r) with their item (a) and unit
// (u); a key that names no row is left out.
template <class Row, class From>
std::vector<Row> ReadRows(const Session& s, const RowTable& t, const QString& columns, const std::vector<int>& ids,
                          From from, bool* ok = nullptr);
template <class Row, class From>
std::optional<Row> ReadRow(const Session& s, const RowTable& t, const QString& columns, int id, From from);

// Links the rows to the stored document in one statement; each must be
// found. The database's text of a failed statement goes to error.
enum class LinkResult { Linked, Failed, RowGone };
LinkResult LinkRows(const Session& s, const RowTable& t, int documentId, const std::vector<int>& rowIds,
                    QString* error = nullptr);

// ---- templates ----
QString RowsSelect(const RowTable& t, const QString& columns, const QString& condition);

template <class Row, class From>
std::vector<Row> ReadRows(const Session& s, const RowTable& t, const QString& columns, const std::vector<int>& ids,
                          From from, bool* ok)
{
    if (ok)
        *ok = true;
    std::vector<Row> out;
    if (ids.empty())
        return out;
    // At most a few hundred keys, all numbers the program holds: one statement.
    Command c(s);
    if (!c.open(RowsSelect(t, columns, QStringLiteral("IN (%1)").arg(KeyList(ids))))) {
        if (ok)
            *ok = false;
        return out;
    }
    std::map<int, Row> found;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        Row r = from(c);
        found.emplace(r.id, std::move(r));
    }
    for (int id : ids) {
        if (auto it = found.find(id); it != found.end())
            out.push_back(it->second);
    }
    return out;
}

template <class Row, class From>
std::optional<Row> ReadRow(const Session& s, const RowTable& t, const QString& columns, int id, From from)
{
    if (id <= 0)
        return std::nullopt;
    Command c(s);
    if (!c.open(RowsSelect(t, columns, QStringLiteral("= ?")), {id}) || !c.moveFirst())
        return std::nullopt;
    return from(c);
}

}
