/*
 * Drives the company data sheet the way a user would and checks what ends up in the Azienda
 * section of the profile. Text is entered with simulated key presses and buttons or tabs with
 * simulated mouse clicks. Each test then checks the stored values, the balloon warnings and the
 * message boxes. SetUp starts every test from an empty profile and user data folder, pins the
 * locale to en_GB and routes balloons into a vector. TearDown puts the previous balloon handler
 * back. Modal runs of the sheet or wizard are driven from zero-delay timers, which fire once the
 * dialog's own event loop is running.
 */
#include "CompanyDialogs.h"
#include "CompanyLogo.h"
#include "DbFixture.h"
#include "Format.h"
#include "DialogUtil.h"
#include "LocaleProvider.h"
#include "AppContext.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

namespace {
// One recorded balloon call, so a test can check which control was blamed as well as what it said.
struct Balloon { QWidget* control; QString title; QString text; MsgIcon icon; };

class CompanyDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the profile and deleting the user data folder keeps any earlier test's stored
        // values or files from carrying over.
        ClearProfile();
        QDir(Paths::userDataFolder()).removeRecursively();
        // The handler is replaced by one that only records the call, and the old handler is kept
        // so TearDown can restore it.
        m_previousBalloon = SetBalloonHandler([this](QWidget* c, const QString& t, const QString& x, MsgIcon i) {
            balloons.push_back({c, t, x, i});
        });
    }
    void TearDown() override
    {
        // Without this restore, later code would call a lambda that still points at this destroyed
        // fixture's vector.
        SetBalloonHandler(m_previousBalloon);
        // Some tests set this hook to lambdas that capture a local counter by reference, so it
        // must be cleared before that counter goes out of scope.
        App().m_refreshAllViews = nullptr;
        ClearProfile();
    }
    static QString azienda(const char* key) { return Profile::getString(keys::Azienda, key); }
    // EXPECT_NE reports the missing name without stopping the test, and the function then returns
    // null.
    template <class W = QLineEdit> static W* field(QWidget* page, const char* name)
    {
        W* w = page->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Clearing through Select All and Delete, then typing key by key, sends every change through
    // the field's own input filtering. That is why "x3" typed into the decimals field ends up as
    // "3".
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void pickCountry(QComboBox* combo, const QString& name)
    {
        // The row is picked by clicking its centre in the open popup, so the selection reaches the
        // combo as a user's click rather than through a programmatic index change.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QModelIndex index = view->model()->index(combo->findText(name), 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    std::vector<Balloon> balloons;
    // Pinned for the fixture's lifetime, which is why a sheet left untouched stores "United
    // Kingdom", "VAT Reg No" and "£".
    LocaleProvider::Pinned m_locale{QLocale(QStringLiteral("en_GB"))};
    BalloonHandler m_previousBalloon;
};
}

TEST_F(CompanyDialogTest, TheCompanyNameIsRequired)
{
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    QLineEdit* name = field(sheet.companyPage(), keys::RagSoc);
    type(field(sheet.companyPage(), keys::Telefono), "555 1234");
    // The name is still empty, so OK is refused with a balloon on the name field and focus moves
    // there.
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].control, name);
    EXPECT_EQ(balloons[0].title, "Error in company name");
    EXPECT_EQ(balloons[0].text, "The company name is mandatory!");
    EXPECT_EQ(balloons[0].icon, MsgIcon::Warning);
    EXPECT_EQ(sheet.focusWidget(), name);
    // The telephone number typed earlier is not stored: the empty-name check comes before anything
    // is written.
    EXPECT_FALSE(Profile::contains(keys::Azienda, keys::Telefono));

    type(name, "Rossi & Figli");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(azienda(keys::RagSoc), "Rossi & Figli");
    EXPECT_EQ(azienda(keys::Telefono), "555 1234");
    // The country and tax word were never touched, so the en_GB defaults are what gets stored.
    EXPECT_EQ(azienda(keys::Paese), "United Kingdom");
    EXPECT_EQ(azienda(keys::PIVA), "VAT Reg No");
    // The format page was never shown, so it wrote nothing.
    EXPECT_FALSE(Profile::contains(keys::Azienda, keys::SimbVal));
}

TEST_F(CompanyDialogTest, ALongFieldIsRefusedAfterTheFieldsBeforeItAreWritten)
{
    Profile::writeString(keys::Azienda, keys::Web, "old.example");
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    QLineEdit* name = field(sheet.companyPage(), keys::RagSoc);
    // 251 characters is one past the limit that the message below reports.
    type(name, QString(251, u'n'));
    type(field(sheet.companyPage(), keys::Web), "www.example.com");
    // Created after typing, so it records only the message boxes raised by the OK click.
    MessageRecorder messages;
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(messages.texts(), QStringList{"Field can not be longer than 250 characters!"});
    EXPECT_EQ(sheet.focusWidget(), name);
    // The name field is checked first, so its refusal leaves nothing written before it.
    EXPECT_TRUE(azienda(keys::RagSoc).isEmpty());

    type(name, QString(250, u'n'));
    type(field(sheet.companyPage(), keys::CodFisc), "abc123xyz0123456z");   // 17 characters
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Field can not be longer than 16 characters!");
    EXPECT_EQ(field(sheet.companyPage(), keys::CodFisc)->text(), "ABC123XYZ0123456Z");   // typed in upper case
    // The name and web fields pass and are stored even though the tax code after them is refused
    // and the sheet stays open.
    EXPECT_EQ(azienda(keys::RagSoc), QString(250, u'n'));
    EXPECT_EQ(azienda(keys::Web), "www.example.com");
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(CompanyDialogTest, TheCountryChoosesTheTaxWord)
{
    struct Case { const char* country; const char* word; };
    // Each case builds a fresh sheet and picks from the list. The PIVA label must change before
    // OK, and then both the country and the label's word are stored.
    for (const Case& c : {Case{"Canada", "BN"}, Case{"Australia", "TFN"}, Case{"South Africa", "VAT Reg No"}}) {
        CCompanySheet sheet(CCompanySheet::Mode::Sheet);
        sheet.show();
        type(field(sheet.companyPage(), keys::RagSoc), "Shop");
        pickCountry(field<QComboBox>(sheet.companyPage(), keys::Paese), c.country);
        EXPECT_EQ(field<QLabel>(sheet.companyPage(), keys::PIVA)->text(), c.word);
        QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
        EXPECT_EQ(azienda(keys::Paese), c.country);
        EXPECT_EQ(azienda(keys::PIVA), c.word);
    }
    // Typing a country keeps the word.
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    // Typing into the editable combo's line edit, rather than choosing a row, leaves the tax word
    // at the en_GB default.
    type(field<QComboBox>(sheet.companyPage(), keys::Paese)->lineEdit(), "Italia");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(azienda(keys::Paese), "Italia");
    EXPECT_EQ(azienda(keys::PIVA), "VAT Reg No");
}

TEST_F(CompanyDialogTest, FormatsComeFromTheLocaleAndAreStoredAtOnce)
{
    struct Case { const char* locale; QString sym, dec, grp, example; };
    const Case cases[] = {
        {"en_GB", "£", ".", ",", "Example: £ 12,345,678.58"},
        {"de_DE", "€", ",", ".", "Example: € 12.345.678,58"},
        {"fr_FR", "€", ",", QString(QChar(0x202F)), "Example: € 12" + QString(QChar(0x202F)) + "345" + QString(QChar(0x202F)) + "678,58"},
    };
    for (const Case& c : cases) {
        // Formats are written as soon as the page opens, so the profile is cleared for each locale
        // to start without stored formats.
        ClearProfile();
        // This inner pin overrides the fixture's en_GB one for this iteration only.
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        Profile::writeString(keys::Azienda, keys::RagSoc, "Shop");
        CCompanySheet sheet(CCompanySheet::Mode::Sheet);
        sheet.show();
        // Switching through the tab bar, at the centre of tab 1, follows the same route as a
        // user's click.
        QTest::mouseClick(sheet.tabBar(), Qt::LeftButton, {}, sheet.tabBar()->tabRect(1).center());
        ASSERT_EQ(sheet.activePage(), 1) << c.locale;
        QWidget* page = sheet.formatPage();
        EXPECT_EQ(field(page, keys::SimbVal)->text(), c.sym) << c.locale;
        EXPECT_EQ(field(page, keys::NDecVal)->text(), "2") << c.locale;
        EXPECT_EQ(field(page, keys::DecVal)->text(), c.dec) << c.locale;
        EXPECT_EQ(field(page, keys::MigVal)->text(), c.grp) << c.locale;
        EXPECT_EQ(field<QLabel>(page, "ExampleCurrency")->text(), c.example) << c.locale;
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        // Stored on opening, even though the sheet was cancelled.
        EXPECT_EQ(azienda(keys::SimbVal), c.sym) << c.locale;
        // -1 as the fallback tells a missing value apart from a stored one.
        EXPECT_EQ(Profile::getInt(keys::Azienda, keys::NDecVal, -1), 2) << c.locale;
        EXPECT_EQ(azienda(keys::DecValNum), c.dec) << c.locale;
        EXPECT_EQ(azienda(keys::MigValNum), c.grp) << c.locale;
    }
}

TEST_F(CompanyDialogTest, EqualSeparatorsAreRefused)
{
    Profile::writeString(keys::Azienda, keys::RagSoc, "Shop");
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    ASSERT_TRUE(sheet.setActivePage(1));
    QWidget* page = sheet.formatPage();
    type(field(page, keys::SimbVal), "CHF");
    // The letter is dropped as it is typed, so only the digit reaches the field.
    type(field(page, keys::NDecVal), "x3");   // digits only
    EXPECT_EQ(field(page, keys::NDecVal)->text(), "3");
    // The example updates as you type: with 3 decimals and CHF it reads 12,345,678.583 instead of
    // £ 12,345,678.58.
    EXPECT_EQ(field<QLabel>(page, "ExampleCurrency")->text(), "Example: CHF 12,345,678.583");
    // "." now matches the en_GB decimal symbol stored on opening, so the currency separators
    // clash.
    type(field(page, keys::MigVal), ".");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 1u);
    // The balloon points at the decimal symbol, not at the grouping field that was just changed.
    EXPECT_EQ(balloons[0].control, field(page, keys::DecVal));
    EXPECT_EQ(balloons[0].title, "Error in decimal symbol");
    EXPECT_EQ(balloons[0].text, "Decimal symbol and digit grouping can not be equal!");
    EXPECT_TRUE(sheet.isVisible());
    // The currency clash is caught before any currency value is written, so the "£" stored on
    // opening remains.
    EXPECT_EQ(azienda(keys::SimbVal), "£");
    // Leaving by the tab is refused the same way.
    QTest::mouseClick(sheet.tabBar(), Qt::LeftButton, {}, sheet.tabBar()->tabRect(0).center());
    EXPECT_EQ(sheet.activePage(), 1);
    EXPECT_EQ(sheet.tabBar()->currentIndex(), 1);

    // Both number separators cleared count as equal too.
    type(field(page, keys::MigVal), "'");
    // clear() skips the keyboard and empties both number fields directly.
    field(page, keys::DecValNum)->clear();
    field(page, keys::MigValNum)->clear();
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 3u);
    EXPECT_EQ(balloons[2].control, field(page, keys::DecValNum));
    // This time the failure is in the number part, which is checked after the currency values have
    // been written.
    EXPECT_EQ(azienda(keys::SimbVal), "CHF");   // the currency part was already written
    EXPECT_EQ(azienda(keys::MigVal), "'");
    EXPECT_EQ(Profile::getInt(keys::Azienda, keys::NDecVal, -1), 3);

    // A cleared grouping separator is stored empty: numbers then follow the locale.
    type(field(page, keys::DecValNum), ",");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(azienda(keys::DecValNum), ",");
    // The key is written with an empty value rather than left out.
    EXPECT_TRUE(Profile::contains(keys::Azienda, keys::MigValNum));
    EXPECT_EQ(azienda(keys::MigValNum), "");
}

TEST_F(CompanyDialogTest, ASeparatorIsOneSignThatIsNeitherDigitNorLetter)
{
    struct Case { const char* key; const char* typed; const char* title; };
    const Case cases[] = {
        {keys::DecVal, "F", "Error in decimal symbol"},     // once gave "inf" in the example
        {keys::MigVal, "7", "Error in digit grouping"},
        {keys::DecValNum, "d", "Error in decimal symbol"},
        {keys::MigValNum, "0", "Error in digit grouping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ClearProfile();
        Profile::writeString(keys::Azienda, keys::RagSoc, "Shop");
        // The vector lives in the fixture, so it is emptied for each case to keep the count at
        // one.
        balloons.clear();
        CCompanySheet sheet(CCompanySheet::Mode::Sheet);
        sheet.show();
        ASSERT_TRUE(sheet.setActivePage(1));
        QWidget* page = sheet.formatPage();
        // Page 1 is already open, so this is the value stored on opening, which a refused OK must
        // leave as it is.
        const QString before = azienda(c.key);
        type(field(page, c.key), QString::fromLatin1(c.typed));
        QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet.isVisible());
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].control, field(page, c.key));
        EXPECT_EQ(balloons[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(balloons[0].text, "A separator is one character that is neither a digit nor a letter!");
        EXPECT_EQ(azienda(c.key), before);
        // The balloon shows on the page until the field is typed in.
        ASSERT_TRUE(BalloonTipOf(page));
        EXPECT_TRUE(BalloonTipOf(page)->isVisible());
        type(field(page, c.key), QStringLiteral("'"));
        // Typing into the field removes the tip, and BalloonTipOf then returns null.
        EXPECT_FALSE(BalloonTipOf(page));
    }
}

TEST_F(CompanyDialogTest, LabelsShowTheirWholeText)
{
    QApplication::setStyle(CreateAppStyle());
    InstallFieldGuards();
    // The right-most column a label's text inks.
    const auto lastInk = [](QLabel* l) {
        const QImage img = l->grab().toImage();
        // -1 means no column has a pixel darker than grey 200, that is, the label inked nothing.
        int last = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 200)
                    last = std::max(last, x);
        return last;
    };
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    // A name is needed before the sheet will move to page 1.
    field(sheet.companyPage(), keys::RagSoc)->setText("Shop");
    for (int page : {0, 1}) {
        ASSERT_TRUE(sheet.setActivePage(page));
        // Lets layout and painting finish so the grabbed labels have their final size.
        QApplication::processEvents();
        for (QLabel* l : sheet.findChildren<QLabel*>()) {
            // Only visible, single-line labels with a buddy field are compared.
            if (!l->isVisible() || !l->buddy() || l->wordWrap())
                continue;
            // The same text with room to spare: as shown, nothing of it is missing
            // (the last letter of "Telephone" inks a pixel past its width).
            QLabel roomy(l->text());
            roomy.setBuddy(l->buddy());
            roomy.setFont(l->font());
            roomy.setPalette(l->palette());
            // 20 pixels wider than the label as shown. If the label clipped its text, its last
            // inked column would fall short of the wider copy's.
            roomy.resize(l->width() + 20, l->height());
            EXPECT_EQ(lastInk(l), lastInk(&roomy)) << l->text().toStdString();
        }
    }
}

TEST_F(CompanyDialogTest, TheWizardNeedsANameAndFinishSavesIt)
{
    // The profile is empty, so no company name is stored yet.
    ASSERT_TRUE(CompanyWizardNeeded());
    int refreshes = 0;
    App().m_refreshAllViews = [&] { ++refreshes; };

    // Cancel on the company page leaves the name empty: the wizard comes back.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CCompanySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        // In wizard mode page 0 has no OK, only Next and Cancel.
        EXPECT_FALSE(sheet->okButton()->isVisible());
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);   // refused: no name
        EXPECT_EQ(sheet->activePage(), 0);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(RunCompanyWizard(nullptr));
    // The single balloon comes from the refused Next.
    EXPECT_EQ(balloons.size(), 1u);
    EXPECT_TRUE(CompanyWizardNeeded());
    EXPECT_EQ(refreshes, 0);

    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CCompanySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        // The field is empty here, so plain key clicks are enough without clearing it first.
        QTest::keyClicks(sheet->companyPage()->findChild<QLineEdit*>(keys::RagSoc), "Bottega");
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->activePage(), 1);
        EXPECT_TRUE(sheet->backButton()->isVisible());
        // On the last page Next gives way to Back, and OK ends the wizard.
        EXPECT_FALSE(sheet->nextButton()->isVisible());
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(RunCompanyWizard(nullptr));
    EXPECT_FALSE(CompanyWizardNeeded());
    EXPECT_EQ(refreshes, 0);   // start-up reloads the views once it has ended
    // Passing through the format page stored the en_GB currency symbol.
    EXPECT_EQ(azienda(keys::SimbVal), "£");
}

TEST_F(CompanyDialogTest, ChoosingALogo)
{
    QTemporaryDir dir;
    // The second file is a PNG despite its double extension, and the third is not an image at all.
    const QString red = dir.filePath("red.png"), blue = dir.filePath("blue.gif.png"), junk = dir.filePath("junk.jpg");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(red, "PNG"));
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(blue, "PNG"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();

    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    CDittaDialog* page = sheet.companyPage();
    auto* frame = page->findChild<CLogoFrame*>("Logo");
    QString picked = red;
    // The picker is replaced with a lambda that reads `picked` by reference, so each click takes
    // the file set just before it.
    page->m_pickImageFile = [&](QWidget*) { return picked; };

    MessageRecorder messages;
    // The next confirmation question is answered Yes.
    messages.answer(IDYES);
    QTest::mouseClick(frame, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Save this image as your logo?"});
    QFile logo(CompanyLogo::path());
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    EXPECT_EQ(logo.read(2), "BM");   // a bitmap, whatever the name says
    logo.close();
    EXPECT_EQ(CompanyLogo::load().pixelColor(5, 5), QColor(Qt::red));

    // No: the stored logo comes back.
    picked = blue;
    messages.answer(IDNO);
    QTest::mouseClick(frame, Qt::LeftButton);
    // After No the frame goes back to the stored red logo instead of keeping the blue one it was
    // offered.
    EXPECT_EQ(frame->image().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(CompanyLogo::load().pixelColor(5, 5), QColor(Qt::red));

    // An unreadable file changes nothing.
    picked = junk;
    // The unreadable file fails to load before any question is asked, so the queued No is not what
    // decides the outcome.
    QTest::mouseClick(frame, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Unable to load image!");
    EXPECT_EQ(messages.messages.back().icon, MsgIcon::Warning);
    EXPECT_EQ(frame->image().pixelColor(5, 5), QColor(Qt::red));

    // Without a stored logo, No leaves an empty frame.
    QFile::remove(CompanyLogo::path());
    picked = blue;
    messages.answer(IDNO);
    QTest::mouseClick(frame, Qt::LeftButton);
    EXPECT_TRUE(frame->image().isNull());
    EXPECT_FALSE(CompanyLogo::exists());
}

TEST_F(CompanyDialogTest, AFailedLogoSaveIsReported)
{
    // A file where the data folder should be: nothing can be written.
    QDir().mkpath(Paths::appDataFolder() + "/Dorvane");
    QFile blocker(Paths::userDataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(dir.filePath("g.bmp")));

    // A bare page without a sheet. ChooseLogo is given the path directly, skipping the file
    // picker.
    CDittaDialog page;
    MessageRecorder messages;
    messages.answer(IDYES);
    page.ChooseLogo(dir.filePath("g.bmp"));
    // The save is attempted only after Yes, and its failure is reported as a second message.
    EXPECT_EQ(messages.texts(), (QStringList{"Save this image as your logo?", "Unable to save the image!"}));
    EXPECT_TRUE(page.findChild<CLogoFrame*>("Logo")->image().isNull());
    // Deleting the blocking file lets later tests create the folder again.
    QFile::remove(Paths::userDataFolder());
}

TEST_F(CompanyDialogTest, OnlyOkOfTheSheetReloadsTheViews)
{
    Profile::writeString(keys::Azienda, keys::RagSoc, "Shop");
    int refreshes = 0;
    App().m_refreshAllViews = [&] { ++refreshes; };
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CCompanySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "Company Data Management");
        // Sheet mode has no Next button at all.
        EXPECT_EQ(sheet->nextButton(), nullptr);
        // Escape closes the sheet as a cancel, so RunCompanySheet returns false.
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    EXPECT_FALSE(RunCompanySheet(nullptr));
    EXPECT_EQ(refreshes, 0);
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CCompanySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(RunCompanySheet(nullptr));
    // Only the accepted run calls the refresh hook, and it does so exactly once.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CompanyDialogTest, NumbersFollowTheSheetsNewFormatsAtOnce)
{
    Profile::writeString(keys::Azienda, keys::RagSoc, "Shop");
    CCompanySheet sheet(CCompanySheet::Mode::Sheet);
    sheet.show();
    ASSERT_TRUE(sheet.setActivePage(1));   // stores the locale's formats
    EXPECT_EQ(FormatNumber(1234.5), "1,234.50");
    // 12345000 units print as 1,234.50 with the en_GB currency formats stored on opening.
    EXPECT_EQ(FormatCurrency(Money::fromUnits(12345000)), "£ 1,234.50");
    QWidget* page = sheet.formatPage();
    type(field(page, keys::NDecValNum), "3");
    type(field(page, keys::DecValNum), ",");
    type(field(page, keys::MigValNum), ".");
    type(field(page, keys::SimbVal), "CHF");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    // Plain numbers now use the new number settings: 3 decimals, "," for decimals and "." for
    // grouping.
    EXPECT_EQ(FormatNumber(1234.5), "1.234,500");
    // Currency formatting keeps its own separators and decimals and takes only the new symbol,
    // which shows the number and currency settings are stored apart.
    EXPECT_EQ(FormatCurrency(Money::fromUnits(12345000)), "CHF 1,234.50");
}
