#pragma once
#include <QtCore/QHash>
#include "Database.h"
#include "Records.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <array>
#include <optional>
#include <vector>

class CArticoliAccessor;

// The item dialog's work on the database, kept apart from its windows: the
// uniqueness checks, the code proposal, the lookup tables, the units of
// measure and the supplier list. Every function runs on the session it is
// given, inside the session's transaction when one is active.
namespace articoli {

// Above this many items the dialog skips the uniqueness checks and the code
// proposal (2,500 items still get them).
inline constexpr int kLargeArchive = 2500;

// The item as the record dialog edits it: one member per column it edits.
// Keys below 1 mean none; rates are fractions.
struct ArticoloRecord {
    QString Matricola;
    QString Descrizione;
    int IDUM = 0;
    QString CodBarre;
    Money Prezzo;            // null when the field was empty or unreadable
    double ScortaMin = 0;
    int IDCategoria = 0;
    int IDReparto = 0;
    int IDScaffale = 0;
    int IDGruppo = 0;
    int IDFornitore = 0;
    QString CodForn;
    double Sconto = 0;
    double Ricarico = 0;
    Column<QByteArray> Foto;  // JPEG bytes; NULL when the item has no photo
    Column<QString> Notes;    // NULL when empty
    double Iva = 0.22;
    bool IncIva = false;
    bool Imei = false;
    double GiacInit = 0;
};

// The number of items; -1 when it cannot be counted.
int CountItems(const Session& s);
// More than kLargeArchive items (a failed count is not large).
bool IsLargeArchive(const Session& s);

// Another item already holds this code / barcode (compared without regard to
// case); excludeId, when above 0, is the item being edited, which may keep
// its own. A failed query answers false (ok, when given, false too).
bool IsCodeTaken(const Session& s, const QString& matricola, int excludeId = 0, bool* ok = nullptr);
bool IsBarcodeTaken(const Session& s, const QString& codBarre, int excludeId = 0, bool* ok = nullptr);

// The code proposed while a new item's code is typed: the typed text matched
// as a prefix ("*" for any run of characters), the highest matching code
// with its tail replaced by the count of matches plus one, moved on while
// that code is already taken. Nothing for a text starting with 1..9, no
// match, or a top code no longer than the text.
std::optional<QString> ProposeCode(const Session& s, const QString& typed);

// ---- lookup tables: categories, wards, racks, groups ----
enum class Lookup { Categorie, Reparti, Scaffali, Gruppi };
struct LookupEntry {
    int id = 0;
    QString name;
};
// Width of the name column.
int LookupWidth(Lookup kind);
// Every value in name order; empty (ok false) when the query fails.
std::vector<LookupEntry> LoadLookup(const Session& s, Lookup kind, bool* ok = nullptr);
// What a message calls the kind's list: "the categories", ...
QString LookupListName(Lookup kind);
// The key of the value with this name (any letter case), or 0; ok false when
// the look-up failed.
int FindLookup(const Session& s, Lookup kind, const QString& name, bool* ok = nullptr);
// The key for a typed name: the existing value's when the name is stored
// already (any letter case), else the key of a new row; 0 when the look-up
// or the insert fails (LastFailure tells why). A look-up that failed inserts
// nothing: the name may well be stored.
int LookupKeyFor(const Session& s, Lookup kind, const QString& name, QString* error = nullptr);
// Inserts a value with this name, without looking for one stored already;
// its key, or 0 when the insert fails.
int InsertLookup(const Session& s, Lookup kind, const QString& name, QString* error = nullptr);
// Deletes every value no item uses; false when the statement fails.
bool DeleteUnusedLookups(const Session& s, Lookup kind);
// The items' column that holds the kind's key (IDCategoria, ...).
const char* LookupKeyColumn(Lookup kind);
// Every value's name by key; empty when the query fails.
QHash<int, QString> LookupNames(const Session& s, Lookup kind, bool* ok = nullptr);

// ---- units of measure ----
struct Unit {
    int id = 0;
    QString sigla;
    QString descrizione;
};
std::vector<Unit> LoadUnits(const Session& s, bool* ok = nullptr);
// The new unit's key, or 0. An empty description is stored as NULL.
int InsertUnit(const Session& s, const QString& sigla, const QString& descrizione, QString* error = nullptr);
bool UpdateUnit(const Session& s, int id, const QString& sigla, const QString& descrizione);
// What still refers to a unit.
enum class UnitUse { None, Items, MovementRows, OrderRows, QueryFailed };
UnitUse CheckUnitUse(const Session& s, int id);
bool DeleteUnit(const Session& s, int id);

// ---- suppliers ----
struct Supplier {
    int id = 0;
    QString name;
};
// Suppliers (not customers, not workers) with a name, in name order.
std::vector<Supplier> LoadSuppliers(const Session& s, bool* ok = nullptr);
// A supplier's stored code; nothing when it has none or cannot be read. It
// and the search by code run under a savepoint inside a transaction, so that
// a refused read leaves an editor's work usable.
std::optional<QString> SupplierCode(const Session& s, int id);
// The first supplier, in name order, whose code begins with the text (any
// letter case). Workers and customers are never found.
struct CodeMatch {
    int id = 0;
    std::optional<QString> codice;
};
std::optional<CodeMatch> FindSupplierByCode(const Session& s, const QString& prefix);

// ---- what the item dialog lists ----
struct DialogLists {
    std::vector<Unit> units;
    std::array<std::vector<LookupEntry>, 4> lookups;   // by Lookup
    std::vector<Supplier> suppliers;
};
// Reads every list the item dialog shows, up to the first that cannot be
// read: false then, with what names that list ("the groups"); LastFailure
// tells why.
bool LoadDialogLists(const Session& s, DialogLists& lists, QString* what = nullptr);

// ---- the item row ----
// Copies the present columns of a read row into a record.
void FromRecord(const CArticoliAccessor& r, ArticoloRecord& a);
// Writes the record's columns into a row buffer as callers store them: an
// empty text, a key below 1 and a price that is zero or null as NULL (an
// invalid price is kept: the write refuses it).
void ToRecord(const ArticoloRecord& a, CArticoliAccessor& r);
// Reads one item; false when it cannot be read, or (gone, when given, true)
// when no item has that key.
bool Read(const Session& s, int id, ArticoloRecord& a, bool* gone = nullptr);
// Inserts (id 0) or updates the item's row from the record and recomputes its
// stored totals. The item's key, or 0 when the write fails; gone, when
// given, tells an item id that no longer exists (no statement failed).
int Save(const Session& s, int id, const ArticoloRecord& a, bool* gone = nullptr);

// Names typed into the item dialog's lookups that are no entry of their
// lists, by Lookup (empty: none): each becomes the key of the value stored
// under that name in any letter case, or of a new one.
using TypedNames = std::array<QString, 4>;
// The record's key member of a kind (IDCategoria, ...).
int& LookupKeyOf(ArticoloRecord& a, Lookup kind);
// Gives the record the keys of the typed names, inserting the new ones.
// False at the first look-up or insert that fails (LastFailure tells why).
bool StoreNames(const Session& s, ArticoloRecord& a, const TypedNames& names);
// Save whole or nothing of it, with the names typed for it: inside the
// session's transaction (a document being composed) under a savepoint, so
// that a refusal leaves the caller's work as it was; otherwise in a
// transaction of its own. The item's key, or 0 (LastFailure tells why, or
// gone that the item no longer exists); the same record may then be stored
// again. Once stored, the record holds the keys of the typed names.
int Store(const Session& s, int id, ArticoloRecord& a, const TypedNames& names = {}, bool* gone = nullptr);
}
