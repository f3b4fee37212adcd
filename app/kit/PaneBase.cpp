/*
 * Builds the docking panes. The base pane names its dock object after its visibility key and
 * writes 0 to that key when it is closed. The list pane owns a flat, single-selection tree with
 * one column per PaneColumn, and reads and stores each column's width under that column's key. It
 * also supplies the row tint shared by rows panes and the single line that stands in for rows that
 * could not be read.
 */
#include "PaneBase.h"
#include "DrawUtil.h"
#include "FitWidth.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

CPaneBase::CPaneBase(const QString& caption, const char* visibilityKey, QWidget* parent)
    : QDockWidget(caption, parent), m_visibilityKey(visibilityKey)
{
    // QMainWindow's saveState and restoreState identify dock widgets by object name, so each
    // pane's object name is its setting name.
    setObjectName(QString::fromLatin1(visibilityKey));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                | QDockWidget::DockWidgetFloatable);
}

void CPaneBase::closeEvent(QCloseEvent* event)
{
    // Only the pane's own close button (or a user close) comes here; the
    // frame's toggles call hide().
    Profile::writeInt(keys::Settings, m_visibilityKey, 0);
    QDockWidget::closeEvent(event);
}

CListPane::CListPane(const QString& caption, const char* visibilityKey, std::vector<PaneColumn> columns,
                     QWidget* parent)
    : CPaneBase(caption, visibilityKey, parent), m_list(new QTreeWidget(this)), m_columns(std::move(columns))
{
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (const PaneColumn& c : m_columns)
        titles << c.title;
    m_list->setHeaderLabels(titles);
    ShowCutTextTips(m_list);
    setWidget(m_list);
}

CListPane::~CListPane()
{
    if (m_bShown)
        SaveColumnWidths();
}

QWidget* CListPane::ListControl() const
{
    return m_list;
}

QString CListPane::columnKey(int i) const
{
    return i >= 0 && i < int(m_columns.size()) ? m_columns[size_t(i)].key : QString();
}

void CListPane::LoadColumnWidths(int nameColumn)
{
    // Each width comes from the List value named by the column's key, or is the column's own width
    // when none is stored.
    for (int i = 0; i < int(m_columns.size()); ++i)
        m_list->setColumnWidth(i, Profile::getInt(keys::List, m_columns[size_t(i)].key.toLatin1().constData(),
                                                  m_columns[size_t(i)].width));
    // An out-of-range name column, such as the default -1, skips the spare-width step.
    if (nameColumn >= 0 && nameColumn < int(m_columns.size()))
        GiveSpareWidth(m_list, nameColumn, m_columns[size_t(nameColumn)].key.toLatin1().constData());
}

void CListPane::SaveColumnWidths()
{
    // The batch lives for the whole loop, so every column write happens inside it.
    Profile::Batch batch;
    for (int i = 0; i < int(m_columns.size()); ++i)
        StoreColumnWidth(m_list, i, m_columns[size_t(i)].key.toLatin1().constData());
}

void CListPane::ShowUnreadable(QTreeWidget* list, const QString& text)
{
    list->clear();
    auto* line = new QTreeWidgetItem(QStringList{text});
    line->setToolTip(0, text);
    list->addTopLevelItem(line);
    // Spanning needs the item to belong to a tree, so it is set after addTopLevelItem; the line
    // then runs across all columns.
    line->setFirstColumnSpanned(true);
}

QColor CListPane::RowBackground(const QPalette& palette, int row)
{
    const COLORREF window = FromQColor(palette.color(QPalette::Base));
    // Odd rows keep the plain base colour; even rows, row 0 included, get the tint.
    if (row % 2 == 1)
        return ToQColor(window);
    // The tint mixes the dark and base colours at 50, then moves its lightness 70% of the way to
    // 255. For example, a lightness of 100 becomes 100 + 155 * 70 / 100 = 208.
    const COLORREF blend = BlendColor(FromQColor(palette.color(QPalette::Dark)), window, 50);
    const uint32_t hsl = RgbToHsl(blend);
    const int l = int((hsl >> 8) & 0xFF);
    const int nl = std::min(255, l + (255 - l) * 70 / 100);
    // Lightness sits in bits 8 to 15 of the packed HSL value; only that byte is replaced, and hue
    // and saturation are kept.
    return ToQColor(HslToRgb((hsl & ~uint32_t(0xFF00)) | (uint32_t(nl) << 8)));
}
