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
    Gone gone = Gone::None;
    saved = Store(s, id, dlg, dlg.m_typedNames, &gone);
    if (saved > 0) {
        dlg.m_typedNames = {};
        return CArticoloDialog::Stored::Yes;
    }
    if (recorddialogs::CutOffToldByCaller(s))
        return CArticoloDialog::Stored::No;
    // Nothing failed: another user deleted the item meanwhile. Saving again
    // would find it gone again.
    if (gone == Gone::Item) {
        ShowMessage(ItemGoneText(), MsgIcon::Warning, MsgButtons::Ok, &dlg);
        return CArticoloDialog::Stored::No;
    }
    // Another user deleted the supplier meanwhile: the item is not stored
    // naming it, and the dialog stays for another choice.
    if (gone == Gone::Supplier) {
        ShowMessage(SupplierGoneText(dlg.SupplierName()), MsgIcon::Warning, MsgButtons::Ok, &dlg);
        return CArticoloDialog::Stored::TryAgain;
    }
    return recorddialogs::Unstored(&dlg, s, DbError::last(), QStringLiteral("Unable to save the data of the item!"));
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
    // False: the item is gone.
    const Fetched<bool> read = RunReads(s, [&]() -> Fetched<bool> {
        const Fetched<int> items = CountItems(s);
        if (items.failed())
            return items.error();
        dlg.m_bLargeArchive = *items > kLargeArchive;
        if (id > 0) {
            what = QStringLiteral("the item");
            Fetched<std::optional<ArticoloRecord>> record = Read(s, id);
            if (record.failed())
                return record.error();
            if (!*record)
                return false;
            static_cast<ArticoloRecord&>(dlg) = std::move(**record);
        }
        return dlg.ReadLists(&what);
    });
    if (read.ok() && *read)
        return true;
    if (why)
        *why = read.ok() ? ItemGoneText() : read.error().readText(what);
    return false;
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
    if (const Fetched<bool> read = dlg.ReadUnits(); read.failed()) {
        ShowMessage(read.error().readText(QStringLiteral("the units of measure")), MsgIcon::Warning, MsgButtons::Ok,
                    parent);
        return false;
    }
    return dlg.exec() == QDialog::Accepted;
}
}
