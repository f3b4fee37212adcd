#include "AnaMovBar.h"
#include "DrawUtil.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtGui/QPalette>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
constexpr int kDefaultWidths[3] = {200, 300, 200};
}

CAnaMovBar::CAnaMovBar(QWidget* parent)
    : CListPane(QStringLiteral("Last 250 stock movements"), keys::AnaMovBar,
                {LoadString(IDS_ANAMOV_COL_NUMBER), LoadString(IDS_ANAMOV_COL_DATE), LoadString(IDS_ANAMOV_COL_TYPE)},
                false, parent)
{
    for (int i = 0; i < 3; ++i)
        list()->setColumnWidth(i, Profile::getInt(keys::List, columnKey(i).toLatin1().constData(), kDefaultWidths[i]));
}

CAnaMovBar::~CAnaMovBar()
{
    // Widths that were never laid out on screen are not the user's.
    if (!m_bShown)
        return;
    Profile::Batch batch;
    for (int i = 0; i < 3; ++i)
        Profile::writeInt(keys::List, columnKey(i).toLatin1().constData(), std::max(20, list()->columnWidth(i)));
}

QString CAnaMovBar::columnKey(int i) const
{
    return QStringLiteral("AnaMov%1").arg(i + 1);
}

QColor CAnaMovBar::RowBackground(int row, const QPalette& palette)
{
    return CListPane::RowBackground(palette, row);
}
