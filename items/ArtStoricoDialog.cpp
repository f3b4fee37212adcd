/*
 * Collects the options for the item history printout. The caller sets the public fields, exec
 * copies them into the controls, and accept checks the picked dates and copies the choices back
 * only if they pass. A refused or cancelled dialog leaves the fields as they were. Dates are
 * edited as days, while each end keeps its stored time of day.
 */
#include "ArtStoricoDialog.h"
#include "MessageBox.h"
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

CArtStoricoDialog::CArtStoricoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Options"));
    const DateTime now = DateTime::currentDateTime();
    m_dtEnd = now;
    // The default period is the last 30 days, ending now, unless the caller sets the fields before
    // exec.
    m_dtBegin = now.addDays(-30);

    m_all = new QRadioButton(QStringLiteral("&Print all rows"));
    m_selected = new QRadioButton(QStringLiteral("P&rint all selecetd rows"));
    auto* rows = new QButtonGroup(this);
    rows->addButton(m_all, 0);
    rows->addButton(m_selected, 1);
    const auto makeDate = [] {
        auto* d = new QDateEdit;
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));
        return d;
    };
    m_begin = makeDate();
    m_end = makeDate();
    m_kind = new QComboBox;
    m_kind->addItems({QStringLiteral("All movements"), QStringLiteral("Only loads"), QStringLiteral("Only unloads"),
                      QStringLiteral("Only returns")});

    auto* form = new QFormLayout(this);
    auto* rowBox = new QVBoxLayout;
    rowBox->addWidget(m_all);
    rowBox->addWidget(m_selected);
    form->addRow(rowBox);
    form->addRow(QStringLiteral("&Begin"), m_begin);
    form->addRow(QStringLiteral("&End"), m_end);
    form->addRow(QStringLiteral("Pr&int"), m_kind);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CArtStoricoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArtStoricoDialog::reject);
    form->addRow(buttons);
}

void CArtStoricoDialog::loadControls()
{
    m_selected->setEnabled(m_bCanSelect);
    (m_nRows == 1 && m_bCanSelect ? m_selected : m_all)->setChecked(true);
    m_begin->setDate(m_dtBegin.date());
    m_end->setDate(m_dtEnd.date());
    // A kind outside 0 to 3 falls back to 0, all movements.
    m_kind->setCurrentIndex(m_nTipo >= 0 && m_nTipo <= 3 ? m_nTipo : 0);
}

int CArtStoricoDialog::exec()
{
    // Reloading here makes field changes made between runs show in the controls.
    loadControls();
    return QDialog::exec();
}

void CArtStoricoDialog::accept()
{
    const DateTime begin = DateTime::fromDate(m_begin->date(), m_dtBegin.time());
    const DateTime end = DateTime::fromDate(m_end->date(), m_dtEnd.time());
    const auto refuse = [this](const QString& text) {
        ShowMessage(text, MsgIcon::Information, MsgButtons::Ok, this);
        m_begin->setFocus();
    };
    // This is half a second expressed in days, the unit of value().
    constexpr double halfSecond = 0.5 / 86400.0;
    // The begin must come before the end by more than half a second.
    if (!(begin.value() < end.value() - halfSecond))
        return refuse(QStringLiteral("The end date must be greater than the start date!"));
    double days = end.value() - begin.value();
    // Rounding by half a second, then truncating, counts whole days. Begin 1 March 09:00 and end 2
    // March 08:00 give 0.958 days, which truncates to 0 and is refused. An end of 2 March 09:00
    // gives 1 and passes.
    days += days < 0 ? -halfSecond : halfSecond;
    if (std::trunc(days) < 1)
        return refuse(QStringLiteral("The end date must be greater than at least one day of the start date!"));
    // 1 means the selected rows and 0 means all rows.
    m_nRows = m_selected->isChecked() ? 1 : 0;
    m_dtBegin = begin;
    m_dtEnd = end;
    m_nTipo = m_kind->currentIndex();
    QDialog::accept();
}
