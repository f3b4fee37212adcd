/*
 * Reads and writes the item dialog's data: counts, code and barcode uniqueness, the proposed code,
 * the four lookup tables, units of measure, suppliers and the item row itself. The four lookup
 * kinds share one set of queries, driven by a static table indexed by the Lookup value. Reads
 * return a Fetched that either holds the whole result or the failure, never a partial list. A
 * store runs Store, then StoreNames (each typed name becomes a key through find-then-insert), then
 * Save (supplier held, row read or locked, ToRecord, write, totals recomputed). All of it happens
 * inside one WholeWrite that is undone on any failure.
 */
#include "ArticoloStore.h"
#include "ArticoloTotals.h"
#include "DocumentStore.h"
#include "TableRecords.h"

namespace articoli {
namespace {
// The one number of a count.
Fetched<int> countOf(const Session& s, const QString& sql, const SqlParams& params)
{
    // A COUNT query yields one row, so both a failed open and a missing row return the command's
    // error; columns are numbered from 1, and a NULL count reads as 0.
    Command cmd(s);
    if (!cmd.open(sql, params) || !cmd.moveFirst())
        return cmd.error();
    return cmd.intValue(1).value_or(0);
}

// Per lookup kind: its table, key column, name column, the name's width, and the Articoli column
// that refers to the key.
struct LookupTable { const char* table; const char* key; const char* name; int width; const char* itemColumn; };
const LookupTable& tableOf(Lookup kind)
{
    // Rows follow the Lookup enum's order, as they are indexed by int(kind): Lookup::Scaffali,
    // value 2, picks the Scaffali row.
    static const LookupTable tables[] = {
        {"Categorie", "IDCategoria", "Categoria", 30, "IDCategoria"},
        {"Reparti", "IDReparto", "Reparto", 20, "IDReparto"},
        {"Scaffali", "IDScaffale", "Scaffale", 20, "IDScaffale"},
        {"Gruppi", "IDGruppo", "Gruppo", 30, "IDGruppo"},
    };
    return tables[int(kind)];
}

// A new value's key, read back by the insert itself: one statement.
int insertName(const Session& s, const LookupTable& t, const QString& name, QString* error)
{
    Command cmd(s);
    // RETURNING hands back the new key in the same statement. Table and column names come only
    // from the static table; the typed name is bound as a parameter.
    if (!cmd.open(QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING %3")
                      .arg(QLatin1String(t.table), QLatin1String(t.name), QLatin1String(t.key)),
                  {name})
        || !cmd.moveFirst()) {
        if (error)
            *error = cmd.lastError();
        return 0;
    }
    // A NULL key reads as 0, which callers take as a failed insert.
    const int key = cmd.intValue(1).value_or(0);
    cmd.close();
    return key;
}

// Keys of 0 or below mean none and are stored as NULL; a key of 7 is stored as 7, a key of 0 as
// NULL.
void setKey(Column<std::int32_t>& c, int v)
{
    if (v > 0)
        c.set(v);
    else
        c.setNull();
}
}

Fetched<int> CountItems(const Session& s)
{
    return countOf(s, QStringLiteral("SELECT COUNT(IDArticolo) AS Totale FROM Articoli"), {});
}

Fetched<bool> IsLargeArchive(const Session& s)
{
    // Strictly more than kLargeArchive: 2500 items gives false, 2501 gives true; a failed count is
    // passed on as the failure.
    const Fetched<int> n = CountItems(s);
    if (n.failed())
        return n.error();
    return *n > kLargeArchive;
}

namespace {
Fetched<bool> isTaken(const Session& s, const char* column, const QString& value, int excludeId)
{
    // EqualsNoCase builds the dialect's case-blind comparison of the column with the bound value.
    // A negative excludeId is clamped to 0, which no item key equals, so every item counts.
    // Example: editing item 12, which holds "A1", counts 0 for "a1" and is not taken.
    const Fetched<int> n = countOf(s, QStringLiteral("SELECT COUNT(IDArticolo) FROM Articoli WHERE %1 AND IDArticolo <> ?")
                                          .arg(EqualsNoCase(s, column)),
                                   {value, std::max(0, excludeId)});
    if (n.failed())
        return n.error();
    return *n > 0;
}
}

Fetched<bool> IsCodeTaken(const Session& s, const QString& matricola, int excludeId)
{
    return isTaken(s, "Matricola", matricola, excludeId);
}

Fetched<bool> IsBarcodeTaken(const Session& s, const QString& codBarre, int excludeId)
{
    return isTaken(s, "CodBarre", codBarre, excludeId);
}

namespace {
using Proposal = Fetched<std::optional<QString>>;

Proposal proposeCode(const Session& s, const QString& typed)
{
    // The typed text becomes a LIKE prefix pattern, matched without regard to case; no match at
    // all means no proposal.
    const QString pattern = LikePrefixPattern(typed);
    const QString like = LikeNoCase(s, "Matricola");
    const Fetched<int> n = countOf(s, QStringLiteral("SELECT COUNT(IDArticolo) FROM Articoli WHERE ") + like, {pattern});
    if (n.failed())
        return n.error();
    if (*n <= 0)
        return std::optional<QString>();
    Command top(s);
    // The highest code first by lower case, then by exact text, so codes differing only in case
    // still order the same way each time.
    if (!top.open(QStringLiteral("SELECT Matricola FROM Articoli WHERE %1 ORDER BY lower(Matricola) DESC, "
                                 "Matricola DESC LIMIT 1").arg(like),
                  {pattern}))
        return top.error();
    // No row without a failure (the matches having gone meanwhile) gives no proposal rather than
    // an error.
    if (!top.moveFirst())
        return top.failed() ? Proposal(top.error()) : Proposal(std::nullopt);
    // Cut to 30 characters, the same limit proposals are held to below; a NULL code reads as
    // empty.
    const QString code = top.textValue(1).value_or(QString()).left(30);
    top.close();
    // The top code must be longer than the typed text, or there is no tail to replace.
    if (code.isEmpty() || code.size() <= typed.size())
        return std::optional<QString>();
    // The count of matches says nothing about which numbers are free (a code
    // may have been deleted): move on until the proposal is not taken.
    for (int next = *n + 1, tries = 0; tries < 1000; ++next, ++tries) {
        const QString num = QString::number(next);
        const QString proposal = code.size() > num.size() ? code.left(code.size() - num.size()) + num : code + num;
        // A proposal beyond 30 characters ends the search with no proposal.
        if (proposal.size() > 30)
            return std::optional<QString>();
        // excludeId 0 checks the proposal against every item.
        const Fetched<bool> taken = IsCodeTaken(s, proposal, 0);
        if (taken.failed())
            return taken.error();
        if (!*taken)
            return std::optional(proposal);
    }
    return std::optional<QString>();
}

}

Fetched<std::optional<QString>> ProposeCode(const Session& s, const QString& typed)
{
    if (typed.isEmpty())
        return std::optional<QString>();
    // Only the low 7 bits of the first character are tested. A text starting with 1..9 gets no
    // proposal, while one starting with "0" or a letter does.
    const ushort first = typed.at(0).unicode() & 0x7F;
    if (first >= '1' && first <= '9')
        return std::optional<QString>();
    // The count, the top code and the taken checks run as one unit of reads through RunReads.
    return RunReads(s, [&] { return proposeCode(s, typed); });
}

int LookupWidth(Lookup kind)
{
    return tableOf(kind).width;
}

Fetched<std::vector<LookupEntry>> LoadLookup(const Session& s, Lookup kind)
{
    const LookupTable& t = tableOf(kind);
    std::vector<LookupEntry> out;
    Command cmd(s);
    // Keys of 0 or below are skipped. The order is the name in lower case, then the exact name,
    // then the key, so the order is fixed even for equal names.
    if (!cmd.open(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ? ORDER BY lower(%2), %2, %1")
                      .arg(QLatin1String(t.key), QLatin1String(t.name), QLatin1String(t.table)),
                  {0}))
        return cmd.error();
    for (bool row = cmd.moveFirst(); row; row = cmd.moveNext())
        out.push_back({cmd.intValue(1).value_or(0), cmd.textValue(2).value_or(QString())});
    // A failure while stepping through the rows discards the rows read so far and returns the
    // error.
    if (cmd.failed())
        return cmd.error();
    return out;
}

const char* LookupKeyColumn(Lookup kind)
{
    return tableOf(kind).itemColumn;
}

Fetched<QHash<int, QString>> LookupNames(const Session& s, Lookup kind)
{
    const Fetched<std::vector<LookupEntry>> entries = LoadLookup(s, kind);
    if (entries.failed())
        return entries.error();
    QHash<int, QString> out;
    out.reserve(qsizetype(entries->size()));
    for (const LookupEntry& e : *entries)
        out.insert(e.id, e.name);
    return out;
}

// Used in LoadDialogLists to name the list that could not be read; a value outside the enum gives
// an empty text.
QString LookupListName(Lookup kind)
{
    switch (kind) {
    case Lookup::Categorie: return QStringLiteral("the categories");
    case Lookup::Reparti: return QStringLiteral("the wards");
    case Lookup::Scaffali: return QStringLiteral("the racks");
    case Lookup::Gruppi: return QStringLiteral("the groups");
    }
    return {};
}

namespace {
Fetched<int> findLookup(const Session& s, const LookupTable& t, const QString& name, QString* error)
{
    Command cmd(s);
    // Among names equal in any letter case, the lowest key wins. No row without a failure gives 0;
    // a failure sets the error text and returns the failure.
    if (cmd.open(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1 LIMIT 1")
                     .arg(QLatin1String(t.key), QLatin1String(t.table), EqualsNoCase(s, t.name)),
                 {name})) {
        if (cmd.moveFirst())
            return cmd.intValue(1).value_or(0);
        if (!cmd.failed())
            return 0;
    }
    if (error)
        *error = cmd.lastError();
    return cmd.error();
}
}

Fetched<int> FindLookup(const Session& s, Lookup kind, const QString& name)
{
    return findLookup(s, tableOf(kind), name, nullptr);
}

Fetched<int> LookupKeyFor(const Session& s, Lookup kind, const QString& name, QString* error)
{
    // An empty name is none: 0, with no query run.
    if (name.isEmpty())
        return 0;
    const LookupTable& t = tableOf(kind);
    const Fetched<int> existing = findLookup(s, t, name, error);
    // A found key or a failure is returned as is; only a clean 0 goes on to insert. A failed
    // insert then returns 0, not a failure.
    if (existing.failed() || *existing > 0)
        return existing;
    return insertName(s, t, name, error);
}

int InsertLookup(const Session& s, Lookup kind, const QString& name, QString* error)
{
    // Nothing is looked up first, so a name stored already gets a second row.
    return name.isEmpty() ? 0 : insertName(s, tableOf(kind), name, error);
}

bool DeleteUnusedLookups(const Session& s, Lookup kind)
{
    const LookupTable& t = tableOf(kind);
    // One statement for every value: whatever no item refers to goes.
    Session session = s;   // copies share the one connection and its transaction
    // The correlated NOT EXISTS compares each lookup row's key with the items' column for that
    // kind.
    return session.executeTolerant(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM Articoli "
                                            "WHERE Articoli.%2 = %1.%3)")
                                 .arg(QLatin1String(t.table), QLatin1String(t.itemColumn), QLatin1String(t.key)));
}

Fetched<std::vector<Unit>> LoadUnits(const Session& s)
{
    std::vector<Unit> out;
    Command cmd(s);
    // Same ordering as the lookups: lower-case Sigla, then exact Sigla, then key.
    if (!cmd.open(QStringLiteral("SELECT IDUM, Sigla, Descrizione FROM UnMis WHERE IDUM > ? ORDER BY lower(Sigla), Sigla, IDUM"),
                  {0}))
        return cmd.error();
    for (bool row = cmd.moveFirst(); row; row = cmd.moveNext())
        out.push_back({cmd.intValue(1).value_or(0), cmd.textValue(2).value_or(QString()),
                       cmd.textValue(3).value_or(QString())});
    if (cmd.failed())
        return cmd.error();
    return out;
}

int InsertUnit(const Session& s, const QString& sigla, const QString& descrizione, QString* error)
{
    // The abbreviation is cut to 5 characters and the description to 20. After GetData, m_IDUM
    // holds the inserted row's key; a NULL key gives 0.
    CUnMisAccessor r;
    r.m_keyParam = 0;
    r.m_Sigla.set(sigla.left(5));
    SetTextOrNull(r.m_Descrizione, descrizione.left(20));
    if (FAILED(r.OpenForInsert(s)) || FAILED(r.Insert()) || FAILED(r.GetData(0))) {
        if (error)
            *error = r.lastError();
        return 0;
    }
    return r.m_IDUM.valueOr(0);
}

bool UpdateUnit(const Session& s, int id, const QString& sigla, const QString& descrizione)
{
    // A key of 0 or below is refused without a query; a key with no row (MoveFirst not S_OK) gives
    // false.
    if (id <= 0)
        return false;
    CUnMisAccessor r;
    r.m_keyParam = id;
    if (FAILED(r.OpenRowset(s)) || r.MoveFirst() != S_OK)
        return false;
    r.m_Sigla.set(sigla.left(5));
    SetTextOrNull(r.m_Descrizione, descrizione.left(20));
    return SUCCEEDED(r.SetData());
}

Fetched<UnitUse> CheckUnitUse(const Session& s, int id)
{
    // Items, and the rows of movements and orders, keep their unit by key.
    struct Ref { const char* sql; UnitUse use; };
    // Checked in this order and stopped at the first use found, so a unit held by both items and
    // order rows reports Items.
    static const Ref refs[] = {
        {"SELECT COUNT(*) FROM Articoli WHERE IDUM = ?", UnitUse::Items},
        {"SELECT COUNT(*) FROM SottoMovimenti WHERE IDUM = ?", UnitUse::MovementRows},
        {"SELECT COUNT(*) FROM SottoOrdini WHERE IDUM = ?", UnitUse::OrderRows},
    };
    for (const Ref& ref : refs) {
        const Fetched<int> n = countOf(s, QString::fromLatin1(ref.sql), {id});
        if (n.failed())
            return n.error();
        if (*n > 0)
            return ref.use;
    }
    return UnitUse::None;
}

bool DeleteUnit(const Session& s, int id)
{
    Command cmd(s);
    // Success means exactly one row deleted; a unit already gone gives false.
    return cmd.execute(QStringLiteral("DELETE FROM UnMis WHERE IDUM = ?"), {id}) && cmd.rowsAffected() == 1;
}

Fetched<std::vector<Supplier>> LoadSuppliers(const Session& s)
{
    std::vector<Supplier> out;
    Command cmd(s);
    // Flags are tested against 0: a database that came from Access holds -1.
    if (!cmd.open(QStringLiteral("SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > ? AND CliFor = 0 "
                                 "AND Operaio = 0 AND RagSoc IS NOT NULL ORDER BY lower(RagSoc), RagSoc, IDCliFor"),
                  {0}))
        return cmd.error();
    for (bool row = cmd.moveFirst(); row; row = cmd.moveNext())
        out.push_back({cmd.intValue(1).value_or(0), cmd.textValue(2).value_or(QString())});
    if (cmd.failed())
        return cmd.error();
    return out;
}

// One statement each: inside a transaction held while the user works, the
// data layer runs it under a savepoint of its own.
Fetched<std::optional<QString>> SupplierCode(const Session& s, int id)
{
    // A key of 0 or below means no supplier: nothing, with no query run.
    if (id <= 0)
        return std::optional<QString>();
    Command cmd(s);
    if (!cmd.open(QStringLiteral("SELECT Codice FROM CliFor WHERE IDCliFor = ?"), {id}))
        return cmd.error();
    // A NULL code gives an empty optional, the same as a missing supplier.
    if (cmd.moveFirst())
        return cmd.textValue(1);
    if (cmd.failed())
        return cmd.error();
    return std::optional<QString>();
}

Fetched<std::optional<CodeMatch>> FindSupplierByCode(const Session& s, const QString& prefix)
{
    Command cmd(s);
    if (!cmd.open(QStringLiteral("SELECT IDCliFor, Codice FROM CliFor WHERE CliFor = 0 AND Operaio = 0 AND %1 "
                                 "ORDER BY lower(RagSoc), RagSoc, IDCliFor LIMIT 1")
                      .arg(LikeNoCase(s, "Codice")),
                  {LikePrefixPattern(prefix, false)}))
        return cmd.error();
    if (!cmd.moveFirst()) {
        if (cmd.failed())
            return cmd.error();
        return std::optional<CodeMatch>();
    }
    const int id = cmd.intValue(1).value_or(0);
    // A key of 0 or below (NULL) counts as no match.
    if (id <= 0)
        return std::optional<CodeMatch>();
    return std::optional(CodeMatch{id, cmd.textValue(2)});
}

void FromRecord(const CArticoliAccessor& r, ArticoloRecord& a)
{
    // Only non-NULL columns overwrite, so a NULL column leaves the record's value. On a fresh
    // record, a NULL Iva stays 0.22.
    if (!r.m_Matricola.isNull()) a.Matricola = r.m_Matricola.value;
    if (!r.m_Descrizione.isNull()) a.Descrizione = r.m_Descrizione.value;
    if (!r.m_IDUM.isNull()) a.IDUM = r.m_IDUM.value;
    if (!r.m_CodBarre.isNull()) a.CodBarre = r.m_CodBarre.value;
    if (!r.m_Prezzo.isNull()) a.Prezzo = r.m_Prezzo.value;
    if (!r.m_ScortaMin.isNull()) a.ScortaMin = r.m_ScortaMin.value;
    if (!r.m_IDCategoria.isNull()) a.IDCategoria = r.m_IDCategoria.value;
    if (!r.m_IDReparto.isNull()) a.IDReparto = r.m_IDReparto.value;
    if (!r.m_IDScaffale.isNull()) a.IDScaffale = r.m_IDScaffale.value;
    if (!r.m_IDGruppo.isNull()) a.IDGruppo = r.m_IDGruppo.value;
    if (!r.m_IDFornitore.isNull()) a.IDFornitore = r.m_IDFornitore.value;
    if (!r.m_CodForn.isNull()) a.CodForn = r.m_CodForn.value;
    if (!r.m_Sconto.isNull()) a.Sconto = r.m_Sconto.value;
    if (!r.m_Ricarico.isNull()) a.Ricarico = r.m_Ricarico.value;
    // An empty photo or note is taken as NULL, leaving the member null.
    if (!r.m_Foto.isNull() && !r.m_Foto.value.isEmpty()) a.Foto.set(r.m_Foto.value);
    if (!r.m_Notes.isNull() && !r.m_Notes.value.isEmpty()) a.Notes.set(r.m_Notes.value);
    if (!r.m_Iva.isNull()) a.Iva = r.m_Iva.value;
    // Any non-zero flag is true, so an Access -1 reads as true.
    if (!r.m_IncIva.isNull()) a.IncIva = r.m_IncIva.value != 0;
    if (!r.m_Imei.isNull()) a.Imei = r.m_Imei.value != 0;
    if (!r.m_GiacInit.isNull()) a.GiacInit = r.m_GiacInit.value;
}

void ToRecord(const ArticoloRecord& a, CArticoliAccessor& r)
{
    SetTextOrNull(r.m_Matricola, a.Matricola);
    SetTextOrNull(r.m_Descrizione, a.Descrizione);
    setKey(r.m_IDUM, a.IDUM);
    SetTextOrNull(r.m_CodBarre, a.CodBarre);
    // No price is stored as nothing; an invalid one is kept, and the write refuses it.
    r.m_Prezzo.set(a.Prezzo.isValid() && a.Prezzo.units() == 0 ? Money::null() : a.Prezzo);
    // No minimum stock, or no initial stock, is stored as nothing, as the
    // import stores it: the export then writes an empty field, not 0.
    if (a.ScortaMin > 0)
        r.m_ScortaMin.set(a.ScortaMin);
    else
        r.m_ScortaMin.setNull();
    setKey(r.m_IDCategoria, a.IDCategoria);
    setKey(r.m_IDReparto, a.IDReparto);
    setKey(r.m_IDScaffale, a.IDScaffale);
    setKey(r.m_IDGruppo, a.IDGruppo);
    setKey(r.m_IDFornitore, a.IDFornitore);
    SetTextOrNull(r.m_CodForn, a.CodForn);
    // Discount, markup and VAT rate are always written, 0 included; only the columns above map 0
    // to NULL.
    r.m_Sconto.set(a.Sconto);
    r.m_Ricarico.set(a.Ricarico);
    if (a.Foto.isNull() || a.Foto.value.isEmpty())
        r.m_Foto.setNull();
    else
        r.m_Foto.set(a.Foto.value);
    if (a.Notes.isNull() || a.Notes.value.isEmpty())
        r.m_Notes.setNull();
    else
        r.m_Notes.set(a.Notes.value);
    r.m_Iva.set(a.Iva);
    r.m_IncIva.set(a.IncIva ? 1 : 0);
    r.m_Imei.set(a.Imei ? 1 : 0);
    if (a.GiacInit != 0)   // a negative initial stock is stored
        r.m_GiacInit.set(a.GiacInit);
    else
        r.m_GiacInit.setNull();
}

Fetched<std::optional<ArticoloRecord>> Read(const Session& s, int id)
{
    // A key of 0 or below gives nothing, with no query run.
    if (id <= 0)
        return std::optional<ArticoloRecord>();
    CArticoliAccessor r;
    r.m_keyParam = id;
    if (FAILED(r.OpenRowset(s)))
        return Fetched<std::optional<ArticoloRecord>>::failedNow();
    // End of rowset means no such item (nothing); any other result besides S_OK is a failure.
    if (const HRESULT hr = r.MoveFirst(); hr != S_OK) {
        if (hr == DB_S_ENDOFROWSET)
            return std::optional<ArticoloRecord>();
        return Fetched<std::optional<ArticoloRecord>>::failedNow();
    }
    ArticoloRecord a;
    FromRecord(r, a);
    return std::optional(std::move(a));
}

QString SupplierGoneText(const QString& name)
{
    // With an empty name, simplified() folds the double space left by %1, so the text reads "The
    // supplier no longer exists...".
    return QStringLiteral("The supplier %1 no longer exists: it may have been deleted by another user. Choose another "
                          "supplier.").arg(name.isEmpty() ? QString() : QStringLiteral("\"%1\"").arg(name))
        .simplified();
}

int Save(const Session& s, int id, const ArticoloRecord& a, Gone* gone)
{
    // Reset first, so a return of 0 with None means a statement failed rather than something being
    // gone.
    if (gone)
        *gone = Gone::None;
    // The supplier first, as a document holds its party before its rows.
    if (a.IDFornitore > 0) {
        // A clean false means the supplier row is gone; a failure puts its error back and returns
        // 0.
        const Fetched<bool> held = docstore::HoldParty(s, a.IDFornitore);
        if (held.failed()) {
            held.error().restore();
            return 0;
        }
        if (!*held) {
            if (gone)
                *gone = Gone::Supplier;
            return 0;
        }
    }
    CArticoliAccessor r;
    r.m_keyParam = id;
    // On the server, inside a transaction, the item is locked as it is read
    // (as the update locks it): a delete under way is waited for and the
    // item then found gone, rather than the update meeting no row.
    const bool lock = id > 0 && s.dialect() == Dialect::PostgreSQL && s.isTransactionActive();
    if (FAILED(id > 0 ? r.OpenRowset(s, lock ? r.defaultSql(s.dialect()) + QStringLiteral(" FOR NO KEY UPDATE") : QString())
                      : r.OpenForInsert(s)))
        return 0;
    if (id > 0) {
        // Only end of rowset reports the item gone; other results just fail.
        if (const HRESULT hr = r.MoveFirst(); hr != S_OK) {
            if (gone && hr == DB_S_ENDOFROWSET)
                *gone = Gone::Item;
            return 0;
        }
        ToRecord(a, r);
        if (FAILED(r.SetData()))
            return 0;
    } else {
        ToRecord(a, r);
        if (FAILED(r.Insert()) || FAILED(r.GetData(0)))
            return 0;
        // The new key is read from the row fetched back after the insert.
        id = r.m_IDArticolo.valueOr(0);
    }
    r.Close();
    // Totals are recomputed after both insert and update; if that fails, 0 is returned though the
    // row was written, and Store then undoes the whole write.
    return id > 0 && UpdateArticoloTotals(s, id) ? id : 0;
}

int& LookupKeyOf(ArticoloRecord& a, Lookup kind)
{
    // Categorie, and any value outside the enum, falls through to IDCategoria.
    switch (kind) {
    case Lookup::Reparti: return a.IDReparto;
    case Lookup::Scaffali: return a.IDScaffale;
    case Lookup::Gruppi: return a.IDGruppo;
    case Lookup::Categorie: break;
    }
    return a.IDCategoria;
}

bool StoreNames(const Session& s, ArticoloRecord& a, const TypedNames& names)
{
    // Index k is cast to Lookup, so TypedNames follows the enum order: slot 0 is the category.
    for (int k = 0; k < int(names.size()); ++k) {
        if (names[size_t(k)].isEmpty())
            continue;
        const Fetched<int> key = LookupKeyFor(s, Lookup(k), names[size_t(k)]);
        // A failed look-up, or a key of 0 from a failed insert, stops here; keys already set stay
        // in the record, which Store then throws away.
        if (key.failed() || *key <= 0)
            return false;
        LookupKeyOf(a, Lookup(k)) = *key;
    }
    return true;
}

int Store(const Session& s, int id, ArticoloRecord& a, const TypedNames& names, Gone* gone)
{
    if (gone)
        *gone = Gone::None;
    // The new names go with the item: given up, neither stays.
    WholeWrite write(s);
    if (!write.ok())
        return 0;
    // Working on a copy keeps the caller's record unchanged when the store fails, so the same
    // record can be stored again.
    ArticoloRecord stored = a;
    const int key = StoreNames(s, stored, names) ? Save(s, id, stored, gone) : 0;
    // Undone when the names, the save or the commit fail; the record is only updated after the
    // commit.
    if (key <= 0 || !write.commit()) {
        write.undo();
        return 0;
    }
    a = stored;
    return key;
}

Fetched<DialogLists> LoadDialogLists(const Session& s, QString* what)
{
    // Records which list failed, for the message, and wraps its error as the result.
    const auto failed = [what](const QString& name, const DbError& error) {
        if (what)
            *what = name;
        return Fetched<DialogLists>(error);
    };
    DialogLists lists;
    Fetched<std::vector<Unit>> units = LoadUnits(s);
    if (units.failed())
        return failed(QStringLiteral("the units of measure"), units.error());
    lists.units = std::move(*units);
    // Units, then the four lookups, then suppliers; the first list that fails stops the rest from
    // being read.
    for (const Lookup kind : {Lookup::Categorie, Lookup::Reparti, Lookup::Scaffali, Lookup::Gruppi}) {
        Fetched<std::vector<LookupEntry>> entries = LoadLookup(s, kind);
        if (entries.failed())
            return failed(LookupListName(kind), entries.error());
        // Each lookup list is stored at its enum value, matching DialogLists::lookups.
        lists.lookups[size_t(kind)] = std::move(*entries);
    }
    Fetched<std::vector<Supplier>> suppliers = LoadSuppliers(s);
    if (suppliers.failed())
        return failed(QStringLiteral("the suppliers"), suppliers.error());
    lists.suppliers = std::move(*suppliers);
    return lists;
}
}
