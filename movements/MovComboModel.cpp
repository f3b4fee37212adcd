/*
 * A flat list model of id and text entries for the editor's combo boxes, plus a helper that
 * attaches it to a combo. Entries live in one vector in row order; data gives the text for display
 * and edit and the id under Qt::UserRole. A row-by-id hash is built lazily on the first search,
 * dropped on reset or removal, and kept current on append once built.
 */
#include "MovComboModel.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListView>

namespace movimenti {

void IdTextModel::setEntries(std::vector<ListEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_rowOfId.clear();
    endResetModel();
}

int IdTextModel::append(const ListEntry& entry)
{
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    // Only a hash that is already built is updated here; an empty one stays unbuilt until the next
    // search. An id already present keeps its earlier row.
    if (!m_rowOfId.isEmpty() && !m_rowOfId.contains(entry.id))
        m_rowOfId.insert(entry.id, row);
    endInsertRows();
    return row;
}

void IdTextModel::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    // Removing a row shifts every later row up by one, so the whole hash is dropped and rebuilt by
    // the next indexOfId.
    m_rowOfId.clear();
    endRemoveRows();
}

int IdTextModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant IdTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListEntry& e = m_entries[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return e.text;
    if (role == Qt::UserRole)
        return e.id;
    return {};
}

int IdTextModel::indexOfId(int id) const
{
    // An empty hash with entries means it is not built yet. For ids [7, 3, 7] the backward pass
    // stores 7→2, 3→1, then 7→0, so indexOfId(7) gives 0.
    if (m_rowOfId.isEmpty() && !m_entries.empty()) {
        m_rowOfId.reserve(qsizetype(m_entries.size()));
        // Filled backwards so that the first row of a key wins.
        for (int i = int(m_entries.size()) - 1; i >= 0; --i)
            m_rowOfId.insert(m_entries[size_t(i)].id, i);
    }
    return m_rowOfId.value(id, -1);
}

void UseModel(QComboBox* combo, IdTextModel* model)
{
    // A combo that sizes itself to its longest entry would measure them all.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    // With uniform item sizes the view measures one row instead of every row.
    if (auto* view = qobject_cast<QListView*>(combo->view()))
        view->setUniformItemSizes(true);
    combo->setModel(model);
    // The combo starts with no entry chosen.
    combo->setCurrentIndex(-1);
}
}
