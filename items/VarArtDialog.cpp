/*
 * Asks for a quick change of one price, tax, raise or discount over the products of one group, and
 * through RunQuickChange applies it on the session. The group's values are read into the lower
 * list when the dialog is built and again each time the kind of group is chosen; whether that read
 * worked is kept for RunQuickChange and accept. accept makes its checks in order (list read, value
 * readable, value allowed, none beyond the largest value, none below zero, the user's yes) and
 * stops at the first that fails. Only after all of them are the public fields written, and
 * RunQuickChange hands those to quickchange::Apply.
 */
#include "VarArtDialog.h"
#include "RowLimits.h"
#include "Database.h"
#include "DialogUtil.h"
#include "Format.h"
#include "MessageBox.h"
#include "QuickChange.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

// DbFailure::Other gets the usual text with the error's reason line added by WithReason; every
// other kind of failure is worded by the error itself from the usual text.
QString CheckFailureText(const DbError& error, const QString& usual)
{
    return error.kind == DbFailure::Other ? quickchange::WithReason(usual, error.reasonLine()) : error.text(usual);
}

std::optional<QString> FillGroupValues(QComboBox* list, const Session& session, int group)
{
    // Cleared first, so a failed read leaves the list empty rather than showing the previous
    // group's values.
    list->clear();
    const Fetched<std::vector<quickchange::GroupValue>> values = quickchange::LoadGroupValues(session, group);
    if (values.failed())
        return CheckFailureText(values.error(), QStringLiteral("Unable to read the values of the group!"));
    for (const quickchange::GroupValue& v : *values)
        list->addItem(v.name, v.id);
    // An empty list gets index -1, which accept takes as no value chosen.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    return std::nullopt;
}

CVarArtDialog::CVarArtDialog(const Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Quick Change"));
    m_what = new QComboBox;
    m_what->addItems({QStringLiteral("Price"), QStringLiteral("Tax"), QStringLiteral("Raise"), QStringLiteral("Discount")});
    m_operation = new QComboBox;
    m_operation->addItems({QStringLiteral("Increase value"), QStringLiteral("Decrease value"), QStringLiteral("Fixed value")});
    m_value = NamedLineEdit(this, "Value", 30);
    m_value->setPlaceholderText(QStringLiteral("Ex. 20% or 20"));
    m_changeOn = new QComboBox;
    m_changeOn->addItems({QStringLiteral("Category"), QStringLiteral("Ward"), QStringLiteral("Stack")});
    m_values = new QComboBox;
    // The first group is quickchange::Category, matching the first entry of the change-on list
    // shown at start.
    const std::optional<QString> unread = FillGroupValues(m_values, m_session, quickchange::Category);
    // Kept rather than told here: RunQuickChange shows it and never opens the dialog, and accept
    // refuses on it.
    m_valuesRead = !unread;
    m_valuesFailure = unread ? *unread : QString();
    // activated fires only on the user's choice, so setting the index from code does not reread
    // the list.
    connect(m_changeOn, &QComboBox::activated, this, &CVarArtDialog::OnChangeOn);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&What do you change?"), m_what);
    form->addRow(QStringLiteral("Which type of &operation?"), m_operation);
    form->addRow(QStringLiteral("&Insert new value"), m_value);
    form->addRow(QStringLiteral("&Change on"), m_changeOn);
    form->addRow(QStringLiteral("&Value of product type"), m_values);
    auto* buttons = new QDialogButtonBox;
    // The default button, so Enter runs accept and all its checks.
    buttons->addButton(QStringLiteral("Change"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &CVarArtDialog::OnHelp);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVarArtDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVarArtDialog::reject);
    form->addRow(buttons);
}

void CVarArtDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("quick-change"), this);
}

void CVarArtDialog::OnChangeOn()
{
    // The combo's index is passed as the group number, so the order Category, Ward, Stack must
    // follow quickchange's numbering of groups.
    const std::optional<QString> unread = FillGroupValues(m_values, m_session, m_changeOn->currentIndex());
    m_valuesRead = !unread;
    m_valuesFailure = unread ? *unread : QString();
    // Told now as well; the flag makes accept refuse until a later choice reads the list.
    if (unread)
        ShowMessage(m_valuesFailure, MsgIcon::Warning, MsgButtons::Ok, this);
}

void CVarArtDialog::accept()
{
    // An empty list that could not be read is no group without products:
    // told again, nothing is changed until the group is chosen again and read.
    if (!m_valuesRead) {
        ShowMessage(m_valuesFailure, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const int what = m_what->currentIndex();
    const int operation = m_operation->currentIndex();
    const QString text = m_value->text().trimmed();
    // The percent mark is read from the text once and passed both to ReadValue and, inside the
    // Change, to the checks and to Apply.
    const bool percent = quickchange::HasPercent(text);
    const std::optional<double> value = quickchange::ReadValue(text, what, operation, percent);
    if (!value) {
        // A minus sign gets its own hint, since a decrease is chosen with the operation; any other
        // unreadable text is answered with two examples formatted by the program's own number
        // formatter.
        const QString why = text.contains(u'-')
            ? QStringLiteral("Type the value without a sign: to lower it choose \"Decrease value\".")
            : QStringLiteral("Type a number as this program writes them, as %1 or %2.")
                  .arg(FormatNumber(20, 0), FormatNumber(0.125, 1, {}, {}, true));
        RefuseField(m_value, QStringLiteral("Error Value"), why);
        return;
    }
    // With the list empty the index is -1 and the id falls back to m_nIdValue, 0 unless a caller
    // set it or an earlier accept stored it.
    const int idValue = m_values->currentIndex() >= 0 ? m_values->currentData().toInt() : m_nIdValue;
    const quickchange::Change change{what, operation, *value, percent, m_changeOn->currentIndex(), idValue};
    // A non-empty text from ValueRefusal is the reason the value is refused.
    if (const QString why = quickchange::ValueRefusal(change); !why.isEmpty()) {
        RefuseField(m_value, QStringLiteral("Error Value"), why);
        return;
    }
    // A check that could not be made is told at once with its cause, the
    // dialog left as it is: it is no check passed.
    const auto unchecked = [this](const DbError& error) {
        ShowMessage(CheckFailureText(error, QStringLiteral("Unable to check the products of the group!")),
                    MsgIcon::Warning, MsgButtons::Ok, this);
    };
    // The beyond count comes before the below-zero count; a failed query ends accept through
    // unchecked, with nothing stored.
    const Fetched<int> counted = quickchange::CountBeyond(m_session, change);
    if (counted.failed())
        return unchecked(counted.error());
    if (const int beyond = *counted; beyond > 0) {
        // The limit shown is FormatNumber(1, ...) for a discount and the largest row amount as
        // currency for the others.
        ShowMessage(QStringLiteral("The change would take the %1 of %2 products beyond %3: choose a smaller value!")
                        .arg(m_what->currentText().toLower())
                        .arg(beyond)
                        .arg(what == quickchange::Discount ? FormatNumber(1, 0, {}, {}, true)
                                                           : FormatCurrency(rowlimits::LargestAmount())),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        // Focus and selection go back to the value so a smaller one can be typed over it.
        m_value->setFocus();
        m_value->selectAll();
        return;
    }
    const Fetched<int> below = quickchange::CountNegative(m_session, change);
    if (below.failed())
        return unchecked(below.error());
    if (const int negative = *below; negative > 0) {
        ShowMessage(QStringLiteral("The change would take the %1 of %2 products below zero: choose a smaller value!")
                        .arg(m_what->currentText().toLower()).arg(negative),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        m_value->setFocus();
        m_value->selectAll();
        return;
    }
    // Any answer but Yes leaves the dialog open with the fields as they were.
    if (ShowMessage(QStringLiteral("Do you really want to change the data of the products? Beware the operation can "
                                   "not be undone!"),
                    MsgIcon::Question, MsgButtons::YesNo, this) != IDYES)
        return;
    // Written only here, after every check and the Yes, so a refused or cancelled dialog keeps
    // earlier values; m_strValue keeps the text untrimmed.
    m_nWhat = what;
    m_nOperation = operation;
    m_strValue = m_value->text();
    m_bPercent = percent;
    m_nChangeOn = m_changeOn->currentIndex();
    m_nIdValue = idValue;
    m_dValue = *value;
    QDialog::accept();
}

// Building the dialog reads the first list; when that failed the user is told and the dialog is
// never shown.
void RunQuickChange(QWidget* parent, const Session& session)
{
    CVarArtDialog dlg(session, parent);
    if (!dlg.valuesRead()) {
        ShowMessage(dlg.valuesFailure(), MsgIcon::Warning, MsgButtons::Ok, parent);
        return;
    }
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The change is rebuilt from the public fields in the same order as accept's Change and
    // applied on the caller's session.
    const quickchange::Outcome out = quickchange::Apply(
        session, {dlg.m_nWhat, dlg.m_nOperation, dlg.m_dValue, dlg.m_bPercent, dlg.m_nChangeOn, dlg.m_nIdValue});
    switch (out.status) {
    case quickchange::Outcome::Done:
        // A Done with no items means the group had nothing to change, and is said apart from a
        // success.
        if (out.items > 0)
            ShowMessage(QStringLiteral("Changes made successfully!\nProducts changed: %1.").arg(FormatInteger(out.items)),
                        MsgIcon::Information, MsgButtons::Ok, parent);
        else
            ShowMessage(QStringLiteral("No product was changed: the chosen group has no product to change."),
                        MsgIcon::Information, MsgButtons::Ok, parent);
        break;
    // Apply can report the same limits as the dialog's checks, with nothing changed.
    case quickchange::Outcome::Negative:
        ShowMessage(QStringLiteral("The change would take %1 products below zero: nothing was changed!")
                        .arg(FormatInteger(out.items)),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
        break;
    case quickchange::Outcome::Beyond:
        ShowMessage(QStringLiteral("The change would take %1 products beyond the largest value: nothing was changed!")
                        .arg(FormatInteger(out.items)),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
        break;
    // A commit whose outcome is unknown is worded from the error alone; otherwise a passing error
    // gets the general database wording and any other the usual text with the reason.
    case quickchange::Outcome::Failed:
        // A change the server may have stored is not called undone: made
        // again, a percentage would count twice. Another program's lock or a
        // statement the server stopped changed nothing: told as such.
        ShowMessage(LastFailure() == DbFailure::CommitUnknown ? DatabaseFailureText(out.error)
                    : out.passing
                        ? DatabaseFailureText(QStringLiteral("Error in the variation of the data, can not be updated!"))
                        : quickchange::WithReason(QStringLiteral("Error in the variation of the data, can not be updated!"),
                                                out.error),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
        break;
    }
}
