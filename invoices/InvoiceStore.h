#pragma once
#include "Database.h"
#include "DocCurrency.h"
#include <QtCore/QDate>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace docstore {
enum class RowLock;
}

// The rules of the other invoices, apart from their windows: numbering, the
// amounts of a row and their sums, heads and rows as stored, saving and
// deleting, the import of unbilled sales and the list. Every function runs on
// the session it is given, so inside whatever transaction that session holds.
namespace invoice {

enum Kind : int { Sale = 0, Purchase = 1 };

// The amounts of one row or the sums of an invoice. One rule everywhere (the
// editor, the list, the pane, the printed invoice, the budget): the other tax
// is taken on the price, the VAT and the withholding on the price plus the
// other tax, and the withholding is deducted from the total.
struct Amounts {
    Money price = Money::fromUnits(0);
    Money tax = Money::fromUnits(0);
    Money otherTax = Money::fromUnits(0);
    Money withholding = Money::fromUnits(0);

    Money totalTax() const { return tax + otherTax; }
    Money total() const { return price + tax + otherTax - withholding; }
    Amounts& operator+=(const Amounts& o);
};
// A missing (NULL) rate adds nothing.
Amounts RowAmounts(const Money& price, std::optional<double> iva, std::optional<double> inps,
                   std::optional<double> ritAcc);

// 1 January 00:00:00 to 31 December 23:59:59 of a year.
struct Period {
    DateTime begin;
    DateTime end;
};
Period YearOf(int year);
// The calendar month before the month of `date`, first day 00:00:00 to last
// day 23:59:59 (January gives December of the year before).
Period PreviousMonth(const QDate& date);

// The number proposed for the next invoice of a kind: "n/year" for the year of
// `today`, n one more than the greater of the count of that kind's invoices
// dated in the whole year and the highest n among their "n/year" numbers of
// the year, so never one proposed before.
Fetched<QString> ProposeNumber(const Session& s, int kind, const QDate& today);

// A party as the editor lists it.
struct PartyEntry {
    int id = 0;
    QString ragSoc, codice, banca, iban;
};
// The customers (sale) or suppliers (purchase), in name order code unit by
// code unit.
Fetched<std::vector<PartyEntry>> LoadParties(const Session& s, int kind);
// A party by its key; nothing when it is gone. Held (as docstore::ReadParty
// holds it) only when asked: a party shown as the user passes over the list
// is no party chosen.
Fetched<std::optional<PartyEntry>> ReadParty(const Session& s, int id, bool hold = false);

// The document currency of an invoice: the kit's snapshot.
using DocCurrency = DocumentCurrency;   // its older name here

// An invoice head; a NULL column read leaves the default.
struct Head {
    int id = 0;
    QString numero;
    // A new invoice: the number proposed when its editor opened. Kept as it
    // is and taken by another invoice of its kind meanwhile, it gives way to
    // the next free number when the invoice is saved.
    QString proposedNumero;
    DateTime data = DateTime::currentDateTime();
    int idCliFor = 0;
    int tipo = Sale;
    QString banca, iban, condPag;
    QString titolo = QStringLiteral("INVOICE");
    DocumentCurrency currency;
};
// Nothing when it is gone.
Fetched<std::optional<Head>> ReadHead(const Session& s, int id);
// Before the editor of a stored invoice opens, inside its transaction: the
// head locked to the end of it (docstore::LockAtOnce), so that a delete or
// another editor of the invoice is told at once that this user is working on
// it. Held: another user holds it; Missing: it was deleted.
docstore::RowLock LockForEditor(const Session& s, int id);
// A stored invoice as its editor opens on it, inside the editor's
// transaction: its head locked (LockForEditor) and read, and the keys of its
// rows, read as one step. InUse: another user holds it; Gone: it was
// deleted, also by another user whose delete the lock waited for; a read
// that failed fails it.
enum class Opening { Opened, InUse, Gone };
Fetched<Opening> OpenForEditor(const Session& s, int id, Head& h, std::vector<int>& rowIds);

// One invoice row. A NULL price has the null status; an empty text is NULL.
struct Row {
    int id = 0;
    int idFattura = 0;
    QString descrizione;
    Money prezzo = Money::null();
    std::optional<double> iva, inps, ritAcc;
    QString notes;
    // The sale an import billed into the row (0: a row the user typed). It
    // is no text of the row's: every save keeps it as it is.
    int idMovimento = 0;
};
// Nothing when no such row.
Fetched<std::optional<Row>> ReadRow(const Session& s, int id);
// The rows of an invoice in the order they were written.
Fetched<std::vector<Row>> RowsOf(const Session& s, int idFattura);
// The rows of the keys given, in that order, by a statement for each
// thousand; a key that names no row (deleted meanwhile) is left out.
Fetched<std::vector<Row>> RowsByKey(const Session& s, const std::vector<int>& ids);
// Inserts a row (its id is ignored) by one statement that gives back the
// new key; 0 on failure.
int InsertRow(const Session& s, const Row& r);
bool UpdateRow(const Session& s, const Row& r);
// A row imported from a sale gives the sale back to the import once no other
// row holds it (billedsales::Release); false, with nothing deleted, on failure.
bool DeleteRow(const Session& s, int id);

// Writes the head (a new one when h.id is 0, which then gets its key) and
// links every listed row to it, a thousand rows a statement, then reads the
// sums of its rows by one statement. A row deleted meanwhile is skipped;
// when the rows cannot be linked or read it is RowFailed, and the caller
// aborts. An edit first takes the head's lock, so that another user's save
// or delete of the invoice is waited for: an invoice deleted meanwhile is
// HeadFailed with gone set, and the sums are those of every row the invoice
// then holds, the other user's too.
struct SaveResult {
    enum Status { Saved, HeadFailed, RowFailed } status = HeadFailed;
    bool gone = false;         // an edit of an invoice another user deleted meanwhile: nothing saved
    bool partyGone = false;    // its party was deleted by another user meanwhile: nothing saved
    Amounts sums;
    bool renumbered = false;   // the proposed number was taken meanwhile: h.numero is the next free one
    // What the statement that failed met (None when none did: the invoice or
    // its party found gone).
    DbError failure{DbFailure::None, {}};
};
SaveResult SaveInvoice(const Session& s, Head& h, const std::vector<int>& rowIds);
// Deletes an invoice with its rows in one transaction (the caller's when one
// is active) and gives the sales it held back to the import; false when
// anything failed, and then nothing is deleted. An invoice another user's
// editor holds is not waited for: false at once, with inUse set.
bool DeleteInvoice(Session& s, int id, bool* inUse = nullptr);

// The text of an imported row: the sale's number and date, "-" for a NULL
// one; the bare words when the sale could not be read.
QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data);
// The unbilled sales (type 1, not paid, held by no invoice row) of a party in
// a period, oldest first.
Fetched<std::vector<int>> UnbilledSales(const Session& s, int idCliFor, const Period& p);
// Bills one sale: locks and reads its header (on the server, waiting a
// moment for another user's save of it) and reads its rows, then marks it
// billed only when it still is not (no invoice row holds it and its paid flag is
// clear; the flag by a conditional update checked by its row count, so that
// of two users importing one sale only one bills it); then writes one
// invoice row per VAT rate of the sale's rows (rows without a rate count at
// 0), each with the net amount of those rows in the company currency, the
// sale's key and no note. `rate` is the invoice's exchange rate.
// A sale whose lock another user holds beyond that moment (an editor open on
// it) is left out, in use; one that is no longer of the party or period
// wanted is not billed (with `wanted` the sale comes from UnbilledSales in
// the same transaction, and only a row that keeps its key is looked for
// since). The mark and the rows are written whole or not at all: a sale that
// cannot be read, or whose mark or rows cannot be written, is left unbilled
// and without rows (inside a transaction under one savepoint, so the
// transaction goes on).
struct SaleWanted {
    int idCliFor = 0;
    Period period;
};
struct BilledSale {
    bool billed = false;       // false: billed meanwhile elsewhere, gone, in use, or failed
    bool failed = false;       // a read or write failed; nothing was left written
    bool busy = false;         // the failure was another program's lock
    bool stopped = false;      // the failure was a statement the server stopped (its statement timeout)
    bool inUse = false;        // another user holds the sale: left out, nothing written
    QString reference;
    QString name;              // the sale as a message names it (billedsales::SaleName)
    std::vector<Row> rows;     // the rows written, with their keys
};
BilledSale BillSale(const Session& s, int idMovimento, double rate,
                    const std::optional<SaleWanted>& wanted = std::nullopt);
// How billing waits for other users' locks on the server: at most once, for
// `ms` milliseconds (0: the usual brief wait), whatever the number of sales
// and whatever holds them (a sale's record, a whole table); what it spent is
// written back.
struct LockWaiting {
    int ms = 0;
    int waits = 0;      // times a lock another user held was waited for (0 or 1)
    int timeouts = 0;   // of them, those that ran out
};
// Bills the sales UnbilledSales listed (in the same transaction) into the
// same rows BillSale makes, with the same marks, one result per sale in the
// order given: all together by a few statements for each thousand sales,
// under one savepoint. On the server the tables it writes, then every
// sale's lock, are taken at once in key order; where a lock is held, the
// statement that met it is tried again and waits for it once, a moment; no
// other statement has its waits shortened. If another user goes on holding
// sales, those are left out at once, named in use, and the others billed;
// if another program goes on holding a table the import writes, every sale
// is left out, failed as busy, as they are once a read has waited the
// connection's usual time for a table held against reads. When any
// statement of the whole fails, everything it wrote goes back and every
// sale goes through BillSale one by one, the tables taken first as before
// (held sales named without a second wait), so that only a sale that
// cannot be billed is left out. The connection's own lock and statement
// timeouts are back at the end. Outside a transaction it runs in one of its
// own.
std::vector<BilledSale> BillSales(const Session& s, const std::vector<int>& sales, double rate,
                                  const SaleWanted& wanted, LockWaiting* waiting = nullptr);
// The sales UnbilledSales lists for the party and period wanted, billed as
// BillSales bills them; the list is read under the savepoint of the first
// try, so that a list that cannot be read (its tables held against reads
// beyond the connection's usual wait) leaves the caller's transaction, and
// everything in it, as it was: its failure then.
Fetched<std::vector<BilledSale>> BillUnbilledSales(const Session& s, const SaleWanted& wanted, double rate,
                                                   LockWaiting* waiting = nullptr);

// One line of the invoices list.
struct ListLine {
    int id = 0;
    int tipo = Sale;
    DateTime data = DateTime::null();
    QString numero;
    QString ragSoc;
    Amounts sums;
};
// The invoices of a kind (-1 every kind) in a period (none: every date),
// newest first, each with the sums of its rows; two statements in all.
Fetched<std::vector<ListLine>> LoadList(const Session& s, int kind, const std::optional<Period>& period);
// Nothing when it is gone.
Fetched<std::optional<ListLine>> ReadListLine(const Session& s, int id);

// Document numbers compared by their digits read as one whole number (so
// "12/2015" comes after "3/2016"), however many there are; with no digits on
// either side, the digit texts compare as text. -1, 0 or 1.
int CompareNumbers(const QString& a, const QString& b);

}
