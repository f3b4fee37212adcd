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

// The number of items.
Fetched<int> CountItems(const Session& s);
// More than kLargeArchive items.
Fetched<bool> IsLargeArchive(const Session& s);

// Another item already holds this code / barcode (compared without regard to
// case); excludeId, when above 0, is the item being edited, which may keep
// its own.
Fetched<bool> IsCodeTaken(const Session& s, const QString& matricola, int excludeId = 0);
Fetched<bool> IsBarcodeTaken(const Session& s, const QString& codBarre, int excludeId = 0);

// The code proposed while a new item's code is typed: the typed text matched
// as a prefix ("*" for any run of characters), the highest matching code
// with its tail replaced by the count of matches plus one, moved on while
// that code is already taken. Nothing for a text starting with 1..9, no
// match, or a top code no longer than the text.
Fetched<std::optional<QString>> ProposeCode(const Session& s, const QString& typed);

// ---- lookup tables: categories, wards, racks, groups ----
enum class Lookup { Categorie, Reparti, Scaffali, Gruppi };
struct LookupEntry {
    int id = 0;
    QString name;
};
// Width of the name column.
int LookupWidth(Lookup kind);
// Every value in name order.
Fetched<std::vector<LookupEntry>> LoadLookup(const Session& s, Lookup kind);
// What a message calls the kind's list: "the categories", ...
QString LookupListName(Lookup kind);
// The key of the value with this name (any letter case), or 0.
Fetched<int> FindLookup(const Session& s, Lookup kind, const QString& name);
// The key for a typed name: the existing value's when the name is stored
// already (any letter case), else the key of a new row, or 0 when the insert
// fails (error tells why); 0 for an empty name. Failed when the look-up
// could not be read: nothing is inserted then, as the name may well be stored.
Fetched<int> LookupKeyFor(const Session& s, Lookup kind, const QString& name, QString* error = nullptr);
// Inserts a value with this name, without looking for one stored already;
// its key, or 0 when the insert fails.
int InsertLookup(const Session& s, Lookup kind, const QString& name, QString* error = nullptr);
// Deletes every value no item uses; false when the statement fails.
bool DeleteUnusedLookups(const Session& s, Lookup kind);
// The items' column that holds the kind's key (IDCategoria, ...).
const char* LookupKeyColumn(Lookup kind);
// Every value's name by key.
Fetched<QHash<int, QString>> LookupNames(const Session& s, Lookup kind);

// ---- units of measure ----
struct Unit {
    int id = 0;
    QString sigla;
    QString descrizione;
};
Fetched<std::vector<Unit>> LoadUnits(const Session& s);
// The new unit's key, or 0. An empty description is stored as NULL.
int InsertUnit(const Session& s, const QString& sigla, const QString& descrizione, QString* error = nullptr);
bool UpdateUnit(const Session& s, int id, const QString& sigla, const QString& descrizione);
// What still refers to a unit.
enum class UnitUse { None, Items, MovementRows, OrderRows };
Fetched<UnitUse> CheckUnitUse(const Session& s, int id);
bool DeleteUnit(const Session& s, int id);

// ---- suppliers ----
struct Supplier {
    int id = 0;
    QString name;
};
// Suppliers (not customers, not workers) with a name, in name order.
Fetched<std::vector<Supplier>> LoadSuppliers(const Session& s);
// A supplier's stored code; nothing when it has none (or no such supplier).
// It and the search by code run under a savepoint inside a transaction, so
// that a refused read leaves an editor's work usable.
Fetched<std::optional<QString>> SupplierCode(const Session& s, int id);
// The first supplier, in name order, whose code begins with the text (any
// letter case). Workers and customers are never found.
struct CodeMatch {
    int id = 0;
    std::optional<QString> codice;
};
Fetched<std::optional<CodeMatch>> FindSupplierByCode(const Session& s, const QString& prefix);

// ---- what the item dialog lists ----
struct DialogLists {
    std::vector<Unit> units;
    std::array<std::vector<LookupEntry>, 4> lookups;   // by Lookup
    std::vector<Supplier> suppliers;
};
// Reads every list the item dialog shows, up to the first that cannot be
// read: failed then, with what names that list ("the groups").
Fetched<DialogLists> LoadDialogLists(const Session& s, QString* what = nullptr);

// ---- the item row ----
// Copies the present columns of a read row into a record.
void FromRecord(const CArticoliAccessor& r, ArticoloRecord& a);
// Writes the record's columns into a row buffer as callers store them: an
// empty text, a key below 1 and a price that is zero or null as NULL (an
// invalid price is kept: the write refuses it).
void ToRecord(const ArticoloRecord& a, CArticoliAccessor& r);
// Reads one item; nothing when no item has that key.
Fetched<std::optional<ArticoloRecord>> Read(const Session& s, int id);
// What a write found gone, no statement having failed: the item edited
// (another user deleted it) or the supplier it names.
enum class Gone { None, Item, Supplier };
// Inserts (id 0) or updates the item's row from the record and recomputes its
// stored totals. The item names only a supplier that exists: its supplier's
// row is held as a document holds its party (docstore::HoldParty: on the
// server share-locked to the end of the transaction, so that a delete of the
// supplier waits for this save and then finds it in use, or this save waits
// for the delete and finds the supplier gone; on SQLite the write lock the
// save's transaction holds keeps the supplier). The item's key, or 0 when
// the write fails or (gone, when given) the item or its supplier is gone.
int Save(const Session& s, int id, const ArticoloRecord& a, Gone* gone = nullptr);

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
int Store(const Session& s, int id, ArticoloRecord& a, const TypedNames& names = {}, Gone* gone = nullptr);
// What the user is told of the supplier an item names that another user
// deleted meanwhile.
QString SupplierGoneText(const QString& name);
}
