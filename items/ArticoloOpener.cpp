#include "ArticoloOpener.h"
#include "ArticoloDialog.h"
#include "Database.h"
#include "MessageBox.h"
#include "ReadAgain.h"
#include "UniMisDialog.h"

namespace articoli {
namespace {
// Stores what Save accepted while the dialog is still up. A refusal that
// passes (another program's lock, a statement the server stopped) is told and
// leaves the dialog open with what was typed; any other failure is told and
// closes it, except a lost connection that the caller (an editor) tells.
CArticoloDialog::Stored storeFrom(CArticoloDialog& dlg, const Session& s, int id, int& saved)
{
    bool gone = false;
    saved = Store(s, id, dlg, dlg.m_typedNames, &gone);
    if (saved > 0) {
        dlg.m_typedNames = {};
        return CArticoloDialog::Stored::Yes;
    }
    if (recorddialogs::CutOffToldByCaller(s))
        return CArticoloDialog::Stored::No;
    // Nothing failed: another user deleted the item meanwhile. Saving again
    // would find it gone again.
    if (gone) {
        ShowMessage(ItemGoneText(), MsgIcon::Warning, MsgButtons::Ok, &dlg);
        return CArticoloDialog::Stored::No;
    }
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

// A dialog that cannot be filled is told and never opens: one opened with
// empty lists would show blanks, and Save store them.
std::optional<recorddialogs::ItemSaved> prepareAndRun(QWidget* parent, const Session& s, int id,
                                                      const QString& barcode)
{
    CArticoloDialog dlg(parent);
    QString why;
    if (!PrepareDialog(dlg, s, id, barcode, &why)) {
        if (!recorddialogs::CutOffToldByCaller(s))
            ShowMessage(why, MsgIcon::Warning, MsgButtons::Ok, parent);
        return std::nullopt;
    }
    return runAndSave(dlg, s, id);
}
}

QString ItemGoneText()
{
    return QStringLiteral("The item no longer exists: it may have been deleted by another user.");
}

bool PrepareDialog(CArticoloDialog& dlg, const Session& s, int id, const QString& newBarcode, QString* why)
{
    dlg.m_session = s;
    dlg.m_bEdit = id > 0;
    dlg.m_nEditedId = std::max(id, 0);
    if (id <= 0)
        dlg.m_strNewCodBarre = newBarcode;
    // One step for the reads that fill the dialog: the first refused ends
    // it, and inside an editor's transaction nothing of it stays.
    QString what = QStringLiteral("the items");
    bool gone = false;
    const bool read = RunStep(s, [&] {
        const int items = CountItems(s);
        if (items < 0)
            return false;
        dlg.m_bLargeArchive = items > kLargeArchive;
        if (id > 0) {
            ArticoloRecord& record = dlg;
            what = QStringLiteral("the item");
            if (!Read(s, id, record, &gone))
                return false;
        }
        return dlg.ReadLists(&what);
    });
    if (!read && why)
        *why = gone ? ItemGoneText() : ReadFailureText(LastFailure(), what);
    return read;
}

std::optional<recorddialogs::ItemSaved> NewItemFromDialog(QWidget* parent, const Session& s, const QString& barcode)
{
    return prepareAndRun(parent, s, 0, barcode);
}

std::optional<recorddialogs::ItemSaved> EditItemFromDialog(QWidget* parent, const Session& s, int id)
{
    return prepareAndRun(parent, s, id, {});
}

bool RunUnitsDialog(QWidget* parent, Session& s)
{
    CUniMisDialog dlg(parent);
    dlg.m_session = s;
    if (!dlg.ReadUnits()) {
        ShowMessage(ReadFailureText(LastFailure(), QStringLiteral("the units of measure")), MsgIcon::Warning,
                    MsgButtons::Ok, parent);
        return false;
    }
    return dlg.exec() == QDialog::Accepted;
}
}
