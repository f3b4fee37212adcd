#pragma once
#include "DateTime.h"
#include "DocCurrency.h"
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class QWidget;
class Session;

// The stock movement editor as another subsystem opens it on a movement it
// composed itself (an order turned into a movement). The shell registers the
// movement editor; callers fill a draft, run it, and after Save read it back
// and store the header themselves. The editor writes rows to SottoMovimenti at
// once on the session, inside the caller's transaction: rows it inserts carry
// IDMovimento 0 and their keys are appended to `righe`, rows it deletes are
// removed from it.
namespace movementeditor {

struct Draft {
    QString numero;                 // at most 20 characters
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
}
