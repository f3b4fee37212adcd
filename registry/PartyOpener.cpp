#include "PartyOpener.h"
#include "AnagraficaDialog.h"
#include "CliForStore.h"
#include "MessageBox.h"
#include "Strings.h"
#include "TableRecords.h"

namespace clifor {
namespace {
// Stores what Save accepted while the dialog is still up. A refusal that
// passes (another program's lock, a statement the server stopped) is told and
// leaves the dialog open with what was typed; any other failure is told and
// closes it, except a lost connection that the caller (an editor) tells.
CAnagraficaDialog::Stored storeFrom(CAnagraficaDialog& dlg, const Session& s, int id, bool customer,
                                    CCliForAccessor& saved, bool* wasGone)
{
    bool gone = false;
    if (Store(s, id, dlg.party(), customer, saved, &gone) > 0)
        return CAnagraficaDialog::Stored::Yes;
    if (recorddialogs::CutOffToldByCaller(s))
        return CAnagraficaDialog::Stored::No;
    if (gone) {
        // Deleted by another user: nothing to save again, nothing stored under its key.
        if (wasGone)
            *wasGone = true;
        ShowMessage(LoadString(IDS_ANA_GONE), MsgIcon::Information, MsgButtons::Ok, &dlg);
        return CAnagraficaDialog::Stored::No;
    }
    return recorddialogs::Unstored(&dlg, s, DbError::last(), LoadString(IDS_ANA_SAVE_FAILED));
}

recorddialogs::PartySaved savedOf(int id, const CCliForAccessor& r)
{
    return {id, r.m_RagSoc.valueOr(QString()), r.m_Codice.valueOr(QString())};
}
}

bool RunNewParty(QWidget* parent, const Session& s, bool customer, CCliForAccessor& saved)
{
    CAnagraficaDialog dlg(parent);
    dlg.m_bSkipCodeCheck = false;
    dlg.m_bEnableSconto = customer;
    dlg.m_store = [&] { return storeFrom(dlg, s, 0, customer, saved, nullptr); };
    return dlg.exec() == QDialog::Accepted;
}

bool RunEditParty(QWidget* parent, const Session& s, int id, CCliForAccessor& saved, bool* gone)
{
    if (gone)
        *gone = false;
    if (id <= 0)
        return false;
    CCliForAccessor r;
    Party party;
    bool customer = false;
    {
        const Fetched<bool> read = Read(s, id, r);
        if (read.failed() || !*read) {
            r.Close();
            if (read.ok()) {
                if (gone)
                    *gone = true;
                ShowMessage(QStringLiteral("Another user deleted this customer or supplier meanwhile."),
                            MsgIcon::Information, MsgButtons::Ok, parent);
            } else if (!recorddialogs::CutOffToldByCaller(s)) {
                ShowMessage(
                    read.error().text(QStringLiteral("Unable to read the customer or supplier from the database!")),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
            }
            return false;
        }
        FromRecord(r, party);
        customer = !r.m_CliFor.isNull() && r.m_CliFor.value != 0;
        r.Close();
    }
    CAnagraficaDialog dlg(parent);
    dlg.SetParty(party);
    // A changed code is still checked against the other parties.
    dlg.m_nEditedId = id;
    dlg.m_bEnableSconto = customer;
    dlg.m_store = [&] { return storeFrom(dlg, s, id, customer, saved, gone); };
    return dlg.exec() == QDialog::Accepted;
}

std::optional<recorddialogs::PartySaved> NewPartyFromDialog(QWidget* parent, const Session& s, bool customer)
{
    CCliForAccessor saved;
    if (!RunNewParty(parent, s, customer, saved))
        return std::nullopt;
    return savedOf(saved.m_IDCliFor.valueOr(0), saved);
}

std::optional<recorddialogs::PartySaved> EditPartyFromDialog(QWidget* parent, const Session& s, int id)
{
    CCliForAccessor saved;
    if (!RunEditParty(parent, s, id, saved))
        return std::nullopt;
    return savedOf(id, saved);
}
}
