#include "MovimentoDraft.h"
#include "MovimentiStore.h"

namespace movimenti {

QString ProposeDraftNumber(const Session& s, int tipo, const QDate& today)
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
    static_cast<DocumentCurrency&>(h.currency) = d.currency;
    const SaveResult r = WriteMovimento(s, h, d.righe, itemsBefore);
    movementeditor::WriteResult out;
    out.ok = r.ok();
    out.busy = r.busy;
    out.rowFailed = r.status == SaveResult::RowFailed;
    out.id = r.id;
    out.numero = r.numero;
    out.renumbered = r.renumbered;
    out.items = r.items;
    out.error = r.error;
    return out;
}

}
