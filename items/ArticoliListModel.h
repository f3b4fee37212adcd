#pragma once
#include "ArticoliStore.h"
#include "RowListModel.h"
#include <QtCore/QHash>

// The items list's rows in memory: nine columns, the picture by the item's
// state and its key. Cells are answered from the rows, never from the
// database.
class CArticoliListModel : public CRowListModel<artlist::Row> {
public:
    explicit CArticoliListModel(QObject* parent = nullptr);

    // The category names the Category column shows.
    QHash<int, QString> m_categories;
    const QIcon& image(int index) const { return m_images[index]; }
    // Row of an item, or -1.
    int rowOf(int idArticolo) const;

private:
    QIcon m_images[8];
};
