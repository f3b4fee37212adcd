/*
 * Runs the "Currency and Numbers" dialog of one document. The constructor only builds the widgets.
 * On the first show, or on an accept that comes before any show, init copies the caller's public
 * members into the edits, filling a missing currency or number format from the company profile or
 * the user locale. Each edit of a format field redraws its example label through textChanged.
 * accept checks every field in turn and writes the public members back only after all of them
 * pass, so a refused Save leaves the caller's values as they were.
 */
#include "ValutaDialog.h"
#include "DialogUtil.h"
#include "Format.h"
#include "RowLimits.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace {
// The usual length limit of the rate edit; init raises it when the rate it is given formats
// longer, so a stored rate is never cut off on display.
constexpr int kRateMax = 20;

// Each label gets an object name, as each edit does through NamedLineEdit.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
}

CValutaDialog::CValutaDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Currency and Numbers"));
    m_simbVal = NamedLineEdit(this, "SimbVal", 3);
    // The decimal counts take one digit; a count set by the caller such as -1
    // is still shown as it is.
    const QRegularExpression oneDigit(QStringLiteral("[0-9]?"));
    m_decVal = NamedLineEdit(this, "DecVal", 0);
    m_decVal->setValidator(new QRegularExpressionValidator(oneDigit, m_decVal));
    m_sepDecVal = NamedLineEdit(this, "SepDecVal", 1);
    m_sepMigVal = NamedLineEdit(this, "SepMigVal", 1);
    m_decNum = NamedLineEdit(this, "DecNum", 0);
    m_decNum->setValidator(new QRegularExpressionValidator(oneDigit, m_decNum));
    m_sepDecNum = NamedLineEdit(this, "SepDecNum", 1);
    m_sepMigNum = NamedLineEdit(this, "SepMigNum", 1);
    m_rate = NamedLineEdit(this, "ValCambio", kRateMax);
    // The watch lets accept tell whether the rate text that init put in is still untouched.
    m_keptRate.watch(m_rate);
    m_refresh = new QCheckBox(QStringLiteral("&Refresh values in the document"), this);
    m_refresh->setObjectName(QStringLiteral("Refresh"));
    m_exampleCurrency = label(this, "ExampleCurrency");
    m_exampleNumber = label(this, "ExampleNumber");
    m_baseWorth = label(this, "BaseWorth");
    m_docSymbol = label(this, "DocSymbol");
    m_converter = new QToolButton(this);
    m_converter->setObjectName(QStringLiteral("Converter"));
    m_converter->setAutoRaise(true);
    m_converter->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_converter->setToolTip(QStringLiteral("Open Change Currency"));
    // init enables this button only when section Settings holds a converter address.
    connect(m_converter, &QToolButton::clicked, this, [] { OpenCurrencyConverter(); });

    auto* currency = new QGroupBox(QStringLiteral("Currency"), this);
    auto* cf = new QFormLayout(currency);
    cf->addRow(QStringLiteral("&Symbol"), m_simbVal);
    cf->addRow(QStringLiteral("&Decimal"), m_decVal);
    cf->addRow(QStringLiteral("Decimal S&eparator"), m_sepDecVal);
    cf->addRow(QStringLiteral("&Thousands Grouping"), m_sepMigVal);
    cf->addRow(m_exampleCurrency);
    auto* numbers = new QGroupBox(QStringLiteral("Numbers"), this);
    auto* nf = new QFormLayout(numbers);
    nf->addRow(QStringLiteral("De&cimal"), m_decNum);
    nf->addRow(QStringLiteral("Decimal Se&parator"), m_sepDecNum);
    nf->addRow(QStringLiteral("T&housands Grouping"), m_sepMigNum);
    nf->addRow(m_exampleNumber);
    auto* rate = new QHBoxLayout;
    rate->addWidget(m_baseWorth);
    rate->addWidget(m_rate, 1);
    rate->addWidget(m_docSymbol);
    rate->addWidget(m_converter);

    auto* v = new QVBoxLayout(this);
    v->addWidget(currency);
    v->addWidget(numbers);
    v->addLayout(rate);
    v->addWidget(m_refresh);
    auto* box = new QDialogButtonBox(this);
    m_save = box->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    // The accepted signal reaches the overridden accept, so Save always goes through its checks.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(box);

    for (QLineEdit* e : {m_simbVal, m_decVal, m_sepDecVal, m_sepMigVal})
        connect(e, &QLineEdit::textChanged, this, &CValutaDialog::updateCurrencyExample);
    for (QLineEdit* e : {m_decNum, m_sepDecNum, m_sepMigNum})
        connect(e, &QLineEdit::textChanged, this, &CValutaDialog::updateNumberExample);
}

// Reading the members is left to the first show because the caller sets them after construction.
void CValutaDialog::showEvent(QShowEvent* e)
{
    if (!m_initialised)
        init();
    QDialog::showEvent(e);
}

void CValutaDialog::init()
{
    // The flag is set first so that an accept made before any show runs init exactly once.
    m_initialised = true;
    m_converter->setEnabled(!Profile::getString(keys::Settings, keys::ConverterUrl).isEmpty());

    // The document's values, else the company's, else the user locale's.
    if (m_strSimbVal.isEmpty()) {
        // An empty symbol means the document brings no currency format of its own. The company's
        // format is taken whole only when it has a symbol. Otherwise the locale overrides only the
        // parts it supplies, so a decimal count of -1 stays when the locale has none.
        const CurrencyFormat company = CompanyCurrencyFormat();
        if (!company.symbol.isEmpty()) {
            m_strSimbVal = company.symbol;
            m_strSepDecVal = company.decimalSep;
            m_strSepMigVal = company.groupSep;
            m_nDecVal = CompanyDecimals(keys::NDecVal, 2);
        } else {
            const CurrencyFormat locale = LocaleCurrencyFormat();
            m_strSimbVal = locale.symbol;
            if (locale.decimals >= 0)
                m_nDecVal = locale.decimals;
            if (!locale.decimalSep.isEmpty())
                m_strSepDecVal = locale.decimalSep;
            if (!locale.groupSep.isEmpty())
                m_strSepMigVal = locale.groupSep;
        }
    }
    if (m_strSepDecNum.isEmpty()) {
        // The number format is chosen the same way, keyed on an empty decimal separator instead of
        // the symbol.
        const NumberFormat company = CompanyNumberFormat();
        if (!company.decimalSep.isEmpty()) {
            m_strSepDecNum = company.decimalSep;
            m_strSepMigNum = company.groupSep;
            m_nDecNum = CompanyDecimals(keys::NDecValNum, 2);
        } else {
            const NumberFormat locale = LocaleNumberFormat();
            if (locale.decimals >= 0)
                m_nDecNum = locale.decimals;
            if (!locale.decimalSep.isEmpty())
                m_strSepDecNum = locale.decimalSep;
            if (!locale.groupSep.isEmpty())
                m_strSepMigNum = locale.groupSep;
        }
    }
    {
        // Blocked, the seven setText calls do not redraw the examples from half-filled fields; the
        // two update calls at the end draw each example once.
        const QSignalBlocker b1(m_simbVal), b2(m_decVal), b3(m_sepDecVal), b4(m_sepMigVal),
            b5(m_decNum), b6(m_sepDecNum), b7(m_sepMigNum);
        m_simbVal->setText(m_strSimbVal);
        m_decVal->setText(FormatLocaleInt(m_nDecVal));
        m_sepDecVal->setText(m_strSepDecVal);
        m_sepMigVal->setText(m_strSepMigVal);
        m_decNum->setText(FormatLocaleInt(m_nDecNum));
        m_sepDecNum->setText(m_strSepDecNum);
        m_sepMigNum->setText(m_strSepMigNum);
    }
    // The condition !(x > 0) is also true for NaN, so 0, a negative rate and NaN all become 1.0,
    // and so does infinity through the isfinite test.
    if (!(m_dValCambio > 0) || !std::isfinite(m_dValCambio))
        m_dValCambio = 1.0;
    const QString base = Profile::getString(keys::Azienda, keys::SimbVal);
    // With no base symbol in the company profile the row reads "1 € worth", then the rate edit,
    // then the document's symbol.
    m_baseWorth->setText(QStringLiteral("1 %1 worth").arg(base.isEmpty() ? QStringLiteral("€") : base));
    const QString shown = FormatRate(m_dValCambio);
    // For example, a rate formatted to 24 characters raises the limit from 20 to 24.
    if (shown.size() > kRateMax)
        m_rate->setMaxLength(shown.size());
    // The exact rate is kept together with its text, so that an untouched field returns this value
    // and not one read back from the rounded text.
    m_keptRate.show(m_dValCambio, shown);
    m_refresh->setChecked(m_bRefresh != 0);
    updateCurrencyExample();
    updateNumberExample();
}

void CValutaDialog::updateCurrencyExample()
{
    // The example is built from the texts being typed, not from the members, so it shows the
    // format as it will be saved.
    const QString text = FormatCurrency(Money::fromUnits(123456785834), ParseCountText(m_decVal->text()),
                                        m_simbVal->text(), m_sepDecVal->text(), m_sepMigVal->text());
    m_exampleCurrency->setText(QStringLiteral("Example: %1").arg(text));
    // The label after the rate follows the symbol as it is typed.
    m_docSymbol->setText(m_simbVal->text());
}

void CValutaDialog::updateNumberExample()
{
    const QString text = FormatNumber(12345678.5834, ParseCountText(m_decNum->text()),
                                      m_sepDecNum->text(), m_sepMigNum->text(), false);
    m_exampleNumber->setText(QStringLiteral("Example: %1").arg(text));
}

void CValutaDialog::accept()
{
    // accept can run without a show, for instance when called directly, so the edits must be
    // filled first.
    if (!m_initialised)
        init();
    QString symbol, sepDecVal, sepMigVal, decVal, sepDecNum, sepMigNum, decNum, rateText;
    // Each group's separators are checked before its texts are read. The first field that fails
    // returns with the dialog still open.
    if (!CheckFormatSeparators(m_sepDecVal, m_sepMigVal))
        return;
    if (!GetDlgItemTextMax(m_simbVal, symbol, 3) || !GetDlgItemTextMax(m_sepDecVal, sepDecVal, 1)
        || !GetDlgItemTextMax(m_sepMigVal, sepMigVal, 1) || !GetDlgItemTextMax(m_decVal, decVal, 1))
        return;
    if (!CheckFormatSeparators(m_sepDecNum, m_sepMigNum))
        return;
    if (!GetDlgItemTextMax(m_sepDecNum, sepDecNum, 1) || !GetDlgItemTextMax(m_sepMigNum, sepMigNum, 1)
        || !GetDlgItemTextMax(m_decNum, decNum, 1) || !GetDlgItemTextMax(m_rate, rateText, m_rate->maxLength()))
        return;
    // An untouched rate keeps its exact value; a typed one is read strictly.
    std::optional<double> typed = m_keptRate.kept();
    if (!typed)
        typed = ReadRate(rateText);
    if (!typed) {
        RefuseField(m_rate, QStringLiteral("Error in exchange rate"),
                    QStringLiteral("\"%1\" is not a number in the format in use: write it like %2.")
                        .arg(rateText.trimmed(), FormatRate(1.25)));
        return;
    }
    const double rate = *typed;
    // A rate near zero (or huge) takes prices beyond the money type.
    if (const QString why = rowlimits::ExchangeRateRefusal(rate); !why.isEmpty()) {
        RefuseField(m_rate, QStringLiteral("Error in exchange rate"), why);
        return;
    }
    // Every check has passed, so the members are written back together.
    m_strSimbVal = symbol;
    m_strSepDecVal = sepDecVal;
    m_strSepMigVal = sepMigVal;
    m_nDecVal = ParseCountText(decVal);
    m_strSepDecNum = sepDecNum;
    m_strSepMigNum = sepMigNum;
    m_nDecNum = ParseCountText(decNum);
    m_dValCambio = rate;
    m_bRefresh = m_refresh->isChecked() ? 1 : 0;
    QDialog::accept();
}
