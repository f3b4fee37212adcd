#pragma once
#include "MovimentoStore.h"
#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>

class QComboBox;

namespace movimenti {

// The entries of one of the editor's lists (parties, units, products): the
// text shown and the key as item data (Qt::UserRole). Held in one vector, so
// a list of a hundred thousand items loads and searches fast.
class IdTextModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit IdTextModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setEntries(std::vector<ListEntry> entries);
    // Appends an entry (a party or a product just created) and gives its row.
    int append(const ListEntry& entry);
    void removeRowAt(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The first row whose key is id, -1 when none.
    int indexOfId(int id) const;
    const ListEntry& entry(int row) const { return m_entries[size_t(row)]; }

private:
    std::vector<ListEntry> m_entries;
    mutable QHash<int, int> m_rowOfId;   // built on first search
};

// Puts the model in a combo box that stays fast with very long lists.
void UseModel(QComboBox* combo, IdTextModel* model);
}
