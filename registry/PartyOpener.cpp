#include "PartyOpener.h"
#include "AnagraficaDialog.h"
#include "CliForStore.h"
#include "MessageBox.h"
#include "Strings.h"
#include "TableRecords.h"

namespace clifor {
namespace {
std::optional<recorddialogs::PartySaved> stored(const Session& s, int id, QWidget* parent)
{
    CCliForAccessor r;
    if (id <= 0 || !Read(s, id, r)) {
        ShowMessage(LoadString(IDS_ANA_SAVE_FAILED), MsgIcon::Warning, MsgButtons::Ok, parent);
        return std::nullopt;
    }
    return recorddialogs::PartySaved{id, r.m_RagSoc.valueOr(QString()), r.m_Codice.valueOr(QString())};
}
}

std::optional<recorddialogs::PartySaved> NewPartyFromDialog(QWidget* parent, const Session& s, bool customer)
{
    CAnagraficaDialog dlg(parent);
    dlg.m_bSkipCodeCheck = false;
    dlg.m_bEnableSconto = customer;
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return stored(s, Insert(s, dlg.party(), customer), parent);
}

std::optional<recorddialogs::PartySaved> EditPartyFromDialog(QWidget* parent, const Session& s, int id)
{
    CCliForAccessor r;
    if (!Read(s, id, r))
        return std::nullopt;
    CAnagraficaDialog dlg(parent);
    Party party;
    FromRecord(r, party);
    dlg.SetParty(party);
    // A changed code is still checked against the other parties.
    dlg.m_nEditedId = id;
    dlg.m_bEnableSconto = !r.m_CliFor.isNull() && r.m_CliFor.value != 0;
    r.Close();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    if (!Update(s, id, dlg.party())) {
        ShowMessage(LoadString(IDS_ANA_SAVE_FAILED), MsgIcon::Warning, MsgButtons::Ok, parent);
        return std::nullopt;
    }
    return stored(s, id, parent);
}
}
