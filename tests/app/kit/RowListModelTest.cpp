/*
 * Tests CRowListModel through a two-column model of Item rows: display and key data, header names,
 * sorting by a signed 1-based column where a negative number sorts descending, selection that
 * follows its row through a sort, row edits, and the background stripes with a tint on the sorted
 * column. QAbstractItemModelTester checks the model's signals and indices throughout the first
 * test.
 */
#include "RowListModel.h"
#include <QtCore/QItemSelectionModel>
#include <QtTest/QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {
struct Item {
    int id;
    QString name;
    double qty;
};

// Name sorts by its text; Qty adds a comparator returning -1, 0 or 1 so quantities compare as
// numbers. m_key gives the row's id, which Qt::UserRole returns.
class ItemModel : public CRowListModel<Item> {
public:
    ItemModel()
        : CRowListModel({{"Name", [](const Item& i) { return i.name; }},
                         {"Qty", [](const Item& i) { return QString::number(i.qty); },
                          [](const Item& a, const Item& b) { return a.qty < b.qty ? -1 : a.qty > b.qty ? 1 : 0; }}})
    {
        m_key = [](const Item& i) { return QVariant(i.id); };
    }
};

QStringList names(const ItemModel& m)
{
    QStringList out;
    for (const Item& i : m.rows())
        out << i.name;
    return out;
}
}

TEST(RowListModel, SortsByCodeUnitsOrByTheColumnsOwnOrderAndKeepsTheSelection)
{
    ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({{1, "banana", 10}, {2, "Apple", 9}, {3, "cherry", 100}, {4, "Apple", 2}});
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("10"));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::UserRole).toInt(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Qty"));

    QItemSelectionModel selection(&model);
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);   // cherry

    // Code-unit order puts "Apple" before "banana"; the sort is stable, so ids 2 and 4 keep their
    // order.
    model.sortBy(1);   // capitals first; the two Apples keep their order
    EXPECT_EQ(names(model), QStringList({"Apple", "Apple", "banana", "cherry"}));
    EXPECT_EQ(model.rows()[0].id, 2);
    EXPECT_EQ(model.rows()[1].id, 4);
    // Quantities 100, 10, 9, 2 descending; the selected cherry row moves with it to row 0.
    model.sortBy(-2);  // numbers as numbers, not as text
    EXPECT_EQ(names(model), QStringList({"cherry", "banana", "Apple", "Apple"}));
    EXPECT_EQ(model.sortColumn(), -2);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().front().row(), 0);

    model.sortBy(3);   // no such column: nothing changes
    EXPECT_EQ(model.sortColumn(), -2);

    // Edits do not resort: after removing banana at row 1 the list reads cherries, Apple, Apple,
    // date.
    model.appendRow({5, "date", 1});
    model.replaceRow(0, {3, "cherries", 100});
    model.removeRowAt(1);
    EXPECT_EQ(names(model), QStringList({"cherries", "Apple", "Apple", "date"}));
    // Emptied by setRows, the model reports column 1 as its sort column.
    model.setRows({});
    EXPECT_EQ(model.sortColumn(), 1);
}

TEST(RowListModel, StripesAndTheSortedColumnsTint)
{
    ItemModel model;
    model.setRows({{1, "a", 1}, {2, "b", 2}});
    const auto bg = [&](int r, int c) { return model.data(model.index(r, c), Qt::BackgroundRole).value<QColor>(); };
    const QColor plainEven = bg(0, 1), plainOdd = bg(1, 1);
    EXPECT_NE(plainEven, plainOdd);   // stripes
    EXPECT_NE(bg(0, 0), plainEven);   // the sorted column stands out
    EXPECT_NE(bg(1, 0), plainOdd);
    const QColor ascending = bg(0, 0);
    // The tint goes darker when the same column sorts descending.
    model.sortBy(-1);
    EXPECT_LT(bg(0, 0).lightness(), ascending.lightness());   // a little darker when descending
    // With the sort on column 2, the first column drops back to the plain stripe.
    model.sortBy(2);                  // the tint moves with the sort
    EXPECT_EQ(bg(0, 0), plainEven);
    EXPECT_NE(bg(0, 1), plainEven);
}
