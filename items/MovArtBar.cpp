/*
 * Shows the latest stock movements of one item in a four-column list pane: number, date, type with
 * quantity, and party. ShowMovements fills the list in place from a read result; a failed read
 * becomes a single spanning line through ShowUnreadable. TypeText builds the type column, and
 * CellBackground gives each new row its banded colours, with the date column tinted. The
 * constructor loads the stored column widths and sets the sort arrow on the date column.
 */
#include "MovArtBar.h"
#include "DrawUtil.h"
#include "Format.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "Strings.h"
#include <QtGui/QPalette>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
// Moves the lightness byte (bits 8 to 15 of the HSL value) toward 255 by percent of the remaining
// distance. Lightness 100 at 40 percent becomes 100 + 155*40/100 = 162, never above 255; the other
// bits are kept.
COLORREF lighten(COLORREF c, int percent)
{
    const uint32_t hsl = RgbToHsl(c);
    const int l = int((hsl >> 8) & 0xFF);
    const int nl = std::min(255, l + (255 - l) * percent / 100);
    return HslToRgb((hsl & ~uint32_t(0xFF00)) | (uint32_t(nl) << 8));
}
}

CMovArtBar::CMovArtBar(QWidget* parent)
    : CListPane(QStringLiteral("Stock movements"), keys::MovArtBar,
                {{LoadString(IDS_ANAMOV_COL_NUMBER), QStringLiteral("ArtMov1"), 200},
                 {LoadString(IDS_ANAMOV_COL_DATE), QStringLiteral("ArtMov2"), 300},
                 {LoadString(IDS_ANAMOV_COL_TYPE), QStringLiteral("ArtMov3"), 200},
                 {LoadString(IDS_ARTMOV_COL_PARTY), QStringLiteral("ArtMov4"), 400}},
                parent)
{
    // The items view is the one shown at start: its pane is laid out at once.
    m_bShown = true;
    LoadColumnWidths(3);
    list()->setSelectionBehavior(QAbstractItemView::SelectRows);
    list()->setAllColumnsShowFocus(true);
    list()->header()->setSortIndicatorShown(true);
    // Newest first: a down arrow, which Qt draws for its "ascending" indicator.
    list()->header()->setSortIndicator(1, Qt::AscendingOrder);
}

QString CMovArtBar::TypeText(int tipo, const QString& unit, double qt)
{
    int word = IDS_MOV_LOAD;
    // Type 1 or 3 reads as an unload, 2 as a return, and any other value as a load.
    if (tipo == 1 || tipo == 3)
        word = IDS_MOV_UNLOAD;
    else if (tipo == 2)
        word = IDS_MOV_RETURN;
    const QString number = FormatNumber(qt);
    // An empty unit leaves just the formatted number after "of"; otherwise the unit comes first,
    // then a space and the number.
    return LoadString(word) + QStringLiteral(" of ") + (unit.isEmpty() ? number : unit + u' ' + number);
}

QColor CMovArtBar::CellBackground(int row, int column, const QPalette& palette)
{
    const COLORREF window = FromQColor(palette.color(QPalette::Base));
    const COLORREF shadow = FromQColor(palette.color(QPalette::Dark));
    // Rows alternate from row 0. Even rows get a lightened blend of shadow and window, and odd
    // rows the plain window colour. The date column blends shadow with window on odd rows and with
    // highlight on even rows.
    const bool odd = row % 2 == 1;
    if (column == 1)
        return ToQColor(lighten(BlendColor(shadow, odd ? window : FromQColor(palette.color(QPalette::Highlight)), 15), 40));
    return odd ? ToQColor(window) : ToQColor(lighten(BlendColor(shadow, window, 50), 70));
}

void CMovArtBar::ShowMovements(QTreeWidget* list, const Fetched<artlist::ItemMovements>& read)
{
    if (!list)
        return;
    // The line of a failed read spans the columns; it is no movement, so a
    // later answer never reuses it as one.
    if (read.failed()) {
        ShowUnreadable(list, read.error().readText(QStringLiteral("the movements of this item")));
        return;
    }
    const artlist::ItemMovements& movements = *read;
    // A first row spanning all columns is the failure line of an earlier read. It is cleared so it
    // is never overwritten as a movement.
    if (list->topLevelItemCount() > 0 && list->topLevelItem(0)->isFirstColumnSpanned())
        list->clear();
    const QPalette palette = list->palette();
    int n = 0;
    for (const artlist::MovementRow& m : movements.rows) {
        QTreeWidgetItem* item = list->topLevelItem(n);
        // Backgrounds are set only when a row is created; a reused row keeps the stripe of its
        // position, which does not change.
        if (!item) {
            item = new QTreeWidgetItem;
            for (int c = 0; c < list->columnCount(); ++c)
                item->setBackground(c, CellBackground(n, c, palette));
            list->addTopLevelItem(item);
        }
        item->setText(0, m.numero);
        item->setText(1, FormatLongDate(m.data));
        item->setText(2, TypeText(m.tipo, movements.unit, m.qt));
        item->setText(3, m.cliFor);
        item->setData(0, Qt::UserRole, m.id);
        ++n;
    }
    // Rows beyond the new count are deleted from the end: a list of 10 rows after a read of 6
    // keeps rows 0 to 5.
    while (list->topLevelItemCount() > n)
        delete list->topLevelItem(list->topLevelItemCount() - 1);
}
