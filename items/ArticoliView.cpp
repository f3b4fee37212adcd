#include "ArticoliView.h"
#include "ArticoloTotals.h"
#include "AppContext.h"
#include "Strings.h"
#include <QtWidgets/QTreeWidget>

CArticoliView::CArticoliView(QWidget* parent)
    : CListViewBase(LoadString(IDS_TITLE_STOCK), LIST_ARTICOLI,
                    {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Barcode"),
                     QStringLiteral("Stock"), QStringLiteral("Price")},
                    VIEW_ARTICOLI, parent)
{
    m_bRefreshOnRefreshView = true;
}

LRESULT CArticoliView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_UPDATE_ARTICOLO:
    case WM_UPDATE_ARTICOLO_ORDINATO:
        return lParam > 0 && UpdateArticoloTotals(App().m_session, int(lParam)) ? 1 : 0;
    default:
        return CListViewBase::OnMessage(msg, wParam, lParam);
    }
}

int CArticoliView::rowOfArticolo(int idArticolo) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == idArticolo)
            return i;
    return -1;
}

bool CArticoliView::SelectArticoloByBarcode(const QString& code)
{
    if (code.isEmpty() || !App().m_session.isOpen())
        return false;
    Command cmd(App().m_session);
    if (!cmd.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE CodBarre = ?"), {code}) || !cmd.moveFirst())
        return false;
    const int id = cmd.intValue(1).value_or(0);
    const int row = rowOfArticolo(id);
    if (id <= 0 || row < 0)
        return false;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    m_list->clearSelection();
    item->setSelected(true);
    m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    m_list->scrollToItem(item);
    App().m_nCurArticolo = id;
    emit articoloSelected(id);
    return true;
}

QRect CArticoliView::RowLabelRect(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? m_list->visualItemRect(item) : QRect();
}
