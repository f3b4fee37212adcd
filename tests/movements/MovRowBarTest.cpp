/*
 * Checks the movements row bar's list. One test fills it through FillList, refills it with fewer
 * rows, and checks that even rows are painted with the tint from CListPane::RowBackground and odd
 * rows with the plain Base colour. The other checks that column widths are written back to the
 * profile only when m_bShown is set. ClearProfile runs before and after each test so stored widths
 * never leak between them.
 */
#include "DbFixture.h"
#include "MovRowBar.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtGui/QImage>
#include <QtGui/QCursor>
#include "EventLoopHelpers.h"
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Builds n rows whose ids run from 100, so row i carries 100 + i, each with six display texts.
std::vector<CMovRowBar::Row> rows(int n)
{
    std::vector<CMovRowBar::Row> out;
    for (int i = 0; i < n; ++i)
        out.push_back({100 + i, {QStringLiteral("Item %1").arg(i), QStringLiteral("2.50 kg"), QStringLiteral("€ 5.00"),
                                 QStringLiteral("€ 0.00"), QStringLiteral("€ 1.10"), QStringLiteral("€ 6.10")}});
    return out;
}

// The background the list paints behind row r, away from its text.
QColor paintedBackground(QTreeWidget* list, int r)
{
    QApplication::processEvents();
    // Samples the pixels actually painted on screen, not the item data, so delegate or stylesheet
    // tinting is what gets checked.
    const QImage image = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->topLevelItem(r));
    // The right end of the quantity column holds no text.
    const int x = list->header()->sectionPosition(1) + list->header()->sectionSize(1) - 5;
    return image.pixelColor(x, rect.center().y());
}

class MovRowBarTest : public testing::Test {
protected:
    void SetUp() override { ClearProfile(); }
    void TearDown() override { ClearProfile(); }
};
}

TEST_F(MovRowBarTest, EvenRowsAreTintedAlsoAfterARefill)
{
    CMovRowBar bar;
    // Away from the pointer, whose hover would light a row up.
    QCursor::setPos(0, 0);
    bar.setGeometry(200, 200, 900, 300);
    bar.show();
    ASSERT_TRUE(WaitUntilExposed(&bar));
    QTreeWidget* list = bar.list();
    CMovRowBar::FillList(list, rows(6));
    ASSERT_EQ(list->topLevelItemCount(), 6);
    // Row 2 carries the id 100 + 2, held in column 0 under Qt::UserRole.
    EXPECT_EQ(list->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 102);
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Discount"));
    const QColor window = list->palette().color(QPalette::Base);
    const QColor tint = CListPane::RowBackground(list->palette(), 0);
    // The tint must differ from Base, or the stripe checks below could pass with no tinting at
    // all.
    ASSERT_NE(tint, window);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(paintedBackground(list, r), r % 2 == 0 ? tint : window) << r;
    // Refilling with fewer rows must restart the stripes from row 0 rather than keep the old rows'
    // colours.
    CMovRowBar::FillList(list, rows(3));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(paintedBackground(list, r), r % 2 == 0 ? tint : window) << r;
}

TEST_F(MovRowBarTest, WidthsAreKeptOnlyFromAPaneThatWasShown)
{
    // A stored width is applied when the bar is built, even if the pane is never shown.
    Profile::writeInt(keys::List, "RowMov6", 90);
    {
        CMovRowBar bar;   // the movements view never became active
        EXPECT_EQ(bar.list()->columnWidth(3), 90);
        EXPECT_EQ(bar.list()->columnWidth(0), 350);
        bar.list()->setColumnWidth(0, 5);
    }
    // Widths changed on a pane that was never shown are not written on destruction.
    EXPECT_FALSE(Profile::contains(keys::List, "RowMov1"));
    {
        CMovRowBar bar;
        bar.m_bShown = true;
        bar.list()->setColumnWidth(0, 5);
        bar.list()->setColumnWidth(3, 66);
    }
    // Column 0 was set to 5 but 20 is stored. Column 3's 66 is stored as RowMov6, and RowMov5,
    // which was never set, is written as 150.
    EXPECT_EQ(Profile::getInt(keys::List, "RowMov1", 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, "RowMov6", 0), 66);
    EXPECT_EQ(Profile::getInt(keys::List, "RowMov5", 0), 150);
}
