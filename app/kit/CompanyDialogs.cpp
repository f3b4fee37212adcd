/*
 * Builds the company data dialog from two pages: company details with a clickable logo, and
 * currency and number formats. The pages are shown either as a tabbed sheet or as a two-step
 * wizard. CCompanySheet stacks both pages; before any page change, and before accepting, it calls
 * the leaving page's OnKillActive inside one profile batch, and a false result keeps that page
 * active. Each page loads from the profile only on its first OnSetActive (guarded by m_shown), so
 * edits survive moving back and forth. The logo is read from and stored in the user data folder
 * through CompanyLogo.
 */
#include "CompanyDialogs.h"
#include "CompanyLogo.h"
#include "DialogUtil.h"
#include "FileDialog.h"
#include "Format.h"
#include "AppContext.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <QtCore/QRegularExpression>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

namespace {
// Shown when the stored country is empty, so a first run shows a country and the tax word that
// goes with it.
const QString kDefaultCountry = QStringLiteral("United Kingdom");
// Caption of the tax number row when nothing is stored, and for every country in the list except
// the first two.
const QString kDefaultTaxWord = QStringLiteral("VAT Reg No");

}

// --- logo frame -----------------------------------------------------------

CLogoFrame::CLogoFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Logo"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(150, 98);   // 100 x 60 dialog units
}

void CLogoFrame::setImage(const QImage& image)
{
    m_image = image;
    // update() schedules a repaint so the new image shows; a null image leaves only the frame.
    update();
}

void CLogoFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // Drawn with the rectangle shrunk by one pixel so the right and bottom edges fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A null image (nothing stored, or an unreadable file) leaves the frame empty.
    if (!m_image.isNull())
        p.drawImage(rect().adjusted(1, 1, -1, -1), m_image);   // stretched, proportions not kept
}

void CLogoFrame::mouseReleaseEvent(QMouseEvent* e)
{
    // Emits only when the left button is released over the frame, so a press dragged off the frame
    // before release is no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// --- company page -----------------------------------------------------------

CDittaDialog::CDittaDialog(QWidget* parent) : CCompanyPage(parent)
{
    setWindowTitle(QStringLiteral("Company Information"));
    // Kept as a member because OnKillActive refuses the page while this name is blank.
    m_ragSoc = NamedLineEdit(this, keys::RagSoc);
    auto* indirizzo = NamedLineEdit(this, keys::Indirizzo);
    indirizzo->setPlaceholderText(QStringLiteral("Eg. Street Av. 105, 76/A"));
    auto* comune = NamedLineEdit(this, keys::Comune);
    comune->setPlaceholderText(QStringLiteral("Eg.. New York"));
    // Editable list: the user may type any country, and NoInsert keeps typed text out of the list.
    // Its line edit is what m_fields loads and saves.
    m_paese = new QComboBox(this);
    m_paese->setObjectName(QLatin1String(keys::Paese));
    m_paese->setEditable(true);
    m_paese->setInsertPolicy(QComboBox::NoInsert);
    m_paese->addItems({QStringLiteral("Australia"), QStringLiteral("Canada"), QStringLiteral("New Zealand"),
                       QStringLiteral("United States"), QStringLiteral("United Kingdom"),
                       QStringLiteral("South Africa"), QStringLiteral("Other")});
    // m_piva is the caption of the tax number row, not an edit; its text follows the chosen
    // country.
    m_piva = new QLabel(this);
    m_piva->setObjectName(QLatin1String(keys::PIVA));
    auto* telefono = NamedLineEdit(this, keys::Telefono);
    auto* fax = NamedLineEdit(this, keys::Fax);
    auto* cellulare = NamedLineEdit(this, keys::Cellulare);
    auto* email = NamedLineEdit(this, keys::EMail);
    auto* web = NamedLineEdit(this, keys::Web);
    auto* codFisc = NamedLineEdit(this, keys::CodFisc);
    SetUpperCase(codFisc);
    auto* partIva = NamedLineEdit(this, keys::PartIva);
    SetUpperCase(partIva);
    auto* capSoc = NamedLineEdit(this, keys::CapSoc);
    capSoc->setPlaceholderText(QStringLiteral("Eg. $.10,000.00"));
    auto* altro = NamedLineEdit(this, keys::Altro);
    altro->setPlaceholderText(QStringLiteral("Other information about company"));

    // The tax word is a label, kept here as a hidden edit so it saves like the rest.
    auto* pivaText = new QLineEdit(this);
    pivaText->hide();
    // Order matters: OnSetActive and onCountryPicked reach the hidden tax word edit as
    // m_fields[4]. The third value of each entry is the most characters OnKillActive accepts for
    // that field.
    m_fields = {
        {keys::RagSoc, m_ragSoc, 250}, {keys::Indirizzo, indirizzo, 250}, {keys::Comune, comune, 150},
        {keys::Paese, m_paese->lineEdit(), 100}, {keys::PIVA, pivaText, 50},
        {keys::Telefono, telefono, 50}, {keys::Fax, fax, 50}, {keys::Cellulare, cellulare, 50},
        {keys::EMail, email, 100}, {keys::Web, web, 150}, {keys::CodFisc, codFisc, 16},
        {keys::PartIva, partIva, 30}, {keys::CapSoc, capSoc, 50}, {keys::Altro, altro, 250},
    };

    // Wide enough for an address and for the examples the empty fields show.
    for (const Field& f : m_fields)
        if (f.edit != m_paese->lineEdit())   // the list's own edit leaves room for its arrow
            f.edit->setMinimumWidth(260);
    // The combo box as a whole gets the width that its own edit was spared above.
    m_paese->setMinimumWidth(260);

    m_logo = new CLogoFrame(this);
    connect(m_logo, &CLogoFrame::clicked, this, &CDittaDialog::OnLogoClicked);
    // activated fires only on a choice the user makes, not when OnSetActive sets the country text,
    // so loading a stored country never overwrites the stored tax word.
    connect(m_paese, &QComboBox::activated, this, &CDittaDialog::onCountryPicked);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Company &Name"), m_ragSoc);
    form->addRow(QStringLiteral("&Address"), indirizzo);
    form->addRow(QStringLiteral("&City"), comune);
    form->addRow(QStringLiteral("C&ountry"), m_paese);
    // The caption label is m_piva, so the row's caption changes with the country.
    form->addRow(m_piva, partIva);
    form->addRow(QStringLiteral("&Telephone"), telefono);
    form->addRow(QStringLiteral("Fa&x"), fax);
    form->addRow(QStringLiteral("Ce&llular Phone"), cellulare);
    form->addRow(QStringLiteral("E-&Mail"), email);
    form->addRow(QStringLiteral("&Website"), web);
    form->addRow(QStringLiteral("Compan&y Code"), codFisc);
    form->addRow(QStringLiteral("Co&rp.Capital"), capSoc);
    form->addRow(QStringLiteral("Oth&er"), altro);
    m_piva->setBuddy(partIva);

    auto* logoBox = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Company Logo\n\nPlease click on the space below, the image is scaled  to 100 x 60"), this);
    caption->setWordWrap(true);
    logoBox->addWidget(caption);
    logoBox->addWidget(m_logo);
    logoBox->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(form, 1);
    top->addLayout(logoBox);

    // The filter only narrows what the dialog offers; CompanyLogo::readImageFile takes the format
    // from the file's content.
    m_pickImageFile = [](QWidget* parent) {
        return GetOpenFileName(
            parent, QStringLiteral("Vorna : Select Immage"), QString(),
            QStringLiteral("All image file (*.bmp *.jpeg *.png *.jpg *.gif *.emf *.ico *.wmf *.tiff)"));
    };
}

void CDittaDialog::OnSetActive()
{
    // Loads only on the first activation; returning to the page keeps what the user typed, even if
    // it was refused before.
    if (m_shown)
        return;
    m_shown = true;
    for (const Field& f : m_fields) {
        QString value = Profile::getString(keys::Azienda, f.key);
        // An empty stored country or tax word falls back to the defaults, which are then saved on
        // leaving like any typed value.
        if (f.key == keys::Paese && value.isEmpty())
            value = kDefaultCountry;
        if (f.key == keys::PIVA && value.isEmpty())
            value = kDefaultTaxWord;
        f.edit->setText(value);
    }
    // The caption takes the tax word just loaded into the hidden edit.
    m_piva->setText(m_fields[4].edit->text());
    // false: a stored logo that cannot be read just leaves the frame empty, with no message when
    // the page opens.
    showStoredLogo(false);
}

void CDittaDialog::onCountryPicked(int index)
{
    // Index follows the list order given in the constructor: Australia (0) gets TFN, Canada (1)
    // gets BN, and every other entry, Other included, gets the default word. A country typed
    // without picking from the list never reaches here, so the tax word stays as it was.
    const QString word = index == 0 ? QStringLiteral("TFN")
                       : index == 1 ? QStringLiteral("BN")
                                    : kDefaultTaxWord;
    m_piva->setText(word);
    // Also set in the hidden edit so OnKillActive saves the word with the other fields.
    m_fields[4].edit->setText(word);
}

bool CDittaDialog::OnKillActive()
{
    // The page is refused before any field is written while the name is blank or only spaces.
    if (m_ragSoc->text().trimmed().isEmpty())
        return RefuseField(m_ragSoc, QStringLiteral("Error in company name"),
                           QStringLiteral("The company name is mandatory!"));
    for (const Field& f : m_fields) {
        QString value;
        // A field over its maximum stops the loop: the fields before it are already written, the
        // rest are not.
        if (!GetDlgItemTextMax(f.edit, value, f.max))
            return false;
        // Each value goes into the company section under the same key it was loaded from.
        Profile::writeString(keys::Azienda, f.key, value);
    }
    return true;
}

void CDittaDialog::OnLogoClicked()
{
    // An empty path (a cancelled dialog or no picker set) does nothing.
    const QString file = m_pickImageFile ? m_pickImageFile(this) : QString();
    if (!file.isEmpty())
        ChooseLogo(file);
}

void CDittaDialog::ChooseLogo(const QString& fileName)
{
    const QImage image = CompanyLogo::readImageFile(fileName);
    // An unreadable file leaves both the frame and the stored logo as they were.
    if (image.isNull()) {
        ShowMessage(QStringLiteral("Unable to load image!"), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    m_logo->setImage(image);
    // repaint() paints at once, so the new image is visible while the modal question below waits.
    m_logo->repaint();
    if (ShowMessage(QStringLiteral("Save this image as your logo?"), MsgIcon::Question,
                    MsgButtons::YesNo, this) == IDYES) {
        // After a successful save the frame already shows the stored image.
        if (CompanyLogo::save(image))
            return;
        ShowMessage(QStringLiteral("Unable to save the image!"), MsgIcon::Warning, MsgButtons::Ok, this);
        // The frame shows what is really stored.
        showStoredLogo(false);
        return;
    }
    // Answering No puts the stored logo back, and reports it if the file exists but cannot be
    // read.
    showStoredLogo(true);
}

void CDittaDialog::showStoredLogo(bool reportUnreadable)
{
    // With no file the frame is cleared; a file that exists but will not decode also gives a null
    // image, reported only when asked.
    const bool exists = CompanyLogo::exists();
    const QImage stored = exists ? CompanyLogo::load() : QImage();
    m_logo->setImage(stored);
    if (exists && stored.isNull() && reportUnreadable)
        ShowMessage(QStringLiteral("Unable to load image!"), MsgIcon::Warning, MsgButtons::Ok, this);
}

// --- format page ------------------------------------------------------------

CFormatDialog::CFormatDialog(QWidget* parent) : CCompanyPage(parent)
{
    setWindowTitle(QStringLiteral("Currency and Numbers"));
    m_simbVal = NamedLineEdit(this, keys::SimbVal);
    m_nDecVal = NamedLineEdit(this, keys::NDecVal);
    m_decVal = NamedLineEdit(this, keys::DecVal);
    m_migVal = NamedLineEdit(this, keys::MigVal);
    m_nDecValNum = NamedLineEdit(this, keys::NDecValNum);
    m_decValNum = NamedLineEdit(this, keys::DecValNum);
    m_migValNum = NamedLineEdit(this, keys::MigValNum);
    // The currency symbol holds at most three characters; each separator holds one.
    m_simbVal->setMaxLength(3);
    for (QLineEdit* e : {m_decVal, m_migVal, m_decValNum, m_migValNum})
        e->setMaxLength(1);
    // Decimal counts are one optional digit, 0 to 9; an empty field is allowed and goes through
    // ParseCountText.
    const QRegularExpression oneDigit(QStringLiteral("[0-9]?"));
    for (QLineEdit* e : {m_nDecVal, m_nDecValNum}) {
        e->setMaxLength(1);
        e->setValidator(new QRegularExpressionValidator(oneDigit, e));
    }
    m_exampleCurrency = new QLabel(this);
    m_exampleCurrency->setObjectName(QStringLiteral("ExampleCurrency"));
    m_exampleNumber = new QLabel(this);
    m_exampleNumber->setObjectName(QStringLiteral("ExampleNumber"));

    auto* currency = new QGroupBox(QStringLiteral("Currency"), this);
    auto* cf = new QFormLayout(currency);
    cf->addRow(QStringLiteral("&Symbol"), m_simbVal);
    cf->addRow(QStringLiteral("&Decimal"), m_nDecVal);
    cf->addRow(QStringLiteral("Decimal S&eparator"), m_decVal);
    cf->addRow(QStringLiteral("&Thousands Grouping"), m_migVal);
    cf->addRow(m_exampleCurrency);
    auto* numbers = new QGroupBox(QStringLiteral("Numbers"), this);
    auto* nf = new QFormLayout(numbers);
    nf->addRow(QStringLiteral("De&cimal"), m_nDecValNum);
    nf->addRow(QStringLiteral("Decimal Se&parator"), m_decValNum);
    nf->addRow(QStringLiteral("Thousands &Grouping"), m_migValNum);
    nf->addRow(m_exampleNumber);
    auto* v = new QVBoxLayout(this);
    v->addWidget(currency);
    v->addWidget(numbers);
    v->addStretch();

    // Each change redraws only the example of its own group, from the edits' current text.
    for (QLineEdit* e : {m_simbVal, m_nDecVal, m_decVal, m_migVal})
        connect(e, &QLineEdit::textChanged, this, &CFormatDialog::updateCurrencyExample);
    for (QLineEdit* e : {m_nDecValNum, m_decValNum, m_migValNum})
        connect(e, &QLineEdit::textChanged, this, &CFormatDialog::updateNumberExample);
}

void CFormatDialog::OnSetActive()
{
    if (m_shown)
        return;
    m_shown = true;
    load();
}

void CFormatDialog::load()
{
    // Groups the first-use writes below into one write of the settings.
    Profile::Batch batch;
    CurrencyFormat cf;
    // A stored currency symbol marks the currency settings as present; the decimals are read
    // separately, with 2 when missing.
    if (!Profile::getString(keys::Azienda, keys::SimbVal).isEmpty()) {
        cf = CompanyCurrencyFormat();
        cf.decimals = CompanyDecimals(keys::NDecVal, 2);
    } else {
        // First use: the user's own locale, stored at once.
        cf = LocaleCurrencyFormat();
        // A negative count from the locale is taken as unknown: nothing is stored and the decimals
        // field stays empty. Since the symbol also stays unstored, the next load tries the locale
        // again.
        if (cf.decimals >= 0) {
            Profile::writeString(keys::Azienda, keys::SimbVal, cf.symbol);
            Profile::writeInt(keys::Azienda, keys::NDecVal, cf.decimals);
            Profile::writeString(keys::Azienda, keys::DecVal, cf.decimalSep);
            Profile::writeString(keys::Azienda, keys::MigVal, cf.groupSep);
        }
    }
    NumberFormat nf;
    // The numbers group has no symbol, so its stored decimal separator marks it as present.
    if (!Profile::getString(keys::Azienda, keys::DecValNum).isEmpty()) {
        nf = CompanyNumberFormat();
        nf.decimals = CompanyDecimals(keys::NDecValNum, 2);
    } else {
        nf = LocaleNumberFormat();
        if (nf.decimals >= 0) {
            Profile::writeInt(keys::Azienda, keys::NDecValNum, nf.decimals);
            Profile::writeString(keys::Azienda, keys::DecValNum, nf.decimalSep);
            Profile::writeString(keys::Azienda, keys::MigValNum, nf.groupSep);
        }
    }
    m_simbVal->setText(cf.symbol);
    // A negative count shows as an empty field rather than a number.
    m_nDecVal->setText(cf.decimals >= 0 ? FormatLocaleInt(cf.decimals) : QString());
    m_decVal->setText(cf.decimalSep);
    m_migVal->setText(cf.groupSep);
    m_nDecValNum->setText(nf.decimals >= 0 ? FormatLocaleInt(nf.decimals) : QString());
    m_decValNum->setText(nf.decimalSep);
    m_migValNum->setText(nf.groupSep);
    updateCurrencyExample();
    updateNumberExample();
}

void CFormatDialog::updateCurrencyExample()
{
    const QString text = FormatCurrency(Money::fromUnits(123456785834), ParseCountText(m_nDecVal->text()),
                                        m_simbVal->text(), m_decVal->text(), m_migVal->text());
    m_exampleCurrency->setText(QStringLiteral("Example: %1").arg(text));
}

void CFormatDialog::updateNumberExample()
{
    const QString text = FormatNumber(12345678.5834, ParseCountText(m_nDecValNum->text()),
                                      m_decValNum->text(), m_migValNum->text(), false);
    m_exampleNumber->setText(QStringLiteral("Example: %1").arg(text));
}

bool CFormatDialog::OnKillActive()
{
    // The currency separators are checked first; if the number separators then fail, the currency
    // values are already written and the page stays.
    if (!CheckFormatSeparators(m_decVal, m_migVal))
        return false;
    Profile::writeString(keys::Azienda, keys::SimbVal, m_simbVal->text());
    Profile::writeString(keys::Azienda, keys::DecVal, m_decVal->text());
    Profile::writeString(keys::Azienda, keys::MigVal, m_migVal->text());
    // The count is written as ParseCountText reads the edit, an empty field included.
    Profile::writeInt(keys::Azienda, keys::NDecVal, ParseCountText(m_nDecVal->text()));
    if (!CheckFormatSeparators(m_decValNum, m_migValNum))
        return false;
    Profile::writeString(keys::Azienda, keys::DecValNum, m_decValNum->text());
    Profile::writeString(keys::Azienda, keys::MigValNum, m_migValNum->text());
    Profile::writeInt(keys::Azienda, keys::NDecValNum, ParseCountText(m_nDecValNum->text()));
    return true;
}

// --- the sheet --------------------------------------------------------------

CCompanySheet::CCompanySheet(Mode mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    setWindowTitle(QStringLiteral("Company Data Management"));
    m_ditta = new CDittaDialog(this);
    m_format = new CFormatDialog(this);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_ditta);
    m_stack->addWidget(m_format);

    auto* v = new QVBoxLayout(this);
    // Only the sheet has tabs; the wizard moves between pages with Back and Next.
    if (mode == Mode::Sheet) {
        m_tabs = new QTabBar(this);
        m_tabs->addTab(m_ditta->windowTitle());
        m_tabs->addTab(m_format->windowTitle());
        v->addWidget(m_tabs);
        connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
            // A reselection, or the tab move that setActivePage makes itself, needs no page
            // change.
            if (index == m_stack->currentIndex())
                return;
            // If the leaving page refuses, the tab bar goes back to the current page with its
            // signals blocked, so this handler does not run again.
            if (!setActivePage(index)) {
                QSignalBlocker block(m_tabs);
                m_tabs->setCurrentIndex(m_stack->currentIndex());
            }
        });
    }
    v->addWidget(m_stack, 1);

    auto* buttons = new QHBoxLayout;
    m_help = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addWidget(m_help);
    buttons->addStretch();
    if (mode == Mode::Wizard) {
        m_back = new QPushButton(QStringLiteral("< &Back"), this);
        m_next = new QPushButton(QStringLiteral("&Next >"), this);
        m_ok = new QPushButton(QStringLiteral("Finish"), this);
        buttons->addWidget(m_back);
        buttons->addWidget(m_next);
        // Back always goes to page 0 and Next to page 1; updateButtons shows only the one that
        // applies.
        connect(m_back, &QPushButton::clicked, this, [this] { setActivePage(0); });
        connect(m_next, &QPushButton::clicked, this, [this] { setActivePage(1); });
    } else {
        m_ok = new QPushButton(QStringLiteral("OK"), this);
    }
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    v->addLayout(buttons);
    // In the wizard, updateButtons sets the default button instead: Next on the first page, Finish
    // on the second.
    m_ok->setDefault(mode == Mode::Sheet);
    connect(m_ok, &QPushButton::clicked, this, &CCompanySheet::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CCompanySheet::reject);
    // Help opens the help page of whichever page is active at the moment of the click.
    connect(m_help, &QPushButton::clicked, this, [this] { OpenHelpPage(page(activePage())->helpPage(), this); });

    // The stack starts on the company page; it is loaded here because no page change does it.
    m_ditta->OnSetActive();
    updateButtons();
}

CCompanyPage* CCompanySheet::page(int index) const
{
    // Any index other than 0 gives the format page.
    return index == 0 ? static_cast<CCompanyPage*>(m_ditta) : m_format;
}

int CCompanySheet::activePage() const
{
    return m_stack->currentIndex();
}

bool CCompanySheet::setActivePage(int index)
{
    // Reselecting the active page neither validates nor reloads it.
    if (index == activePage())
        return true;
    {
        Profile::Batch batch;   // the page's values in one write of the settings
        // The inner scope closes the batch before the next page is shown, so the leaving page's
        // values are written first.
        if (!page(activePage())->OnKillActive())
            return false;
    }
    m_stack->setCurrentIndex(index);
    if (m_tabs) {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    // On a return the page keeps its edits, since it loads only once.
    page(index)->OnSetActive();
    updateButtons();
    return true;
}

void CCompanySheet::updateButtons()
{
    if (m_mode != Mode::Wizard)
        return;
    const bool first = activePage() == 0;
    // First page: Next shown, Back and Finish hidden; second page the reverse. Finish can thus
    // only be reached after the company page has passed OnKillActive.
    m_back->setVisible(!first);
    m_next->setVisible(first);
    m_ok->setVisible(!first);
    (first ? m_next : m_ok)->setDefault(true);
}

void CCompanySheet::accept()
{
    // The pages already left have written their values; the active one writes now.
    {
        Profile::Batch batch;
        // A refused page keeps the dialog open; QDialog::accept runs only once the active page's
        // values are written.
        if (!page(activePage())->OnKillActive())
            return;
    }
    QDialog::accept();
}

bool RunCompanySheet(QWidget* parent)
{
    CCompanySheet sheet(CCompanySheet::Mode::Sheet, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    // Only OK reloads the views; Cancel still leaves in the profile the values written by pages
    // already left.
    App().RefreshAllViews();
    return true;
}

bool RunCompanyWizard(QWidget* parent)
{
    CCompanySheet sheet(CCompanySheet::Mode::Wizard, parent);
    return sheet.exec() == QDialog::Accepted;
}

bool CompanyWizardNeeded()
{
    // A completed wizard always stores a name that is not blank, since the company page refuses a
    // blank one before Next moves on.
    return Profile::getString(keys::Azienda, keys::RagSoc).isEmpty();
}
