#pragma once
#include "RecordDialogs.h"

class CArticoloDialog;

// The item dialog as other subsystems open it (registered by the shell
// through recorddialogs::SetItemOpeners): the dialog on the session, then
// the item's row written and its stored totals recomputed.
namespace articoli {
// Prepares a dialog for a new item or for the stored item id (read from the
// session): its session, the large-archive flag, the record members and
// the lists it shows. False, with why (the text to tell), when the item or
// a list cannot be read, or the item no longer exists: the dialog must not
// open then.
bool PrepareDialog(CArticoloDialog& dlg, const Session& s, int id, const QString& newBarcode = {},
                   QString* why = nullptr);
// What the user is told of an item deleted by another user meanwhile.
QString ItemGoneText();
std::optional<recorddialogs::ItemSaved> NewItemFromDialog(QWidget* parent, const Session& s, const QString& barcode);
std::optional<recorddialogs::ItemSaved> EditItemFromDialog(QWidget* parent, const Session& s, int id);
// The units-of-measure editor run from the ribbon inside the caller's
// transaction; true after Save.
bool RunUnitsDialog(QWidget* parent, Session& s);
}
