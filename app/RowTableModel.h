#pragma once
#include <QtCore/QAbstractTableModel>
#include <algorithm>
#include <vector>

class QTreeView;

// The rows of a list view, read once per load and answered from memory. A
// subclass gives the cells (data, headerData) and the order of its sorts.
template <class Row>
class CRowTableModel : public QAbstractTableModel {
public:
    explicit CRowTableModel(int columns, QObject* parent = nullptr) : QAbstractTableModel(parent), m_columns(columns) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        rowsReplaced();
        endResetModel();
    }
    void appendRow(const Row& row)
    {
        const int n = int(m_rows.size());
        beginInsertRows({}, n, n);
        m_rows.push_back(row);
        endInsertRows();
    }
    void replaceRow(int row, const Row& value)
    {
        m_rows.at(size_t(row)) = value;
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
    }
    void removeRowAt(int row)
    {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    const Row& row(int r) const { return m_rows.at(size_t(r)); }
    const std::vector<Row>& rows() const { return m_rows; }

protected:
    // After setRows, inside the reset.
    virtual void rowsReplaced() {}

    // Sorts stably by less(i, j) on the current row indexes; the selection and
    // the current row follow their rows.
    template <class Less>
    void sortRows(Less less)
    {
        emit layoutAboutToBeChanged();
        std::vector<int> order(m_rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), less);
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        std::vector<int> newPos(m_rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newPos[size_t(order[i])] = int(i);
            sorted.push_back(std::move(m_rows[size_t(order[i])]));
        }
        m_rows = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from)
            to.push_back(index(newPos[size_t(i.row())], i.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }

    std::vector<Row> m_rows;

private:
    int m_columns;
};

// The list views' report list over such a model: whole rows selected, no
// editing, no context menu, clickable headers with a sort arrow.
namespace reportlist {
void SetUp(QTreeView* view, QAbstractItemModel* model, bool multiSelection);
// Selected rows in list order.
std::vector<int> SelectedRows(const QTreeView* view);
// Makes the row the only selected one and the current one.
void SelectOnly(QTreeView* view, int row);
}
