/*
 * Google Test cases for the quick change of items: raising, lowering or setting the price or one
 * rate for every item of a chosen group, and renaming a group value. The fixture sets comma
 * decimals for the company, records balloon tips, and builds two categories, one ward and four
 * items; reset puts back the prices and rates before each case. The tests drive the pure functions
 * ReadValue, Apply, CountNegative and CountBeyond directly, then the CVarArtDialog and
 * CVarOtherDialog dialogs through WhenModal and queued MessageRecorder answers. Locks, refused
 * statements and a commit cut by a relay check that failures change nothing and are reported as
 * the database decided them.
 */
#include "AppContext.h"
#include "CommitCutProxy.h"
#include "ItemsFixture.h"
#include "DialogUtil.h"
#include "LocaleProvider.h"
#include "ModalHelper.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "QuickChange.h"
#include "Strings.h"
#include "VarArtDialog.h"
#include "VarOtherDialog.h"
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace quickchange;

namespace {
class QuickChangeTest : public ItemsTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first so that the session and the schema exist before the rows
        // below are written.
        ItemsTest::SetUp();
        // Comma decimals, so that a value is never read in the C convention by chance.
        Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral(","));
        Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("."));
        // Balloon tips are recorded with their control and "title|text", so tests can check which
        // field complained; TearDown restores the earlier handler.
        m_previousBalloon = SetBalloonHandler([this](QWidget* c, const QString& title, const QString& text, MsgIcon) {
            balloons.push_back({c, title + u'|' + text});
        });
        m_catA = lookup("Categorie", "Categoria", QStringLiteral("Screws"));
        m_catB = lookup("Categorie", "Categoria", QStringLiteral("bolts"));
        m_ward = lookup("Reparti", "Reparto", QStringLiteral("Hardware"));
        // Creates a ward with an empty name; the dialog tests check that it is never offered in
        // the list.
        lookup("Reparti", "Reparto", QString());   // an empty name is never listed
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDCategoria, IDReparto) VALUES ('S1', 'Screw', ?, ?)"),
             {m_catA, m_ward});
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDCategoria) VALUES ('S2', 'Screw big', ?)"), {m_catA});
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDCategoria) VALUES ('B1', 'Bolt', ?)"), {m_catB});
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione) VALUES ('N1', 'Nail')"));
        reset();
    }
    void TearDown() override
    {
        SetBalloonHandler(m_previousBalloon);
        ItemsTest::TearDown();
    }
    // S1 and S2 in category Screws, S1 also in ward Hardware; B1 in bolts; N1 in none.
    void reset()
    {
        // S1, B1 and N1 get price 10 and rates 0.2, 0.3 and 0.3. S2 differs in every column and
        // has a NULL markup, so each case can tell the items apart.
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = ?, Iva = 0.2, Ricarico = 0.3, Sconto = 0.3 WHERE Matricola <> 'S2'"),
             {Money::fromInvariantString(QStringLiteral("10"))});
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = ?, Iva = 0.1, Ricarico = NULL, Sconto = 0.1 WHERE Matricola = 'S2'"),
             {Money::fromInvariantString(QStringLiteral("25.5"))});
    }
    QString price(const char* code)
    {
        // Prices are compared as invariant strings with four decimals, such as "10.0000", so a
        // case fails on any rounding difference.
        return sqlvalue::toMoney(scalar(QStringLiteral("SELECT Prezzo FROM Articoli WHERE Matricola = ?"),
                                        {QString::fromLatin1(code)}))
            .toInvariantString();
    }
    QVariant rate(const char* column, const char* code)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Articoli WHERE Matricola = ?").arg(QLatin1String(column)),
                      {QString::fromLatin1(code)});
    }
    // The four columns of the other items, which no change of category Screws touches.
    QString others()
    {
        // One string of price and three rates for B1 and N1; comparing it before and after proves
        // a change stayed inside its group.
        QString out;
        for (const char* code : {"B1", "N1"})
            out += price(code) + u' ' + rate("Iva", code).toString() + u' ' + rate("Ricarico", code).toString() + u' '
                + rate("Sconto", code).toString() + u';';
        return out;
    }

    struct Balloon { QWidget* control; QString text; };
    std::vector<Balloon> balloons;
    BalloonHandler m_previousBalloon;
    int m_catA = 0, m_catB = 0, m_ward = 0;
};
}

TEST_P(QuickChangeTest, ChangesOneColumnOfTheGroupAsBoundNumbers)
{
    // Values are read as the company writes them (comma decimals) whatever
    // the locale, and rates keep every decimal typed.
    LocaleProvider::Pinned locale{QLocale(QStringLiteral("de_DE"))};
    const QString before = others();
    struct Case {
        int what, operation;
        const char* typed;
        int group;
        const char* s1;   // S1 / S2 afterwards: a price or a rate
        const char* s2;
        int changed;
    };
    // Prices change by the typed amount or percent: 10% of 25.5 gives 28.05. Fixed ignores the
    // percent sign, so "20%" sets 20. Rates are typed in percent and stored as fractions, so
    // "22,5" becomes 0.225. The expected values show that increasing a rate by a plain 10 scales
    // it like 10%, so 0.2 becomes 0.22. The changed count only includes items whose value could
    // change, as S2's NULL markup shows.
    const Case cases[] = {
        {Price, Increase, "10", Category, "20.0000", "35.5000", 2},
        {Price, Increase, "10%", Category, "11.0000", "28.0500", 2},
        {Price, Decrease, "10%", Category, "9.0000", "22.9500", 2},
        {Price, Decrease, "5,5", Category, "4.5000", "20.0000", 2},
        {Price, Fixed, "20%", Category, "20.0000", "20.0000", 2},
        {Price, Fixed, "7,25", Ward, "7.2500", "25.5000", 1},
        {Tax, Fixed, "22,5", Category, "0.225", "0.225", 2},
        {Tax, Increase, "10", Category, "0.22", "0.11", 2},
        {Raise, Increase, "12,5%", Category, "0.3375", "", 1},   // a NULL markup stays NULL
        {Raise, Fixed, "40", Category, "0.4", "0.4", 2},
        {Discount, Decrease, "50%", Category, "0.15", "0.05", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.what).arg(c.operation).arg(QLatin1String(c.typed)).toStdString());
        reset();
        const QString typed = QString::fromLatin1(c.typed);
        // HasPercent is passed on separately, because the same digits mean an amount or a percent
        // depending on it.
        const std::optional<double> value = ReadValue(typed, c.what, c.operation, HasPercent(typed));
        ASSERT_TRUE(value);
        const Outcome out = Apply(m_session, {c.what, c.operation, *value, HasPercent(typed), c.group,
                                              c.group == Ward ? m_ward : m_catA});
        ASSERT_EQ(out.status, Outcome::Done) << out.error.toStdString();
        EXPECT_EQ(out.items, c.changed);
        if (c.what == Price) {
            EXPECT_EQ(price("S1"), QLatin1String(c.s1));
            EXPECT_EQ(price("S2"), QLatin1String(c.s2));
        } else {
            const char* column = c.what == Tax ? "Iva" : c.what == Raise ? "Ricarico" : "Sconto";
            EXPECT_NEAR(rate(column, "S1").toDouble(), QString::fromLatin1(c.s1).toDouble(), 1e-12);
            if (*c.s2)
                EXPECT_NEAR(rate(column, "S2").toDouble(), QString::fromLatin1(c.s2).toDouble(), 1e-12);
            else
                EXPECT_TRUE(rate(column, "S2").isNull());
        }
        EXPECT_EQ(others(), before);
    }
}

TEST_P(QuickChangeTest, AChangeThatTakesAnyItemBelowZeroChangesNothing)
{
    struct Case { int what; const char* typed; int negative; };
    // Decreasing price by 12 takes S1 from 10 to -2 while S2's 25.50 stays positive, so one item
    // is counted. 150% or 101% takes both members of the category below zero.
    const Case cases[] = {
        {Price, "12", 1},       // 10 - 12; 25.50 - 12 stays positive
        {Price, "150%", 2},
        {Discount, "101%", 2},
    };
    for (const Case& c : cases) {
        reset();
        const QString typed = QString::fromLatin1(c.typed);
        const Change change{c.what, Decrease, *ReadValue(typed, c.what, Decrease, HasPercent(typed)), HasPercent(typed),
                            Category, m_catA};
        // CountNegative reports the same count that Apply then returns with the Negative status,
        // and no item is written.
        EXPECT_EQ(Got(CountNegative(m_session, change)), c.negative);
        const Outcome out = Apply(m_session, change);
        EXPECT_EQ(out.status, Outcome::Negative);
        EXPECT_EQ(out.items, c.negative);
        EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));
        EXPECT_NEAR(rate("Sconto", "S2").toDouble(), 0.1, 1e-12);
    }
    // Nothing of an outer transaction is lost by a refusal.
    ASSERT_TRUE(m_session.startTransaction());
    exec(QStringLiteral("UPDATE Articoli SET Prezzo = 99 WHERE Matricola = 'N1'"));
    EXPECT_EQ(Apply(m_session, {Price, Decrease, 12, false, Category, m_catA}).status, Outcome::Negative);
    EXPECT_EQ(Apply(m_session, {Price, Increase, 1, false, Category, m_catA}).status, Outcome::Done);
    EXPECT_TRUE(m_session.isTransactionActive());
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(price("N1"), QStringLiteral("99.0000"));
    EXPECT_EQ(price("S1"), QStringLiteral("11.0000"));
}

// A discount above 100 % or a price beyond the largest amount is refused,
// the value alone before any item is read, else by counting the items it
// would take beyond; nothing changes.
TEST_P(QuickChangeTest, AChangeBeyondItsBoundChangesNothing)
{
    struct Case { int what; int operation; const char* typed; bool valueRefused; int beyond; };
    // Rows with valueRefused are turned down by ValueRefusal from the value alone. The others
    // reach the database, where CountBeyond counts the items that would pass the bound; zero lets
    // the change through.
    const Case cases[] = {
        {Discount, Fixed, "250%", true, 0},
        {Discount, Fixed, "100%", false, 0},
        {Discount, Increase, "300%", false, 1},                 // 0,30 becomes 1,20; 0,10 becomes 0,40
        {Price, Fixed, "922337203685477", true, 0},
        {Price, Increase, "922337203685479", true, 0},
        {Price, Increase, "900719925470", false, 2},
        {Price, Increase, "100000000000000%", false, 2},
        {Price, Increase, "900719925400", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset();
        const QString typed = QString::fromLatin1(c.typed);
        const std::optional<double> value = ReadValue(typed, c.what, c.operation, HasPercent(typed));
        ASSERT_TRUE(value);
        const Change change{c.what, c.operation, *value, HasPercent(typed), Category, m_catA};
        EXPECT_EQ(!ValueRefusal(change).isEmpty(), c.valueRefused);
        if (!c.valueRefused) {
            // Got unwraps the count; a refused value is never counted, because no item should be
            // read for it.
            EXPECT_EQ(Got(CountBeyond(m_session, change)), c.beyond);
        }
        const Outcome out = Apply(m_session, change);
        if (!c.valueRefused && c.beyond == 0) {
            EXPECT_EQ(out.status, Outcome::Done);
            continue;
        }
        EXPECT_EQ(out.status, c.valueRefused ? Outcome::Failed : Outcome::Beyond);
        if (c.valueRefused) {
            // A refusal by value has to carry the same text ValueRefusal gave, so the user sees
            // the reason and not a generic failure.
            EXPECT_EQ(out.error, ValueRefusal(change));   // said, not a bare failure
        }
        EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));
        EXPECT_NEAR(rate("Sconto", "S1").toDouble(), 0.3, 1e-12);
    }
}

TEST_P(QuickChangeTest, ValuesWithoutDigitsOrWithASignAreNotRead)
{
    // Swaps to point decimals and comma grouping, so the same strings now read the other way
    // round.
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
    // A rate is still typed in percent: 22.5 gives 0.225.
    EXPECT_DOUBLE_EQ(ReadValue(QStringLiteral("22.5"), Tax, Fixed, false).value_or(-1), 0.225);
    EXPECT_DOUBLE_EQ(ReadValue(QStringLiteral("1,234.5"), Price, Fixed, false).value_or(-1), 1234.5);
    // "5,5" is no number where the point is the decimal separator.
    for (const char* typed : {"", "%", "abc", "-5", "5-", "5,5", "1,23"})
        EXPECT_FALSE(ReadValue(QString::fromLatin1(typed), Price, Increase, false)) << typed;
    EXPECT_TRUE(HasPercent(QStringLiteral("5%")));
    EXPECT_FALSE(HasPercent(QStringLiteral("%5")));
}

TEST_P(QuickChangeTest, DialogRefusesBadValuesAndAsksBeforeClosing)
{
    MessageRecorder messages;
    // Answers are used up in order: OK for the below-zero notice, No to the first confirmation,
    // Yes to the second.
    for (int answer : {IDOK, IDNO, IDYES})
        messages.answer(answer);
    CVarArtDialog d(m_session);
    // A zero timer runs the checks after exec has started the dialog's event loop, so the dialog
    // is shown and modal while they run.
    QTimer::singleShot(0, &d, [&] {
        // Categories in name order without regard to case; wards without empty names.
        EXPECT_EQ(d.valueCombo()->count(), 2);
        // "bolts" sorts before "Screws" only when case is ignored.
        EXPECT_EQ(d.valueCombo()->itemText(0), QStringLiteral("bolts"));
        EXPECT_EQ(d.valueCombo()->itemText(1), QStringLiteral("Screws"));
        d.changeOnCombo()->setCurrentIndex(Ward);
        // Setting the index alone does not reload the value list; the activated signal has to be
        // sent as a user choice would send it.
        emit d.changeOnCombo()->activated(Ward);
        ASSERT_EQ(d.valueCombo()->count(), 1);
        EXPECT_EQ(d.valueCombo()->currentData().toInt(), m_ward);
        d.changeOnCombo()->setCurrentIndex(Category);
        emit d.changeOnCombo()->activated(Category);
        d.valueCombo()->setCurrentIndex(1);

        d.operationCombo()->setCurrentIndex(Decrease);
        QTest::keyClicks(d.valueEdit(), QStringLiteral("-5"));
        d.accept();
        // A minus sign is refused on the spot with a balloon on the value field, and no message
        // box is shown.
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].control, d.valueEdit());
        d.valueEdit()->setText(QStringLiteral("11"));
        d.accept();   // S1 would go below zero
        EXPECT_EQ(messages.texts().value(0),
                  QStringLiteral("The change would take the price of 1 products below zero: choose a smaller value!"));
        d.valueEdit()->setText(QStringLiteral("2,5"));
        if (const QByteArray shot = qgetenv("VORNA_ITEMS_SHOT"); !shot.isEmpty())
            d.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/quickchange.png"));
        // No to the confirmation keeps the dialog open with its input; Yes closes it as Accepted.
        d.accept();   // No
        EXPECT_TRUE(d.isVisible());
        d.accept();   // Yes
        if (d.isVisible())
            d.reject();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(messages.texts().size(), 3);
    EXPECT_EQ(d.m_nOperation, Decrease);
    EXPECT_EQ(d.m_strValue, QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(d.m_dValue, 2.5);
    EXPECT_EQ(d.m_nIdValue, m_catA);
    // The dialog only checks the change and stores the user's choice, leaving the price untouched;
    // writing is left to its caller.
    EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));   // the dialog writes nothing
}

TEST_P(QuickChangeTest, CommandReportsTheItemsChanged)
{
    struct Case { const char* typed; int group; QStringList messages; const char* s1; };
    // Both cases confirm with Yes. The category raises S1 from 10 to 15 for two products, while an
    // empty group reports that nothing changed and leaves S1 at 10.
    const Case cases[] = {
        {"5", Category, {"Do you really want to change the data of the products? Beware the operation can not be undone!",
                         "Changes made successfully!\nProducts changed: 2."}, "15.0000"},
        // A group without items changes nothing, and says so.
        {"5", Rack, {"Do you really want to change the data of the products? Beware the operation can not be undone!",
                     "No product was changed: the chosen group has no product to change."}, "10.0000"},
    };
    for (const Case& c : cases) {
        reset();
        MessageRecorder messages;
        messages.answer(IDYES);
        auto armed = WhenModal<CVarArtDialog>([&](CVarArtDialog* d) {
            d->changeOnCombo()->setCurrentIndex(c.group);
            emit d->changeOnCombo()->activated(c.group);
            // The value is chosen by its id, so the case holds even if names change order.
            d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catA));
            d->valueEdit()->setText(QString::fromLatin1(c.typed));
            d->accept();
        });
        RunQuickChange(nullptr, m_session);
        EXPECT_EQ(messages.texts(), c.messages);
        EXPECT_EQ(price("S1"), QLatin1String(c.s1));
    }
}

TEST_P(QuickChangeTest, RenamesAGroupValueAsTyped)
{
    MessageRecorder messages;
    messages.answer(IDYES);
    auto armed = WhenModal<CVarOtherDialog>([&](CVarOtherDialog* d) {
        d->fieldCombo()->setCurrentIndex(Category);
        d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catB));
        // The three accepts are tried in turn: an empty name and "SCREWS" each get a balloon, and
        // the third goes through.
        d->accept();   // empty name
        d->newValueEdit()->setText(QStringLiteral("SCREWS"));
        // "SCREWS" counts as a clash with "Screws", so names are compared without regard to case.
        d->accept();   // the other category's name
        d->newValueEdit()->setText(QStringLiteral("Bolts'n nuts"));
        d->accept();
    });
    EXPECT_TRUE(RunOtherValues(nullptr, m_session));
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[0].text, QStringLiteral("Error New Value|You must enter a valid value!"));
    EXPECT_EQ(balloons[1].text, QStringLiteral("Error New Value|Another category already has this name!"));
    // The first recorded text is the confirmation answered Yes, so the success message is second.
    EXPECT_EQ(messages.texts().value(1), QStringLiteral("Edit data carried out with success!"));
    // The apostrophe is kept: the name travels as a parameter.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Categoria FROM Categorie WHERE IDCategoria = ?"), {m_catB}).toString(),
              QStringLiteral("Bolts'n nuts"));

    // No to the last question changes nothing; a ward is no category to reload for.
    messages.answer(IDNO);
    auto armed2 = WhenModal<CVarOtherDialog>([&](CVarOtherDialog* d) {
        d->fieldCombo()->setCurrentIndex(Ward);
        emit d->fieldCombo()->activated(Ward);
        // A ward name is limited to 20 characters in the edit field.
        EXPECT_EQ(d->newValueEdit()->maxLength(), 20);
        d->newValueEdit()->setText(QStringLiteral("Tools"));
        d->accept();
    });
    EXPECT_FALSE(RunOtherValues(nullptr, m_session));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Reparto FROM Reparti WHERE IDReparto = ?"), {m_ward}).toString(),
              QStringLiteral("Hardware"));
}

// Another program holds what a quick change or a rename writes for the
// whole command: the command meets its lock once, tells the busy text and
// changes nothing. On SQLite a write transaction on the file; on the server
// the table held whole (the command's first read of it meets the lock: the
// dialog's check, or the rename's list of values) or held against writes.
TEST_P(QuickChangeTest, AnotherProgramsLockIsToldAsBusyAndChangesNothing)
{
    struct Case { bool rename; const char* mode; };
    // On SQLite the other connection holds the file; no table mode applies there. On the server,
    // ACCESS EXCLUSIVE blocks reads as well as writes, and EXCLUSIVE blocks only writes.
    const std::vector<Case> cases = dialect() == Dialect::SQLite
        ? std::vector<Case>{{false, nullptr}, {true, nullptr}}
        : std::vector<Case>{{false, "ACCESS EXCLUSIVE"}, {false, "EXCLUSIVE"}, {true, "ACCESS EXCLUSIVE"},
                            {true, "EXCLUSIVE"}};
    // Short lock waits make the busy case fail in a fraction of a second instead of waiting for
    // the default timeout.
    if (dialect() == Dialect::SQLite)
        exec(QStringLiteral("PRAGMA busy_timeout = 300"));
    else
        exec(QStringLiteral("SET lock_timeout = '200ms'"));
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    const QString question = QStringLiteral("Do you really want to change the data of the products? Beware the "
                                            "operation can not be undone!");
    const QString renameQuestion = QStringLiteral("Attention, changes to the data of the products will be permanent "
                                                  "and can not be canceled! Continue?");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rename ? "rename " : "quick change ") << (c.mode ? c.mode : ""));
        // A second connection to the same database plays the other program; it is aborted at the
        // end of each case to release its lock.
        OtherUser other(m_db->connectionString());
        if (c.mode) {
            ASSERT_TRUE(Command(other.session())
                            .execute(QStringLiteral("LOCK TABLE %1 IN %2 MODE")
                                         .arg(QLatin1String(c.rename ? "Categorie" : "Articoli"), QLatin1String(c.mode))));
        }
        // Under a whole-table lock the first read already fails, so busy is the only message.
        // Otherwise the question is asked first and busy comes at the write.
        const bool whole = c.mode && std::string_view(c.mode) == "ACCESS EXCLUSIVE";
        MessageRecorder messages;
        if (c.rename) {
            auto armed = WhenModal<CVarOtherDialog>([&](CVarOtherDialog* d) {
                d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catB));
                QTest::keyClicks(d->newValueEdit(), QStringLiteral("Nuts"));
                d->accept();
                if (d->isVisible())
                    d->reject();
            });
            EXPECT_FALSE(RunOtherValues(nullptr, m_session));
            EXPECT_EQ(messages.texts(), whole ? QStringList({busy}) : QStringList({renameQuestion, busy}));
        } else {
            auto armed = WhenModal<CVarArtDialog>([&](CVarArtDialog* d) {
                d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catA));
                QTest::keyClicks(d->valueEdit(), QStringLiteral("5"));
                d->accept();
                if (d->isVisible())
                    d->reject();
            });
            RunQuickChange(nullptr, m_session);
            EXPECT_EQ(messages.texts(), whole ? QStringList({busy}) : QStringList({question, busy}));
        }
        // The lock is released before the checks, so the reads that verify no change cannot block.
        other.session().abort();
        EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));
        EXPECT_EQ(price("S2"), QStringLiteral("25.5000"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT Categoria FROM Categorie WHERE IDCategoria = ?"), {m_catB}).toString(),
                  QStringLiteral("bolts"));
    }
}

// A change the database refuses for a reason that does not pass (here its
// table gone from under it) is told with the engine's words on a line of
// their own, and the message ends with them, not with an empty line.
TEST_P(QuickChangeTest, AFailedChangeEndsWithTheEnginesReason)
{
    // Gone while the user reads the question: the checks before it passed.
    for (const bool beforeTheChecks : {false, true}) {
        SCOPED_TRACE(beforeTheChecks ? "before the checks" : "after the checks");
        MessageRecorder messages;
        messages.answer(IDYES);
        // whileShown runs while a message is on screen. Renaming the table during the Yes/No
        // question lets the checks pass and makes the write fail.
        messages.whileShown([&](const MessageRecorder::Entry& e) {
            if (e.buttons == MsgButtons::YesNo)
                exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway"));
        });
        auto armed = WhenModal<CVarArtDialog>([&](CVarArtDialog* d) {
            d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catA));
            QTest::keyClicks(d->valueEdit(), QStringLiteral("5"));
            // Renamed before OK, the table already fails the dialog's own checks, so no question
            // is asked.
            if (beforeTheChecks)
                exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway"));
            d->accept();
            if (d->isVisible())
                d->reject();
        });
        RunQuickChange(nullptr, m_session);
        // The table gets its name back before the checks, so the fixture's reads and the next case
        // work.
        exec(QStringLiteral("ALTER TABLE ArticoliAway RENAME TO Articoli"));
        // A check that could not be read is no check passed: the dialog
        // tells it and asks nothing.
        ASSERT_EQ(messages.texts().size(), beforeTheChecks ? 1 : 2);
        const QStringList lines = messages.texts().back().split(u'\n');
        // Exactly two lines: the program's sentence, then the engine's text, with no empty line at
        // the end.
        ASSERT_EQ(lines.size(), 2) << messages.texts().back().toStdString();
        EXPECT_EQ(lines[0], beforeTheChecks ? QStringLiteral("Unable to check the products of the group!")
                                            : QStringLiteral("Error in the variation of the data, can not be updated!"));
        // The engine's own reason names the missing table; the comparison ignores case because
        // engines differ in the case they print.
        EXPECT_TRUE(lines[1].contains(QStringLiteral("articoli"), Qt::CaseInsensitive)) << lines[1].toStdString();
        EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));
    }
}

// A list of values that could not be read is no group without products nor
// a field without values: the dialog's OK tells the failure again and the
// command changes nothing, until the group chosen again is read.
TEST_P(QuickChangeTest, AListOfValuesThatCouldNotBeReadIsToldAgainAndChangesNothing)
{
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    const QString question = QStringLiteral("Do you really want to change the data of the products? Beware the "
                                            "operation can not be undone!");
    const QString renameQuestion = QStringLiteral("Attention, changes to the data of the products will be permanent "
                                                  "and can not be canceled! Continue?");
    // The guard clears the statement refusal on any exit from the test, including a failed
    // assertion inside drive.
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    // The user's own steps in either dialog: its group list, what is typed, OK.
    const auto drive = [](QDialog* d, QComboBox* groups, QComboBox* values, QLineEdit* typed, const char* text) {
        QPushButton* ok = nullptr;
        for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons())
            if (d->findChild<QDialogButtonBox*>()->buttonRole(b) == QDialogButtonBox::AcceptRole)
                ok = qobject_cast<QPushButton*>(b);
        ASSERT_TRUE(ok);
        // Only statements reading Reparti fail, as busy, while the group list moves down to the
        // wards; the refusal is cleared right after.
        RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("FROM Reparti")); },
                                DbFailure::Busy);
        QTest::keyClick(groups, Qt::Key_Down);   // the wards
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(groups->currentIndex(), Ward);
        QTest::keyClicks(typed, QString::fromLatin1(text));
        // OK on a list that could not be read shows busy a second time and keeps the dialog open.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // Chosen again, the wards are read and OK goes on.
        QTest::keyClick(groups, Qt::Key_Up);
        QTest::keyClick(groups, Qt::Key_Down);
        EXPECT_EQ(values->count(), 1);
        QTest::mouseClick(ok, Qt::LeftButton);
        if (d->isVisible())
            d->reject();
    };
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "rename" : "quick change");
        MessageRecorder messages;
        // Two OKs for the two busy notices, then No for the question, so nothing is written.
        messages.answer(IDOK);
        messages.answer(IDOK);
        messages.answer(IDNO);
        if (rename) {
            auto armed = WhenModal<CVarOtherDialog>(
                [&](CVarOtherDialog* d) { drive(d, d->fieldCombo(), d->valueCombo(), d->newValueEdit(), "Tools"); });
            EXPECT_FALSE(RunOtherValues(nullptr, m_session));
            EXPECT_EQ(messages.texts(), QStringList({busy, busy, renameQuestion}));
        } else {
            auto armed = WhenModal<CVarArtDialog>(
                [&](CVarArtDialog* d) { drive(d, d->changeOnCombo(), d->valueCombo(), d->valueEdit(), "5"); });
            RunQuickChange(nullptr, m_session);
            EXPECT_EQ(messages.texts(), QStringList({busy, busy, question}));
        }
        EXPECT_EQ(price("S1"), QStringLiteral("10.0000"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT Reparto FROM Reparti WHERE IDReparto = ?"), {m_ward}).toString(),
                  QStringLiteral("Hardware"));
    }
}

VORNA_INSTANTIATE_ENGINES(QuickChangeTest);

// A change whose COMMIT loses the connection, cut by a relay between the
// program and the server: the user is told what the server did with it, and
// never that a change it may have stored was not made.
class QuickChangeCommitCutTest : public QuickChangeTest {};

TEST_P(QuickChangeCommitCutTest, AChangeWhoseCommitLosesTheConnectionIsToldAsTheServerDecidedIt)
{
    // The relay sits between the program and the PostgreSQL test server, so it can cut a
    // connection in the middle of a COMMIT.
    CommitCutProxy proxy(testpg::port());
    ASSERT_TRUE(proxy.ok());
    DataSource ds;
    Session s;
    // A separate data source and session connect through the relay; the fixture's own session
    // stays direct, so prices can be read after a cut.
    ASSERT_TRUE(proxy.reopen(ds, s, m_db->connectionString())) << ds.lastError().toStdString();
    for (const CommitCutProxy::Case& k : CommitCutProxy::cases()) {
        SCOPED_TRACE(k.name);
        reset();
        MessageRecorder messages;
        messages.answer(IDYES);
        auto change = WhenModal<CVarArtDialog>([&](CVarArtDialog* d) {
            d->changeOnCombo()->setCurrentIndex(Category);
            emit d->changeOnCombo()->activated(Category);
            d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(m_catA));
            d->valueEdit()->setText(QStringLiteral("5"));
            // The relay is armed just before OK, so only the COMMIT of this change is cut, not the
            // dialog's reads.
            proxy.arm(k);
            d->accept();
        });
        RunQuickChange(nullptr, s);
        // After each case the relay takes new connections again, so the next case can reconnect.
        proxy.refuseNew(false);
        ASSERT_EQ(messages.texts().size(), 2);
        const QString told = messages.texts().back();
        // Each relay case states what the server did with the commit. Done gives the success
        // message, an unknown outcome gives the case's own text, and a commit that was not made
        // gives the error sentence and the engine's reason.
        if (k.told == DbFailure::None)
            EXPECT_EQ(told, QStringLiteral("Changes made successfully!\nProducts changed: 2."));
        else if (k.told == DbFailure::CommitUnknown)
            EXPECT_EQ(told, k.toldText());
        else   // not made: the engine's own reason follows
            EXPECT_TRUE(told.startsWith(QStringLiteral("Error in the variation of the data, can not be updated!")))
                << told.toStdString();
        // S1 reads 15 when the server kept the change and 10 when it did not, matching what the
        // user was told.
        EXPECT_EQ(price("S1"), QLatin1String(k.stored ? "15.0000" : "10.0000"));
    }
}
// Instantiated for PostgreSQL only, because the relay stands between the program and a network
// server.
INSTANTIATE_TEST_SUITE_P(Server, QuickChangeCommitCutTest, testing::Values(Engine::PostgreSQL), EngineName);
