#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <optional>
#include <set>
#include <vector>

// Which sales an invoice holds. The import of unbilled sales writes, in the
// note of every invoice row it makes, the key of the sale the row came from,
// and as its text the sale's reference (number and date). A sale is billed
// while any invoice row (of a stored invoice, or one still in an editor's
// transaction) carries its note, or while a row on a sale invoice of the
// sale's party whose note names no sale has its reference as text: rows
// imported before the note was written have none, and the note is the
// user's to edit. The text's date is written in the importing computer's
// format: it is read as a date whatever that format was. A text holds every
// sale of its number and date (sales that share both cannot be told apart);
// where day and month read either way round, the reading of a sale whose
// note is on the same invoice comes first, then this computer's own order
// (the computer that wrote it reads it right); a sale whose note is on
// another invoice is never one it holds; and rows of one text on more
// invoices than the sales so found hold every sale it may name. The sale's
// paid flag (Contabilizzato), which the import also sets, only keeps paid
// sales out of the import: it is no proof of a bill, since the movement
// editor's "Paid" box changes it.
namespace billedsales {

// The note of a row imported from a sale, and the sale a note names (0: none).
QString NoteOf(int idMovimento);
int SaleOf(const QString& note);

// The text of an imported row: the sale's number and date ("-" for a NULL
// one); the bare words when the sale could not be read.
QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data);
// The sale as a message names it: "stock movement number … of …".
QString SaleName(const std::optional<QString>& numero, const DateTime& data);

// Whether an invoice row holds the sale; nothing when it cannot be read.
std::optional<bool> Held(const Session& s, int idMovimento);
// The sales of one party among those given that an invoice row holds, read
// by a few statements for all of them; nothing when they cannot be read.
std::optional<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales);

// An invoice row as the sales it may hold are found: its note and text, and
// the party of its invoice (0: a row of no stored invoice yet, whose text is
// matched against every party's sales; below 0: a row of a purchase
// invoice, which holds no sale by its text). A row holds the sale its note
// names, or, when the note names none, the sales its text refers to.
struct HoldingRow {
    QString notes, text;
    int party = 0;
};
// The sales the rows may hold: the sales their notes name, and every sale
// of the party (any party for 0) that their texts may name, whatever the
// order of day and month; Release then asks each whether a row still holds
// it. Nothing when they cannot be read.
std::optional<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows);

// Gives a sale back to the import once no invoice row holds it: its paid
// flag is cleared, unless it has a journal entry (then it was paid as well,
// and stays so). The sale's header is locked first, so that an import of it
// under way elsewhere is waited for. False when a statement fails.
bool Release(const Session& s, int idMovimento);
}
