#include "ArticoloOpener.h"
#include "ArticoloDialog.h"
#include "Database.h"
#include "MessageBox.h"
#include "UniMisDialog.h"

namespace articoli {
namespace {
// Stores what Save accepted while the dialog is still up. A refusal that
// passes (another program's lock, a statement the server stopped) is told and
// leaves the dialog open with what was typed; any other failure is told and
// closes it, except a lost connection that the caller (an editor) tells.
CArticoloDialog::Stored storeFrom(CArticoloDialog& dlg, const Session& s, int id, int& saved)
{
    saved = Store(s, id, dlg);
    if (saved > 0)
        return CArticoloDialog::Stored::Yes;
    if (recorddialogs::CutOffToldByCaller(s))
        return CArticoloDialog::Stored::No;
    const bool passes = LastFailurePasses();
    ShowMessage(DatabaseFailureText(QStringLiteral("Unable to save the data of the item!")), MsgIcon::Warning,
                MsgButtons::Ok, &dlg);
    return passes ? CArticoloDialog::Stored::TryAgain : CArticoloDialog::Stored::No;
}

std::optional<recorddialogs::ItemSaved> runAndSave(CArticoloDialog& dlg, const Session& s, int id)
{
    int saved = 0;
    dlg.m_store = [&] { return storeFrom(dlg, s, id, saved); };
    if (dlg.exec() != QDialog::Accepted || saved <= 0)
        return std::nullopt;
    return recorddialogs::ItemSaved{saved, dlg.Matricola, dlg.Descrizione, dlg.CodBarre};
}
}

bool PrepareDialog(CArticoloDialog& dlg, const Session& s, int id, const QString& newBarcode)
{
    dlg.m_session = s;
    // Inside an editor's transaction a refused read must not spoil it.
    Savepoint point(s);
    const int items = CountItems(s);
    dlg.m_bLargeArchive = items > kLargeArchive;
    bool read = true;
    if (id <= 0) {
        dlg.m_bEdit = false;
        dlg.m_strNewCodBarre = newBarcode;
    } else {
        dlg.m_bEdit = true;
        dlg.m_nEditedId = id;
        ArticoloRecord& record = dlg;
        read = Read(s, id, record);
    }
    if (read && items >= 0)
        point.release();
    return read;
}

std::optional<recorddialogs::ItemSaved> NewItemFromDialog(QWidget* parent, const Session& s, const QString& barcode)
{
    CArticoloDialog dlg(parent);
    PrepareDialog(dlg, s, 0, barcode);
    return runAndSave(dlg, s, 0);
}

std::optional<recorddialogs::ItemSaved> EditItemFromDialog(QWidget* parent, const Session& s, int id)
{
    CArticoloDialog dlg(parent);
    if (!PrepareDialog(dlg, s, id))
        return std::nullopt;
    return runAndSave(dlg, s, id);
}

bool RunUnitsDialog(QWidget* parent, Session& s)
{
    CUniMisDialog dlg(parent);
    dlg.m_session = s;
    return dlg.exec() == QDialog::Accepted;
}
}
