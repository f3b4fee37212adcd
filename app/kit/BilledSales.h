#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Which sales an invoice holds. The import of unbilled sales stores, on
// every invoice row it makes, the key of the sale the row came from
// (SottoFatture.IDMovimento): such a row holds exactly that sale, whatever
// its note and text say. Rows imported before the key was kept hold their
// sale by their note ("Imported from stock movement ID n"), and once the
// user replaced that note, by their text, the sale's reference (number and
// date) as a row of a sale invoice of the sale's party. That text's date is
// written in the importing computer's format and is read as a date whatever
// that format was. A text holds every sale of its number and date (sales
// that share both cannot be told apart); where day and month read either
// way round, the reading of a sale that another row of the same text names
// on the same invoice comes first, then this computer's own order (the
// computer that wrote it reads it right); a sale named by a row of another
// invoice, or by rows of another text on the same one, is never one it
// holds; and rows of one text on more invoices than the sales so found hold
// every sale it may name. The sale's paid flag (Contabilizzato), which the
// import also sets, only keeps paid sales out of the import: it is no proof
// of a bill, since the movement editor's "Paid" box changes it.
namespace billedsales {

// The note that rows imported before the key was kept carry, and the sale a
// note names (0: none).
QString NoteOf(int idMovimento);
int SaleOf(const QString& note);

// The text of an imported row: the sale's number and date ("-" for a NULL
// one); the bare words when the sale could not be read.
QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data);
// The sale as a message names it: "stock movement number … of …".
QString SaleName(const std::optional<QString>& numero, const DateTime& data);
// SaleName for many sales at once, each day's date formatted once.
class SaleNames {
public:
    QString operator()(const std::optional<QString>& numero, const DateTime& data);

private:
    std::map<qint64, QString> m_dates;
};
// The text of the imported rows of the sale of that name (ReferenceText).
QString ReferenceTo(const QString& saleName);

// Whether an invoice row holds the sale.
Fetched<bool> Held(const Session& s, int idMovimento);
// Whether a row keeps the sale's key: one look-up through the key's index.
Fetched<bool> HeldByKey(const Session& s, int idMovimento);
// The sales of one party among those given that an invoice row holds, read
// by a few statements for all of them (the keys through their index).
Fetched<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales);

// Of a party's sales that no row keeps the key of (as the import lists
// them), those that rows made before keys were kept hold, by note or text:
// one statement when the party has no such row.
Fetched<std::set<int>> HeldByOldRows(const Session& s, int idCliFor, const std::vector<int>& sales);

// An invoice row as the sales it may hold are found: the sale it keeps, its
// note and text, and the party of its invoice (0: a row of no stored invoice
// yet, whose text is matched against every party's sales; below 0: a row of
// a purchase invoice, which holds no sale by its text).
struct HoldingRow {
    QString notes, text;
    int party = 0;
    int sale = 0;   // the key the row keeps (0: none)
};
// The sales the rows may hold: the sale each keeps; for a row that keeps
// none, the sale its note names, or every sale of the party (any party for
// 0) that its text may name, whatever the order of day and month. Release
// then asks each whether a row still holds it.
Fetched<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows);

// Gives a sale back to the import once no invoice row holds it: its paid
// flag is cleared, unless it has a journal entry (then it was paid as well,
// and stays so). The sale's header is locked first, so that an import of it
// under way elsewhere is waited for. False when a statement fails.
bool Release(const Session& s, int idMovimento);
}
