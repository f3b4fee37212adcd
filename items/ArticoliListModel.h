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

    // A new load: its rows and their texts.
    void setList(artlist::List list);
    // Appends or replaces a row read elsewhere; its texts are added here.
    // False when no item has the key (deleted meanwhile): nothing changes.
    Fetched<bool> appendArticolo(const Session& s, int idArticolo);
    Fetched<bool> refreshArticolo(const Session& s, int row);
    // Reads the listed ones among the items again, in one statement per few
    // hundred; items not listed are not read. A read that fails changes no row.
    Fetched<bool> refreshArticoli(const Session& s, const std::vector<int>& ids);
    const artlist::TextStore& texts() const { return m_texts; }
    QString code(int row) const { return m_texts.code(this->row(row)); }

    // The category names the Category column shows.
    QHash<int, QString> m_categories;
    const QIcon& image(int index) const { return m_images[index]; }
    // Row of an item, or -1.
    int rowOf(int idArticolo) const;

private:
    artlist::TextStore m_texts;
    QIcon m_images[8];
};
