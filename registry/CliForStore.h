#pragma once
#include "Database.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <array>
#include <optional>
#include <vector>

class CCliForAccessor;

// The registry's work on table CliFor, kept apart from its windows so that
// tests drive it directly. Every function runs on the session it is given.
namespace clifor {

// Kinds of party a list shows (setting FilterAna).
enum Filter : int { Customers = 1, Suppliers = 2, Workers = 3, Everybody = 4 };
// A stored filter outside 1..4 shows everybody.
int NormalizeFilter(int stored);
// Images of the list rows.
enum Image : int { ImageCustomer = 0, ImageSupplier = 1, ImageWorker = 7 };

// The statement that loads the list for a filter (parameter: IDCliFor > ?).
// Only the shown columns and the two kind flags are read.
QString ListStatement(int filter, Dialect d);

// One list row as the view shows it.
struct ListRow {
    int id = 0;
    int image = ImageSupplier;
    bool customer = false;    // CliFor present and true
    // RagSoc, Indirizzo, Comune, Telefono, Cellulare, EMail, CodFisc, PartIva
    QString text(int i) const;
    void setTexts(const QString (&texts)[8]);

private:
    // The eight texts end to end in UTF-8 and where each ends: fifty
    // thousand parties make fifty thousand small blocks rather than four
    // hundred thousand strings of twice the bytes.
    QByteArray m_texts;
    std::array<quint16, 8> m_ends{};
};
// Image of a party from its flags.
int ImageOf(bool cliFor, bool operaio);
// The rows of a filter, in name order without regard to case (the order
// the database gives; a click on a column sorts by code units), or what
// the read met: never some of the rows.
Fetched<std::vector<ListRow>> LoadList(const Session& s, int filter);
// The list row of one record.
ListRow RowOf(const CCliForAccessor& r);

// The editable data of a party: the members of the record dialog.
struct Party {
    QString codice, ragSoc, indirizzo, comune, telefono, cellulare, eMail, web, codFisc, partIva, banca, iban;
    double sconto = 0;        // a fraction: 0.05 is 5 per cent
    QString notes;
    bool notesNull = true;
};
// Copies the present columns of a read record into a party.
void FromRecord(const CCliForAccessor& r, Party& p);
// Writes a party's members into a record: empty texts become NULL, the
// discount is NULL unless greater than 0.
void ToRecord(const Party& p, CCliForAccessor& r);
// Reads one party into r: true when found, false when the read ran and
// found no such party (another user deleted it); failed when it could not
// be read.
Fetched<bool> Read(const Session& s, int id, CCliForAccessor& r);
// Inserts a new party (customer or supplier, never a worker) and returns its
// key, or 0 when the insert or the key read fails.
int Insert(const Session& s, const Party& p, bool customer);
// Updates an existing party's edited columns; its kind stays as it was.
// False with gone set when another user deleted it meanwhile.
bool Update(const Session& s, int id, const Party& p, CCliForAccessor* saved = nullptr, bool* gone = nullptr);
// Stores a party whole or nothing of it: a new one (id 0) as a customer or a
// supplier, or the edited columns of party id; `saved` is then the stored
// record. Inside the session's transaction (a document being composed) it
// runs under a savepoint, so that a refusal leaves the caller's work as it
// was; otherwise in a transaction of its own. The party's key, or 0 when it
// failed (LastFailure tells why, unless gone: another user deleted the
// edited party meanwhile); the same party may then be stored again.
int Store(const Session& s, int id, const Party& p, bool customer, CCliForAccessor& saved, bool* gone = nullptr);

// True when another party already holds this code (compared as Jet does,
// without regard to case), leaving out the party excludeId itself; failed
// when that could not be read (a save must not go on as if it were free).
Fetched<bool> IsCodeTaken(const Session& s, const QString& code, int excludeId = 0);

// The code proposed while the user types a code (see the record dialog): the
// typed text matched as a prefix ("*" stands for any run of characters),
// the count of matches plus one put at the end of the highest matching code,
// counted on while that code is taken. Nothing for a text starting with 1..9,
// no match, or no longer top code; failed when the codes could not be read.
Fetched<std::optional<QString>> ProposeCode(const Session& s, const QString& typed);
// The proposal rule itself: top code, the number of matches, the typed text.
std::optional<QString> ProposalFrom(const QString& top, int count, const QString& typed);

// Why a party cannot be deleted.
enum class DeleteBlock { None, Movements, Orders, Invoices, Items };
// The first reference that keeps a party from being deleted: the parties in
// the order given, each in movements, orders, invoices, then as an item's
// supplier. A few statements for a list of any length. Failed when the uses
// could not be read: nothing may be deleted on it.
Fetched<DeleteBlock> CheckDeletable(const Session& s, int id);
Fetched<DeleteBlock> CheckDeletable(const Session& s, const std::vector<int>& ids);
// Deletes one party; false when the statement fails.
bool Delete(const Session& s, int id);
// Deletes every party of the list, or none, in one transaction (a step of
// the caller's when one is active): on the server their rows are locked
// first, as a document's save holds its party's row (docstore::HoldParty),
// so that a save under way is waited for, once, and counts in the check of
// every use that follows; a save that comes after finds its party gone. None
// when they are deleted; the use that keeps them all (CheckDeletable), or
// failed with what the database refused (a check, a lock or the delete).
Fetched<DeleteBlock> DeleteAll(const Session& s, const std::vector<int>& ids);

// One row of the movements pane.
struct MovementRow {
    int id = 0;
    QString numero;
    QString date;    // long date
    QString type;    // "Load", "Unload" or "Return"
};
QString MovementTypeLabel(int tipo);
// The latest 250 movements of a party, newest first, or what the read met.
// A read that met a broken server connection is made once more on a new
// one, outside a transaction.
Fetched<std::vector<MovementRow>> LastMovements(const Session& s, int idCliFor);

}
