/*
 * Tests the dialogs shared across the program by driving real widgets with QTest and reading the
 * results back from the dialogs' public members. The help test sets the help settings in the
 * profile and swaps in a web opener that records addresses. The counting test reads the
 * open-dialog counter in App() before and after each dialog is built and destroyed. The search,
 * print, period and currency tests check that each dialog's starting values and choices decide
 * which widgets are enabled, and what the members hold after OK, Escape or a refusal.
 */
#include "AppContext.h"
#include "CompanyDialogs.h"
#include "DialogUtil.h"
#include "DbFixture.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SharedDialogs.h"
#include "ValutaDialog.h"
#include "WebLinks.h"
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace {
// Looks a child widget up by object name and records a non-fatal failure naming it when absent, so
// a renamed widget shows up by name in the test output.
template <class W> W* child(QWidget* w, const char* name)
{
    W* c = w->findChild<W*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
}

// Help finds the manual on a fresh install: the one the program ships with,
// unless the setting HelpUrl names another; a page name without extension is
// an .html page, one with its own keeps it.
TEST(SharedDialogs, HelpOpensThePageOfTheManualInForce)
{
    struct Case {
        const char* helpUrl;
        const char* urlManual;
        const char* page;
        const char* opened;   // empty: refused with a message
    };
    // Traced cases: with neither setting, the built-in manual is used. With only UrlManual, its
    // last segment is replaced: ".../m/index.html" plus "items" gives ".../m/items.html". HelpUrl
    // is trimmed of blanks and a trailing slash. A page name with its own extension keeps it. A
    // file: address is refused.
    const Case cases[] = {
        {"", "", "items", "https://www.dorvane.com/vorna/manual/items.html"},
        {"", "", "movements-state.php", "https://www.dorvane.com/vorna/manual/movements-state.php"},
        {"", "https://mirror.example/m/index.html", "items", "https://mirror.example/m/items.html"},
        {"https://manual.example/vorna", "", "items", "https://manual.example/vorna/items.html"},
        {" https://manual.example/vorna/ ", "", "imei-code.php", "https://manual.example/vorna/imei-code.php"},
        {"file:///etc", "", "items", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.helpUrl) + " " + c.urlManual + " " + c.page);
        // Cleared on every pass so one case's settings never reach the next.
        ClearProfile();
        Profile::writeString(keys::Settings, keys::HelpUrl, QString::fromLatin1(c.helpUrl));
        Profile::writeString(keys::Settings, keys::UrlManual, QString::fromLatin1(c.urlManual));
        QStringList opened;
        // The lambda captures the local list by reference, so the previous opener is put back
        // before the list goes out of scope.
        const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
        // Collects the messages raised while it exists, so a refusal can be checked without a
        // message box blocking the test.
        MessageRecorder messages;
        const bool ok = OpenHelpPage(QString::fromLatin1(c.page));
        SetWebOpener(previous);
        if (*c.opened) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.opened)});
            EXPECT_TRUE(messages.messages.empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(opened.isEmpty());
            ASSERT_EQ(messages.messages.size(), 1u);
            // The refusal has to name the setting so the user knows which value to correct.
            EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("HelpUrl")));
        }
    }
    // Leaves an empty profile behind for the tests that follow.
    ClearProfile();
}

// The update check waits while any data dialog exists; the currency choices do not count.
TEST(SharedDialogs, DataDialogsCountAsOpenWhileTheyExist)
{
    // data says whether building the dialog should raise the counter by one.
    struct Case { const char* name; std::function<QWidget*()> make; bool data; };
    const Case cases[] = {
        {"search", [] { return new CTrovaDialog; }, true},
        {"print settings", [] { return new CStampaDialog; }, true},
        {"period", [] { return new CFiltroMovDialog; }, true},
        {"company page", [] { return new CDittaDialog; }, true},
        {"company sheet", [] { return new CCompanySheet(CCompanySheet::Mode::Sheet); }, true},
        {"print currency", [] { return new CSceltaValuta; }, false},
        {"document currency", [] { return new CValutaDialog; }, false},
    };
    ClearProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is read per case, so any dialog counted before the loop does not matter. For
        // example, from 0 the search dialog makes it 1 and destroying it brings it back to 0,
        // while the two currency dialogs leave it at 0 throughout. The counter follows
        // construction and destruction, not show().
        const int before = App().m_bDialogOpen;
        std::unique_ptr<QWidget> dialog(c.make());
        EXPECT_EQ(App().m_bDialogOpen, before + (c.data ? 1 : 0));
        dialog.reset();
        EXPECT_EQ(App().m_bDialogOpen, before);
    }
}

// Each search kind sets the first prompt, enables only the fields it reads, and shows the
// first-row box for kinds 2 to 8. On OK, any disabled field comes back empty.
TEST(SharedDialogs, SearchKindsEnableTheFieldsTheyUse)
{
    struct Case { int kind; const char* first; bool second, third, checkBox; };
    const Case cases[] = {
        {0, "Find an item that has &serial", true, true, false},
        {1, "Search a stock movement recorded on", true, false, false},
        {2, "Search an order recorded on", true, false, true},
        {3, "Search a customer o supplier that have name", true, false, true},
        {4, "Search an invoice by date (Ex. March, 4 2015)", true, false, true},
        {5, "Search an order by date (Ex. March, 4 2015)", true, false, true},
        {6, "Search an item in the list", false, false, true},
        {7, "Search a customer in the list", false, false, true},
        {8, "Search a supplier in the list", false, false, true},
    };
    for (const Case& c : cases) {
        CTrovaDialog dlg;
        dlg.m_nKind = c.kind;
        // Only kind 0 uses the third field. Every other kind must clear this caller value, which
        // is why those cases expect an empty string.
        dlg.m_strThird = "left by the caller";
        dlg.show();
        EXPECT_EQ(child<QLabel>(&dlg, "FirstLabel")->text(), c.first) << c.kind;
        const bool used[] = {true, c.second, c.third};
        const char* labels[] = {"FirstLabel", "SecondLabel", "ThirdLabel"};
        const char* edits[] = {"FirstText", "SecondText", "ThirdText"};
        for (int i = 0; i < 3; ++i) {
            auto* label = child<QLabel>(&dlg, labels[i]);
            auto* edit = child<QLineEdit>(&dlg, edits[i]);
            EXPECT_EQ(edit->isEnabled(), used[i]) << c.kind << " " << i;
            EXPECT_EQ(label->isEnabled(), used[i]) << c.kind << " " << i;
            if (!used[i]) {
                EXPECT_EQ(label->text(), "Not used in this research") << c.kind;
            }
            // Every field gets typed into, used or not, so the member checks below show that only
            // enabled fields reach the members.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("text%1").arg(i));
        }
        auto* check = child<QCheckBox>(&dlg, "FromFirstRow");
        EXPECT_EQ(check->isVisible(), c.checkBox) << c.kind;
        if (c.checkBox)
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
        QTest::mouseClick(child<QPushButton>(&dlg, "OK"), Qt::LeftButton);
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strFirst, "text0");
        EXPECT_EQ(dlg.m_strSecond, c.second ? "text1" : "") << c.kind;
        EXPECT_EQ(dlg.m_strThird, c.third ? "text2" : "") << c.kind;
        // The flag comes back as 1 or 0, not as a bool.
        EXPECT_EQ(dlg.m_bFromFirstRow, c.checkBox ? 1 : 0) << c.kind;
    }

    CTrovaDialog empty;
    empty.show();
    // Return triggers the default OK button.
    QTest::keyClick(&empty, Qt::Key_Return);   // every text empty still closes with OK
    EXPECT_EQ(empty.result(), QDialog::Accepted);
}

// A choice of 1 (selected rows) cannot stand when the caller disallows a selection. The radio is
// disabled, the click on it is ignored, and OK returns 0. Export mode swaps the title, button and
// radio texts, with its own mnemonic letters.
TEST(SharedDialogs, PrintSettingsWithoutASelection)
{
    CStampaDialog dlg;
    dlg.m_nChoice = 1;
    dlg.m_bSelectionAllowed = false;
    dlg.show();
    auto* selected = child<QRadioButton>(&dlg, "SelectedRows");
    EXPECT_FALSE(selected->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), "Print Settings");
    EXPECT_EQ(selected->text(), "P&rint only selected rows");
    QTest::mouseClick(selected, Qt::LeftButton, {}, QPoint(5, selected->height() / 2));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nChoice, 0);

    CStampaDialog exportDlg;
    exportDlg.m_bExport = true;
    exportDlg.show();
    EXPECT_EQ(exportDlg.windowTitle(), "Export");
    EXPECT_EQ(exportDlg.okButton()->text(), "Export");
    EXPECT_EQ(child<QRadioButton>(&exportDlg, "AllRows")->text(), "&Export all rows");
    auto* sel = child<QRadioButton>(&exportDlg, "SelectedRows");
    EXPECT_EQ(sel->text(), "E&xport only selected rows");
    // Here the selection is allowed, so the click takes effect and OK returns 1.
    QTest::mouseClick(sel, Qt::LeftButton, {}, QPoint(5, sel->height() / 2));
    QTest::mouseClick(exportDlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(exportDlg.m_nChoice, 1);
}

TEST(SharedDialogs, DateRange)
{
    // Keeps the en_US locale for the whole test so the date edits format and step the same way on
    // every machine.
    LocaleProvider::Pinned pin{QLocale(QStringLiteral("en_US"))};
    {
        CFiltroMovDialog dlg;
        const int year = QDate::currentDate().year();
        // Without caller values, the range is the whole current year, from midnight on the first
        // to 23:59:59 on the last.
        EXPECT_EQ(dlg.m_dtBegin, DateTime(year, 1, 1, 0, 0, 0));
        EXPECT_EQ(dlg.m_dtEnd, DateTime(year, 12, 31, 23, 59, 59));
    }
    // Equal dates pass, each keeping its time of day.
    CFiltroMovDialog same;
    same.m_dtBegin = DateTime(2024, 5, 6, 8, 30);
    same.m_dtEnd = DateTime(2024, 5, 6, 8, 30);
    same.show();
    QTest::mouseClick(same.okButton(), Qt::LeftButton);
    EXPECT_EQ(same.result(), QDialog::Accepted);
    EXPECT_EQ(same.m_dtBegin, DateTime(2024, 5, 6, 8, 30));

    // The user moves the beginning a year on, past the end.
    CFiltroMovDialog dlg;
    dlg.m_dtBegin = DateTime(2024, 1, 1);
    dlg.m_dtEnd = DateTime(2024, 12, 31, 23, 59, 59);
    dlg.show();
    auto* begin = child<QDateEdit>(&dlg, "Begin");
    begin->setFocus();
    begin->setCurrentSection(QDateTimeEdit::YearSection);
    // Up on the year section adds one year: 2024-01-01 becomes 2025-01-01, which is past the end
    // date of 2024-12-31.
    QTest::keyClick(begin, Qt::Key_Up);
    EXPECT_EQ(begin->date(), QDate(2025, 1, 1));
    MessageRecorder messages;
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Start date must be prior to the final!"});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), begin);
    // A refused range leaves the dialog open with focus on the start date, and the members keep
    // their old values.
    EXPECT_EQ(dlg.m_dtBegin, DateTime(2024, 1, 1));

    auto* end = child<QDateEdit>(&dlg, "End");
    end->setFocus();
    end->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(end, Qt::Key_Up);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_dtBegin, DateTime(2025, 1, 1));
    // The end date also moves a year on, to 2025-12-31, so the range is valid again. The edits
    // change only dates, so the end keeps its 23:59:59.
    EXPECT_EQ(dlg.m_dtEnd, DateTime(2025, 12, 31, 23, 59, 59));
}

TEST(SharedDialogs, PrintCurrency)
{
    CSceltaValuta esc;
    esc.show();
    EXPECT_EQ(esc.windowTitle(), "Print Document Currency");
    EXPECT_EQ(esc.okButton()->text(), "Continue");
    // Escape rejects the currency choice, as a cancel would.
    QTest::keyClick(&esc, Qt::Key_Escape);
    EXPECT_EQ(esc.result(), QDialog::Rejected);

    CSceltaValuta dlg;
    dlg.show();
    auto* doc = child<QRadioButton>(&dlg, "DocumentCurrency");
    QTest::mouseClick(doc, Qt::LeftButton, {}, QPoint(5, doc->height() / 2));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The document-currency radio maps to choice 1.
    EXPECT_EQ(dlg.m_nChoice, 1);
}
