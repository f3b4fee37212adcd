/*
 * Runs an anonymous feedback dialog. The user picks one of the fixed answers, or the last entry,
 * which enables a free-text suggestion. accept builds the request URL for the answer or the
 * suggestion and sends it with a blocking GET. It thanks the user and closes only when the request
 * succeeds, and every refusal leaves the dialog open.
 */
#include "CommentiDialog.h"
#include "MessageBox.h"
#include "OnlineServices.h"
#include "Strings.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// An answer's position in this list is the value answerUrl sends, so reordering the entries
// changes what is sent.
const char* const kAnswers[] = {
    "No Answer",
    "The program lacks some features I need",
    "The program lacks many features I need",
    "The program has all the features I need",
    "The program has more features than I need",
    "The program fits my business well",
    "The program fits my business only in part",
    "The program does not fit my business",
    "The program is easy to use",
    "The program is hard to use",
    "The program is fast enough",
    "The program is too slow",
    "The printed documents fit my needs",
    "The printed documents do not fit my needs",
    "I would buy this program",
    "I would buy this program if it had more features",
    "I would buy this program at a lower price",
    "I would not buy this program",
    "I already use another program and would switch to this one",
    "I already use another program and would keep it",
    "I would buy another program",
    "I use the program every day",
    "I use the program only now and then",
    "More... I want to make a suggestion...",
};
// The dialog's index constants rely on exactly 24 entries.
static_assert(std::size(kAnswers) == 24);
}

CCommentiDialog::CCommentiDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Send comments or suggestions..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select an answer"), this));
    m_comboRisposte = new QComboBox(this);
    for (const char* a : kAnswers)
        m_comboRisposte->addItem(QString::fromLatin1(a));
    // The combo starts on the no-answer entry, so accept refuses until the user picks something.
    m_comboRisposte->setCurrentIndex(kNoAnswer);
    layout->addWidget(m_comboRisposte);
    layout->addWidget(new QLabel(QStringLiteral("or send us your suggestions on software development"), this));
    m_editSuggestion = new QLineEdit(this);
    m_editSuggestion->setMaxLength(2000);
    // The edit is enabled only while the suggestion entry is selected.
    m_editSuggestion->setEnabled(false);
    layout->addWidget(m_editSuggestion);

    auto* buttons = new QDialogButtonBox(this);
    m_send = buttons->addButton(QStringLiteral("Send response in a completely anonymous way"),
                                QDialogButtonBox::AcceptRole);
    m_send->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The connection is made after the initial selection, so that selection does not run the
    // handler.
    connect(m_comboRisposte, &QComboBox::currentIndexChanged, this, &CCommentiDialog::onAnswerChanged);
}

void CCommentiDialog::onAnswerChanged(int index)
{
    const bool suggestion = index == kSuggestion;
    m_editSuggestion->setEnabled(suggestion);
    if (suggestion)
        m_editSuggestion->setFocus();
}

// For example, index 5 yields the query "orig=1&value=5".
QUrl CCommentiDialog::answerUrl(int index)
{
    return online::config::webUrl(QStringLiteral("/utility/writesond.php"),
                                  QStringLiteral("orig=1&value=%1").arg(index));
}

QUrl CCommentiDialog::suggestionUrl(const QString& text)
{
    // Every character but the unreserved ones is escaped, so blanks, '&' and
    // '+' stay inside the one value.
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(text));
    return online::config::webUrl(QStringLiteral("/utility/writesuggestion.php"),
                                  QStringLiteral("orig=1&value=") + value);
}

void CCommentiDialog::accept()
{
    const int index = m_comboRisposte->currentIndex();
    // The <= test also catches an index of -1, when the combo has no selection.
    if (index <= kNoAnswer) {
        ShowMessage(LoadString(IDS_SUGG_SELECT_ANSWER), MsgIcon::None, MsgButtons::Ok, this);
        m_comboRisposte->setFocus();
        return;
    }
    QUrl url;
    if (index == kSuggestion) {
        const QString text = m_editSuggestion->text().trimmed();
        if (text.isEmpty()) {
            ShowMessage(LoadString(IDS_SUGG_WRITE_TIP), MsgIcon::None, MsgButtons::Ok, this);
            m_editSuggestion->setFocus();
            return;
        }
        url = suggestionUrl(text);
    } else {
        url = answerUrl(index);
    }
    // An empty URL is answered with the "not configured" message instead of a request.
    if (url.isEmpty()) {
        ShowMessage(LoadString(IDS_SUGG_NOT_CONFIGURED), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    online::checkInternet();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The GET blocks under a wait cursor and is passed a limit of 64 × 1024 bytes. The cursor is
    // restored before the result is checked, so a failed request also gives it back.
    const online::FetchResult r = online::httpGet(url, online::kAgentSugg, 64 * 1024);
    QApplication::restoreOverrideCursor();
    if (!r.ok)
        return;
    ShowMessage(LoadString(IDS_SUGG_THANKS), MsgIcon::Information, MsgButtons::Ok, this);
    // done closes the dialog without calling this override again.
    QDialog::done(QDialog::Accepted);
}
