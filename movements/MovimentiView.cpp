#include "MovimentiView.h"
#include "AppContext.h"
#include "Strings.h"
#include <QtWidgets/QTreeWidget>

CMovimentiView::CMovimentiView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_MOVEMENTS), LIST_MOVIMENTI,
                    {QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Type"),
                     QStringLiteral("Party"), QStringLiteral("Amount")},
                    VIEW_MOVIMENTI, parent)
{
}

LRESULT CMovimentiView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SELECT_MOVIMENTO)
        return SelectMovimento(int(lParam)) ? 1 : 0;
    return CListViewBase::OnMessage(msg, wParam, lParam);
}

bool CMovimentiView::SelectMovimento(int idMovimento)
{
    if (!App().m_session.isOpen())
        return false;
    Command cmd(App().m_session);
    if (!cmd.open(QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDMovimento = ?"), {idMovimento})
        || !cmd.moveFirst())
        return false;
    Reload();
    m_list->clearSelection();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == idMovimento) {
            item->setSelected(true);
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            m_list->scrollToItem(item);
            break;
        }
    }
    return true;
}
