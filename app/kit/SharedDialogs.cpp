/*
 * Builds the program's small shared modal dialogs: a three-field search whose prompts depend on a
 * kind number, a choice between all and selected rows for print or export, a begin and end date
 * range, and a currency choice, plus reading a stored period bound. Each dialog works the same
 * way: the caller sets its members after construction, the first showEvent copies them into the
 * widgets, and accept copies the widgets back. So the members hold the answer once the dialog is
 * accepted. addOkCancel builds the shared button row.
 */
#include "SharedDialogs.h"
#include "DialogUtil.h"
#include "LocaleProvider.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// Label shown on a prompt the chosen kind leaves out; its label and edit are also disabled.
const QString kNotUsed = QStringLiteral("Not used in this research");

// One search kind: up to three prompts, and whether the "start from the first row" box is shown.
struct SearchKind {
    const char* first;
    const char* second;   // nullptr: not used
    const char* third;    // nullptr: not used
    bool checkBox;
};
// The resource's own prompts are those of kind 0.
const SearchKind kKinds[] = {
    {"Find an item that has &serial", "that has &description", "that has &barcode", false},
    {"Search a stock movement recorded on", "or has number", nullptr, false},
    {"Search an order recorded on", "or has number", nullptr, true},
    {"Search a customer o supplier that have name", "or that is company", nullptr, true},
    {"Search an invoice by date (Ex. March, 4 2015)", "or has number", nullptr, true},
    {"Search an order by date (Ex. March, 4 2015)", "or has number", nullptr, true},
    {"Search an item in the list", nullptr, nullptr, true},
    {"Search a customer in the list", nullptr, nullptr, true},
    {"Search a supplier in the list", nullptr, nullptr, true},
};

// The OK button is the default, so Enter accepts. It is returned so a caller can relabel it. The
// Help button, when asked for, opens helpPage with the dialog as parent.
QPushButton* addOkCancel(QDialog* dlg, QVBoxLayout* layout, const QString& okText, bool withHelp = false,
                         const QString& helpPage = {})
{
    auto* box = new QDialogButtonBox(dlg);
    QPushButton* ok = box->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    if (withHelp) {
        QPushButton* help = box->addButton(QDialogButtonBox::Help);
        QObject::connect(help, &QPushButton::clicked, dlg, [dlg, helpPage] { OpenHelpPage(helpPage, dlg); });
    }
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    layout->addWidget(box);
    return ok;
}
}

// --- search -----------------------------------------------------------------

CTrovaDialog::CTrovaDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Search"));
    auto* v = new QVBoxLayout(this);
    const char* names[] = {"First", "Second", "Third"};
    // The widgets are built with empty text; their prompts wait for init, because the kind is only
    // known once the caller has set it.
    for (int i = 0; i < 3; ++i) {
        m_label[i] = new QLabel(this);
        m_label[i]->setObjectName(QLatin1String(names[i]) + QStringLiteral("Label"));
        m_edit[i] = new QLineEdit(this);
        m_edit[i]->setObjectName(QLatin1String(names[i]) + QStringLiteral("Text"));
        m_label[i]->setBuddy(m_edit[i]);
        v->addWidget(m_label[i]);
        v->addWidget(m_edit[i]);
    }
    m_fromFirst = new QCheckBox(QStringLiteral("S&tart searching from the first row"), this);
    m_fromFirst->setObjectName(QStringLiteral("FromFirstRow"));
    v->addWidget(m_fromFirst);
    addOkCancel(this, v, QStringLiteral("OK"), true, QStringLiteral("search"));
}

void CTrovaDialog::showEvent(QShowEvent* e)
{
    // Runs only on the first show, so the values set between construction and exec are used, and
    // showing the dialog again keeps what the user typed.
    if (!m_initialised)
        init();
    QDialog::showEvent(e);
}

void CTrovaDialog::init()
{
    m_initialised = true;
    // A kind outside 0 to 8 falls back to kind 0, the item search.
    const SearchKind& k = kKinds[m_nKind >= 0 && m_nKind <= 8 ? m_nKind : 0];
    const char* prompts[] = {k.first, k.second, k.third};
    const QString values[] = {m_strFirst, m_strSecond, m_strThird};
    for (int i = 0; i < 3; ++i) {
        const bool used = prompts[i] != nullptr;
        m_label[i]->setText(used ? QString::fromUtf8(prompts[i]) : kNotUsed);
        m_label[i]->setEnabled(used);
        m_edit[i]->setEnabled(used);
        // An unused field is cleared, so a stale caller value is neither shown nor returned.
        m_edit[i]->setText(used ? values[i] : QString());
    }
    m_fromFirst->setVisible(k.checkBox);
    m_fromFirst->setChecked(m_bFromFirstRow != 0);
    m_edit[0]->setFocus();
}

void CTrovaDialog::accept()
{
    // accept can run before any show; init first sets which fields are enabled, and the lines
    // below depend on that.
    if (!m_initialised)
        init();
    // A field the kind does not use always comes back empty.
    m_strFirst = m_edit[0]->isEnabled() ? m_edit[0]->text() : QString();
    m_strSecond = m_edit[1]->isEnabled() ? m_edit[1]->text() : QString();
    m_strThird = m_edit[2]->isEnabled() ? m_edit[2]->text() : QString();
    // The flag is stored as 0 or 1 even when the box is hidden, so it keeps whatever the caller
    // set unless the user changed it.
    m_bFromFirstRow = m_fromFirst->isChecked() ? 1 : 0;
    QDialog::accept();
}

// --- print settings ---------------------------------------------------------

CStampaDialog::CStampaDialog(QWidget* parent) : QDialog(parent)
{
    auto* v = new QVBoxLayout(this);
    m_all = new QRadioButton(this);
    m_all->setObjectName(QStringLiteral("AllRows"));
    m_selected = new QRadioButton(this);
    m_selected->setObjectName(QStringLiteral("SelectedRows"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_all, 0);
    group->addButton(m_selected, 1);
    v->addWidget(m_all);
    v->addWidget(m_selected);
    m_ok = addOkCancel(this, v, QStringLiteral("OK"));
}

void CStampaDialog::showEvent(QShowEvent* e)
{
    // The labels depend on m_bExport, so they are set at first show, after the caller has chosen
    // print or export.
    if (!m_initialised) {
        m_initialised = true;
        setWindowTitle(m_bExport ? QStringLiteral("Export") : QStringLiteral("Print Settings"));
        m_ok->setText(m_bExport ? QStringLiteral("Export") : QStringLiteral("OK"));
        m_all->setText(m_bExport ? QStringLiteral("&Export all rows") : QStringLiteral("&Print all rows"));
        m_selected->setText(m_bExport ? QStringLiteral("E&xport only selected rows")
                                      : QStringLiteral("P&rint only selected rows"));
        m_selected->setEnabled(m_bSelectionAllowed);
        // A stored choice of selected rows is honoured only while selection is allowed; otherwise
        // all rows is checked.
        const bool selected = m_nChoice == 1 && m_bSelectionAllowed;
        (selected ? m_selected : m_all)->setChecked(true);
    }
    QDialog::showEvent(e);
}

void CStampaDialog::accept()
{
    // Rechecked on accept, so a disallowed selection always returns 0.
    m_nChoice = m_selected->isChecked() && m_bSelectionAllowed ? 1 : 0;
    QDialog::accept();
}

// --- date range -------------------------------------------------------------

CFiltroMovDialog::CFiltroMovDialog(QWidget* parent)
    : CFiltroMovDialog({QStringLiteral("Data Filter"), QStringLiteral("&Begin"), QStringLiteral("&End"),
                        QStringLiteral("Filter"), QStringLiteral("Start date must be prior to the final!")},
                       parent)
{
}

CFiltroMovDialog::CFiltroMovDialog(const Texts& texts, QWidget* parent)
    : QDialog(parent), m_beginAfterEnd(texts.beginAfterEnd)
{
    setWindowTitle(texts.title);
    const int year = QDate::currentDate().year();
    // The defaults cover the whole current year, from its first second to its last.
    m_dtBegin = DateTime(year, 1, 1, 0, 0, 0);
    m_dtEnd = DateTime(year, 12, 31, 23, 59, 59);
    const QString format = LocaleProvider::current().dateFormat(QLocale::LongFormat);
    auto* form = new QFormLayout;
    m_begin = new QDateEdit(this);
    m_begin->setObjectName(QStringLiteral("Begin"));
    m_end = new QDateEdit(this);
    m_end->setObjectName(QStringLiteral("End"));
    // Wide enough for the longest day and month names of the long format.
    const QString widest = LocaleProvider::current().toString(QDate(2026, 9, 30), format);
    for (QDateEdit* d : {m_begin, m_end}) {
        d->setDisplayFormat(format);
        d->setCalendarPopup(true);
        d->setLocale(LocaleProvider::current());
        d->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
        // Each picker is at least as wide as the sample date's text plus 48 pixels.
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(widest) + 48);
    }
    form->addRow(texts.beginLabel, m_begin);
    form->addRow(texts.endLabel, m_end);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    m_ok = addOkCancel(this, v, texts.okText);
}

void CFiltroMovDialog::showEvent(QShowEvent* e)
{
    if (!m_initialised) {
        m_initialised = true;
        // A value without a date shows the default of its picker.
        const int year = QDate::currentDate().year();
        // Only the date part is shown; the time of day of each bound is kept for accept.
        m_begin->setDate(m_dtBegin.isValid() ? m_dtBegin.date() : QDate(year, 1, 1));
        m_end->setDate(m_dtEnd.isValid() ? m_dtEnd.date() : QDate(year, 12, 31));
    }
    QDialog::showEvent(e);
}

void CFiltroMovDialog::accept()
{
    // Each bound keeps its incoming time of day; a bound that had none gets midnight for the begin
    // and 23:59:59 for the end, so a single-day range still covers the whole day.
    const QTime beginTime = m_dtBegin.isValid() ? m_dtBegin.time() : QTime(0, 0);
    const QTime endTime = m_dtEnd.isValid() ? m_dtEnd.time() : QTime(23, 59, 59);
    const DateTime begin = DateTime::fromDate(m_begin->date(), beginTime);
    const DateTime end = DateTime::fromDate(m_end->date(), endTime);
    // When the end is earlier than the begin, the user is told, focus returns to the begin, and
    // the dialog stays open with the members unchanged.
    if (begin.isValid() && end.isValid() && end < begin) {
        ShowMessage(m_beginAfterEnd, MsgIcon::Information, MsgButtons::Ok, this);
        m_begin->setFocus();
        return;
    }
    m_dtBegin = begin;
    m_dtEnd = end;
    QDialog::accept();
}

// --- print currency ---------------------------------------------------------

CSceltaValuta::CSceltaValuta(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Document Currency"));
    auto* v = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Choose the printing of the document currency"), this);
    m_base = new QRadioButton(QStringLiteral("&Base Currency"), this);
    m_base->setObjectName(QStringLiteral("BaseCurrency"));
    m_document = new QRadioButton(QStringLiteral("&Document Currency"), this);
    m_document->setObjectName(QStringLiteral("DocumentCurrency"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_base, 0);
    group->addButton(m_document, 1);
    v->addWidget(label);
    v->addWidget(m_base);
    v->addWidget(m_document);
    // There is only a Continue button in the box, so the dialog has no Cancel button.
    auto* box = new QDialogButtonBox(this);
    m_ok = box->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(box);
}

void CSceltaValuta::showEvent(QShowEvent* e)
{
    if (!m_initialised) {
        m_initialised = true;
        (m_nChoice == 1 ? m_document : m_base)->setChecked(true);
    }
    QDialog::showEvent(e);
}

void CSceltaValuta::accept()
{
    m_nChoice = m_document->isChecked() ? 1 : 0;
    QDialog::accept();
}

// Reads a period bound from the Settings section. Empty text gives an invalid value. SQL-style
// text is tried first, then the current locale's short date-time format, and text that neither
// reads gives an invalid value.
DateTime StoredPeriodBound(const char* key)
{
    const QString text = Profile::getString(keys::Settings, key);
    if (text.isEmpty())
        return DateTime::invalid();
    const DateTime iso = DateTime::fromSqlText(text);
    if (iso.isValid())
        return iso;
    const QDateTime local = LocaleProvider::current().toDateTime(text, QLocale::ShortFormat);
    return local.isValid() ? DateTime::fromQDateTime(local) : DateTime::invalid();
}
