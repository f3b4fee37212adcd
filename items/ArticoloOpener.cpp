#include "ArticoloOpener.h"
#include "ArticoloDialog.h"
#include "Database.h"
#include "MessageBox.h"
#include "UniMisDialog.h"

namespace articoli {
namespace {
std::optional<recorddialogs::ItemSaved> runAndSave(CArticoloDialog& dlg, const Session& s, int id)
{
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    Session session = s;
    TransactionGuard transaction(session);
    int saved = 0;
    if (transaction.ok()) {
        // Inside a caller's transaction (a movement being composed, the
        // promotions) a refused save must not spoil the caller's work.
        Savepoint point(s);
        saved = Save(s, id, dlg);
        if (saved <= 0)
            point.rollback();
    }
    if (saved <= 0 || !transaction.commit()) {
        transaction.abort();
        // Another program holding the database gets its own message; an
        // editor whose connection went tells that itself.
        if (!recorddialogs::CutOffToldByCaller(s))
            ShowMessage(DatabaseFailureText(QStringLiteral("Unable to save the data of the item!")), MsgIcon::Warning,
                    MsgButtons::Ok, dlg.parentWidget());
        return std::nullopt;
    }
    return recorddialogs::ItemSaved{saved, dlg.Matricola, dlg.Descrizione, dlg.CodBarre};
}
}

bool PrepareDialog(CArticoloDialog& dlg, const Session& s, int id, const QString& newBarcode)
{
    dlg.m_session = s;
    dlg.m_bLargeArchive = IsLargeArchive(s);
    if (id <= 0) {
        dlg.m_bEdit = false;
        dlg.m_strNewCodBarre = newBarcode;
        return true;
    }
    dlg.m_bEdit = true;
    dlg.m_nEditedId = id;
    ArticoloRecord& record = dlg;
    return Read(s, id, record);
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
