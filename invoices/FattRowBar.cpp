#include "FattRowBar.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace {
constexpr int kColumns = 6;
constexpr int kDefaultWidths[kColumns] = {250, 150, 150, 150, 150, 150};
}

CFattRowBar::CFattRowBar(QWidget* parent)
    : CListPane(QStringLiteral("Lines of the invoice"), keys::FattRowBar,
                {QStringLiteral("Description"), QStringLiteral("Price"), QStringLiteral("Tax"),
                 QStringLiteral("Other Tax"), QStringLiteral("Total Tax"), QStringLiteral("Total")},
                false, parent)
{
    list()->setObjectName(QStringLiteral("FattRowList"));
    list()->header()->setMinimumSectionSize(8);
    for (int i = 0; i < kColumns; ++i)
        list()->setColumnWidth(i, Profile::getInt(keys::List, columnKey(i).toLatin1().constData(), kDefaultWidths[i]));
}

CFattRowBar::~CFattRowBar()
{
    // Widths that were never laid out on screen are not the user's.
    if (!m_bShown)
        return;
    Profile::Batch batch;
    for (int i = 0; i < kColumns; ++i)
        Profile::writeInt(keys::List, columnKey(i).toLatin1().constData(), std::max(20, list()->columnWidth(i)));
}

QString CFattRowBar::columnKey(int i) const
{
    return QStringLiteral("RowFatt%1").arg(i + 1);
}
