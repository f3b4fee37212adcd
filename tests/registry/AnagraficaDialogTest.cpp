/*
 * Tests for the party dialog, run once for each database engine. The fixture swaps in a balloon
 * handler that records every warning balloon and puts the old one back on teardown. Tests drive
 * the dialog with simulated keys and clicks, then check the recorded balloons, the dialog's result
 * and the members it fills. These cover code completion, the duplicate-code and empty-name checks,
 * how the discount is read in the profile's number format, and notes. The last tests make
 * statements fail on purpose or hold the parties from another connection, then check that the user
 * is told once, the dialog keeps what was typed, and a second Save stores it once.
 */
#include "AnagraficaDialog.h"
#include "DialogUtil.h"
#include "Format.h"
#include "ModalHelper.h"
#include "PartyOpener.h"
#include "RegistryFixture.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "EventLoopHelpers.h"
#include "Strings.h"
#include "Typing.h"
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

class AnagraficaDialogTest : public RegistryTest {
protected:
    // One recorded balloon: the control it points at, its title, text and icon.
    struct Balloon { QWidget* control; QString title, text; MsgIcon icon; };
    void SetUp() override
    {
        RegistryTest::SetUp();
        // The handler given back is kept so TearDown can reinstate it. The new lambda captures
        // this, so leaving it installed would let a later test write into a destroyed fixture.
        m_previous = SetBalloonHandler([this](QWidget* c, const QString& title, const QString& text, MsgIcon icon) {
            balloons.push_back({c, title, text, icon});
        });
    }
    void TearDown() override
    {
        // Restored before the base teardown, while this fixture is still alive.
        SetBalloonHandler(m_previous);
        RegistryTest::TearDown();
    }
    // Every balloon shown since SetUp, in order. Tests that loop over cases clear it at the start
    // of each case.
    std::vector<Balloon> balloons;
    BalloonHandler m_previous;
};

TEST_P(AnagraficaDialogTest, TypingACodeProposesTheNextOneAndDeletingDoesNot)
{
    // Three codes exist, so typing "c" proposes the one after the highest: C004, in upper case.
    for (const char* c : {"C001", "C002", "C003"})
        party(QStringLiteral("p"), 1, QString::fromLatin1(c));
    CAnagraficaDialog dlg;
    // Code checking is skipped by default (see ExistingPartiesSkipTheCodeCheck), so this test
    // turns it on.
    dlg.m_bSkipCodeCheck = false;
    dlg.show();
    QLineEdit* code = dlg.edit(158);
    QTest::keyClicks(code, QStringLiteral("c"));
    EXPECT_EQ(code->text(), QStringLiteral("C004"));
    // Only the proposed tail is selected, so the next key typed replaces it.
    EXPECT_EQ(code->selectedText(), QStringLiteral("004"));
    // Backspace removes the proposed tail and proposes nothing again.
    QTest::keyClick(code, Qt::Key_Backspace);
    // The first Backspace deletes the selected tail and leaves the typed "C" without a new
    // proposal; the second empties the field.
    EXPECT_EQ(code->text(), QStringLiteral("C"));
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(code->text(), QString());
    // A code beginning with a digit is not completed.
    QTest::keyClicks(code, QStringLiteral("1"));
    EXPECT_EQ(code->text(), QStringLiteral("1"));
}

TEST_P(AnagraficaDialogTest, OpeningAPartyNeverChangesItsCode)
{
    // The party's own code "C" is a prefix of C001 and C002, but opening the party must not
    // propose C003 in its place.
    for (const char* c : {"C", "C001", "C002"})
        party(QStringLiteral("p"), 1, QString::fromLatin1(c));
    CAnagraficaDialog dlg;
    dlg.m_strCodice = QStringLiteral("C");
    dlg.m_strRagSoc = QStringLiteral("Rossi");
    dlg.show();
    EXPECT_EQ(dlg.edit(158)->text(), QStringLiteral("C"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strCodice, QStringLiteral("C"));
}

TEST_P(AnagraficaDialogTest, DuplicateCodeAndEmptyNameKeepTheDialogOpenOnTheField)
{
    party(QStringLiteral("p"), 1, QStringLiteral("C001"));
    CAnagraficaDialog dlg;
    dlg.m_bSkipCodeCheck = false;
    dlg.m_bCodeCompletion = true;
    dlg.show();
    dlg.activateWindow();
    // setText changes the text without typing it, so no completion takes part here.
    dlg.edit(158)->setText(QStringLiteral("C001"));
    dlg.edit(116)->setText(QStringLiteral("Rossi"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 1u);
    // The duplicate is reported on the code field itself, with a warning icon.
    EXPECT_EQ(balloons[0].control, dlg.edit(158));
    EXPECT_EQ(balloons[0].title, QStringLiteral("Error in Code"));
    EXPECT_EQ(balloons[0].text, QStringLiteral("The code is duplicated, choose another value!"));
    EXPECT_EQ(balloons[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(dlg.isVisible());
    // The duplicated code is left selected, so typing replaces it.
    EXPECT_EQ(dlg.edit(158)->selectedText(), QStringLiteral("C001"));

    // Now the code is free but the name is empty, so only the name balloon is added.
    dlg.edit(158)->setText(QStringLiteral("C002"));
    dlg.edit(116)->clear();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].control, dlg.edit(116));
    EXPECT_EQ(balloons[1].title, QStringLiteral("Error Name"));
    EXPECT_EQ(balloons[1].text, QStringLiteral("The name can not have a zero value!"));
    EXPECT_TRUE(dlg.isVisible());

    dlg.edit(116)->setText(QStringLiteral("Rossi"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The accepted Save adds no balloon: two are still recorded.
    EXPECT_EQ(balloons.size(), 2u);
}

TEST_P(AnagraficaDialogTest, TheNameBalloonStaysUntilTheNameIsTyped)
{
    CAnagraficaDialog dlg;
    dlg.show();
    // The window must really be active, so that the clicks and Tab below move keyboard focus.
    ASSERT_TRUE(ActivateAndWait(&dlg));
    QLineEdit* name = dlg.edit(116);
    QLineEdit* address = dlg.edit(157);
    // Save with the mouse: the click and the focus move must not hide it.
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // Pending events are processed first, so a hide caused by the last input has taken effect. The
    // lambda returns the balloon only while it is visible.
    const auto shown = [&] {
        QApplication::processEvents();
        CBalloonTip* b = BalloonTipOf(&dlg);
        return b && b->isVisible() ? b : nullptr;
    };
    CBalloonTip* balloon = shown();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->control(), name);
    EXPECT_EQ(balloon->title(), QStringLiteral("Error Name"));
    EXPECT_EQ(balloon->text(), QStringLiteral("The name can not have a zero value!"));
    EXPECT_EQ(balloon->icon(), MsgIcon::Warning);
    EXPECT_EQ(QApplication::focusWidget(), name);
    // Inside the dialog, just below the name field.
    EXPECT_TRUE(dlg.rect().contains(balloon->geometry()));
    // The balloon's top edge lies on the name field's bottom edge, both mapped into dialog
    // coordinates.
    EXPECT_EQ(balloon->geometry().top(), name->mapTo(&dlg, QPoint(0, name->height())).y());

    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), address);
    // The same balloon object is still visible after focus moved to another field.
    EXPECT_EQ(shown(), balloon);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(shown(), balloon);
    QTest::keyClicks(address, QStringLiteral("Via Roma"));   // typing elsewhere keeps it too
    EXPECT_EQ(shown(), balloon);

    // One character typed into the name field hides the balloon.
    QTest::keyClicks(name, QStringLiteral("R"));
    EXPECT_EQ(shown(), nullptr);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_P(AnagraficaDialogTest, ADiscountTheNumberFormatCannotReadIsRefused)
{
    // dec and grp are the decimal and group separators written to the profile. stored is the
    // expected fraction, or nullopt when the text must be refused. For example, with "." as the
    // decimal separator, "5.5" is stored as 0.055.
    struct Case { const char* dec; const char* grp; const char* typed; std::optional<double> stored; };
    const Case cases[] = {
        {".", ",", "5,5", std::nullopt},   // once stored as 55 % without a word
        {".", ",", "5.5", 0.055},
        {",", ".", "5.5", std::nullopt},
        {",", ".", "5,5 %", 0.055},
        {".", ",", "five", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The number format is written before the dialog is built. A refused case must not leak
        // its format into the next one.
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
        Profile::writeString(keys::Azienda, keys::DecValNum, QString::fromLatin1(c.dec));
        Profile::writeString(keys::Azienda, keys::MigValNum, QString::fromLatin1(c.grp));
        balloons.clear();
        CAnagraficaDialog dlg;
        dlg.m_strRagSoc = QStringLiteral("p");
        dlg.m_bEnableSconto = true;
        dlg.show();
        QLineEdit* discount = dlg.edit(1191);
        discount->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        if (c.stored) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            // A percentage is stored as a fraction: 5.5 becomes 0.055.
            EXPECT_DOUBLE_EQ(dlg.m_fSconto, *c.stored);
            continue;
        }
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].control, discount);
        EXPECT_EQ(balloons[0].title, QStringLiteral("Error in Discount"));
        // It shows how the format in use writes a percentage.
        EXPECT_TRUE(balloons[0].text.endsWith(QStringLiteral("write it like 12") + QLatin1String(c.dec) + QStringLiteral("5%.")))
            << balloons[0].text.toStdString();
        // A refused discount leaves the member at 0.
        EXPECT_EQ(dlg.m_fSconto, 0);
    }
}

TEST_P(AnagraficaDialogTest, KeysTypedAfterAClickOnTheDisabledDiscountGoNowhere)
{
    InstallFieldGuards();
    CAnagraficaDialog dlg;
    dlg.m_strRagSoc = QStringLiteral("p");
    dlg.m_bEnableSconto = false;   // a supplier
    dlg.show();
    ASSERT_TRUE(ActivateAndWait(&dlg));
    QLineEdit* discount = dlg.edit(1191);
    ASSERT_FALSE(discount->isEnabled());
    // Focus starts on another enabled field, which must not receive the keys meant for the
    // disabled discount.
    QTest::mouseClick(dlg.edit(166), Qt::LeftButton);   // the IBAN field had the focus
    QTest::mouseClick(discount, Qt::LeftButton);
    // The keys go to whatever widget has focus, or to the dialog itself when none does.
    QTest::keyClicks(dlg.focusWidget() ? dlg.focusWidget() : static_cast<QWidget*>(&dlg), QStringLiteral("10"));
    EXPECT_EQ(dlg.edit(166)->text(), QString());
    // The disabled field still shows zero in the app's number format.
    EXPECT_EQ(discount->text(), FormatNumber(0, -1, {}, {}, true));
}

TEST_P(AnagraficaDialogTest, ExistingPartiesSkipTheCodeCheck)
{
    party(QStringLiteral("p"), 1, QStringLiteral("C001"));
    CAnagraficaDialog dlg;   // the check is off unless the caller turns it on
    dlg.m_strCodice = QStringLiteral("C001");
    dlg.m_strRagSoc = QStringLiteral("p");
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(balloons.empty());
}

TEST_P(AnagraficaDialogTest, AnExistingPartyCannotTakeAnotherPartysCode)
{
    party(QStringLiteral("first"), 1, QStringLiteral("C001"));
    const int second = party(QStringLiteral("second"), 1, QStringLiteral("C002"));
    struct Case { const char* code; bool refused; };
    // The party's own code passes, also in lower case. The first party's C001 is refused, and a
    // free code passes.
    const Case cases[] = {{"C002", false}, {"c002", false}, {"C001", true}, {"C009", false}};
    for (const auto& c : cases) {
        balloons.clear();
        CAnagraficaDialog dlg;
        clifor::Party p;
        p.codice = QStringLiteral("C002");
        p.ragSoc = QStringLiteral("second");
        dlg.SetParty(p);
        // The check is given the edited party's id, against which its own code passes.
        dlg.m_nEditedId = second;
        dlg.m_strCodice = QString::fromLatin1(c.code);
        dlg.show();
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.result() != QDialog::Accepted, c.refused) << c.code;
        EXPECT_EQ(balloons.size(), c.refused ? 1u : 0u) << c.code;
    }
}

TEST_P(AnagraficaDialogTest, AnUneditedDiscountIsWrittenBackUnchanged)
{
    CAnagraficaDialog dlg;
    dlg.m_strRagSoc = QStringLiteral("p");
    dlg.m_fSconto = 0.123456;
    dlg.m_bEnableSconto = true;
    dlg.show();
    QLineEdit* discount = dlg.edit(1191);
    EXPECT_TRUE(discount->isEnabled());
    // The field shows the value formatted, which may be rounded, while the member keeps the full
    // 0.123456.
    EXPECT_EQ(discount->text(), FormatNumber(0.123456, -1, {}, {}, true));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // Saving without typing in the field writes back the exact stored value, not the value read
    // back from its text.
    EXPECT_EQ(dlg.m_fSconto, 0.123456);

    CAnagraficaDialog edited;
    edited.m_strRagSoc = QStringLiteral("p");
    edited.m_fSconto = 0.123456;
    edited.m_bEnableSconto = true;
    edited.show();
    edited.edit(1191)->clear();
    QTest::keyClicks(edited.edit(1191), QStringLiteral("7"));
    QTest::mouseClick(edited.okButton(), Qt::LeftButton);
    EXPECT_NEAR(edited.m_fSconto, 0.07, 1e-12);

    // Typed over and back to the text shown: what was typed.
    CAnagraficaDialog back;
    back.m_strRagSoc = QStringLiteral("p");
    back.m_fSconto = 0.123456;
    back.m_bEnableSconto = true;
    back.show();
    const QString shown = back.edit(1191)->text();
    // Typing over the field and then restoring the shown text still counts as an edit. The text
    // reads back as 0.1235, not 0.123456.
    TypeOver(back.edit(1191), QStringLiteral("7"));
    TypeOver(back.edit(1191), shown);
    QTest::mouseClick(back.okButton(), Qt::LeftButton);
    EXPECT_NEAR(back.m_fSconto, 0.1235, 1e-12) << shown.toStdString();
}

TEST_P(AnagraficaDialogTest, ADisabledDiscountStillCarriesTheStoredValue)
{
    CAnagraficaDialog dlg;
    dlg.m_strRagSoc = QStringLiteral("p");
    dlg.m_fSconto = 0.1;
    dlg.show();
    EXPECT_FALSE(dlg.edit(1191)->isEnabled());
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // A disabled discount keeps the value it was given.
    EXPECT_EQ(dlg.m_fSconto, 0.1);
    // The open-dialog flag is still set while the dialog object exists, even after it was
    // accepted.
    EXPECT_EQ(App().m_bDialogOpen, 1);   // until the dialog is gone
}

TEST_P(AnagraficaDialogTest, NotesTakeCtrlEnterAsNewLineAndKeepTheirStatus)
{
    CAnagraficaDialog dlg;
    dlg.m_strRagSoc = QStringLiteral("p");
    dlg.show();
    QPlainTextEdit* notes = dlg.notesEdit();
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("one"));
    // Ctrl+Enter inserts a line break inside the notes instead of accepting.
    QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(notes, QStringLiteral("two"));
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(notes, Qt::Key_Return);   // Enter saves
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_szNotes, QStringLiteral("one\ntwo"));
    EXPECT_EQ(dlg.m_nNotesStatus, 0);
    // The notes come back as typed, with status 0 and a length of 14.
    EXPECT_EQ(dlg.m_nNotesLength, 14);

    CAnagraficaDialog empty;
    empty.m_strRagSoc = QStringLiteral("p");
    empty.m_szNotes = QStringLiteral("old");
    empty.m_nNotesStatus = 0;
    empty.show();
    empty.notesEdit()->clear();
    QTest::mouseClick(empty.okButton(), Qt::LeftButton);
    // Notes that had text and were cleared end with status 3 instead of the 0 they started with.
    EXPECT_EQ(empty.m_nNotesStatus, 3);
}


// The dialog as other subsystems' editors open it: a new supplier is checked
// for a duplicate code, and an edited party cannot take another's code.
TEST_P(AnagraficaDialogTest, OpenersCheckCodesAndStoreOnlyAfterSave)
{
    const int customer = party(QStringLiteral("Rossi"), 1, QStringLiteral("C001"));
    // The lambda runs inside the modal dialog opened by the next call.
    auto armed = WhenModal<CAnagraficaDialog>([this](CAnagraficaDialog* d) {
        EXPECT_FALSE(d->edit(1191)->isEnabled());   // a supplier has no discount
        // The lower-case c001 still collides with Rossi's C001, so the check ignores case.
        d->edit(158)->setText(QStringLiteral("c001"));
        d->edit(116)->setText(QStringLiteral("Verdi"));
        d->okButton()->click();
        EXPECT_EQ(balloons.size(), 1u);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    // Rejected after the refusal, no party is returned and the table still holds only Rossi.
    EXPECT_FALSE(clifor::NewPartyFromDialog(nullptr, m_session, false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor")), 1);

    auto armed2 = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        EXPECT_TRUE(d->edit(1191)->isEnabled());   // a customer's discount can be edited
        d->edit(116)->setText(QStringLiteral("Rossi & Co"));
        d->okButton()->click();
    });
    const auto saved = clifor::EditPartyFromDialog(nullptr, m_session, customer);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ragSoc, QStringLiteral("Rossi & Co"));
    // Editing only the name leaves the stored code as it was, and the CliFor column at 1.
    EXPECT_EQ(saved->codice, QStringLiteral("C001"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CliFor FROM CliFor WHERE IDCliFor = ?"), {customer}).toInt(), 1);
}

// A party saved from an editor joins the transaction of the document being
// composed. Refused there (another program holds the parties, or the server
// stops the save), it is told once and the editor's work stays whole; saved
// again once the cause is gone, it is stored with that work.
TEST_P(AnagraficaDialogTest, ASaveRefusedInsideAnEditorsTransactionKeepsItsWork)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the editor's transaction holds the file's write lock: no other program writes meanwhile";
    struct Case { const char* name; bool serverStops; };
    const Case cases[] = {{"another program's lock", false}, {"a statement timeout", true}};
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test's own session opens the transaction, as an editor would before opening the
        // dialog.
        ASSERT_TRUE(m_session.startTransaction());
        const QString sigla = QString::fromLatin1(c.serverStops ? "ST" : "LK");
        // A row written inside that transaction. It must still be there after the commit below.
        unit(sigla);   // what the editor wrote before
        HeldWrites other;
        MessageRecorder messages;
        // While the refusal message is up, the other connection lets go. In the timeout case, the
        // statement timeout is also lifted, so the second Save can pass.
        messages.whileShown([&](const MessageRecorder::Entry&) {
            other.release();
            if (c.serverStops)
                exec(QStringLiteral("SET statement_timeout = 0"));
        });
        bool stayed = false;
        auto armed = WhenModal<CAnagraficaDialog>([&](CAnagraficaDialog* d) {
            QTest::keyClicks(d->edit(116), QStringLiteral("Verdi ") + sigla);
            EXPECT_TRUE(other.hold(m_session, cs, "clifor"));
            if (c.serverStops) {
                // The lock wait is allowed five seconds but the statement only 300 ms, so the
                // server cancels the statement before the lock wait can end.
                exec(QStringLiteral("SET lock_timeout = '5s'"));
                exec(QStringLiteral("SET statement_timeout = '300ms'"));
            }
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            // After the refused Save, the dialog must still be open with the typed name, ready for
            // a second Save.
            stayed = d->isVisible() && d->edit(116)->text() == QStringLiteral("Verdi ") + sigla;
            if (stayed)
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        const auto saved = clifor::NewPartyFromDialog(nullptr, m_session, true);
        EXPECT_TRUE(stayed);
        // Exactly one message for the refusal, none for the Save that followed.
        ASSERT_EQ(messages.texts().size(), 1);
        if (c.serverStops)
            EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("canceling statement due to statement timeout")))
                << messages.texts()[0].toStdString();
        else
            EXPECT_EQ(messages.texts()[0], LoadString(IDS_DATABASE_BUSY));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->ragSoc, QStringLiteral("Verdi ") + sigla);
        // Once committed, a separate connection sees the editor's row and the party exactly once
        // each.
        ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = '%1'").arg(sigla)), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'Verdi %1'").arg(sigla)), 1);
    }
}

namespace {
// The duplicate-code check's statement (also run for each proposal while a
// code is typed).
bool isCodeCheck(const QString& sql)
{
    // Matches the code check in either of its two case-insensitive spellings.
    return sql.startsWith(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE"))
        && (sql.contains(QStringLiteral("lower(Codice) = lower(?)")) || sql.contains(QStringLiteral("Codice = ? COLLATE")));
}
}

// The duplicate-code check of a new party refused (another program's lock,
// or the server stopping it): told once with why, the dialog stays on what
// was typed and nothing is stored, never a party stored with another's code.
// Saved again once the check can be read, a taken code is refused on its
// field and a free one is stored once.
TEST_P(AnagraficaDialogTest, ACodeCheckThatCannotBeReadIsToldAndStoresNothing)
{
    party(QStringLiteral("Rossi"), 1, QStringLiteral("C001"));
    struct Case { const char* name; const char* code; DbFailure refusal; bool otherProgram; };
    std::vector<Case> cases{
        {"taken code, refused busy", "C001", DbFailure::Busy, false},
        {"taken code, stopped by the server", "C001", DbFailure::Cancelled, false},
        {"free code, refused busy", "C002", DbFailure::Busy, false},
    };
    // On SQLite a held write lock does not stop the check's read, so that case is added only for
    // PostgreSQL.
    if (GetParam() == Engine::PostgreSQL)   // a file's write lock never stops a read
        cases.push_back({"taken code, the parties held by another program", "C001", DbFailure::Busy, true});
    const QString cs = m_db->connectionString();
    // A cancelled save is told as the save-failed text, a line break, then the cancel text with
    // the server's reason.
    const QString stopped = LoadString(IDS_ANA_SAVE_FAILED) + u'\n'
        + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        balloons.clear();
        HeldWrites other;
        MessageRecorder messages;
        // The user reads the message; meanwhile the cause goes.
        messages.whileShown([&](const MessageRecorder::Entry&) {
            RefuseStatementsForTest(nullptr);
            other.release();
        });
        // Turns refusals off even if an assertion ends the case early.
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        bool stayed = false, refusedOnField = false;
        auto armed = WhenModal<CAnagraficaDialog>([&](CAnagraficaDialog* d) {
            QTest::keyClicks(d->edit(158), QString::fromLatin1(c.code));
            QTest::keyClicks(d->edit(116), QStringLiteral("Verdi"));
            // Completion must not have changed the typed code before Save.
            EXPECT_EQ(d->edit(158)->text(), QString::fromLatin1(c.code));
            if (c.otherProgram)
                EXPECT_TRUE(other.hold(m_session, cs, "clifor"));
            else
                RefuseStatementsForTest(isCodeCheck, c.refusal);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            stayed = d->isVisible() && d->edit(158)->text() == QString::fromLatin1(c.code)
                     && d->edit(116)->text() == QStringLiteral("Verdi");
            // While the first Save was refused, nothing reached the table: another connection
            // still counts only Rossi.
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), 1);
            if (stayed)
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            // On the second Save, a taken code must be refused by a balloon on the code field.
            refusedOnField = d->isVisible() && balloons.size() == 1 && balloons[0].control == d->edit(158);
            if (d->isVisible())
                d->reject();
        });
        const auto saved = clifor::NewPartyFromDialog(nullptr, m_session, true);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(messages.texts(),
                  QStringList{c.refusal == DbFailure::Busy ? LoadString(IDS_DATABASE_BUSY) : stopped});
        const bool taken = QLatin1String(c.code) == QLatin1String("C001");
        EXPECT_EQ(refusedOnField, taken);
        EXPECT_EQ(saved.has_value(), !taken);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE Codice = 'C001'")), 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM CliFor")), taken ? 1 : 2);
        // Removes the party a free-code case stored, so each case starts with only C001.
        exec(QStringLiteral("DELETE FROM CliFor WHERE Codice <> 'C001'"));
    }
}

// The codes a typed code is completed from cannot be read: said on the
// field, once while they stay unreadable, and the typing goes on as typed.
TEST_P(AnagraficaDialogTest, AProposalThatCannotBeReadIsSaidOnTheCodeField)
{
    for (const char* c : {"C001", "C002"})
        party(QStringLiteral("p"), 1, QString::fromLatin1(c));
    CAnagraficaDialog dlg;
    dlg.m_bSkipCodeCheck = false;
    dlg.show();
    QLineEdit* code = dlg.edit(158);
    // The proposal's read is the statement containing LIKE; refusing it leaves the duplicate check
    // untouched.
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("LIKE")); }, DbFailure::Busy);
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    QTest::keyClicks(code, QStringLiteral("C0"));
    EXPECT_EQ(code->text(), QStringLiteral("C0"));
    // Two keys were typed while the read was refused, but only one balloon is shown.
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].control, code);
    EXPECT_EQ(balloons[0].text, QStringLiteral("Unable to read the codes of the other customers and suppliers: "
                                               "the database is in use by another user or program"));
    RefuseStatementsForTest(nullptr);
    QTest::keyClicks(code, QStringLiteral("0"));
    // With reads allowed again, "C00" is completed to C003, and no new balloon is added.
    EXPECT_EQ(code->text(), QStringLiteral("C003"));
    EXPECT_EQ(balloons.size(), 1u);
}

// Runs every test above once for each database engine.
VORNA_INSTANTIATE_ENGINES(AnagraficaDialogTest);
