#include "DbFixture.h"
#include "Got.h"
#include "ImeiDialog.h"
#include "ArticoloOpener.h"
#include "ImeiStore.h"
#include "Messages.h"
#include "ModalHelper.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "ReadAgain.h"
#include "Strings.h"
#include "PtyPair.h"
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

class ImeiTest : public EngineTest {
protected:
    // A row of table Imei as a movement of the type would write it.
    int record(const QString& code, int tipo, int idSottoMovimento = 1)
    {
        exec(QStringLiteral("INSERT INTO Imei (IDSottoMovimento, CodImei, Scaricato) VALUES (?, ?, ?)"),
             {idSottoMovimento, code, imei::IsSale(tipo) ? 1 : 0});
        return scalar(QStringLiteral("SELECT MAX(IDImei) FROM Imei")).toInt();
    }
    // The table as text, one "id:row:code:flag" per row in key order.
    QStringList table()
    {
        QStringList out;
        for (const imei::Row& r : rowsOfAll())
            out << QStringLiteral("%1:%2:%3").arg(r.idSottoMovimento).arg(r.code).arg(r.scaricato ? 1 : 0);
        out.sort();
        return out;
    }
    std::vector<imei::Row> rowsOfAll()
    {
        std::vector<imei::Row> all;
        for (int row : {0, 1, 7})
            for (const imei::Row& r : Got(imei::RowsOf(m_session, row)))
                all.push_back(r);
        return all;
    }
};

// What each movement type may do with a code, given the code's history.
TEST_P(ImeiTest, TheChecksFollowEachUnitsHistory)
{
    using imei::Check;
    struct Case { std::vector<int> history; int tipo; Check expected; };
    const Case cases[] = {
        {{}, 0, Check::Ok},
        {{0}, 0, Check::AlreadyLoaded},
        {{0, 1}, 0, Check::AlreadyLoaded},         // any earlier row counts
        {{}, 1, Check::NotLoaded},
        {{0}, 1, Check::Ok},
        {{0}, 3, Check::Ok},                        // sale with receipt
        {{0, 1}, 1, Check::NotLoaded},              // one unit cannot be sold twice
        {{0, 3}, 3, Check::NotLoaded},
        {{0, 1, 2}, 1, Check::Ok},                  // back in after a return
        {{}, 2, Check::NotUnloaded},
        {{0}, 2, Check::NotUnloaded},
        {{0, 1}, 2, Check::Ok},
        {{0, 3}, 2, Check::Ok},
        {{0, 1, 2}, 2, Check::NotUnloaded},         // returned once already
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString code = QStringLiteral("35%1").arg(++n, 13, 10, QLatin1Char('0'));
        for (int t : c.history)
            record(code, t);
        SCOPED_TRACE(testing::Message() << "case " << n << " type " << c.tipo);
        EXPECT_EQ(Got(imei::CheckCode(m_session, code, c.tipo)), c.expected);
    }

    // Codes compare without case; an apostrophe is only a character.
    record(QStringLiteral("Ab'C-9"), 0);
    EXPECT_EQ(Got(imei::CheckCode(m_session, QStringLiteral("aB'c-9"), 0)), Check::AlreadyLoaded);
    EXPECT_EQ(Got(imei::CheckCode(m_session, QStringLiteral("AB'C-9"), 1)), Check::Ok);
    EXPECT_EQ(Got(imei::CheckCode(m_session, QStringLiteral("Ab'C"), 0)), Check::Ok);   // a beginning is another code

    // The row being changed is not part of its own history.
    const int sold = record(QStringLiteral("X1"), 0);
    EXPECT_EQ(Got(imei::CheckCode(m_session, QStringLiteral("X1"), 0, sold)), Check::Ok);
    EXPECT_EQ(imei::CheckMessage(Check::NotLoaded, QStringLiteral("X1")),
              QStringLiteral("Serial code X1 is not loaded on the archive!"));
}

// A dialog session on a load of two units: entering, changing, deleting,
// then Cancel, which takes everything back.
TEST_P(ImeiTest, CodesAreWrittenAtOnceCountedAndTakenBackOnCancel)
{
    record(QStringLiteral("OLD-1"), 0, 7);   // someone else's load
    const QStringList before = table();
    QStringList codes;
    QList<int> ids;
    CImeiCodes doc(m_session, 0, 0, 2, &codes, &ids);

    EXPECT_EQ(doc.Insert(QString()).message, QStringLiteral("You must insert the barcode!"));
    EXPECT_EQ(doc.Insert(QStringLiteral("old-1")).message, QStringLiteral("Serial code old-1 has been already loaded!"));
    ASSERT_TRUE(doc.Insert(QStringLiteral("A-1")).done);
    EXPECT_EQ(doc.Insert(QStringLiteral("a-1")).message, QStringLiteral("Serial code a-1 has already been used!"));
    ASSERT_TRUE(doc.Insert(QStringLiteral("B-2")).done);
    EXPECT_EQ(doc.remaining(), 0);
    EXPECT_EQ(doc.Insert(QStringLiteral("C-3")).message, QStringLiteral("Number of items to be handled equal to zero!"));
    EXPECT_TRUE(doc.CheckComplete().done);
    EXPECT_EQ(codes, (QStringList{"A-1", "B-2"}));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(Got(imei::Read(m_session, ids[0]))->code, QStringLiteral("A-1"));
    EXPECT_FALSE(Got(imei::Read(m_session, ids[0]))->scaricato);

    // Saving a code unchanged does nothing and says nothing; a change moves
    // the code to the end of the lists under the same key.
    const CImeiCodes::Outcome same = doc.Save(0, QStringLiteral("a-1"));
    EXPECT_FALSE(same.done);
    EXPECT_TRUE(same.message.isEmpty());
    const int keyA = ids[0];
    ASSERT_TRUE(doc.Save(0, QStringLiteral("A-9")).done);
    EXPECT_EQ(codes, (QStringList{"B-2", "A-9"}));
    EXPECT_EQ(ids.back(), keyA);
    EXPECT_EQ(Got(imei::Read(m_session, keyA))->code, QStringLiteral("A-9"));

    ASSERT_TRUE(doc.Delete(0).done);   // B-2
    EXPECT_EQ(doc.remaining(), 1);
    EXPECT_EQ(doc.CheckComplete().message, QStringLiteral("You must enter at least 1 barcode!"));
    EXPECT_EQ(codes, QStringList{"A-9"});

    ASSERT_TRUE(doc.Rollback());
    EXPECT_EQ(table(), before);   // cancel leaves no code behind
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_TRUE(ids.isEmpty());
}

// Inside the movement editor's transaction, a code step another user's lock
// refuses is told with the busy text and goes alone: the codes and the work
// before it stay, and the same step is done once the lock is gone.
TEST_P(ImeiTest, ACodeStepRefusedGoesAloneAndIsDoneWhenTriedAgain)
{
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the editor's transaction holds the file's write lock: no other program writes meanwhile";
    const QString cs = m_db->connectionString();
    const int existing = record(QStringLiteral("E-1"), 0, 1);
    exec(QStringLiteral("SET lock_timeout = '200ms'"));
    ASSERT_TRUE(m_session.startTransaction());
    exec(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('WORK')"));   // the editor's work before
    QStringList codes;
    QList<int> ids;
    CImeiCodes doc(m_session, 0, 1, 3, &codes, &ids);
    ASSERT_TRUE(Got(doc.LoadExisting()));
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    {
        OtherUser other(cs);   // the table held against writes
        ASSERT_TRUE(Command(other.session()).execute(QStringLiteral("LOCK TABLE Imei IN SHARE MODE")));
        const CImeiCodes::Outcome refused = doc.Insert(QStringLiteral("N-1"));
        EXPECT_FALSE(refused.done);
        EXPECT_EQ(refused.message, busy);
    }
    ASSERT_TRUE(doc.Insert(QStringLiteral("N-1")).done);
    {
        OtherUser other(cs);   // the stored code's row held
        Command lock(other.session());
        ASSERT_TRUE(lock.open(QStringLiteral("SELECT IDImei FROM Imei WHERE IDImei = ? FOR UPDATE"), {existing}));
        for (const CImeiCodes::Outcome& refused : {doc.Save(0, QStringLiteral("E-2")), doc.Delete(0)}) {
            EXPECT_FALSE(refused.done);
            EXPECT_EQ(refused.message, busy);
        }
    }
    ASSERT_TRUE(doc.Save(0, QStringLiteral("E-2")).done);
    EXPECT_EQ(codes, (QStringList{"N-1", "E-2"}));
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(table(), (QStringList{"1:E-2:0", "1:N-1:0"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'WORK'")).toInt(), 1);
}

// Saving an existing sale row: its codes are listed and counted; changes and
// deletes made before Cancel come back, even a deleted code changed earlier.
TEST_P(ImeiTest, AnExistingRowIsListedAndRestoredOnCancel)
{
    for (const char* code : {"S-1", "S-2", "S-3", "S-4"})
        record(QString::fromLatin1(code), 0, 7);
    record(QStringLiteral("S-1"), 1, 1);
    record(QStringLiteral("S-2"), 1, 1);
    const QStringList before = table();

    CImeiCodes doc(m_session, 1, 1, 3);
    ASSERT_TRUE(Got(doc.LoadExisting()));
    ASSERT_EQ(doc.entries().size(), 2u);
    EXPECT_EQ(doc.entries()[0].code, QStringLiteral("S-1"));
    EXPECT_EQ(doc.remaining(), 1);

    EXPECT_EQ(doc.Insert(QStringLiteral("S-9")).message, QStringLiteral("Serial code S-9 is not loaded on the archive!"));
    ASSERT_TRUE(doc.Insert(QStringLiteral("S-3")).done);
    EXPECT_TRUE(doc.Save(0, QStringLiteral("S-2")).message.contains(QStringLiteral("already been used")));
    ASSERT_TRUE(doc.Save(0, QStringLiteral("S-4")).done);   // S-1 becomes S-4, now last
    EXPECT_TRUE(doc.CheckDelete(2).done);                   // a sale may delete its own sale code
    const int changed = doc.entries()[2].id;
    ASSERT_TRUE(doc.Delete(2).done);
    ASSERT_TRUE(doc.Delete(0).done);                        // S-2
    EXPECT_EQ(doc.remaining(), 2);
    EXPECT_FALSE(Got(imei::Read(m_session, changed)).has_value());

    ASSERT_TRUE(doc.Rollback());
    EXPECT_EQ(table(), before);
}

TEST_P(ImeiTest, RowsMarkedOutCannotBeDeletedByALoadOrReturn)
{
    record(QStringLiteral("R-1"), 1, 1);   // a sale row, opened from a return
    for (int tipo : {0, 2}) {
        CImeiCodes doc(m_session, tipo, 1, 1);
        ASSERT_TRUE(Got(doc.LoadExisting()));
        ASSERT_EQ(doc.entries().size(), 1u);
        const CImeiCodes::Outcome o = doc.Delete(0);
        EXPECT_FALSE(o.done);
        EXPECT_EQ(o.message, QStringLiteral("Bar code unloaded, can not delete!"));
        EXPECT_EQ(o.icon, MsgIcon::Warning);
    }
    EXPECT_EQ(table(), QStringList{"1:R-1:1"});
}

// The movement editor links the codes to its new row and deletes them with it.
TEST_P(ImeiTest, TheEditorLinksAndDeletesARowsCodes)
{
    QStringList codes;
    QList<int> ids;
    CImeiCodes doc(m_session, 0, 0, 2, &codes, &ids);
    const QString tooLong(31, u'9');   // longer than the column: refused, never cut
    EXPECT_EQ(doc.Insert(tooLong).message, QStringLiteral("Serial code %1 is longer than 30 characters!").arg(tooLong));
    ASSERT_TRUE(doc.Insert(QStringLiteral("N-1")).done);
    ASSERT_TRUE(doc.Insert(QStringLiteral("N-2")).done);
    ASSERT_TRUE(imei::AttachToRow(m_session, ids, 7));
    EXPECT_EQ(table(), (QStringList{"7:N-1:0", "7:N-2:0"}));
    ASSERT_TRUE(imei::DeleteForRow(m_session, 7));
    EXPECT_TRUE(table().isEmpty());
}
VORNA_INSTANTIATE_ENGINES(ImeiTest);

// ---- the dialog ----

namespace {
// The movement editor as the dialog sees it: it lends its open reader port.
class FakeEditor : public CMsgTarget {
public:
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_BORROW_LETTORE_DLG)
            calls.push_back(int(wParam));
        return 1;
    }
    std::vector<int> calls;
};
}

class ImeiDialogTest : public ImeiTest {
protected:
    void SetUp() override
    {
        ImeiTest::SetUp();
        ClearProfile();
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, Imei) VALUES ('T1', 'Phone X', 1)"));
        item = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
    }
    void TearDown() override
    {
        ClearProfile();
        ImeiTest::TearDown();
    }
    void prepare(CImeiDialog& dlg, int tipo, int remaining, int idSottoMovimento = 0)
    {
        dlg.m_session = m_session;
        dlg.m_nIDArticolo = item;
        dlg.m_nTipo = tipo;
        dlg.m_nRemaining = remaining;
        dlg.m_nIDSottoMovimento = idSottoMovimento;
        dlg.m_pParentDlg = &editor;
        dlg.m_pCodes = &codes;
        dlg.m_pImeiIds = &ids;
    }
    int item = 0;
    FakeEditor editor;
    QStringList codes;
    QList<int> ids;
};

TEST_P(ImeiDialogTest, NothingToEnterOrNoItemEndsAtOnce)
{
    Profile::writeInt(keys::Settings, keys::LetBarImei, 1);
    CImeiDialog none;
    prepare(none, 0, 0);   // a quantity of 0.9 passes 0
    EXPECT_EQ(none.exec(), QDialog::Rejected);
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::LetBarImei, -1), 1);   // the saved mode stays

    CImeiDialog missing;
    prepare(missing, 0, 1);
    missing.m_nIDArticolo = item + 100;
    MessageRecorder messages;
    EXPECT_EQ(missing.exec(), QDialog::Rejected);
    EXPECT_EQ(messages.texts(), QStringList{articoli::ItemGoneText()});
    EXPECT_EQ(editor.calls, (std::vector<int>{1, 0}));   // the port lent and given back
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::LetBarImei, -1), 1);
}

// A serial reader in reader mode: a code split over two reads is one code,
// entered exactly as scanned (no check character added).
TEST_P(ImeiDialogTest, ReaderModeEntersEachScannedCodeWhole)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Profile::writeString(keys::Hardware, keys::LettPort, pty.slave());
    Profile::writeInt(keys::Settings, keys::LetBarImei, 1);
    CImeiDialog dlg;
    prepare(dlg, 0, 2);
    MessageRecorder messages;
    auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* d) {
        EXPECT_TRUE(d->readerMode());
        EXPECT_TRUE(d->isPortOpen());
        EXPECT_EQ(d->descriptionLabel()->text(), QStringLiteral("Phone X"));
        pty.send("1234");
        d->OnTimer();
        EXPECT_EQ(d->codeList()->count(), 0);
        pty.send("567\r\n");
        d->OnTimer();
        ASSERT_EQ(d->codeList()->count(), 1);
        EXPECT_EQ(d->codeList()->item(0)->text(), QStringLiteral("1234567"));
        EXPECT_EQ(d->codeField()->text(), QString());   // ready for the next code
        d->OnToggleReader();   // reader mode off: the code only comes into the field
        pty.send("7654321\r\n");
        d->OnTimer();
        EXPECT_EQ(d->codeField()->text(), QStringLiteral("7654321"));
        EXPECT_EQ(d->codeList()->count(), 1);
        d->OnInsertCode();
        EXPECT_EQ(d->remainingLabel()->text(), QStringLiteral("0"));
        d->accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(codes, (QStringList{"1234567", "7654321"}));
    EXPECT_EQ(table(), (QStringList{"0:1234567:0", "0:7654321:0"}));
    EXPECT_EQ(editor.calls, (std::vector<int>{1, 0}));
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::LetBarImei, -1), 0);   // the mode is remembered
    EXPECT_FALSE(dlg.isPortOpen());
}

// Typing: the check character is proposed; Enter, as a keyboard-wedge
// reader ends a code, inserts what was typed without it, clears the field
// and never closes; Save waits for every code; Cancel leaves nothing behind.
TEST_P(ImeiDialogTest, TypedCodesSaveAndCancel)
{
    CImeiDialog dlg;
    prepare(dlg, 0, 2);
    MessageRecorder messages;
    auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* d) {
        EXPECT_FALSE(d->isPortOpen());   // a keyboard wedge: no port
        QTest::keyClicks(d->codeField(), QStringLiteral("123"));
        EXPECT_EQ(d->codeField()->text().size(), 4);   // the proposal, selected
        QTest::keyClick(d->codeField(), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(d->codeList()->count(), 1);
        EXPECT_EQ(d->codeList()->item(0)->text(), QStringLiteral("123"));
        EXPECT_EQ(d->codeField()->text(), QString());
        EXPECT_EQ(d->focusWidget(), d->codeField());   // where typing goes once the window is active
        EXPECT_EQ(d->remainingLabel()->text(), QStringLiteral("1"));
        QTest::keyClick(d->codeField(), Qt::Key_Enter);   // an empty field: nothing
        QTest::keyClick(d->codeList(), Qt::Key_Return);   // elsewhere Enter does nothing
        EXPECT_EQ(d->codeList()->count(), 1);
        d->accept();   // one code still missing
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(messages.texts(), QStringList{"You must enter at least 1 barcode!"});
    EXPECT_TRUE(table().isEmpty());
    EXPECT_TRUE(codes.isEmpty());
}

// An existing row lists its codes and deletes after the user's yes.
TEST_P(ImeiDialogTest, AnExistingRowIsCompletedAndDeletesAskFirst)
{
    record(QStringLiteral("E-1"), 0, 1);
    record(QStringLiteral("E-2"), 0, 1);
    CImeiDialog dlg;
    prepare(dlg, 0, 2, 1);
    MessageRecorder messages;
    messages.answer(IDNO);
    messages.answer(IDYES);
    auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* d) {
        EXPECT_TRUE(d->cancelButton()->isEnabled());
        EXPECT_EQ(d->codeList()->count(), 2);
        EXPECT_EQ(d->codeField()->text(), QStringLiteral("E-1"));
        EXPECT_EQ(d->remainingLabel()->text(), QStringLiteral("0"));
        d->OnDeleteCode();   // No
        EXPECT_EQ(d->codeList()->count(), 2);
        d->OnDeleteCode();   // Yes
        EXPECT_EQ(d->codeList()->count(), 1);
        EXPECT_EQ(d->remainingLabel()->text(), QStringLiteral("1"));
        d->codeField()->setText(QStringLiteral("SN-0000000003"));   // too long for a check character
        d->OnInsertCode();
        d->accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), (QStringList{"Do you want to delete selected barcode?",
                                             "Do you want to delete selected barcode?"}));
    EXPECT_EQ(table(), (QStringList{"1:E-2:0", "1:SN-0000000003:0"}));
}
// Codes another program keeps from being read: the dialog says why and does
// not open without them; inside the editor's transaction nothing before it is
// spoiled, and once the cause is gone it opens with every code.
TEST_P(ImeiDialogTest, CodesThatCannotBeReadAreToldAndTheDialogDoesNotOpenWithoutThem)
{
    record(QStringLiteral("E-1"), 0, 1);
    record(QStringLiteral("E-2"), 0, 1);
    ASSERT_TRUE(m_session.startTransaction());
    exec(QStringLiteral("UPDATE Articoli SET Descrizione = 'Phone Y' WHERE IDArticolo = %1").arg(item));
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QLatin1String("FROM Imei WHERE IDSottoMovimento")); },
                            DbFailure::Busy);
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    bool opened = false;
    {
        CImeiDialog dlg;
        prepare(dlg, 0, 2, 1);
        MessageRecorder messages;
        auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* d) {
            opened = true;
            d->reject();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_EQ(messages.texts(), QStringList{ReadFailureText(DbFailure::Busy, QStringLiteral("the serial codes of this item"))});
        EXPECT_TRUE(messages.texts().value(0).contains(QLatin1String("in use")));
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(editor.calls, (std::vector<int>{1, 0}));   // the port lent and given back
    RefuseStatementsForTest(nullptr);

    CImeiDialog again;
    prepare(again, 0, 2, 1);
    auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* d) {
        EXPECT_EQ(d->descriptionLabel()->text(), QStringLiteral("Phone Y"));
        EXPECT_EQ(d->codeList()->count(), 2);
        EXPECT_EQ(d->remainingLabel()->text(), QStringLiteral("0"));
        d->reject();
    });
    EXPECT_EQ(again.exec(), QDialog::Rejected);
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Descrizione FROM Articoli WHERE IDArticolo = %1").arg(item)).toString(),
              QStringLiteral("Phone Y"));
}
VORNA_INSTANTIATE_ENGINES(ImeiDialogTest);
