/*
 * Renames one value of a group (category, department or rack) after checks in accept, and
 * RunOtherValues runs the dialog, asks once more and stores the rename. Values are read into the
 * list when the dialog is built and on each choice of field, the outcome kept in m_valuesRead and
 * m_valuesFailure as in the quick change dialog, and the new name's length follows the chosen
 * group. The public fields are written only when accept has passed every check.
 */
#include "VarOtherDialog.h"
#include "DialogUtil.h"
#include "MessageBox.h"
#include "QuickChange.h"
#include "VarArtDialog.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

CVarOtherDialog::CVarOtherDialog(const Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Change Other Data"));
    m_field = new QComboBox;
    m_field->addItems({QStringLiteral("Category"), QStringLiteral("Department"), QStringLiteral("Rack")});
    m_values = new QComboBox;
    // The first width is the category's, matching the field list's first entry and the values read
    // just below.
    m_newValue = NamedLineEdit(this, "NewValue", quickchange::GroupNameWidth(quickchange::Category));
    const std::optional<QString> unread = FillGroupValues(m_values, m_session, quickchange::Category);
    m_valuesRead = !unread;
    m_valuesFailure = unread ? *unread : QString();
    connect(m_field, &QComboBox::activated, this, &CVarOtherDialog::OnField);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Field to change"), m_field);
    form->addRow(QStringLiteral("&Value to change"), m_values);
    form->addRow(QStringLiteral("&New value"), m_newValue);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &CVarOtherDialog::OnHelp);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVarOtherDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVarOtherDialog::reject);
    form->addRow(buttons);
}

void CVarOtherDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("other-values"), this);
}

void CVarOtherDialog::OnField()
{
    // The field's index is used as the group number both for the values and for the name width.
    const int group = m_field->currentIndex();
    const std::optional<QString> unread = FillGroupValues(m_values, m_session, group);
    m_valuesRead = !unread;
    m_valuesFailure = unread ? *unread : QString();
    if (unread)
        ShowMessage(m_valuesFailure, MsgIcon::Warning, MsgButtons::Ok, this);
    // Set even when the read failed; QLineEdit cuts a text already longer than the new limit.
    m_newValue->setMaxLength(quickchange::GroupNameWidth(group));
}

void CVarOtherDialog::accept()
{
    // An empty list that could not be read is no field without values:
    // told again, nothing is renamed until the field is chosen again and read.
    if (!m_valuesRead) {
        ShowMessage(m_valuesFailure, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const int group = m_field->currentIndex();
    // An empty list falls back to m_nIdValue, so with nothing stored the id is 0 and refused
    // below.
    const int id = m_values->currentIndex() >= 0 ? m_values->currentData().toInt() : m_nIdValue;
    const QString name = m_newValue->text().trimmed();
    const auto refuse = [](QWidget* control, const QString& title, const QString& text) {
        RefuseField(control, title, text);
    };
    // The local checks come first, so a blank name or a missing value never reaches the database.
    if (name.isEmpty())
        return refuse(m_newValue, QStringLiteral("Error New Value"), QStringLiteral("You must enter a valid value!"));
    if (id <= 0)
        return refuse(m_values, QStringLiteral("Error Value to Change"),
                      QStringLiteral("There is no %1 to change!").arg(m_field->currentText().toLower()));
    const Fetched<bool> taken = quickchange::IsNameTaken(m_session, group, id, name);
    if (taken.failed()) {
        // Told at once with its cause, the dialog left as it is: a name that
        // could not be checked is no name free.
        ShowMessage(CheckFailureText(taken.error(), QStringLiteral("Unable to check the names of the group!")),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // A name IsNameTaken reports as in use is refused, the dialog left open on the edit.
    if (*taken)
        return refuse(m_newValue, QStringLiteral("Error New Value"),
                      QStringLiteral("Another %1 already has this name!").arg(m_field->currentText().toLower()));
    // Stored only after every check, so Cancel keeps the earlier values.
    m_nField = group;
    m_nIdValue = id;
    m_strNewValue = name;
    QDialog::accept();
}

bool RunOtherValues(QWidget* parent, const Session& session)
{
    CVarOtherDialog dlg(session, parent);
    if (!dlg.valuesRead()) {
        ShowMessage(dlg.valuesFailure(), MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Unlike the quick change, the last question is asked after the dialog has closed; No ends the
    // command with nothing stored.
    if (ShowMessage(QStringLiteral("Attention, changes to the data of the products will be permanent and can not be "
                                   "canceled! Continue?"),
                    MsgIcon::Question, MsgButtons::YesNo, parent) != IDYES)
        return false;
    QString error;
    bool passing = false;
    // On failure Rename fills the error text and whether it passes; a passing one gets the general
    // database wording, any other the usual text with its reason.
    if (!quickchange::Rename(session, dlg.m_nField, dlg.m_nIdValue, dlg.m_strNewValue, &error, &passing)) {
        const QString failed = QStringLiteral("An unknown error occurred during editing data!");
        ShowMessage(passing ? DatabaseFailureText(failed) : quickchange::WithReason(failed, error), MsgIcon::Warning, MsgButtons::Ok,
                    parent);
        return false;
    }
    ShowMessage(QStringLiteral("Edit data carried out with success!"), MsgIcon::Information, MsgButtons::Ok, parent);
    // A rename of another field is still a success but returns false.
    return dlg.m_nField == quickchange::Category;
}
