#include "PaneBase.h"
#include "DrawUtil.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

CPaneBase::CPaneBase(const QString& caption, const char* visibilityKey, QWidget* parent)
    : QDockWidget(caption, parent), m_visibilityKey(visibilityKey)
{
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

CListPane::CListPane(const QString& caption, const char* visibilityKey, const QStringList& columns,
                     bool savesColumns, QWidget* parent)
    : CPaneBase(caption, visibilityKey, parent), m_list(new QTreeWidget(this)), m_savesColumns(savesColumns)
{
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(columns);
    for (int i = 0; i < columns.size(); ++i) {
        const int w = Profile::getInt(keys::List, columnKey(i).toLatin1().constData(), 0);
        if (w > 0)
            m_list->setColumnWidth(i, w);
    }
    setWidget(m_list);
}

CListPane::~CListPane()
{
    if (m_savesColumns && m_bShown)
        SaveColumnWidths();
}

QWidget* CListPane::ListControl() const
{
    return m_list;
}

QString CListPane::columnKey(int i) const
{
    return QStringLiteral("%1Col%2").arg(QString::fromLatin1(visibilityKey())).arg(i);
}

void CListPane::SaveColumnWidths()
{
    Profile::Batch batch;
    for (int i = 0; i < m_list->columnCount(); ++i)
        Profile::writeInt(keys::List, columnKey(i).toLatin1().constData(), m_list->columnWidth(i));
}

QColor CListPane::RowBackground(const QPalette& palette, int row)
{
    const COLORREF window = FromQColor(palette.color(QPalette::Base));
    if (row % 2 == 1)
        return ToQColor(window);
    const COLORREF blend = BlendColor(FromQColor(palette.color(QPalette::Dark)), window, 50);
    const uint32_t hsl = RgbToHsl(blend);
    const int l = int((hsl >> 8) & 0xFF);
    const int nl = std::min(255, l + (255 - l) * 70 / 100);
    return ToQColor(HslToRgb((hsl & ~uint32_t(0xFF00)) | (uint32_t(nl) << 8)));
}
