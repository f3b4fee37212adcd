#include "PartyOpener.h"
#include "AnagraficaDialog.h"
#include "CliForStore.h"
#include "MessageBox.h"
#include "Strings.h"
#include "TableRecords.h"

namespace clifor {
namespace {
// The caller that tells a lost connection itself (an editor) is left to.
bool saveFailed(QWidget* parent, const Session& s)
{
    if (!recorddialogs::CutOffToldByCaller(s))
        ShowMessage(DatabaseFailureText(LoadString(IDS_ANA_SAVE_FAILED)), MsgIcon::Warning, MsgButtons::Ok, parent);
    return false;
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
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const int id = Insert(s, dlg.party(), customer);
    if (id <= 0 || !Read(s, id, saved))
        return saveFailed(parent, s);
    return true;
}

bool RunEditParty(QWidget* parent, const Session& s, int id, CCliForAccessor& saved)
{
    CCliForAccessor r;
    if (id <= 0)
        return false;
    if (!Read(s, id, r)) {
        if (!recorddialogs::CutOffToldByCaller(s))
            ShowMessage(DatabaseFailureText(QStringLiteral("Unable to read the customer or supplier from the database!")),
                        MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    }
    CAnagraficaDialog dlg(parent);
    Party party;
    FromRecord(r, party);
    dlg.SetParty(party);
    // A changed code is still checked against the other parties.
    dlg.m_nEditedId = id;
    dlg.m_bEnableSconto = !r.m_CliFor.isNull() && r.m_CliFor.value != 0;
    r.Close();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (!Update(s, id, dlg.party(), &saved))
        return saveFailed(parent, s);
    return true;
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
