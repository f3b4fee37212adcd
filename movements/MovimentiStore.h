#pragma once
#include "Database.h"
#include "MovimentoDoc.h"
#include <QtCore/QDate>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace docstore {
enum class RowLock;
}

// The movements list's work without a window: the list statement, the
// document numbering, saving a movement (header, rows, journal entry and the
// stored totals of its items) and deleting movements, the recomputation of a
// header and the rows pane. Every function runs on the session it is given.
namespace movimenti {

// ---- the list --------------------------------------------------------------------------

// 1 January 00:00:00 to 31 December 23:59:59.
struct Period {
    DateTime begin;
    DateTime end;
};
Period YearPeriod(int year);

// Type filter of the list (setting FilterMov).
enum TypeFilter : int { AllTypes = 0, LoadsOnly = 1, SalesOnly = 2, ReturnsOnly = 3 };

// Sort columns 1 to 6: Date, Number, Customer / Supplier, Price, Tax, Total.
// A sort clause names one of their columns, "Data" or "Numero DESC"; it is
// what the settings Sort2MovAct and Sort2DataMov keep.
QString SortClause(int column, bool ascending);   // empty for another column
// The column a clause names ("Numero"), empty when it names none of the six.
QString ClauseColumn(const QString& clause);

// The order of one load: the sort clause and the second key (empty: none).
struct ListOrder {
    QString primary;
    QString secondary;
};
// The second key: the sort clause used before the column last changed, kept
// until it changes again. `act` and `data` are the stored Sort2MovAct and
// Sort2DataMov, updated here: act the clause now in force, data the second key.
ListOrder ChooseOrder(const QString& clause, QString& act, QString& data);

// The list statement: the keys of the movements of a period (its two bounds
// are the two parameters; without a period, every movement dated after
// 1 January 1900) and a type filter, in the given order. Texts sort without
// regard to case and NULLs first on both engines; equal rows by key. A list
// reads its rows' columns as they are shown (ReadListLines): in date order the
// keys come from the date index alone.
QString ListSql(Dialect d, bool period, int typeFilter, const ListOrder& order);
// The parameters of the statement without a period.
Period WholeListPeriod();

// One line of the list.
struct ListLine {
    int id = 0;
    DateTime data = DateTime::null();
    QString numero;
    QString cliFor;
    int tipo = -1;                  // -1 when NULL
    std::optional<bool> contabilizzato;
    Money prezzo = Money::null();
    Money imposta = Money::null();
    Money totale = Money::null();
};
Fetched<std::vector<int>> LoadIds(const Session& s, const QString& sql, const Period& params);
// The lines of the movements named, in no particular order; a key that names
// no movement gives no line.
Fetched<std::vector<ListLine>> ReadListLines(const Session& s, const std::vector<int>& ids);
// Nothing when it is gone.
Fetched<std::optional<ListLine>> ReadListLine(const Session& s, int id);

// ---- find -------------------------------------------------------------------------------

// The movements whose date, written long as the list shows it, holds the text
// (lower case), by key in no particular order: each day between the first
// and the last stored date is written once, and the movements of the days
// that match are read by date ranges. Nothing when the stored dates span
// more than about a century of days: the caller compares the texts shown.
Fetched<std::optional<std::vector<int>>> FindByLongDate(const Session& s, const QString& lowerText);
// The movements whose number holds the text without regard to case, by key
// in no particular order. Nothing when the text goes beyond ASCII (the
// engines' lower() do not agree there): the caller compares the texts shown.
Fetched<std::optional<std::vector<int>>> FindByNumber(const Session& s, const QString& lowerText);

// ---- numbering ----------------------------------------------------------------------

// The number proposed for the next movement of a type (0 load, 1 sale, 2
// return; a sale counts type 1 only, never the receipts): "n/year" for the
// year of `today`, n one more than the greater of the count of the type's
// movements dated in that whole year and the highest n among their numbers
// written "n/year". So a number of the year is never proposed twice, also
// after deletes.
Fetched<QString> ProposeNumber(const Session& s, int tipo, const QDate& today);

// ---- saving -------------------------------------------------------------------------

// A movement header as a save writes it and an edit reads it.
struct Header {
    int id = 0;                     // 0: a new movement
    QString numero;
    // A new movement: the number proposed when its editor opened. When the
    // movement keeps that number and another movement of its type took it
    // meanwhile, the save gives it the next free number instead.
    QString proposedNumero;
    DateTime data = DateTime::currentDateTime();
    int idCliFor = 0;               // none for a receipt (type 3)
    int tipo = Carico;
    QStringList ddt;                // the 21 document texts
    // False: a new load or return stores only the transport texts (0 to 5).
    bool allTexts = true;
    bool contabilizzato = true;     // paid: its journal entry is written
    DocumentCurrency currency;
    // The party's name as the editor's Save just read it, by the statement
    // that held the party (CMovimentiDialog::heldPartyName): the save stores
    // it and does not read it again, as long as the party is still held in
    // the transaction. Nothing: the save holds the party and reads its name.
    std::optional<QString> heldPartyName;
};
// A stored header; columns that are NULL keep the defaults above. Nothing
// when it is gone.
Fetched<std::optional<Header>> ReadHeader(const Session& s, int id);
// Before the editor of a stored movement opens, inside its transaction: the
// header locked to the end of it (docstore::LockAtOnce), so that a delete or
// another editor of the movement is told at once that this user is working on
// it, and the editor's rows and save take their locks after the header's, as
// a delete does. Held: another user holds it; Missing: it was deleted.
docstore::RowLock LockForEditor(const Session& s, int id);
// The rows of a movement in key order, and the existing items they name.
Fetched<std::vector<int>> RowIdsOf(const Session& s, int idMovimento);
Fetched<std::vector<int>> ItemsOf(const Session& s, int idMovimento);

struct SaveResult {
    enum Status { Saved, NoTransaction, HeaderFailed, RowFailed, JournalFailed, TotalsFailed, CommitFailed };
    Status status = HeaderFailed;
    // Another connection held a lock the save needed. WriteMovimento left
    // the transaction as it was before it, so the save can be tried again.
    bool busy = false;
    // The server stopped a statement of the save (a statement timeout, an
    // administrator's cancel): left as after busy, for the user to try again.
    bool stopped = false;
    // An edit of a movement another user deleted meanwhile: nothing saved.
    bool gone = false;
    // Its party was deleted by another user meanwhile: nothing saved.
    bool partyGone = false;
    int id = 0;
    QString numero;                 // the number stored
    bool renumbered = false;        // the proposed number was taken meanwhile
    MovTotals totals;
    // Every item whose stored totals the save recomputed: those of the rows
    // in order of first appearance, then those named before the edit, then
    // those of rows another user's edit linked meanwhile.
    std::vector<int> items;
    QString error;
    // What the statement that failed met (None when no statement failed:
    // a movement or party found gone).
    DbError failure{DbFailure::None, {}};
    bool ok() const { return status == Saved; }
    bool passes() const { return busy || stopped; }
};

// Called with the name of each stage a save reaches: "header", "rows",
// "journal", "totals", then "commit" just before the commit and "committed".
using SaveMoment = std::function<void(const char* moment)>;

// Writes a movement inside the session's active transaction: the header (a
// new one gets its key), the links of the listed rows that still exist, the
// party's name and the totals of the rows the movement then holds, the
// journal entry (removed when not paid, an existing one updated, one written
// only when the paid flag is set now and was not before, never for a sale an
// invoice holds) and the stored totals of every item of those rows and of
// `itemsBefore` (the items its rows named before an edit, so that rows deleted
// or moved to another item count too). An edit first takes the header's lock,
// so that a save or delete of the movement by another user is waited for; the
// rows that save linked count in the totals, and a movement deleted meanwhile
// is not saved. Either all of it is written or, on a failure, nothing of it
// stays and the transaction goes on as it was.
SaveResult WriteMovimento(const Session& s, Header& h, const std::vector<int>& righe,
                          const std::vector<int>& itemsBefore = {}, const SaveMoment& moment = {});
// WriteMovimento, then the commit of the guard's transaction when it owns
// one. A failure aborts that transaction, except one that passes (busy or
// stopped by the server), which the caller may try again or abort. A commit that fails is rolled back.
SaveResult SaveMovimento(Session& s, TransactionGuard& guard, Header& h, const std::vector<int>& righe,
                         const std::vector<int>& itemsBefore = {}, const SaveMoment& moment = {});

// What a new movement's command checks before its editor opens.
struct NewChecks {
    bool products = false;
    bool units = false;
    bool parties = false;   // suppliers for a load, customers otherwise
};
Fetched<NewChecks> CheckBeforeNew(const Session& s, int tipo);

// ---- deleting, recomputing ----------------------------------------------------------

// Deletes movements with their rows, journal entries and serial codes (a sale
// gives its units back to stock) and recomputes the stored totals of their
// items, in one transaction (the active one when there is one). On a failure
// nothing is deleted.
struct DeleteResult {
    bool ok = false;
    bool busy = false;
    DbError failure{DbFailure::None, {}};   // what the statement that failed met
    bool inUse = false;             // another user's editor holds a movement: nothing deleted
    std::vector<int> deleted;
    std::vector<int> items;         // the item of every deleted row, in order, repeats included
    std::vector<int> parties;       // the parties of the deleted movements, each once
};
DeleteResult DeleteMovimenti(Session& s, const std::vector<int>& ids);

// Rebuilds a header's party name and totals from its rows (a total that is
// not above 0 is stored NULL); false when the movement is gone, the failure
// of a statement that failed. Runs in whatever transaction is active.
Fetched<bool> RicalcolaMovimento(const Session& s, int id);

// ---- the rows pane ------------------------------------------------------------------

// A row of a movement as the pane lists it. Rows whose item no longer exists
// are not listed.
struct PaneRow {
    int id = 0;
    QString descrizione;
    QString sigla;
    std::optional<double> qt;
    Money prezzo = Money::null();
    std::optional<double> sconto;
    std::optional<double> iva;
};
Fetched<std::vector<PaneRow>> PaneRows(const Session& s, int idMovimento);

}
