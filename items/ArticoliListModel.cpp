/*
 * Holds the items list in memory for a view. Each of its nine columns answers a cell through
 * artlist::CellText, using the row, the model's text store and m_categories. The eight state
 * pictures are drawn once, when the model is built. Rows are loaded, appended or refreshed through
 * artlist reads. Rows refer into m_texts, so setList empties the rows before it replaces the
 * texts. refreshArticoli finds the listed keys in one walk, reads them in one call and puts the
 * fresh rows back in list order.
 */
#include "ArticoliListModel.h"
#include "Strings.h"
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <algorithm>

namespace {
// Headings in column order: the index c in itemColumns picks both the heading and the column that
// CellText answers.
constexpr int kHeadings[artlist::ColumnCount] = {IDS_ART_COL_CODE,    IDS_ART_COL_DESCRIPTION, IDS_ART_COL_CATEGORY,
                                                 IDS_ART_COL_LOADS,   IDS_ART_COL_UNLOADS,     IDS_ART_COL_RETURNS,
                                                 IDS_ART_COL_STOCK,   IDS_ART_COL_REORDER,     IDS_ART_COL_ORDERED};

enum class Shape { Box, Clock, Barcode };

// The item pictures: a box, a clock for open orders, a box with a barcode
// for serial codes; the reorder ones carry a red badge.
QIcon itemImage(Shape shape, bool badge)
{
    // A 16-pixel transparent square, so only the painted shapes show over the row's background.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (shape) {
    case Shape::Box:
    case Shape::Barcode:
        p.setPen(QPen(QColor(120, 80, 30), 1));
        p.setBrush(QColor(214, 170, 100));
        // The half-unit offsets put the 1-pixel outlines on pixel centres, so antialiasing keeps
        // them sharp; the second line is the lid's edge.
        p.drawRect(QRectF(1.5, 4.5, 12, 10));
        p.drawLine(QPointF(1.5, 7.5), QPointF(13.5, 7.5));
        if (shape == Shape::Barcode) {
            p.setPen(QPen(Qt::black, 1));
            // Five vertical bars inside the box, below the lid line, make the barcode variant.
            for (int x : {4, 6, 7, 9, 11})
                p.drawLine(QPointF(x + 0.5, 9), QPointF(x + 0.5, 13.5));
        }
        break;
    case Shape::Clock:
        p.setPen(QPen(QColor(30, 70, 140), 1.2));
        p.setBrush(QColor(220, 232, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 12, 12));
        p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 4));
        p.drawLine(QPointF(7.5, 7.5), QPointF(10.5, 9));
        break;
    }
    // The badge is a 7-pixel red disc in the top-right corner, drawn over any of the three shapes.
    if (badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 20, 20));
        p.drawEllipse(QRectF(9, 0, 7, 7));
    }
    return QIcon(pm);
}

// Each column captures only the model pointer and its index, so a cell reads texts() and
// m_categories as they are when it is asked, not as they were when the columns were built.
std::vector<CArticoliListModel::Column> itemColumns(const CArticoliListModel* model)
{
    std::vector<CArticoliListModel::Column> columns;
    for (int c = 0; c < artlist::ColumnCount; ++c)
        columns.push_back({LoadString(kHeadings[c]), [model, c](const artlist::Row& r) {
                               return artlist::CellText(model->texts(), r, c, model->m_categories);
                           }});
    return columns;
}
}

CArticoliListModel::CArticoliListModel(QObject* parent) : CRowListModel(itemColumns(this), parent)
{
    // Plain pictures go in slots 0, 2 and 3, and badged ones in 4, 6 and 7, each four above its
    // plain one; slots 1 and 5 stay null icons.
    m_images[0] = itemImage(Shape::Box, false);
    m_images[2] = itemImage(Shape::Clock, false);
    m_images[3] = itemImage(Shape::Barcode, false);
    m_images[4] = itemImage(Shape::Box, true);
    m_images[6] = itemImage(Shape::Clock, true);
    m_images[7] = itemImage(Shape::Barcode, true);
    m_key = [](const artlist::Row& r) { return QVariant(r.id); };
    m_image = [this](const artlist::Row& r) { return m_images[artlist::ImageOf(r)]; };
}

int CArticoliListModel::rowOf(int idArticolo) const
{
    // A key of zero or less never matches, so it returns -1 without walking the rows; otherwise
    // the first row with the key wins.
    if (idArticolo <= 0)
        return -1;
    const auto& all = rows();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].id == idArticolo)
            return int(i);
    return -1;
}

void CArticoliListModel::setList(artlist::List list)
{
    // No row may point into texts that are gone.
    setRows({});
    m_texts = std::move(list.texts);
    setRows(std::move(list.rows));
}

Fetched<bool> CArticoliListModel::appendArticolo(const Session& s, int idArticolo)
{
    // ReadRow adds the row's texts to m_texts; a failed read is passed on, and a missing item
    // gives false with the list unchanged.
    const Fetched<std::optional<artlist::Row>> r = artlist::ReadRow(s, idArticolo, m_texts);
    if (r.failed())
        return r.error();
    if (!*r)
        return false;
    appendRow(**r);
    return true;
}

Fetched<bool> CArticoliListModel::refreshArticoli(const Session& s, const std::vector<int>& ids)
{
    // One walk of the rows finds the listed ones.
    QHash<int, int> place;
    // Every key starts at -1 for "not yet found"; a key listed twice becomes one entry, so {5, 9,
    // 5} needs only two rows found.
    place.reserve(qsizetype(ids.size()));
    for (int id : ids)
        place.insert(id, -1);
    std::vector<int> listed;
    const auto& all = rows();
    // The walk stops as soon as every distinct key has been found, instead of running to the end
    // of the list.
    for (size_t i = 0; i < all.size() && listed.size() < size_t(place.size()); ++i)
        if (const auto it = place.find(all[i].id); it != place.end() && it.value() < 0) {
            it.value() = int(i);
            listed.push_back(all[i].id);
        }
    // None of the keys is in the list: nothing is read and the call succeeds.
    if (listed.empty())
        return true;
    Fetched<std::vector<artlist::Row>> read = artlist::ReadRows(s, listed, m_texts);
    if (read.failed())
        return read.error();
    std::vector<artlist::Row>& fresh = *read;
    // In the list's order: a tree view looks each changed row up from the
    // last one it found, so rows in key order, scattered over 100,000, cost
    // it a walk of the list each (about a third of the refresh after a save).
    std::sort(fresh.begin(), fresh.end(),
              [&place](const artlist::Row& a, const artlist::Row& b) { return place.value(a.id) < place.value(b.id); });
    // Only rows the read returned are replaced; a listed row the read does not return stays as it
    // was.
    for (const artlist::Row& r : fresh)
        replaceRow(place.value(r.id), r);
    return true;
}

Fetched<bool> CArticoliListModel::refreshArticolo(const Session& s, int row)
{
    // A row outside the list gives false without reading.
    if (row < 0 || row >= rowCount())
        return false;
    const Fetched<std::optional<artlist::Row>> r = artlist::ReadRow(s, this->row(row).id, m_texts);
    if (r.failed())
        return r.error();
    if (!*r)
        return false;
    replaceRow(row, **r);
    return true;
}
