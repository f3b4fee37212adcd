/*
 * Drives item dialogs modally and checks what they show and hand back. run queues the test's
 * actions to execute once exec has started its loop, then rejects the dialog if the actions left
 * it open, so exec always returns. The tests cover the filter dialog starting blank, the history
 * dialog's period check and defaults, and each tool dialog's help button opening its page under
 * the configured manual URL.
 */
#include "ArtStoricoDialog.h"
#include "DbFixture.h"
#include "FiltroArtDialog.h"
#include "ImportaDlg.h"
#include "OfferteDialog.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "VarArtDialog.h"
#include "VarOtherDialog.h"
#include "WebLinks.h"
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace {
// A zero-delay single shot fires only inside the modal loop of exec, so the actions see a shown
// dialog; the reference captures stay valid because exec blocks until the lambda has run.
template <class D>
int run(D& d, const std::function<void()>& action)
{
    QTimer::singleShot(0, &d, [&] {
        action();
        if (d.isVisible())
            d.reject();
    });
    return d.exec();
}
}

TEST(FiltroArtDialog, OpensEmptyAndHandsBackWhatWasTyped)
{
    // The second pass builds a new dialog after the first one has accepted a filter.
    for (int pass = 0; pass < 2; ++pass) {
        CFiltroArtDialog d;
        const int result = run(d, [&] {
            // Whatever the last filter was, the dialog opens empty.
            EXPECT_EQ(d.codeEdit()->text(), QString());
            EXPECT_EQ(d.descriptionEdit()->text(), QString());
            EXPECT_EQ(d.categoryEdit()->text(), QString());
            EXPECT_EQ(d.stockCombo()->currentText(), QStringLiteral("Any value"));
            QTest::keyClicks(d.codeEdit(), QStringLiteral("A*1"));
            QTest::keyClicks(d.categoryEdit(), QStringLiteral("scr*"));
            // The combo index is handed back unchanged as m_nGiacenza, and the description, left
            // untyped, comes back empty.
            d.stockCombo()->setCurrentIndex(4);
            d.accept();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(d.m_strMatricola, QStringLiteral("A*1"));
        EXPECT_EQ(d.m_strDescrizione, QString());
        EXPECT_EQ(d.m_strCategoria, QStringLiteral("scr*"));
        EXPECT_EQ(d.m_nGiacenza, 4);
    }
}

// An end on the begin day (offset 0) or before it (-3) is refused with a message, focus returns to
// the begin edit and the dialog stays open; one day later is accepted.
TEST(ArtStoricoDialog, PeriodMustSpanADayAndSelectedRowsNeedASelection)
{
    struct Case {
        int endOffset;   // days after the begin day
        const char* message;
    };
    const Case cases[] = {
        {0, "The end date must be greater than the start date!"},
        {-3, "The end date must be greater than the start date!"},
        {1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endOffset);
        MessageRecorder messages;
        CArtStoricoDialog d;
        // With selection turned off, the selected-rows button is disabled, all rows stays checked,
        // and m_nRows comes back 0.
        d.m_bCanSelect = false;
        const DateTime made = d.m_dtEnd;
        // A new dialog's default period ends 30 days after it begins.
        EXPECT_NEAR(made.value() - d.m_dtBegin.value(), 30.0, 1e-9);
        const int result = run(d, [&] {
            EXPECT_FALSE(d.selectedRowsButton()->isEnabled());
            EXPECT_TRUE(d.allRowsButton()->isChecked());
            d.beginEdit()->setDate(QDate(2024, 2, 28));
            d.endEdit()->setDate(QDate(2024, 2, 28).addDays(c.endOffset));
            d.kindCombo()->setCurrentIndex(2);
            d.accept();
            if (c.message) {
                EXPECT_EQ(d.focusWidget(), d.beginEdit());
            }
        });
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        // A refused accept leaves the dialog open, so the reject in run decides the result.
        EXPECT_EQ(result, c.message ? QDialog::Rejected : QDialog::Accepted);
        if (!c.message) {
            // The days picked, at the time of day the dialog was made.
            EXPECT_EQ(d.m_dtBegin, DateTime::fromDate(QDate(2024, 2, 28), made.time()));
            // 2024 is a leap year, so one day after February 28 is February 29.
            EXPECT_EQ(d.m_dtEnd, DateTime::fromDate(QDate(2024, 2, 29), made.time()));
            EXPECT_EQ(d.m_nTipo, 2);
            EXPECT_EQ(d.m_nRows, 0);
        }
    }
}

TEST(ItemToolDialogs, HelpOpensTheirPageOfTheConfiguredManual)
{
    // The profile is cleared before and after so that the help URL written here does not reach
    // other tests.
    ClearProfile();
    Profile::writeString(keys::Settings, keys::HelpUrl, QStringLiteral("https://manual.example/vorna/"));
    QStringList opened;
    const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
    // The dialogs are only built here, not run, so a default Session is enough.
    const Session none;
    CFiltroArtDialog filter;
    CImportaDlg import;
    CVarArtDialog quick(none);
    CVarOtherDialog other(none);
    COfferteDialog promotions(none);
    for (QPushButton* help : {filter.helpButton(), import.helpButton(), quick.helpButton(), other.helpButton(),
                              promotions.helpButton()})
        help->click();
    // The opener returned earlier is put back before the results are checked.
    SetWebOpener(previous);
    ClearProfile();
    // Each page name is appended to the configured base URL, which ends in a slash.
    EXPECT_EQ(opened, QStringList({"https://manual.example/vorna/item-filter.html",
                                   "https://manual.example/vorna/item-import.html",
                                   "https://manual.example/vorna/quick-change.html",
                                   "https://manual.example/vorna/other-values.html",
                                   "https://manual.example/vorna/promotions.html"}));
}
