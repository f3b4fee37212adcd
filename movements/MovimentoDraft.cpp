/*
 * Connects the movement editor dialog and the movement store to the draft type that other
 * subsystems use. RunDraftEditor copies a draft into a CMovimentiDialog, runs it modally and
 * copies the edited values back only when it is accepted. ProposeDraftNumber forwards to
 * ProposeNumber. WriteDraft turns the draft into a Header, saves it with WriteMovimento and maps
 * the SaveResult field by field into a WriteResult.
 */
#include "MovimentoDraft.h"
#include "MovimentiDialog.h"
#include "MovimentiStore.h"

namespace movimenti {

bool RunDraftEditor(QWidget* parent, const Session& s, movementeditor::Draft& d)
{
    CMovimentiDialog dlg(parent);
    dlg.m_session = s;
    dlg.m_strNumero = d.numero;
    dlg.m_dtData = d.data;
    dlg.m_nIDCliFor = d.idCliFor;
    dlg.m_nTipo = d.tipo;
    dlg.m_nStampa = d.stampa;
    dlg.m_bExisting = d.lockValuta;
    dlg.m_bContabilizzato = d.contabilizzato ? 1 : 0;
    dlg.setCurrency(d.currency);
    // The dialog edits local copies of the texts and row ids through these pointers; they reach
    // the draft only after Accepted, so a cancelled dialog leaves the draft untouched.
    QStringList ddt = d.ddtData;
    std::vector<int> righe = d.righe;
    dlg.m_pDdtData = &ddt;
    dlg.m_pRighe = &righe;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    d.numero = dlg.m_strNumero;
    d.data = dlg.m_dtData;
    d.idCliFor = dlg.m_nIDCliFor;
    d.tipo = dlg.m_nTipo;
    d.stampa = dlg.m_nStampa;
    d.contabilizzato = dlg.m_bContabilizzato != 0;
    d.currency = dlg.currency();
    d.ddtData = ddt;
    d.righe = righe;
    return true;
}

Fetched<QString> ProposeDraftNumber(const Session& s, int tipo, const QDate& today)
{
    return ProposeNumber(s, tipo, today);
}

movementeditor::WriteResult WriteDraft(const Session& s, const movementeditor::Draft& d,
                                       const std::vector<int>& itemsBefore)
{
    Header h;
    h.numero = d.numero;
    h.proposedNumero = d.proposedNumero;
    h.data = d.data;
    h.idCliFor = d.idCliFor;
    h.tipo = d.tipo;
    h.ddt = d.ddtData;
    h.contabilizzato = d.contabilizzato;
    // Only the DocumentCurrency part of the header's currency is assigned from the draft.
    static_cast<DocumentCurrency&>(h.currency) = d.currency;
    const SaveResult r = WriteMovimento(s, h, d.righe, itemsBefore);
    movementeditor::WriteResult out;
    out.ok = r.ok();
    out.busy = r.busy;
    out.stopped = r.stopped;
    out.rowFailed = r.status == SaveResult::RowFailed;
    out.id = r.id;
    out.numero = r.numero;
    out.renumbered = r.renumbered;
    out.items = r.items;
    out.error = r.error;
    out.failure = r.failure;
    return out;
}

}
