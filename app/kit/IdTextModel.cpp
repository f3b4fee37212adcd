/*
 * Serves picking-list entries from one vector as a flat list model, with the text as display and
 * edit data and the key under Qt::UserRole. A key-to-row hash is built lazily by indexOfId and
 * dropped on reset or removal. The free functions bind the model to a combo box and read or search
 * it.
 */
#include "IdTextModel.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListView>

void CIdTextModel::setEntries(std::vector<IdText> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    // Dropped here; the next indexOfId rebuilds it from the new entries.
    m_rowOfId.clear();
    endResetModel();
}

int CIdTextModel::append(const IdText& entry)
{
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    // A hash not yet built waits for indexOfId; a key already held keeps its earlier row.
    if (!m_rowOfId.isEmpty() && !m_rowOfId.contains(entry.id))
        m_rowOfId.insert(entry.id, row);
    endInsertRows();
    return row;
}

void CIdTextModel::removeRowAt(int row)
{
    if (row < 0 || row >= int(m_entries.size()))
        return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    // Every later row shifts up by one, so the hash is dropped for a rebuild.
    m_rowOfId.clear();
    endRemoveRows();
}

int CIdTextModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CIdTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const IdText& e = m_entries[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return e.text;
    case Qt::UserRole:
        return e.id;
    default:
        return {};
    }
}

int CIdTextModel::indexOfId(int id) const
{
    // Filled from the last row up so that earlier rows overwrite later ones: ids 7,3,7 give 7→0
    // and 3→1. With no entries the hash stays empty and -1 is returned.
    if (m_rowOfId.isEmpty() && !m_entries.empty()) {
        m_rowOfId.reserve(qsizetype(m_entries.size()));
        // The first row of a key wins.
        for (int i = int(m_entries.size()) - 1; i >= 0; --i)
            m_rowOfId.insert(m_entries[size_t(i)].id, i);
    }
    return m_rowOfId.value(id, -1);
}

void UseIdTextModel(QComboBox* combo, CIdTextModel* model)
{
    combo->setModel(model);
    combo->setModelColumn(0);
    combo->setMaxVisibleItems(20);
    // Rows of one height are laid out without measuring each of them.
    if (auto* view = qobject_cast<QListView*>(combo->view()))
        view->setUniformItemSizes(true);
    // Sizes the box from a character count instead of measuring every entry.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(20);
}

int CurrentId(const QComboBox* combo)
{
    if (combo->currentIndex() < 0)
        return 0;
    return combo->currentData().toInt();
}

int FindInCombo(const QComboBox* combo, const QString& text, bool fromTop)
{
    const int n = combo->count();
    if (text.isEmpty() || n == 0)
        return -1;
    // The search wraps round: with 5 entries and row 3 current, rows 4,0,1,2,3 are tried in turn.
    const int start = fromTop || combo->currentIndex() < 0 ? 0 : combo->currentIndex() + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
