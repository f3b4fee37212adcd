/*
 * Builds and checks the dialog that picks the movement report's period and grouping. The
 * constructor sets a default period of one week ending at the moment of construction, and builds
 * two date pickers and five radio buttons whose button-group ids 0 to 4 are the m_nGroup values.
 * Callers set the public fields before showing the dialog: showEvent copies m_dtStart, m_dtEnd and
 * m_nGroup into the widgets. On Continue, accept reads the widgets back, keeping each bound's time
 * of day, and writes the fields only when ReportPeriodRefusal returns an empty text.
 */
#include "RappMovDialog.h"
#include "DialogUtil.h"
#include <QtGui/QShowEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

CRappMovDialog::CRappMovDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Movements Report"));
    m_dtEnd = DateTime::currentDateTime();
    // Both bounds keep the current time of day, which accept later reattaches to the picked dates.
    m_dtStart = m_dtEnd.addDays(-7);

    const auto makeDate = [] {
        auto* d = new QDateEdit;
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));
        d->setAlignment(Qt::AlignRight);
        return d;
    };
    m_start = makeDate();
    m_end = makeDate();

    auto* box = new QGroupBox;
    auto* radios = new QVBoxLayout(box);
    m_groups = new QButtonGroup(this);
    // The order of these texts fixes the ids given below: 0 category, 1 product, 2 customer and
    // supplier, 3 ward, 4 rack.
    const char* texts[] = {"By &Category", "By &Product", "By C&ustomer and Supplier", "By &Ward", "By &Rack"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_groups->addButton(b, i);
        radios->addWidget(b);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&From"), m_start);
    form->addRow(QStringLiteral("&To"), m_end);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRappMovDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRappMovDialog::reject);
    connect(help, &QPushButton::clicked, this, &CRappMovDialog::OnHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    layout->addWidget(buttons);
}

QRadioButton* CRappMovDialog::groupButton(int group) const
{
    return qobject_cast<QRadioButton*>(m_groups->button(group));
}

void CRappMovDialog::showEvent(QShowEvent* event)
{
    // Only shows sent by the program, not by the window system (such as a restore from minimized),
    // reload the widgets, so edits the user has not confirmed survive a restore.
    if (!event->spontaneous()) {
        m_start->setDate(m_dtStart.date());
        m_end->setDate(m_dtEnd.date());
        // An m_nGroup outside 0 to 4 falls back to category.
        if (QAbstractButton* b = m_groups->button(m_nGroup >= 0 && m_nGroup <= 4 ? m_nGroup : 0))
            b->setChecked(true);
    }
    QDialog::showEvent(event);
}

void CRappMovDialog::accept()
{
    // The pickers keep the time of day the dialog was made at.
    const DateTime start = DateTime::fromDate(m_start->date(), m_dtStart.time());
    const DateTime end = DateTime::fromDate(m_end->date(), m_dtEnd.time());
    // An empty text accepts the period; otherwise the message is shown, the end picker gets focus
    // and the dialog stays open with its fields unchanged.
    const QString refusal = ReportPeriodRefusal(start, end);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal, MsgIcon::Information, MsgButtons::Ok, this);
        m_end->setFocus();
        return;
    }
    m_dtStart = start;
    m_dtEnd = end;
    // checkedId is -1 when no button is checked, which is stored as 0.
    m_nGroup = m_groups->checkedId() < 0 ? 0 : m_groups->checkedId();
    QDialog::accept();
}

void CRappMovDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("movements-state.php"), this);
}
