#pragma once
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class CMsgTarget;
class QWidget;
class Session;

// The serial (IMEI) codes of one movement row, as the movement editor asks
// for them. The item tools register the dialog that collects them (the shell
// does the wiring); the editor calls RunSerialCodesDialog and never includes
// an item header.
//
// What the editor relies on:
// - The dialog works on the session, inside the editor's transaction, and
//   writes each code to table Imei as it is entered: a load (type 0) or a
//   return (2) records the code with Scaricato 0, a sale (1 or 3) records it
//   as a new row with Scaricato 1 and leaves the load's record as it is.
// - Codes the dialog records for a row not yet written carry IDSottoMovimento
//   0; the editor links every IDImei in imeiIds to the row after it wrote it.
// - The dialog borrows the editor's serial reader with WM_BORROW_LETTORE_DLG
//   sent to `lender` (wParam 1 at its start, 0 at its end when the lend
//   answered 1).
namespace serialcodes {

struct Request {
    const Session* session = nullptr;
    int idSottoMovimento = 0;   // the row, 0 while it is being inserted
    int idArticolo = 0;
    int count = 0;              // codes to give: the row quantity truncated
    int tipo = 0;               // movement type
    QWidget* parent = nullptr;
    CMsgTarget* lender = nullptr;
    // In: the row's present codes when an existing row is saved. Out: the
    // codes chosen or entered, with their Imei keys at the same index.
    QStringList codes;
    std::vector<int> imeiIds;
};

// Runs the dialog modally; true when the codes are complete.
using Opener = std::function<bool(Request& request)>;
void SetSerialCodesOpener(Opener opener);
bool HasSerialCodesOpener();
// False when the dialog was cancelled or no dialog is registered.
bool RunSerialCodesDialog(Request& request);
}
