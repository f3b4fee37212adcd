/*
 * Tests the currency dialog: where its starting values come from, how Save validates them, and
 * whether the exchange rate survives display and reading back. The caller's members come first,
 * then the company values in the profile, then the locale. A refused save raises a balloon tip or
 * a message and moves focus to the offending field. The fixture clears the profile and replaces
 * the balloon handler with one that records each tip's control and title, putting both back
 * afterwards.
 */
#include "DbFixture.h"
#include "DialogUtil.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ValutaDialog.h"
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {
class ValutaDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        // The handler returned here is the one restored in TearDown, so other tests keep their
        // own.
        m_previous = SetBalloonHandler([this](QWidget* c, const QString& title, const QString&, MsgIcon) {
            balloons.push_back({c, title});
        });
    }
    void TearDown() override
    {
        SetBalloonHandler(m_previous);
        ClearProfile();
    }
    // Returns null for names that belong to labels, which is how text() tells the two kinds apart.
    static QLineEdit* edit(QWidget* dlg, const char* name) { return dlg->findChild<QLineEdit*>(QLatin1String(name)); }
    static QString text(QWidget* dlg, const char* name)
    {
        if (auto* e = edit(dlg, name))
            return e->text();
        // Read-only values such as the example amount and the base-worth line are labels, not
        // edits.
        return dlg->findChild<QLabel*>(QLatin1String(name))->text();
    }
    // Selecting all and deleting before typing replaces the whole field. Typing an empty string
    // therefore leaves the field empty.
    static void type(QLineEdit* e, const QString& t)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, t);
    }
    struct Balloon { QWidget* control; QString title; };
    std::vector<Balloon> balloons;
    BalloonHandler m_previous;
};
}

TEST_F(ValutaDialogTest, WithoutCompanyValuesTheLocaleFillsTheDialog)
{
    // Each locale supplies the symbol and both separators, and the decimals default to 2. The
    // base-worth line stays "1 € worth" in every locale. The rate of 1 is shown with six decimals
    // after the locale's separator, for example "1,000000" for de_DE.
    struct Case { const char* locale; QString sym, dec, grp; QString example; };
    const Case cases[] = {
        {"en_GB", "£", ".", ",", "Example: £ 12,345,678.58"},
        {"de_DE", "€", ",", ".", "Example: € 12.345.678,58"},
        {"en_US", "$", ".", ",", "Example: $ 12,345,678.58"},
    };
    for (const Case& c : cases) {
        LocaleProvider::Pinned pin{QLocale(QString::fromLatin1(c.locale))};
        CValutaDialog dlg;
        dlg.show();
        EXPECT_EQ(text(&dlg, "SimbVal"), c.sym) << c.locale;
        EXPECT_EQ(text(&dlg, "DecVal"), "2") << c.locale;
        EXPECT_EQ(text(&dlg, "SepDecVal"), c.dec) << c.locale;
        EXPECT_EQ(text(&dlg, "SepMigVal"), c.grp) << c.locale;
        EXPECT_EQ(text(&dlg, "SepDecNum"), c.dec) << c.locale;
        EXPECT_EQ(text(&dlg, "SepMigNum"), c.grp) << c.locale;
        EXPECT_EQ(text(&dlg, "ExampleCurrency"), c.example) << c.locale;
        EXPECT_EQ(text(&dlg, "BaseWorth"), "1 € worth") << c.locale;
        EXPECT_EQ(text(&dlg, "DocSymbol"), c.sym) << c.locale;
        EXPECT_EQ(text(&dlg, "ValCambio"), "1" + c.dec + "000000") << c.locale;
        QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << c.locale;
        EXPECT_EQ(dlg.m_strSimbVal, c.sym);
        EXPECT_EQ(dlg.m_nDecVal, 2);
        EXPECT_EQ(dlg.m_strSepDecVal, c.dec);
        EXPECT_EQ(dlg.m_strSepMigVal, c.grp);
        EXPECT_EQ(dlg.m_nDecNum, 2);
        // With no rate passed in, the saved rate is 1.0.
        EXPECT_EQ(dlg.m_dValCambio, 1.0);
    }
    // Nothing of this goes to the company settings.
    EXPECT_FALSE(Profile::contains(keys::Azienda, keys::SimbVal));
}

TEST_F(ValutaDialogTest, TheCompanyValuesComeBeforeTheLocaleAndTheDocumentsBeforeBoth)
{
    LocaleProvider::Pinned pin{QLocale(QStringLiteral("en_US"))};
    Profile::writeString(keys::Azienda, keys::SimbVal, "CHF");
    Profile::writeString(keys::Azienda, keys::DecVal, ".");
    Profile::writeString(keys::Azienda, keys::MigVal, "'");
    Profile::writeString(keys::Azienda, keys::DecValNum, ",");
    Profile::writeString(keys::Azienda, keys::MigValNum, ".");
    Profile::writeInt(keys::Azienda, keys::NDecValNum, 3);
    {
        CValutaDialog dlg;
        dlg.show();
        EXPECT_EQ(text(&dlg, "SimbVal"), "CHF");
        EXPECT_EQ(text(&dlg, "DecVal"), "2");   // missing count: 2
        EXPECT_EQ(text(&dlg, "SepMigVal"), "'");
        EXPECT_EQ(text(&dlg, "DecNum"), "3");
        EXPECT_EQ(text(&dlg, "BaseWorth"), "1 CHF worth");
        // The rate here uses the company's number separator ",", not the en_US ".".
        EXPECT_EQ(text(&dlg, "ValCambio"), "1,000000");
    }
    CValutaDialog dlg;
    dlg.m_strSimbVal = "£";
    dlg.m_strSepDecNum = "/";
    // Once the caller fills members, those it left alone show their defaults (-1, empty) rather
    // than company values. The rate display keeps the company "," even though the caller set "/".
    dlg.m_dValCambio = -3;
    dlg.show();
    EXPECT_EQ(text(&dlg, "SimbVal"), "£");
    EXPECT_EQ(text(&dlg, "DecVal"), "-1");   // the caller passed no decimals
    EXPECT_EQ(text(&dlg, "SepDecVal"), "");
    EXPECT_EQ(text(&dlg, "SepDecNum"), "/");
    EXPECT_EQ(text(&dlg, "DecNum"), "-1");
    EXPECT_EQ(text(&dlg, "ValCambio"), "1,000000");   // a rate of 0 or less shows as 1

    // Typing a symbol shows at once in the example and beside the rate.
    type(edit(&dlg, "SimbVal"), "¥");
    EXPECT_EQ(text(&dlg, "DocSymbol"), "¥");
    EXPECT_TRUE(text(&dlg, "ExampleCurrency").startsWith("Example: ")) << text(&dlg, "ExampleCurrency").toStdString();

    // Both amount separators empty: refused on the decimal separator.
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].control, edit(&dlg, "SepDecVal"));
    EXPECT_EQ(balloons[0].title, "Error in decimal symbol");
    EXPECT_EQ(dlg.focusWidget(), edit(&dlg, "SepDecVal"));
    type(edit(&dlg, "SepDecVal"), ".");
    type(edit(&dlg, "SepMigVal"), ",");
    // A count of -1 takes the company count, here missing: the locale writes the digits.
    EXPECT_EQ(text(&dlg, "ExampleCurrency"), "Example: ¥ 12,345,678.58");
    MessageRecorder messages;
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    // The decimal count "-1" has two characters, so it is refused by length before its value is
    // looked at.
    EXPECT_EQ(messages.texts(), QStringList{"Field can not be longer than 1 characters!"});
    EXPECT_EQ(dlg.focusWidget(), edit(&dlg, "DecVal"));
    type(edit(&dlg, "DecVal"), "0");
    // The number grouping separator is set equal to the number decimal separator "/". The balloon
    // then lands on the decimal one.
    type(edit(&dlg, "SepMigNum"), "/");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].control, edit(&dlg, "SepDecNum"));
    // An empty number grouping separator is accepted.
    type(edit(&dlg, "SepMigNum"), "");
    type(edit(&dlg, "DecNum"), "4");
    QTest::mouseClick(dlg.findChild<QCheckBox*>("Refresh"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strSimbVal, "¥");
    EXPECT_EQ(dlg.m_nDecVal, 0);
    EXPECT_EQ(dlg.m_strSepMigNum, "");
    EXPECT_EQ(dlg.m_nDecNum, 4);
    // The -3 the caller passed was shown as 1 and saves as exactly 1.0.
    EXPECT_EQ(dlg.m_dValCambio, 1.0);
    EXPECT_EQ(dlg.m_bRefresh, 1);
}

TEST_F(ValutaDialogTest, TheExchangeRateSurvivesOpeningAndSaving)
{
    LocaleProvider::Pinned pin{QLocale(QStringLiteral("it_IT"))};
    // Each rate, including 1/3 and 1e-6, must come back as the identical double. The display
    // therefore carries as many digits as the value needs beyond the six-decimal minimum.
    for (double rate : {0.85674321, 1.0 / 3.0, 1234.5, 1e-6, 98765432.123}) {
        CValutaDialog dlg;
        dlg.m_dValCambio = rate;
        dlg.show();
        QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << rate;
        EXPECT_EQ(dlg.m_dValCambio, rate) << text(&dlg, "ValCambio").toStdString();
        // What is shown also reads back to the same value.
        EXPECT_EQ(ParseRate(FormatRate(rate)), rate);
    }
    CValutaDialog dlg;
    dlg.m_dValCambio = 0.8567;
    dlg.show();
    // Fewer than six decimals are padded: 0.8567 shows as "0,856700" under it_IT.
    EXPECT_EQ(text(&dlg, "ValCambio"), "0,856700");
    // Zero, a rate below the smallest (it would take prices beyond the money
    // type), a sign, and what the "," decimal format cannot read ("1.5" is no
    // 1,5 nor 15).
    for (const char* refused : {"0", "0,0000009", "-2", "abc", "1.5", "2,5,1"}) {
        type(edit(&dlg, "ValCambio"), refused);
        QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible()) << refused;
        ASSERT_FALSE(balloons.empty());
        EXPECT_EQ(balloons.back().control, edit(&dlg, "ValCambio"));
    }
    // None of the refused entries changed the member.
    EXPECT_EQ(dlg.m_dValCambio, 0.8567);
    // Under it_IT, "." groups and "," separates decimals, so "1.234,5" reads as 1234.5.
    type(edit(&dlg, "ValCambio"), "1.234,5");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_dValCambio, 1234.5);

    // Cancel leaves the members as they were.
    CValutaDialog cancelled;
    cancelled.m_dValCambio = 2.5;
    cancelled.show();
    type(edit(&cancelled, "ValCambio"), "7");
    // Escape rejects, and the rate typed before it is discarded.
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.m_dValCambio, 2.5);
}
