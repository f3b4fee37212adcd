#pragma once
#include "DateTime.h"
#include "DocCurrency.h"
#include "Fetched.h"
#include <QtCore/QDate>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class QWidget;
class Session;

// The stock movement editor and the movements list's numbering and saving as
// another subsystem uses them for a movement it composes itself (an order
// turned into a movement). The shell registers what the movements subsystem
// supplies. Callers fill a draft, run the editor on it, and after Save store
// it as the movements list stores a new movement. The editor writes rows to
// SottoMovimenti at once on the session, inside the caller's transaction:
// rows it inserts carry IDMovimento 0 and their keys are appended to
// `righe`, rows it deletes are removed from it.
namespace movementeditor {

struct Draft {
    QString numero;                 // at most 20 characters
    QString proposedNumero;         // the number proposed when the editor opened
    DateTime data = DateTime::currentDateTime();
    int idCliFor = 0;               // after Save: the party chosen (none for a receipt)
    int tipo = 0;                   // 0 load, 1 sale, 2 return, 3 sale with receipt
    bool lockValuta = true;         // false: the currency and the receipt switch are available
    int stampa = 0;                 // after Save: 1 transport document, 2 invoice or receipt
    bool contabilizzato = true;     // "Paid"
    DocumentCurrency currency;
    QStringList ddtData;            // the 21 document texts
    std::vector<int> righe;         // IDSottoMovimento of the rows, in order
};

using Opener = std::function<bool(QWidget* parent, const Session& s, Draft& draft)>;
void SetOpener(Opener opener);
bool HasOpener();
// Runs the editor; true after Save with the draft updated. False after
// Cancel, and when no editor is registered (the draft is left as it was).
bool Run(QWidget* parent, const Session& s, Draft& draft);

// The number the movements list proposes for the next movement of a type in
// the year of `today`; empty when none is registered.
using Numberer = std::function<Fetched<QString>(const Session& s, int tipo, const QDate& today)>;
void SetNumberer(Numberer numberer);
Fetched<QString> ProposeNumber(const Session& s, int tipo, const QDate& today);

// What storing a draft made.
struct WriteResult {
    bool ok = false;
    bool busy = false;          // another connection held a lock the save needed
    bool stopped = false;       // the server stopped a statement of the save
    // Either: nothing of the save stays, the transaction goes on whole, and
    // the same draft may be stored again once the cause is gone.
    bool passes() const { return busy || stopped; }
    bool rowFailed = false;     // a row could not be linked
    int id = 0;                 // the new IDMovimento
    QString numero;             // the number stored
    bool renumbered = false;    // the proposed number was taken meanwhile
    std::vector<int> items;     // the items whose stored totals were recomputed
    QString error;
    DbError failure{};          // what a refused store met
};
// Stores a saved draft as a new movement, inside the session's active
// transaction: the header, the links of its rows, the party's name and the
// totals, the journal entry when paid and the stored totals of the items of
// its rows and of `itemsBefore`. On a failure nothing of it stays and the
// transaction goes on as it was. A rate below 0 is stored as none.
using Writer = std::function<WriteResult(const Session& s, const Draft& draft, const std::vector<int>& itemsBefore)>;
void SetWriter(Writer writer);
bool HasWriter();
// Fails (ok false) when no writer is registered.
WriteResult Write(const Session& s, const Draft& draft, const std::vector<int>& itemsBefore);
}
