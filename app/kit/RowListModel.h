#pragma once
#include <QtCore/QAbstractTableModel>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <functional>
#include <vector>

// The rows of a list view, read once per reload and answered from memory;
// sorting happens here. The look of every list: striped rows with the sorted
// column tinted (lighter when ascending), taken from the model's own sort
// state, so data() never asks the view.
class CRowListModelBase : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // 1-based sorted column, negative when descending.
    int sortColumn() const { return m_nSortColumn; }
    // Only the state: a reload keeps the rows in their load order.
    void setSortColumn(int sortColumn) { m_nSortColumn = sortColumn; }
    virtual QColor cellBackground(int row, int column) const;
    // The window-text colour, selected rows included.
    static QColor textColour();

protected:
    // Puts old row order[i] at place i; persistent indexes (the selection)
    // follow their rows.
    void reorder(const std::vector<int>& order);
    virtual void permuteRows(const std::vector<int>& order) = 0;

    int m_nSortColumn = 1;
};

template <class Row>
class CRowListModel : public CRowListModelBase {
public:
    struct Column {
        using Text = std::function<QString(const Row&)>;
        using Compare = std::function<int(const Row&, const Row&)>;
        Column(QString h, Text t, Compare c = nullptr)
            : heading(std::move(h)), text(std::move(t)), compare(std::move(c))
        {
        }
        QString heading;
        Text text;
        // Sort order of two rows (<0, 0, >0); empty: the texts code unit by
        // code unit, numbers as text.
        Compare compare;
    };

    explicit CRowListModel(std::vector<Column> columns, QObject* parent = nullptr)
        : CRowListModelBase(parent), m_columns(std::move(columns))
    {
    }

    // Optional: the row's key (Qt::UserRole) and its picture in column 0.
    std::function<QVariant(const Row&)> m_key;
    std::function<QIcon(const Row&)> m_image;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= columnCount())
            return {};
        const Row& r = m_rows[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return m_columns[size_t(index.column())].text(r);
        case Qt::UserRole:
            return m_key ? m_key(r) : QVariant();
        case Qt::DecorationRole:
            return index.column() == 0 && m_image ? QVariant(m_image(r)) : QVariant();
        case Qt::BackgroundRole:
            return cellBackground(index.row(), index.column());
        case Qt::ForegroundRole:
            return textColour();
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return m_columns[size_t(section)].heading;
        return {};
    }

    // A new load: the rows in their load order, sorted by the first column.
    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_nSortColumn = 1;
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
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    void removeRowAt(int row)
    {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    const Row& row(int r) const { return m_rows.at(size_t(r)); }
    const std::vector<Row>& rows() const { return m_rows; }

    // Sorts by the state (1-based column, negative descending); equal rows
    // keep their order.
    void sortBy(int sortColumn)
    {
        const int col = std::abs(sortColumn) - 1;
        if (col < 0 || col >= columnCount())
            return;
        m_nSortColumn = sortColumn;
        const Column& c = m_columns[size_t(col)];
        const bool descending = sortColumn < 0;
        std::vector<int> order(m_rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        const auto sorted = [descending](int cmp) { return descending ? cmp > 0 : cmp < 0; };
        if (c.compare) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return sorted(c.compare(m_rows[size_t(a)], m_rows[size_t(b)]));
            });
        } else {
            // Each text is taken once, not once per comparison.
            std::vector<QString> texts;
            texts.reserve(m_rows.size());
            for (const Row& r : m_rows)
                texts.push_back(c.text(r));
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return sorted(texts[size_t(a)].compare(texts[size_t(b)]));
            });
        }
        reorder(order);
    }

protected:
    void permuteRows(const std::vector<int>& order) override
    {
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        for (int i : order)
            sorted.push_back(std::move(m_rows[size_t(i)]));
        m_rows = std::move(sorted);
    }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};
