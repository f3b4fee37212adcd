#pragma once
#include "Database.h"
#include <QtCore/QString>
#include <optional>
#include <set>
#include <vector>

// Which sales an invoice holds. The import of unbilled sales writes, in the
// note of every invoice row it makes, the key of the sale the row came from;
// a sale is billed while any invoice row (of a stored invoice, or one still
// in an editor's transaction) carries its note. Rows imported before the
// note was written are known by their text: a row without a note, on a sale
// invoice of the sale's party, whose description is the sale's reference. The sale's paid flag
// (Contabilizzato), which the import also sets, only keeps paid sales out of
// the import: it is no proof of a bill, since the movement editor's "Paid"
// box changes it.
namespace billedsales {

// The note of a row imported from a sale, and the sale a note names (0: none).
QString NoteOf(int idMovimento);
int SaleOf(const QString& note);

// The text of an imported row: the sale's number and date ("-" for a NULL
// one); the bare words when the sale could not be read.
QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data);

// Whether an invoice row holds the sale; nothing when it cannot be read.
std::optional<bool> Held(const Session& s, int idMovimento);
// The sales of one party among those given that an invoice row holds, read
// by a few statements for all of them; nothing when they cannot be read.
std::optional<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales);

// Gives a sale back to the import once no invoice row holds it: its paid
// flag is cleared, unless it has a journal entry (then it was paid as well,
// and stays so). False when the statement fails.
bool Release(const Session& s, int idMovimento);
}
