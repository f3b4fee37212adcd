/*
 * Computes the striped, sort-tinted cell colours from the application palette and moves rows into
 * a new order while keeping persistent indexes on their rows.
 */
#include "RowListModel.h"
#include "DrawUtil.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {
// Moves the HSL lightness (bits 8 to 15) the given percent of the way toward 255; e.g. l 100 at 55
// % gives 100 + 155*55/100 = 185.
COLORREF lighten(COLORREF c, int percent)
{
    const uint32_t hsl = RgbToHsl(c);
    const int l = int((hsl >> 8) & 0xFF);
    const int nl = std::min(255, l + (255 - l) * percent / 100);
    return HslToRgb((hsl & ~uint32_t(0xFF00)) | (uint32_t(nl) << 8));
}
}

QColor CRowListModelBase::cellBackground(int row, int column) const
{
    const QPalette pal = QGuiApplication::palette();
    const COLORREF window = FromQColor(pal.color(QPalette::Base));
    const COLORREF shadow = FromQColor(pal.color(QPalette::Dark));
    const COLORREF highlight = FromQColor(pal.color(QPalette::Highlight));
    const bool odd = row % 2 == 1;
    // m_nSortColumn is 1-based and signed, so its absolute value matches column + 1; an ascending
    // sort lightens more (55) than a descending one (40).
    if (column + 1 == std::abs(m_nSortColumn)) {
        const COLORREF base = BlendColor(shadow, odd ? window : highlight, 15);
        return ToQColor(lighten(base, m_nSortColumn > 0 ? 55 : 40));
    }
    if (odd)
        return ToQColor(window);
    return ToQColor(lighten(BlendColor(shadow, highlight, 50), 85));
}

QColor CRowListModelBase::textColour()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

void CRowListModelBase::reorder(const std::vector<int>& order)
{
    emit layoutAboutToBeChanged();
    // newPos is the inverse of order: for order {2,0,1}, old row 2 goes to 0, old 0 to 1 and old 1
    // to 2. order must be a permutation of the current row numbers.
    std::vector<int> newPos(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newPos[size_t(order[i])] = int(i);
    permuteRows(order);
    // The persistent indexes still carry their old row numbers here, because
    // changePersistentIndexList has not yet run, so newPos maps each one.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.push_back(index(newPos[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged();
}
