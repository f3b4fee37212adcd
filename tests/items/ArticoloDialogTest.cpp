/*
 * Drives the item dialog (CArticoloDialog) and the dialogs it opens through what a user or a
 * barcode reader would do, once per database engine, and checks what ends up on screen and stored.
 * The fixture shows each dialog with open() and records every balloon the dialog raises. It feeds
 * keys through a TestClock, so the dialog can tell typing from a reader's burst by the gaps
 * between keys. Modal dialogs are driven from callbacks armed with WhenModal before the call that
 * opens them, and messages are caught by a MessageRecorder, which can also act while a message is
 * up. Failures come from locks held by another connection (HeldWrites, OtherUser), from statements
 * refused through RefuseStatementsForTest, or from a renamed table. Each test then checks that the
 * dialog and the caller's transaction stay usable.
 */
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "BarCodeWnd.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "Format.h"
#include "ItemPrices.h"
#include "ItemsFixture.h"
#include "Messages.h"
#include "ModalHelper.h"
#include "Typing.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "PtyPair.h"
#include "RecordDialogs.h"
#include "RicaricoDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "TestClock.h"
#include "UniMisDialog.h"
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {
// A person's keys come a tenth of a second or more apart; a keyboard-wedge
// reader's a few milliseconds apart, after a pause.
constexpr qint64 kTypingGapMs = 120, kReaderGapMs = 4, kPauseMs = 2000;

// The main frame as far as the reader is concerned: it lends its port.
class FrameStub : public CMsgTarget {
public:
    // What SendMessage hands back to the dialog. The default 1 plays a frame that had the reader's
    // port open; 0 plays one that had none, and after that the dialog sends nothing back when it
    // closes.
    LRESULT answer = 1;
    // Each message and its wParam in the order they came. The serial-reader test compares the
    // whole vector, so both the count and the order are checked.
    std::vector<std::pair<unsigned, WPARAM>> received;
    // Records the message and returns the preset answer. lParam is ignored, since nothing in these
    // tests looks at it.
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        received.push_back({msg, wParam});
        return answer;
    }
};
}

// Fixture shared by every test below. Tests read the balloons vector by index, so loops that open
// several dialogs clear it first; otherwise index 0 would still hold an earlier dialog's balloon.
class ArticoloDialogTest : public ItemsTest {
protected:
    struct Balloon { QWidget* control; QString title, text; };
    // The base SetUp runs first so the session exists. Then the balloon handler is swapped for one
    // that only records; the old handler is kept for TearDown, and the icon is dropped because no
    // test checks it.
    void SetUp() override
    {
        ItemsTest::SetUp();
        // The recording handler shows no balloon and never blocks, so a refused Save returns
        // straight to the test with its balloon already in the vector.
        m_previous = SetBalloonHandler([this](QWidget* c, const QString& title, const QString& text, MsgIcon) {
            balloons.push_back({c, title, text});
        });
    }
    // Undoes SetUp in reverse order. It also clears the party openers the supplier test registers
    // and drops the main-window pointer, which the serial-reader test aims at a FrameStub on its
    // stack that does not outlive that test.
    void TearDown() override
    {
        SetBalloonHandler(m_previous);
        recorddialogs::SetPartyOpeners({});
        App().m_pMainWnd = nullptr;
        ItemsTest::TearDown();
    }
    // A dialog for a new item (id 0) or a stored one, shown.
    std::unique_ptr<CArticoloDialog> open(int id = 0, const QString& barcode = {})
    {
        // Id 0 gives a new item. A barcode passed in is the one handed to the dialog, which shows
        // it unchanged.
        auto dlg = std::make_unique<CArticoloDialog>();
        // If PrepareDialog fails, the test is marked failed but the dialog is still shown and
        // returned, so the test goes on and reports its own checks as well.
        EXPECT_TRUE(articoli::PrepareDialog(*dlg, m_session, id, barcode));
        dlg->show();
        return dlg;
    }
    void fill(CArticoloDialog& dlg, const QString& code, const QString& description = QStringLiteral("Thing"))
    {
        // Control 1000 is the code and 1001 the description: the two fields Save refuses when
        // empty, in that order.
        dlg.edit(1000)->setText(code);
        dlg.edit(1001)->setText(description);
    }
    bool save(CArticoloDialog& dlg)
    {
        // Counts only a Save that was accepted and closed the dialog. A refusal by balloon or by
        // message leaves the dialog visible, so this returns false.
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        return dlg.result() == QDialog::Accepted && !dlg.isVisible();
    }
    // Keys 120 ms apart are far above the 30 ms burst threshold tested below, so the dialog treats
    // them as typing and may offer a completion.
    void typeInto(QWidget* w, const QString& text) { clock.keys(w, text, kTypingGapMs); }
    // A code and Enter from a keyboard-wedge reader.
    void scan(QWidget* w, const QString& code)
    {
        // The 2000 ms pause comes first, so the burst starts after a quiet spell. Then the code
        // and Enter follow at 4 ms gaps.
        clock.advance(kPauseMs);
        clock.keys(w, code, kReaderGapMs);
        clock.key(w, Qt::Key_Return, kReaderGapMs);
    }
    // A click on a check box's square.
    void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

    // Every balloon raised since SetUp or the last clear(), in order.
    std::vector<Balloon> balloons;
    // The handler that was in place before SetUp, put back in TearDown.
    BalloonHandler m_previous;
    // Virtual time for key events: keys(), key() and advance() move it, so the gaps the dialog
    // measures are exact and do not depend on how fast the machine runs.
    TestClock clock;
};

// Each click on OK raises one balloon, on the first empty required field: the code before the
// description. The dialog stays open until both are filled.
TEST_P(ArticoloDialogTest, RequiredFieldsAreRefusedWithTheirBalloon)
{
    auto dlg = open();
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].control, dlg->edit(1000));
    EXPECT_EQ(balloons[0].title, QStringLiteral("Error in Code"));
    EXPECT_EQ(balloons[0].text, QStringLiteral("Register of the item can not be null!"));
    EXPECT_TRUE(dlg->isVisible());

    // With the code filled, the same click moves on to the description. This shows the check stops
    // at the first failing field, since each click adds one balloon.
    dlg->edit(1000)->setText(QStringLiteral("NEW1"));
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].control, dlg->edit(1001));
    EXPECT_EQ(balloons[1].title, QStringLiteral("Error in description"));
    EXPECT_EQ(balloons[1].text, QStringLiteral("Description of the item can be null!"));
    EXPECT_TRUE(dlg->isVisible());

    dlg->edit(1001)->setText(QStringLiteral("Pen"));
    // Both fields are set, so Save closes the dialog and copies them into the public members.
    EXPECT_TRUE(save(*dlg));
    EXPECT_EQ(dlg->Matricola, QStringLiteral("NEW1"));
    EXPECT_EQ(dlg->Descrizione, QStringLiteral("Pen"));
}

TEST_P(ArticoloDialogTest, NumbersTheFormatCannotReadAreRefusedOnTheirField)
{
    // A two-decimal number format with "." as the decimal point and "," for grouping, plus a "$"
    // currency with the same separators. Under it, "12,5" is not a valid figure.
    Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
    Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("$"));
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral(","));
    struct Case { int field; const char* typed; const char* title; };
    const Case cases[] = {
        {1003, "12,5", "Error in Purch.Price"},   // once 125 without a word
        {1157, "5,5", "Error in Discount"},       // once 55 %
        {1005, "ten", "Error in Min. Stock"},
    };
    // A fresh dialog for each case, with a code made from the field number (N1003, N1157, N1005),
    // so that only the field under test is wrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        balloons.clear();
        auto dlg = open();
        fill(*dlg, QStringLiteral("N%1").arg(c.field));
        dlg->edit(c.field)->setText(QString::fromLatin1(c.typed));
        // The refusal has to land on the field that was typed, not on code or description, which
        // fill() has already made valid.
        EXPECT_FALSE(save(*dlg));
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].control, dlg->edit(c.field));
        EXPECT_EQ(balloons[0].title, QString::fromLatin1(c.title));
    }
    // The same format read the right way: the currency symbol and the grouping comma are accepted,
    // so "$ 1,212.5" gives 1212.5 and "5.5%" gives 0.055.
    auto dlg = open();
    fill(*dlg, QStringLiteral("N1"));
    dlg->edit(1003)->setText(QStringLiteral("$ 1,212.5"));
    dlg->edit(1157)->setText(QStringLiteral("5.5%"));
    EXPECT_TRUE(save(*dlg));
    EXPECT_EQ(dlg->Prezzo, Money::fromInvariantString(QStringLiteral("1212.5")));
    EXPECT_DOUBLE_EQ(dlg->Sconto, 0.055);
}

// The duplicate checks on code and barcode run while the archive holds at most 2,500 items. One
// item more switches them off.
TEST_P(ArticoloDialogTest, UniquenessIsCheckedUpTo2500Items)
{
    // 2,499 generated items plus one carrying a known barcode make exactly 2,500, the largest
    // archive that is still checked.
    manyItems(2499);
    item(QStringLiteral("BC"), QStringLiteral("5901234123457"));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 2500);
    struct Case { const char* code; const char* barcode; const char* refused; };
    // The first case expects the lower-case "x12" to clash with a generated item's code. The
    // second expects a new code with BC's barcode to clash on the barcode.
    const Case cases[] = {{"x12", "", "Code error"}, {"NEW", "5901234123457", "Barcode error"}};
    for (const Case& c : cases) {
        balloons.clear();
        auto dlg = open();
        fill(*dlg, QString::fromLatin1(c.code));
        dlg->edit(1004)->setText(QString::fromLatin1(c.barcode));
        EXPECT_FALSE(save(*dlg)) << c.code;
        ASSERT_EQ(balloons.size(), 1u) << c.code;
        EXPECT_EQ(balloons[0].title, QString::fromLatin1(c.refused));
    }
    // An item opened for editing keeps its own code and barcode but cannot
    // take another's.
    auto edited = open(lastId("Articoli", "IDArticolo"));
    // A code that belongs to another item is refused, even while editing.
    fill(*edited, QStringLiteral("X12"));
    EXPECT_FALSE(save(*edited));
    // "bc" differs from the item's own "BC" only in case and is saved, since the item's own row is
    // left out of the check.
    fill(*edited, QStringLiteral("bc"));
    EXPECT_TRUE(save(*edited));

    // Above 2,500 items the checks are off.
    item(QStringLiteral("one more"));
    // Now 2,501 items: the flag is set when the dialog opens, and both clashes from before save
    // with no balloon.
    for (const Case& c : cases) {
        balloons.clear();
        auto dlg = open();
        EXPECT_TRUE(dlg->m_bLargeArchive);
        fill(*dlg, QString::fromLatin1(c.code));
        dlg->edit(1004)->setText(QString::fromLatin1(c.barcode));
        EXPECT_TRUE(save(*dlg)) << c.code;
        EXPECT_TRUE(balloons.empty());
    }
}

TEST_P(ArticoloDialogTest, TypingACodeProposesTheNextOne)
{
    for (const char* c : {"ART001", "ART002", "ART003"})
        item(QString::fromLatin1(c));
    // With ART001 to ART003 stored, the proposal is one past the highest matching code.
    auto dlg = open();
    QLineEdit* code = dlg->edit(1000);
    // Typing "a" fills in "ART004" and selects only the proposed tail, so the next key typed
    // replaces it. The typed letter is shown in upper case.
    typeInto(code, QStringLiteral("a"));
    EXPECT_EQ(code->text(), QStringLiteral("ART004"));
    EXPECT_EQ(code->selectedText(), QStringLiteral("RT004"));
    QTest::keyClick(code, Qt::Key_Backspace);   // deleting proposes nothing
    // After Backspace only the typed letter is left, still upper case, and nothing is proposed in
    // its place.
    EXPECT_EQ(code->text(), QStringLiteral("A"));
    code->clear();
    // No stored code begins with "1", so nothing is proposed.
    typeInto(code, QStringLiteral("1"));
    EXPECT_EQ(code->text(), QStringLiteral("1"));

    // An item opened for editing shows its own code, and a large archive proposes nothing.
    auto edited = open(lastId("Articoli", "IDArticolo"));
    EXPECT_EQ(edited->edit(1000)->text(), QStringLiteral("ART003"));
    auto large = open();
    // The flag is set after open() but before typing, and the proposal gives way to it. So the
    // flag is read on each key, not only when the dialog opens.
    large->m_bLargeArchive = true;
    typeInto(large->edit(1000), QStringLiteral("A"));
    EXPECT_EQ(large->edit(1000)->text(), QStringLiteral("A"));
}

// Typed barcodes get a proposed check character, selected so it can be typed over. Reader bursts,
// handed-in and stored barcodes are left as they are.
TEST_P(ArticoloDialogTest, CheckCharactersAreProposedForTypingOnly)
{
    auto dlg = open();
    QLineEdit* barcode = dlg->edit(1004);
    // Seven digits get one more: 9·3 + 6 + 3·3 + 8 + 5·3 + 0 + 7·3 = 86, and 4 brings it to 90, so
    // "96385074". The preview draws the completed code.
    typeInto(barcode, QStringLiteral("9638507"));
    EXPECT_EQ(barcode->text(), QStringLiteral("96385074"));
    EXPECT_EQ(barcode->selectedText(), QStringLiteral("4"));
    EXPECT_EQ(dlg->preview()->code(), QStringLiteral("96385074"));
    // Backspace at typing speed removes the selected proposal and leaves the seven digits.
    clock.key(barcode, Qt::Key_Backspace, kTypingGapMs);
    EXPECT_EQ(barcode->text(), QStringLiteral("9638507"));
    barcode->clear();
    // Letters get a check character too. The preview shows lower-case letters as "+" followed by
    // the capital letter, as full-ASCII Code 39 writes them.
    typeInto(barcode, QStringLiteral("abc"));
    EXPECT_EQ(barcode->text(), QStringLiteral("abc0"));
    EXPECT_EQ(dlg->preview()->code(), QStringLiteral("+A+B+C0"));

    // A keyboard-wedge reader types a whole code and Enter in one burst: stored as scanned.
    for (const char* scanned : {"9638507", "ABC", "590123412345"}) {
        barcode->clear();
        scan(barcode, QString::fromLatin1(scanned));
        EXPECT_EQ(barcode->text(), QString::fromLatin1(scanned));
        EXPECT_TRUE(dlg->isVisible());
    }

    // Only keys closer than 30 ms make a burst.
    for (const auto& [gap, proposed] : {std::pair{30, true}, std::pair{29, false}}) {
        barcode->clear();
        // Without the pause, the last key of the previous round would fall inside the gap being
        // measured.
        clock.advance(kPauseMs);
        clock.keys(barcode, QStringLiteral("9638507"), gap);
        EXPECT_EQ(barcode->text(), proposed ? QStringLiteral("96385074") : QStringLiteral("9638507")) << gap;
    }

    // A barcode handed in or stored is shown as it is.
    auto prefilled = open(0, QStringLiteral("590123412345"));
    EXPECT_EQ(prefilled->edit(1004)->text(), QStringLiteral("590123412345"));
    // The same holds for a stored barcode shown when the item is opened.
    const int id = item(QStringLiteral("S1"), QStringLiteral("400638133393"));
    auto stored = open(id);
    EXPECT_EQ(stored->edit(1004)->text(), QStringLiteral("400638133393"));
}

TEST_P(ArticoloDialogTest, LookupValuesOnSave)
{
    // Existing rows are expected to be reused on Save, matched by name without regard to case;
    // their ids are kept to compare.
    const int food = lookup("Categorie", "Categoria", QStringLiteral("Food"));
    const int left = lookup("Reparti", "Reparto", QStringLiteral("Left"));
    auto dlg = open();
    fill(*dlg, QStringLiteral("L1"));
    QComboBox* category = dlg->combo(1164);
    // A new item starts with the "Standard" category.
    EXPECT_EQ(category->currentText(), QStringLiteral("Standard"));
    category->lineEdit()->clear();
    // The category list completes as you type: "st" selects Standard, with the untyped part
    // selected.
    typeInto(category->lineEdit(), QStringLiteral("st"));   // type-ahead in the list
    EXPECT_EQ(category->currentText(), QStringLiteral("Standard"));
    EXPECT_EQ(category->lineEdit()->selectedText(), QStringLiteral("andard"));
    // "FOOD" is expected to match the stored Food, so no new category row is made, as the count
    // further down confirms.
    category->setEditText(QStringLiteral("FOOD"));         // an existing name in other letters
    // A group name not in the list is added when the item is saved.
    dlg->combo(1168)->setEditText(QStringLiteral("Tools"));
    // A 21-character ward name is one over the limit. It is refused with a message box, not a
    // balloon, and the recorder in this block catches only that message.
    dlg->combo(1165)->setEditText(QString(21, u'w'));
    {
        MessageRecorder messages;
        EXPECT_FALSE(save(*dlg));
        EXPECT_EQ(messages.texts(), QStringList{"Field can not be longer than 20 characters!"});
    }
    // "left" reuses Left. The empty rack saves as id 0, with no rack row added.
    dlg->combo(1165)->setEditText(QStringLiteral("left"));
    dlg->combo(1167)->setEditText(QString());
    ASSERT_TRUE(save(*dlg));
    EXPECT_EQ(dlg->IDCategoria, food);
    EXPECT_EQ(dlg->IDReparto, left);
    EXPECT_EQ(dlg->IDScaffale, 0);
    EXPECT_GT(dlg->IDGruppo, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Reparti")), 1);
    // The new group's row holds the name as typed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Gruppo FROM Gruppi WHERE IDGruppo = ?"), {dlg->IDGruppo}).toString(),
              QStringLiteral("Tools"));
}

// Deleting unused categories drops only the rows no item uses, and keeps whatever the combo shows,
// even text not stored yet.
TEST_P(ArticoloDialogTest, DeletingUnusedCategoriesKeepsWhatIsShown)
{
    const int food = lookup("Categorie", "Categoria", QStringLiteral("Food"));
    lookup("Categorie", "Categoria", QStringLiteral("Old"));
    lookup("Categorie", "Categoria", QStringLiteral("Spare"));
    const int used = item(QStringLiteral("U1"));
    // Food is in use through this item; Old and Spare are not, so the delete removes them.
    exec(QStringLiteral("UPDATE Articoli SET IDCategoria = ? WHERE IDArticolo = ?"), {food, used});
    auto dlg = open();
    QComboBox* category = dlg->combo(1164);
    // Toolbar 3, button 3126 is the category list's delete-unused command.
    auto deleteUnused = [&] { dlg->toolbar(3)->button(3126)->click(); };
    deleteUnused();
    EXPECT_EQ(category->count(), 2);   // Standard and Food
    EXPECT_EQ(category->currentText(), QStringLiteral("Standard"));
    // A name typed but not yet stored survives a delete, because the list is reloaded around the
    // text being shown.
    category->setEditText(QStringLiteral("Brand new"));
    deleteUnused();
    EXPECT_EQ(category->currentText(), QStringLiteral("Brand new"));

    // The category the new item was handed is unused, so it goes and nothing is selected.
    const int spare = lookup("Categorie", "Categoria", QStringLiteral("Spare"));
    // IDCategoria is set between PrepareDialog and show(), so the dialog selects Spare when it is
    // shown.
    auto other = std::make_unique<CArticoloDialog>();
    articoli::PrepareDialog(*other, m_session, 0);
    other->IDCategoria = spare;
    other->show();
    EXPECT_EQ(other->combo(1164)->currentText(), QStringLiteral("Spare"));
    // Spare is unused, so it is deleted, and the selection that named it becomes -1 rather than
    // pointing at some other category.
    other->toolbar(3)->button(3126)->click();
    EXPECT_EQ(other->combo(1164)->currentIndex(), -1);
    // One row is left: Food, which the item uses.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie")), 1);
}

// Two labels follow the price, tax, discount and markup fields. Either label says "Unable to
// compute!" when the fields it needs cannot be read.
TEST_P(ArticoloDialogTest, PriceLabelsFollowTheTypedFields)
{
    auto dlg = open();
    QLabel* first = dlg->label(1184);
    QLabel* second = dlg->label(1186);
    // A new item's price is 0, formatted with the currency.
    EXPECT_EQ(dlg->edit(1003)->text(), QStringLiteral("$ 0.00"));   // a new item's price is 0
    EXPECT_EQ(second->text(), QStringLiteral("Sale total price: $ 0.00"));
    // An empty price makes both labels unreadable.
    dlg->edit(1003)->clear();
    EXPECT_EQ(first->text(), QStringLiteral("Unable to compute!"));
    EXPECT_EQ(second->text(), QStringLiteral("Unable to compute!"));
    // Discount and markup alone still leave the sale total unknown, because the price is missing.
    dlg->edit(1157)->setText(QStringLiteral("10%"));
    dlg->edit(1009)->setText(QStringLiteral("50%"));
    EXPECT_EQ(second->text(), QStringLiteral("Unable to compute!"));
    QLineEdit* rate = dlg->combo(1179)->lineEdit();
    rate->clear();
    // Typing into the rate's edit line rather than choosing from the list.
    typeInto(rate, QStringLiteral("22%"));
    typeInto(dlg->edit(1003), QStringLiteral("100"));
    // 100 plus 22% gives 122.00. Sale: 100 less 10% is 90, plus 50% markup is 135, plus 22% is
    // 164.70.
    EXPECT_EQ(first->text(), QStringLiteral("Total purchase price: $ 122.00"));
    EXPECT_EQ(second->text(), QStringLiteral("Sale total price: $ 164.70"));

    // With tax included in the price, the net purchase is 100 / 1.22 = 81.97. The sale total is 90
    // × 1.5 = 135.00, already including tax.
    click(dlg->checkBox(1096));   // the price includes the tax
    EXPECT_EQ(first->text(), QStringLiteral("Purchase price: $ 81.97"));
    EXPECT_EQ(second->text(), QStringLiteral("Sale total price: $ 135.00"));
    // Clicked again, the box is cleared, so tax is added on top again.
    click(dlg->checkBox(1096));

    // A rate chosen from the list: its own wording, its own rate.
    QComboBox* rates = dlg->combo(1179);
    const int ten = rates->findText(QStringLiteral("10%"));
    // setCurrentIndex does not emit activated in Qt, so the signal is sent by hand, the way a
    // user's choice would send it.
    rates->setCurrentIndex(ten);
    emit rates->activated(ten);
    // Chosen at 10%: purchase 110.00; sale 90 × 1.5 × 1.1 = 148.50. The label's wording differs
    // from the typed-rate case.
    EXPECT_EQ(first->text(), QStringLiteral("Purchase total price: $ 110.00"));
    EXPECT_EQ(second->text(), QStringLiteral("Sale total price: $ 148.50"));

    // Clearing the price again makes the first label unreadable, whatever rate is chosen.
    dlg->edit(1003)->clear();
    EXPECT_EQ(first->text(), QStringLiteral("Unable to compute!"));
}

// The markup calculator opens on the figures shown in the item dialog. On OK its markup is written
// back to the markup field; Cancel leaves the field alone.
TEST_P(ArticoloDialogTest, MarkupCalculatorWritesItsMarkupBack)
{
    auto dlg = open();
    // Purchase price 100, less 10% is 90, plus 22% is 109.80. With a 50% markup the selling price
    // is 164.70.
    dlg->edit(1003)->setText(QStringLiteral("100"));
    dlg->combo(1179)->setEditText(QStringLiteral("22%"));
    dlg->edit(1157)->setText(QStringLiteral("10%"));
    dlg->edit(1009)->setText(QStringLiteral("50%"));
    struct Case { const char* selling; const char* markup; bool save; const char* result; };
    // Markups worked out from the selling price: 219.60 / 109.80 − 1 = 100%, 109.80 gives 0%, an
    // empty price −100%, and 300 / 109.80 − 1 = 173.224%.
    const Case cases[] = {
        {"219.60", "100.000%", true, "100.000%"},
        {"109.80", "0.000%", true, "0.000%"},
        {"", "-100.000%", true, "0.000%"},     // a markup below 0 is written as 0
        {"300", "173.224%", false, "50%"},     // Cancel keeps the field
    };
    for (const Case& c : cases) {
        QString shownPrice, shownSelling, shownMarkup;
        // The callback reads what the calculator opened with before typing a selling price, then
        // reads the markup it worked out from it, then saves or cancels.
        auto armed = WhenModal<CRicaricoDialog>([&](CRicaricoDialog* r) {
            shownPrice = r->edit(1129)->text();
            shownSelling = r->edit(1131)->text();
            r->edit(1131)->setText(QString::fromLatin1(c.selling));
            shownMarkup = r->edit(1130)->text();
            if (c.save)
                r->okButton()->click();
            else
                r->reject();
        });
        // Toolbar 1, button 3124 opens the calculator.
        dlg->toolbar(1)->button(3124)->click();
        EXPECT_EQ(shownPrice, QStringLiteral("$ 109.80"));
        EXPECT_EQ(shownMarkup, QString::fromLatin1(c.markup));
        EXPECT_EQ(dlg->edit(1009)->text(), QString::fromLatin1(c.result));
        // The markup field is put back to 50% so that every case starts from the same figures.
        dlg->edit(1009)->setText(QStringLiteral("50%"));
        EXPECT_EQ(shownSelling, QStringLiteral("$ 164.70"));
    }

    // No purchase price: no markup to compute, never infinity.
    dlg->edit(1003)->clear();
    QString shownMarkup;
    auto armed = WhenModal<CRicaricoDialog>([&](CRicaricoDialog* r) {
        r->edit(1131)->setText(QStringLiteral("50"));
        shownMarkup = r->edit(1130)->text();
        r->okButton()->click();
    });
    dlg->toolbar(1)->button(3124)->click();
    EXPECT_EQ(shownMarkup, QStringLiteral("0.000%"));
    EXPECT_EQ(dlg->edit(1009)->text(), QStringLiteral("0.000%"));
}

// The calculator starts from the price, rate, discount and markup fields
// read as Save reads them: a figure Save refuses ("12,5%" where "." is the
// decimal separator) is refused there too, on its field, in Save's words, and
// the calculator does not open on a misread figure.
TEST_P(ArticoloDialogTest, TheCalculatorRefusesWhatSaveRefuses)
{
    // Each case puts one comma-decimal figure in a field the calculator reads. The calculator must
    // not open, and the refusal must match the one Save gives.
    struct Case { int field; const char* typed; const char* title; };
    const Case cases[] = {
        {1009, "12,5%", "Error in Raise"},   // once a markup of 125 % written back
        {1157, "12,5%", "Error in Discount"},
        {1003, "12,50", "Error in Purch.Price"},
        {1179, "5,5%", "Error in VAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        balloons.clear();
        auto dlg = open();
        fill(*dlg, QStringLiteral("N1"));
        // TypeOver sets valid price and markup figures first, so that only the field under test is
        // wrong.
        TypeOver(dlg->edit(1003), QStringLiteral("100"));
        TypeOver(dlg->edit(1009), QStringLiteral("50%"));
        // The rate is a combo, so its edit line is the field that receives the text and carries
        // the balloon.
        QLineEdit* field = c.field == 1179 ? dlg->combo(1179)->lineEdit() : dlg->edit(c.field);
        TypeOver(field, QString::fromLatin1(c.typed));
        // The markup text before the click, used to show that nothing was written back.
        const QString markup = dlg->edit(1009)->text();

        bool opened = false;
        auto armed = WhenModal<CRicaricoDialog>([&](CRicaricoDialog* r) {
            opened = true;
            r->okButton()->click();
        });
        // The click must end in a balloon with no calculator shown; if the calculator did open,
        // the callback would click OK and the markup would change.
        dlg->toolbar(1)->button(3124)->click();
        EXPECT_FALSE(opened);
        EXPECT_EQ(dlg->edit(1009)->text(), markup);
        EXPECT_EQ(balloons.size(), 1u);
        // Without exactly one balloon the checks that follow would index a missing entry.
        if (balloons.size() != 1u)
            continue;
        EXPECT_EQ(balloons[0].control, field);
        EXPECT_EQ(balloons[0].title, QString::fromLatin1(c.title));
        // The balloon stays on the field until the user acts.
        QCoreApplication::processEvents();
        const CBalloonTip* tip = BalloonTipOf(field);
        EXPECT_TRUE(tip && tip->isVisible());

        // Save on the same figures gives a second balloon, identical to the first in control,
        // title and text.
        EXPECT_FALSE(save(*dlg));
        ASSERT_EQ(balloons.size(), 2u);
        EXPECT_EQ(balloons[1].control, balloons[0].control);
        EXPECT_EQ(balloons[1].title, balloons[0].title);
        EXPECT_EQ(balloons[1].text, balloons[0].text);
    }
}

// Under a number format without decimals the markup field rounds: the
// calculator, saved with nothing typed, gives back the stored markup whole,
// and the item keeps it; a selling price typed there gives its own markup.
TEST_P(ArticoloDialogTest, TheCalculatorSavedUntouchedKeepsTheStoredMarkup)
{
    // Company formats without decimals, so shown numbers are rounded while the stored values keep
    // their decimals.
    SetCompanyFormats(0);
    const int id = item(QStringLiteral("M1"));
    struct Case { double markup; const char* selling; double expected; };
    const Case cases[] = {
        {0.225, nullptr, 0.225},
        {0.33333, nullptr, 0.33333},
        {0.225, "150", 150 / 105.5 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // Price 100, tax 5.5%, no discount, and the case's markup. The dialog is reopened each
        // time so it reads these values.
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = 100, Iva = 0.055, Sconto = 0, Ricarico = ? WHERE IDArticolo = ?"),
             {c.markup, id});
        auto dlg = open(id);
        QString shownSelling;
        auto armed = WhenModal<CRicaricoDialog>([&](CRicaricoDialog* r) {
            // The selling price the calculator opens with is read before anything is typed.
            shownSelling = r->edit(1131)->text();
            if (c.selling)
                r->edit(1131)->setText(QString::fromLatin1(c.selling));
            r->okButton()->click();
        });
        dlg->toolbar(1)->button(3124)->click();
        // The selling price of the exact figures: 100 plus 5.5 % plus the markup.
        EXPECT_EQ(shownSelling, FormatCurrency(prices::SellingPrice(Money::fromUnits(1055000), c.markup)));
        ASSERT_TRUE(save(*dlg));
        // The item is written back to the database and read again, so the check covers the whole
        // round trip.
        ASSERT_GT(articoli::Save(m_session, id, *dlg), 0);
        const articoli::ArticoloRecord stored = Got(articoli::Read(m_session, id)).value_or(articoli::ArticoloRecord());
        // Untouched, 0.225 and 0.33333 come back whole. Typed 150, the markup is 150 / 105.5 − 1 ≈
        // 0.4218.
        EXPECT_NEAR(stored.Ricarico, c.expected, 1e-6);
        EXPECT_NEAR(stored.Iva, 0.055, 1e-6);
    }
}

// A stored value stands behind its rounded text until the user edits the
// field: typed over and then typed back to the text shown, a field gives what
// was typed. Under a number format without decimals.
TEST_P(ArticoloDialogTest, AFieldTypedBackToItsShownTextGivesWhatWasTyped)
{
    // A field keeps its stored value behind its rounded text until it is edited. Typed away and
    // back to the same text, it saves what that text reads.
    SetCompanyFormats(0);
    const int id = item(QStringLiteral("M1"));
    struct Field {
        const char* name;
        int control;
        // The rounded text of the stored value set in each round. For example, minimum stock 2.5
        // shows as "3" under a format without decimals.
        const char* shown;   // the stored value's text
        // What that text reads when typed: 3 rather than 2.5, 0.06 rather than 0.055.
        double typedBack;    // what that text reads
    };
    const Field fields[] = {
        {"purchase price", 1003, "$ 1.23", 1.23}, {"minimum stock", 1005, "3", 3},
        {"initial stock", 1158, "4", 4},          {"VAT", 1179, "6%", 0.06},
        {"discount", 1157, "13%", 0.13},          {"markup", 1009, "22.3%", 0.223},
        {"markup from the calculator", 1009, "22%", 0.22},
    };
    // Copied to a local so the loop reads as type(field, text).
    const auto type = TypeOver;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // Reset on each round, so every field starts from the same stored values.
        exec(QStringLiteral("UPDATE Articoli SET Prezzo = 1.2345, ScortaMin = 2.5, GiacInit = 3.5, Iva = 0.055, "
                            "Sconto = 0.125, Ricarico = 0.2234 WHERE IDArticolo = ?"),
             {id});
        auto dlg = open(id);
        // The rate combo gets focus first, so its edit line takes the keys that follow.
        if (f.control == 1179)
            dlg->combo(1179)->setFocus();
        QLineEdit* e = f.control == 1179 ? dlg->combo(1179)->lineEdit() : dlg->edit(f.control);
        // This case first runs the calculator untouched, so the markup comes from the calculator
        // but behind the same "22%" text.
        if (std::string_view(f.name) == "markup from the calculator") {
            // The calculator's markup, kept whole behind the same text.
            auto armed = WhenModal<CRicaricoDialog>([](CRicaricoDialog* r) { r->okButton()->click(); });
            dlg->toolbar(1)->button(3124)->click();
        }
        ASSERT_EQ(e->text(), QString::fromUtf8(f.shown));
        // Typing "9" over the field and then the shown text again leaves the same text but marks
        // the field as edited.
        type(e, QStringLiteral("9"));
        type(e, QString::fromUtf8(f.shown));
        ASSERT_TRUE(save(*dlg));
        ASSERT_GT(articoli::Save(m_session, id, *dlg), 0);
        const articoli::ArticoloRecord stored = Got(articoli::Read(m_session, id)).value_or(articoli::ArticoloRecord());
        const double values[] = {stored.Prezzo.toDouble(), stored.ScortaMin, stored.GiacInit, stored.Iva,
                                 stored.Sconto, stored.Ricarico};
        const double kept[] = {1.2345, 2.5, 3.5, 0.055, 0.125, 0.2234};
        // Picks the array slot the edited field stores into, from its control id. Markup, 1009,
        // falls through to slot 5.
        const int at = f.control == 1003 ? 0 : f.control == 1005 ? 1 : f.control == 1158 ? 2
                     : f.control == 1179 ? 3 : f.control == 1157 ? 4 : 5;
        // Only the edited slot may change, to what its text reads; the other five keep their
        // stored values exactly.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(values[i], i == at ? f.typedBack : kept[i], 1e-9) << i;
    }
}

// The units editor opened from the item dialog commits or undoes only what it wrote itself. Inside
// the caller's transaction it neither commits nor aborts.
TEST_P(ArticoloDialogTest, UnitsEditorCommitsOrUndoesOnlyItsOwnTransaction)
{
    const int kg = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'")).toInt();
    auto dlg = open();
    // kg is selected, so the editor opens on it.
    dlg->combo(1002)->setCurrentIndex(dlg->combo(1002)->findData(kg));
    const int units = count(QStringLiteral("SELECT COUNT(*) FROM UnMis"));
    // Inserts BOX2, renames kg, then saves or cancels.
    auto edit = [&](bool saveIt) {
        // Captures by value: the lambda is called later, when the editor is shown.
        auto armed = WhenModal<CUniMisDialog>([=](CUniMisDialog* u) {
            EXPECT_EQ(u->m_nIDUM, kg);   // the item's unit is selected
            // The editor shows the unit code in capitals: "KG" for the stored "kg".
            EXPECT_EQ(u->edit(1201)->text(), QStringLiteral("KG"));
            // Button 1225 renames the selected unit to KGS. Then button 1224 inserts BOX2 from the
            // edit.
            u->edit(1201)->setText(QStringLiteral("KGS"));
            u->toolbar()->button(1225)->click();
            u->edit(1201)->setText(QStringLiteral("BOX2"));
            u->toolbar()->button(1224)->click();
            if (saveIt)
                u->accept();
            else
                u->reject();
        });
        // Toolbar 2, button 3125 opens the units editor.
        dlg->toolbar(2)->button(3125)->click();
    };
    // Cancelled: the insert and the rename are both undone, the combo keeps kg, and no transaction
    // is left open.
    edit(false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis")), units);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sigla FROM UnMis WHERE IDUM = ?"), {kg}).toString(), QStringLiteral("kg"));
    EXPECT_EQ(dlg->combo(1002)->currentData().toInt(), kg);
    EXPECT_FALSE(m_session.isTransactionActive());

    // Saved: one unit more, and the combo selects the last unit the editor touched.
    edit(true);
    EXPECT_FALSE(m_session.isTransactionActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis")), units + 1);
    EXPECT_EQ(dlg->combo(1002)->currentText(), QStringLiteral("BOX2"));   // the editor's last unit

    // Inside the caller's transaction the editor neither commits nor aborts:
    // Cancel takes back what it wrote alone, Save keeps it for the caller.
    ASSERT_TRUE(m_session.startTransaction());
    unit(QStringLiteral("MINE"));   // the caller's own work
    for (bool saveIt : {false, true}) {
        // kg is selected again each round, so the editor opens the same way both times.
        dlg->combo(1002)->setCurrentIndex(dlg->combo(1002)->findData(kg));
        auto armed = WhenModal<CUniMisDialog>([saveIt](CUniMisDialog* u) {
            u->edit(1201)->setText(QStringLiteral("BOX3"));
            u->toolbar()->button(1224)->click();
            saveIt ? u->accept() : u->reject();
        });
        dlg->toolbar(2)->button(3125)->click();
        // The transaction is still the caller's after the editor closes. BOX3 exists only when
        // saved, and MINE is untouched.
        EXPECT_TRUE(m_session.isTransactionActive());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'BOX3'")), saveIt ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'MINE'")), 1);
    }
    // Aborting the caller's transaction removes both BOX3 and MINE, which shows the editor
    // committed nothing of its own.
    m_session.abort();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla IN ('BOX3', 'MINE')")), 0);
}

// Inside a transaction (the ribbon's, a document's), a unit another user holds
// is refused once with the busy text and done when tried again; the unit
// added before stays, and both are stored once.
TEST_P(ArticoloDialogTest, AUnitStepRefusedIsToldOnceAndDoneWhenTriedAgain)
{
    // On SQLite the open transaction holds the file's write lock, so no other connection could
    // hold anything for this test to run into.
    if (GetParam() == Engine::SQLite)
        GTEST_SKIP() << "the transaction holds the file's write lock: no other program writes meanwhile";
    const QString cs = m_db->connectionString();
    const int kg = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'")).toInt();
    // A short lock wait, so the editor's step fails as busy quickly instead of hanging.
    exec(QStringLiteral("SET lock_timeout = '200ms'"));
    struct Case { const char* name; bool insertFirst; };
    // Inserting while the table is held against writes; changing a unit whose
    // row is held, after another unit was inserted.
    const Case cases[] = {{"a unit inserted", false}, {"a unit changed after one was inserted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_session.startTransaction());
        // Another connection, which holds a row or a table lock against the editor.
        OtherUser other(cs);
        MessageRecorder messages;
        // Showing the busy message aborts the other connection, so the next try finds nothing
        // held.
        messages.whileShown([&](const MessageRecorder::Entry&) { other.session().abort(); });
        bool done = false;
        auto armed = WhenModal<CUniMisDialog>([&](CUniMisDialog* u) {
            QTreeWidget* list = u->list();
            // First case: A1 is inserted with Ctrl+Ins while nothing is held. Then the other user
            // locks kg's row, and renaming kg to KGM with Ctrl+S is refused once and done on the
            // second press.
            if (c.insertFirst) {
                u->edit(1201)->clear();
                QTest::keyClicks(u->edit(1201), QStringLiteral("A1"));
                QTest::keyClick(u->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
                Command lock(other.session());
                EXPECT_TRUE(lock.open(QStringLiteral("SELECT IDUM FROM UnMis WHERE IDUM = ? FOR UPDATE"), {kg}));
                // Finds the row whose data is kg's id and makes it current, so Ctrl+S renames kg.
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == kg)
                        list->setCurrentItem(list->topLevelItem(i));
                u->edit(1201)->clear();
                QTest::keyClicks(u->edit(1201), QStringLiteral("KGM"));
                QTest::keyClick(u->edit(1201), Qt::Key_S, Qt::ControlModifier);
                QTest::keyClick(u->edit(1201), Qt::Key_S, Qt::ControlModifier);
            } else {
                // Second case: the table is held in share mode, so the first insert of A2 is
                // refused and the second, after the message, goes through.
                EXPECT_TRUE(Command(other.session()).execute(QStringLiteral("LOCK TABLE UnMis IN SHARE MODE")));
                u->edit(1201)->clear();
                QTest::keyClicks(u->edit(1201), QStringLiteral("A2"));
                QTest::keyClick(u->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
                QTest::keyClick(u->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
            }
            done = true;
            u->accept();
        });
        // Called with no parent, in the session's open transaction.
        ASSERT_TRUE(articoli::RunUnitsDialog(nullptr, m_session));
        EXPECT_TRUE(done);
        // Exactly one busy message: the second try raises no message.
        EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
        ASSERT_TRUE(m_session.commit());
        // Counted on a separate connection after the commit, so each count is of committed rows.
        // A1 and KGM (or A2) are each stored once; lower() is used because the editor stores codes
        // in capitals.
        if (c.insertFirst) {
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE lower(Sigla) = 'a1'")), 1);
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE lower(Sigla) = 'kgm'")), 1);
        } else {
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE lower(Sigla) = 'a2'")), 1);
        }
    }
}

TEST_P(ArticoloDialogTest, UnitsStillInUseAreNotDeleted)
{
    // The units are cleared, so the list holds only the five made here, in order A to E.
    exec(QStringLiteral("DELETE FROM UnMis"));
    // A is used by an item, B by a stock movement, C by an order. D and E are free; D has no
    // description.
    const int a = unit(QStringLiteral("A"), QStringLiteral("Item unit"));
    const int b = unit(QStringLiteral("B"), QStringLiteral("Movement unit"));
    const int c = unit(QStringLiteral("C"), QStringLiteral("Order unit"));
    const int d = unit(QStringLiteral("D"));
    const int e = unit(QStringLiteral("E"), QStringLiteral("Free"));
    item(QStringLiteral("I1"), {}, a);
    // Bare rows in the movement and order tables, there only so the check finds B and C in use.
    exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt) VALUES (0, 1, ?, 1)"), {b});
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt) VALUES (0, 1, ?, 1)"), {c});
    CUniMisDialog dlg;
    dlg.m_session = m_session;
    dlg.show();
    // Shown with no unit handed in, the editor selects the first one.
    EXPECT_EQ(dlg.m_nIDUM, a);   // from the ribbon: the first unit
    QTreeWidget* list = dlg.list();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    struct Case { int row; const char* message; };
    const Case refused[] = {{0, "Item unit currently used in items, failed to continue!"},
                            {1, "Movement unit currently used in stock movements, failed to continue!"},
                            {2, "Order unit currently used in orders, failed to continue!"}};
    // Ctrl+Del on each unit in use gives its own message and deletes nothing, so the list stays at
    // five.
    for (const Case& r : refused) {
        MessageRecorder messages;
        list->setCurrentItem(list->topLevelItem(r.row));
        QTest::keyClick(dlg.edit(1201), Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(messages.texts(), QStringList{r.message});
        EXPECT_EQ(list->topLevelItemCount(), 5);
    }
    {
        MessageRecorder messages;
        // Declining the confirmation deletes nothing. Accepting it removes E, and the row before,
        // D, becomes current with an empty description edit.
        messages.answer(IDNO);
        list->setCurrentItem(list->topLevelItem(4));
        dlg.OnDelete();   // asked and declined
        EXPECT_EQ(messages.texts(), QStringList{"Permanently delete the unit of measure: Free?"});
        messages.answer(IDYES);
        dlg.OnDelete();
        EXPECT_EQ(list->topLevelItemCount(), 4);
        EXPECT_EQ(dlg.m_nIDUM, d);   // the row before takes the selection, without a description
        EXPECT_EQ(dlg.edit(1201)->text(), QStringLiteral("D"));
        EXPECT_EQ(dlg.edit(1202)->text(), QString());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE IDUM = ?"), {e}), 0);

    // Ctrl+Ins inserts what the edits hold; Ctrl+S without a selection says so.
    dlg.edit(1201)->setText(QStringLiteral("pz"));
    QTest::keyClick(dlg.edit(1202), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->selectedItems().front()->text(0), QStringLiteral("PZ"));
    // With no selection, Ctrl+S on the list only says what to select.
    list->clearSelection();
    MessageRecorder messages;
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Select the unit of measure to edit!"});
}

TEST_P(ArticoloDialogTest, TheUnitsEditorKeepsItsColumnWidths)
{
    {
        CUniMisDialog dlg;
        dlg.m_session = m_session;
        dlg.show();
        EXPECT_EQ(dlg.list()->columnWidth(0), 100);
        EXPECT_EQ(dlg.list()->columnWidth(1), 150);
        dlg.list()->setColumnWidth(0, 10);
        dlg.list()->setColumnWidth(1, 90);
    }
    // The first column, set to 10, comes back as 20, while 90 is kept. Widths also start at 100
    // and 150 when nothing is stored.
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColUMis0, 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColUMis1, 0), 90);
}

// A reader on a serial port: the pseudo-terminal plays the device, and the frame stub lends the
// port while the dialog is open.
TEST_P(ArticoloDialogTest, TheSerialReaderFillsTheBarcodeAsRead)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    pty.setAsReader();
    FrameStub frame;
    App().m_pMainWnd = &frame;
    auto dlg = open();
    // The port is borrowed from the frame, so Enter is not tied to a keyboard reader, and OK reads
    // "Save" without the F2 hint.
    ASSERT_TRUE(dlg->m_phSerial && dlg->m_phSerial->isOpen());
    EXPECT_FALSE(dlg->m_bKeyboardReader);
    EXPECT_TRUE(dlg->m_bBorrowedReader);
    EXPECT_EQ(dlg->okButton()->text(), QStringLiteral("Save"));
    struct Case { QByteArray sent; QString field; };
    // A line ends with CR, LF or both. "+" followed by a capital becomes that letter in lower
    // case, while "+1" stays. Scanned codes get no check digit.
    const Case cases[] = {
        {"ABC+1\r\n", "ABC+1"},
        {"+A+B\r\n", "ab"},
        {"9638507\r\n", "9638507"},              // no check digit for a scanned code
        {"+A+B+C+D+E+F+G+H+I\r\n", "abcdefghi"},
        {"5901234123457\r\n", "5901234123457"},
        {"4006381\r", "4006381"},
        {"96385074\n", "96385074"},
    };
    for (const Case& c : cases) {
        // The edit holds text before each read, to show the scan replaces it rather than appending
        // to it.
        dlg->edit(1004)->setText(QStringLiteral("typed before"));
        pty.send(c.sent);
        // OnTimer is called by hand, so the read happens right after the bytes are sent instead of
        // on a timer.
        dlg->OnTimer();
        EXPECT_EQ(dlg->edit(1004)->text(), c.field) << c.sent.toStdString();
    }
    dlg->reject();
    // The frame is asked to lend the port (1) on open and to take it back (0) on close, in that
    // order.
    EXPECT_EQ(frame.received, (std::vector<std::pair<unsigned, WPARAM>>{{WM_BORROW_LETTORE, 1}, {WM_BORROW_LETTORE, 0}}));

    // A frame that had no port open gets nothing back.
    frame.received.clear();
    frame.answer = 0;
    auto second = open();
    second->reject();
    EXPECT_EQ(frame.received, (std::vector<std::pair<unsigned, WPARAM>>{{WM_BORROW_LETTORE, 1}}));
}

TEST_P(ArticoloDialogTest, EnterAndF2WithEachKindOfReader)
{
    // A keyboard-wedge reader: Enter never saves, F2 does.
    auto keyboard = open();
    EXPECT_TRUE(keyboard->m_bKeyboardReader);
    EXPECT_EQ(keyboard->okButton()->text(), QStringLiteral("Save (F2)"));
    fill(*keyboard, QStringLiteral("K1"));
    // Enter in the barcode and in the notes neither saves nor closes the dialog.
    QTest::keyClick(keyboard->edit(1004), Qt::Key_Return);
    QTest::keyClick(keyboard->notesEdit(), Qt::Key_Return);
    EXPECT_TRUE(keyboard->isVisible());
    // Ctrl+Enter puts a line break in the notes, and the break is saved with them.
    QTest::keyClick(keyboard->notesEdit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(keyboard->notesEdit()->toPlainText(), QStringLiteral("\n"));
    QTest::keyClick(keyboard->edit(1001), Qt::Key_F2);
    EXPECT_EQ(keyboard->result(), QDialog::Accepted);
    EXPECT_EQ(keyboard->Notes.value, QStringLiteral("\n"));

    // A serial reader (even one that does not open): Enter saves.
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/no-such-reader"));
    auto serial = open();
    EXPECT_FALSE(serial->m_bKeyboardReader);
    fill(*serial, QStringLiteral("S1"));
    QTest::keyClick(serial->edit(1004), Qt::Key_Return);
    EXPECT_EQ(serial->result(), QDialog::Accepted);
}

// Labels, the tax-in-price check box and a new item's default rate follow the company country,
// matched without regard to case.
TEST_P(ArticoloDialogTest, TaxTextsFollowTheCompanyCountry)
{
    struct Case { const char* country; const char* label; const char* check; const char* rate; };
    const Case cases[] = {
        {"Canada", "&HST", "HS&T in price", "5%"},          {"CANADA", "&HST", "HS&T in price", "5%"},
        {"Australia", "&GST", "GS&T in price", "10%"},      {"new zealand", "&GST", "GS&T in price", "15%"},
        {"United States", "&Sales Tax", "Sales &Tax in price", "0%"},
        {"South Africa", "&VAT", "VA&T in price", "14%"},
        {"United Kingdom", "&VAT", "VA&T in price", "20%"}, {"Italy", "&VAT", "VA&T in price", "20%"},
    };
    const int id = item(QStringLiteral("T1"));
    // A stored rate of 10%, which an opened item must show whatever the country.
    exec(QStringLiteral("UPDATE Articoli SET Iva = 0.1 WHERE IDArticolo = ?"), {id});
    for (const Case& c : cases) {
        // The country is read each time a dialog opens, so each case writes it first.
        Profile::writeString(keys::Azienda, keys::Paese, QString::fromLatin1(c.country));
        auto dlg = open();
        EXPECT_EQ(dlg->label(1141)->text(), QString::fromLatin1(c.label)) << c.country;
        EXPECT_EQ(dlg->checkBox(1096)->text(), QString::fromLatin1(c.check)) << c.country;
        EXPECT_EQ(dlg->combo(1179)->currentText(), QString::fromLatin1(c.rate)) << c.country;
        auto edited = open(id);   // a stored item keeps its own rate
        EXPECT_EQ(edited->combo(1179)->currentText(), QStringLiteral("10.00%"));
    }
}

// The serial-code option needs a Yes to be switched on, and once the item is stored with it, the
// option can no longer be changed.
TEST_P(ArticoloDialogTest, TheSerialCodeOptionIsConfirmedAndLockedOnceStored)
{
    auto dlg = open();
    QCheckBox* imei = dlg->checkBox(1150);
    // Answering No leaves the box clear. Exactly one Yes/No warning is asked.
    MessageRecorder messages;
    messages.answer(IDNO);
    click(imei);
    EXPECT_FALSE(imei->isChecked());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("Attention, use this feature with caution")));
    EXPECT_EQ(messages.messages[0].buttons, MsgButtons::YesNo);
    messages.answer(IDYES);
    click(imei);
    EXPECT_TRUE(imei->isChecked());
    fill(*dlg, QStringLiteral("IM1"));
    ASSERT_TRUE(save(*dlg));
    EXPECT_TRUE(dlg->Imei);
    // Saved to the database and reopened: still ticked, and disabled.
    const int id = articoli::Save(m_session, 0, *dlg);
    auto stored = open(id);
    EXPECT_TRUE(stored->checkBox(1150)->isChecked());
    EXPECT_FALSE(stored->checkBox(1150)->isEnabled());
}

// The supplier combo lists suppliers only, sorted by name. Next to it are a code search, insert
// and edit through the registered openers, and a find that wraps around.
TEST_P(ArticoloDialogTest, SupplierListSearchAndCommands)
{
    // A worker and a customer, both with codes starting "SUP", must not be listed. Beta and Gamma
    // are.
    party(QStringLiteral("Alpha worker"), QStringLiteral("SUP1"), 0, 1);
    party(QStringLiteral("Alpha customer"), QStringLiteral("SUP2"), 1);
    const int beta = party(QStringLiteral("Beta"), QStringLiteral("SUP3"));
    const int gamma = party(QStringLiteral("Gamma"));
    std::vector<int> edited;
    // The insert opener adds Delta; the edit opener records the id and renames the party to
    // Aardvark with no code.
    recorddialogs::SetPartyOpeners({
        [this](QWidget*, const Session& s, bool customer) -> std::optional<recorddialogs::PartySaved> {
            EXPECT_FALSE(customer);
            Command(s).execute(QStringLiteral("INSERT INTO CliFor (RagSoc, Codice, CliFor, Operaio) "
                                              "VALUES ('Delta', 'DEL', 0, 0)"));
            return recorddialogs::PartySaved{lastId("CliFor", "IDCliFor"), QStringLiteral("Delta"), QStringLiteral("DEL")};
        },
        [&edited](QWidget*, const Session&, int id) -> std::optional<recorddialogs::PartySaved> {
            edited.push_back(id);
            return recorddialogs::PartySaved{id, QStringLiteral("Aardvark"), QString()};
        },
    });
    auto dlg = open();
    QComboBox* suppliers = dlg->combo(1265);
    QStringList names;
    for (int i = 0; i < suppliers->count(); ++i)
        names << suppliers->itemText(i);
    // "<Nobody>" comes first, then the suppliers in name order.
    EXPECT_EQ(names, (QStringList{"<Nobody>", "Beta", "Gamma"}));
    CDialogToolbar* tools = dlg->toolbar(7);
    // Edit (3131) is off while <Nobody> is selected; find (3132) is on.
    EXPECT_FALSE(tools->isButtonEnabled(3131));
    EXPECT_TRUE(tools->isButtonEnabled(3132));

    // The code search passes over the worker and the customer.
    typeInto(dlg->edit(1266), QStringLiteral("su"));
    EXPECT_EQ(suppliers->currentData().toInt(), beta);
    EXPECT_EQ(dlg->edit(1266)->text(), QStringLiteral("SUP3"));
    EXPECT_EQ(dlg->edit(1266)->selectedText(), QStringLiteral("P3"));
    EXPECT_TRUE(tools->isButtonEnabled(3131));

    // Delta sorts between Beta and Gamma, at index 2, and takes the selection and its code.
    tools->button(3130)->click();   // insert: sorted into the list and selected
    EXPECT_EQ(suppliers->currentText(), QStringLiteral("Delta"));
    EXPECT_EQ(suppliers->currentIndex(), 2);
    EXPECT_EQ(dlg->edit(1266)->text(), QStringLiteral("DEL"));

    suppliers->setCurrentIndex(suppliers->findData(gamma));
    // The edit opener is called with Gamma's id. As Aardvark it moves up to index 1, and its empty
    // code clears the code edit.
    tools->button(3131)->click();   // edit: renamed, so it moves to its new place
    EXPECT_EQ(edited, std::vector<int>{gamma});
    EXPECT_EQ(suppliers->currentIndex(), 1);
    EXPECT_EQ(suppliers->currentText(), QStringLiteral("Aardvark"));
    EXPECT_EQ(dlg->edit(1266)->text(), QString());

    // Find by name, from the entry after the selection, around the end.
    auto find = [&](const QString& text) {
        auto armed = WhenModal<CTrovaDialog>([text](CTrovaDialog* t) {
            t->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(text);
            t->accept();
        });
        tools->button(3132)->click();
    };
    MessageRecorder messages;
    // From Aardvark, "BE" finds Beta. From Beta, "aa" wraps around to Aardvark, with no message.
    find(QStringLiteral("BE"));
    EXPECT_EQ(suppliers->currentData().toInt(), beta);
    EXPECT_EQ(dlg->edit(1266)->text(), QStringLiteral("SUP3"));
    find(QStringLiteral("aa"));
    EXPECT_EQ(suppliers->currentText(), QStringLiteral("Aardvark"));
    EXPECT_TRUE(messages.messages.empty());
    // Text that matches nothing, and empty text, each give "Supplier not found!".
    find(QStringLiteral("zz"));
    find(QString());
    EXPECT_EQ(messages.texts(), (QStringList{"Supplier not found!", "Supplier not found!"}));

    fill(*dlg, QStringLiteral("F1"));
    ASSERT_TRUE(save(*dlg));
    // Aardvark keeps Gamma's id, so that is what is saved.
    EXPECT_EQ(dlg->IDFornitore, gamma);
}

TEST_P(ArticoloDialogTest, OpenersStoreNewAndEditedItems)
{
    // The id of the "pcs" unit, to check what is stored.
    const int pcs = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'pcs'")).toInt();
    // With no openers registered, NewItem gives back nothing and opens no dialog.
    EXPECT_FALSE(recorddialogs::NewItem(nullptr, m_session));   // no opener registered yet
    // The dialog opens with the handed-in barcode. The callback fills it in with a negative
    // initial stock and pcs, then clicks OK.
    auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
        EXPECT_EQ(d->edit(1004)->text(), QStringLiteral("590123412345"));
        d->edit(1000)->setText(QStringLiteral("NEW1"));
        d->edit(1001)->setText(QStringLiteral("New thing"));
        d->edit(1003)->setText(QStringLiteral("12.5"));
        d->edit(1158)->setText(QStringLiteral("-3"));
        d->combo(1002)->setCurrentIndex(d->combo(1002)->findText(QStringLiteral("pcs")));
        d->okButton()->click();
    });
    // The openers go through the item dialog, which saves to the database.
    recorddialogs::SetItemOpeners({&articoli::NewItemFromDialog, &articoli::EditItemFromDialog});
    const auto saved = recorddialogs::NewItem(nullptr, m_session, QStringLiteral("590123412345"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->matricola, QStringLiteral("NEW1"));
    EXPECT_EQ(saved->codBarre, QStringLiteral("590123412345"));
    articoli::ArticoloRecord stored = Got(articoli::Read(m_session, saved->id)).value_or(articoli::ArticoloRecord());
    EXPECT_EQ(stored.IDUM, pcs);
    // 12.5 is stored as 125000 units; the initial stock of −3 becomes the stock on hand.
    EXPECT_EQ(stored.Prezzo, Money::fromUnits(125000));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {saved->id}).toDouble(),
                     -3);

    // Saved unchanged, a price with four decimals keeps them.
    exec(QStringLiteral("UPDATE Articoli SET Prezzo = 1.2345, Ricarico = 0.33333 WHERE IDArticolo = ?"), {saved->id});
    auto armed2 = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
        EXPECT_EQ(d->edit(1003)->text(), QStringLiteral("$ 1.23"));
        d->okButton()->click();
    });
    ASSERT_TRUE(recorddialogs::EditItem(nullptr, m_session, saved->id));
    stored = Got(articoli::Read(m_session, saved->id)).value_or(articoli::ArticoloRecord());
    EXPECT_EQ(stored.Prezzo, Money::fromUnits(12345));
    EXPECT_NEAR(stored.Ricarico, 0.33333, 1e-6);
    // The openers are cleared, so no later test inherits them.
    recorddialogs::SetItemOpeners({});
}

// An item the database refuses inside the caller's transaction is reported
// and leaves that transaction usable for what the caller does next.
TEST_P(ArticoloDialogTest, ARefusedSaveKeepsTheCallersTransactionUsable)
{
    // A unique index on description makes the database itself refuse a second "Anchor".
    exec(QStringLiteral("CREATE UNIQUE INDEX UX_Test_Descrizione ON Articoli (Descrizione)"));
    exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione) VALUES ('A', 'Anchor'), ('B', 'Bolt')"));
    const int bolt = scalar(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE Matricola = 'B'")).toInt();
    // Each callback sets a description and clicks OK.
    const auto describe = [](const char* text) {
        return [text](CArticoloDialog* d) {
            d->edit(1001)->setText(QString::fromLatin1(text));
            d->okButton()->click();
        };
    };
    // The caller's transaction; the refusal must not end it.
    ASSERT_TRUE(m_session.startTransaction());
    {
        MessageRecorder messages;
        auto armed = WhenModal<CArticoloDialog>(describe("Anchor"));
        // The refused save is reported with one message, and nothing is returned.
        EXPECT_FALSE(articoli::EditItemFromDialog(nullptr, m_session, bolt));
        EXPECT_EQ(messages.texts(), QStringList{"Unable to save the data of the item!"});
    }
    // The transaction is still open and usable: the next edit saves inside it, and the commit
    // keeps it.
    EXPECT_TRUE(m_session.isTransactionActive());
    auto armed = WhenModal<CArticoloDialog>(describe("Big bolt"));
    EXPECT_TRUE(articoli::EditItemFromDialog(nullptr, m_session, bolt));
    ASSERT_TRUE(m_session.commit());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Descrizione FROM Articoli WHERE IDArticolo = ?"), {bolt}).toString(),
              QStringLiteral("Big bolt"));
}

// Another program holds what the item's save needs and lets go while the user
// reads the message: the dialog stays open with what was typed, and Save
// stores it once; given up, nothing of it is stored. Inside an editor's
// transaction the editor's work before it stays whole.
TEST_P(ArticoloDialogTest, ASaveRefusedForAPassingReasonKeepsTheDialogOpen)
{
    // The item every case edits. Each case keeps it the only item, as checked at the end.
    const int bolt = item(QStringLiteral("B1"), QStringLiteral("111"));
    const QString cs = m_db->connectionString();
    // Table: another program holds the table's writes. Row: another connection holds the item's
    // row. StatementTimeout: the server cancels the statement while it waits on the row.
    enum class Hold { Table, Row, StatementTimeout };
    struct Case { const char* name; Hold hold; bool insideEditor; bool giveUp; };
    const Case cases[] = {
        {"the table held, saved again", Hold::Table, false, false},
        {"the table held, given up", Hold::Table, false, true},
        {"the item held, saved again", Hold::Row, false, false},
        {"the item held inside an editor", Hold::Row, true, false},
        {"a statement timeout inside an editor", Hold::StatementTimeout, true, false},
    };
    // Numbers each case's description, barcode and unit, so one case's stored rows cannot be taken
    // for another's.
    int n = 0;
    for (const Case& c : cases) {
        // On SQLite only another program's write transaction on the file; the
        // editor's own transaction would hold it first. On the server the
        // editor has read the items: another program could not take them whole.
        if (GetParam() == Engine::SQLite && (c.hold != Hold::Table || c.insideEditor))
            continue;
        SCOPED_TRACE(c.name);
        const QString description = QStringLiteral("Bolt %1").arg(++n);
        if (c.insideEditor) {
            ASSERT_TRUE(m_session.startTransaction());
            unit(QStringLiteral("U%1").arg(n));   // what the editor wrote before
        }
        // Releasing it is harmless when nothing was held, which lets the message handler release
        // it in every case.
        HeldWrites table;
        std::optional<OtherUser> row;   // the item's record held by another user
        if (c.hold != Hold::Table)
            row.emplace(cs);
        MessageRecorder messages;
        // Showing the message lets go of what was held, so a second Save finds it free.
        messages.whileShown([&](const MessageRecorder::Entry&) {
            table.release();
            if (row)
                row->session().abort();
        });
        bool stayed = false;
        QString barcode;
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            d->edit(1001)->selectAll();
            QTest::keyClicks(d->edit(1001), description);
            d->edit(1004)->selectAll();
            QTest::keyClicks(d->edit(1004), QStringLiteral("BX%1").arg(n));
            barcode = d->edit(1004)->text();
            // The hold is taken inside the callback, after the dialog is open and its lists have
            // been read, so only the save runs into it.
            if (c.hold == Hold::Table) {
                EXPECT_TRUE(table.hold(m_session, cs, "articoli"));
            } else {
                Command lock(row->session());
                EXPECT_TRUE(lock.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo = ? FOR UPDATE"),
                                      {bolt}));
                // Row: a 200 ms lock wait fails as busy. StatementTimeout: the lock wait is 5 s
                // but the statement limit is 300 ms, so the server cancels first and its own text
                // is shown.
                exec(c.hold == Hold::Row ? QStringLiteral("SET lock_timeout = '200ms'")
                                         : QStringLiteral("SET lock_timeout = '5s'"));
                if (c.hold == Hold::StatementTimeout)
                    exec(QStringLiteral("SET statement_timeout = '300ms'"));
            }
            // The first Save is refused. The dialog must stay open with both typed values. Then,
            // unless giving up, a second Save stores them.
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            stayed = d->isVisible() && d->edit(1001)->text() == description && d->edit(1004)->text() == barcode;
            if (stayed && !c.giveUp)
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        // On a PostgreSQL server the statement limit is reset right after the call, so later
        // statements are not cancelled.
        const auto saved = articoli::EditItemFromDialog(nullptr, m_session, bolt);
        if (GetParam() == Engine::PostgreSQL)
            exec(QStringLiteral("SET statement_timeout = 0"));
        EXPECT_TRUE(stayed);
        // One message: the server's cancel text, or the busy text.
        ASSERT_EQ(messages.texts().size(), 1);
        if (c.hold == Hold::StatementTimeout)
            EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("canceling statement due to statement timeout")))
                << messages.texts()[0].toStdString();
        else
            EXPECT_EQ(messages.texts()[0], LoadString(IDS_DATABASE_BUSY));
        EXPECT_EQ(saved.has_value(), !c.giveUp);
        if (c.insideEditor)
            ASSERT_TRUE(m_session.commit());
        // Counted on another connection: the typed values are stored once when saved again, and
        // not at all when given up. The editor's unit stays in every case.
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE Descrizione = '%1' AND CodBarre = '%2'")
                                     .arg(description, barcode)),
                  c.giveUp ? 0 : 1);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Articoli")), 1);
        if (c.insideEditor)
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'U%1'").arg(n)), 1);
    }
}

namespace {
// What a read refused by another program's lock, or stopped by the server,
// is told as; an engine's other refusal names only what could not be read.
QString unreadable(const char* what, DbFailure kind)
{
    // Busy and Cancelled name the cause; any other failure names only what could not be read.
    switch (kind) {
    case DbFailure::Busy:
        return QStringLiteral("Unable to read %1: the database is in use by another user or program").arg(QLatin1String(what));
    case DbFailure::Cancelled:
        return QStringLiteral("Unable to read %1: the database server stopped the read (canceling statement due to "
                              "statement timeout)").arg(QLatin1String(what));
    default: return QStringLiteral("Unable to read %1 from the database!").arg(QLatin1String(what));
    }
}

// The statements that read a table, as the server would stop them.
std::function<bool(const QString&)> readsOf(const char* table)
{
    // The trailing space keeps "FROM UnMis " from matching a longer table name. Only statements
    // starting with SELECT are matched, so deletes and updates run as usual.
    const QString from = QStringLiteral("FROM %1 ").arg(QLatin1String(table));
    return [from](const QString& sql) { return sql.startsWith(QLatin1String("SELECT")) && sql.contains(from); };
}
}

// The item dialog, from the items list or inside an editor's transaction,
// never opens with a list it could not read: it would show the item's
// group, ward, rack or supplier empty, and Save would store them empty. It
// tells why and does not open; the editor's work stands, and once the cause
// is gone the dialog opens and Save keeps what the item holds.
TEST_P(ArticoloDialogTest, ADialogWhoseListsCannotBeReadDoesNotOpen)
{
    // A refused read of any list the dialog shows keeps the dialog shut. Afterwards it opens with
    // the item's values, and Save leaves them as they were.
    const QString cs = m_db->connectionString();
    const int kg = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'")).toInt();
    const int bolt = item(QStringLiteral("B1"), {}, kg);
    const int food = lookup("Categorie", "Categoria", QStringLiteral("Food"));
    const int tools = lookup("Gruppi", "Gruppo", QStringLiteral("Tools"));
    const int left = lookup("Reparti", "Reparto", QStringLiteral("Left"));
    const int top = lookup("Scaffali", "Scaffale", QStringLiteral("Top"));
    const int beta = party(QStringLiteral("Beta"), QStringLiteral("SUP3"));
    exec(QStringLiteral("UPDATE Articoli SET IDCategoria = ?, IDGruppo = ?, IDReparto = ?, IDScaffale = ?, "
                        "IDFornitore = ? WHERE IDArticolo = ?"),
         {food, tools, left, top, beta, bolt});
    // The six stored ids joined into one string, compared before and after each case.
    const QString stored = QStringLiteral("SELECT IDUM || ' ' || IDCategoria || ' ' || IDGruppo || ' ' || IDReparto "
                                          "|| ' ' || IDScaffale || ' ' || IDFornitore FROM Articoli WHERE IDArticolo = %1")
                               .arg(bolt);
    const QString before = scalar(stored).toString();

    // Held: another program's lock. Refused: a read refused on purpose. Renamed: the table is
    // renamed away, which the engine reports as a failure of another kind.
    enum class How { Refused, Held, Renamed };
    struct Case { const char* name; const char* table; const char* what; How how; DbFailure kind; bool insideEditor; bool newItem; };
    const Case cases[] = {
        {"the groups held by another program", "Gruppi", "the groups", How::Held, DbFailure::Busy, false, false},
        {"the groups held, inside an editor", "Gruppi", "the groups", How::Held, DbFailure::Busy, true, false},
        {"the groups held, a new item", "Gruppi", "the groups", How::Held, DbFailure::Busy, false, true},
        {"the units held", "UnMis", "the units of measure", How::Refused, DbFailure::Busy, false, false},
        {"the categories stopped, inside an editor", "Categorie", "the categories", How::Refused, DbFailure::Cancelled, true, false},
        {"the racks held, inside an editor", "Scaffali", "the racks", How::Refused, DbFailure::Busy, true, false},
        {"the suppliers stopped", "CliFor", "the suppliers", How::Refused, DbFailure::Cancelled, false, false},
        {"the item stopped, inside an editor", "Articoli", "the item", How::Refused, DbFailure::Cancelled, true, false},
        {"the wards gone from under it, inside an editor", "Reparti", "the wards", How::Renamed, DbFailure::Other, true, false},
        {"the wards gone from under it, a new item", "Reparti", "the wards", How::Renamed, DbFailure::Other, false, true},
    };
    int n = 0;
    // The editor's own unit is named E1, E2 and so on, so each case's row can be counted apart.
    for (const Case& c : cases) {
        // A SQLite file's writer never keeps a reader out.
        if (c.how == How::Held && GetParam() == Engine::SQLite)
            continue;
        SCOPED_TRACE(c.name);
        const QString mine = QStringLiteral("E%1").arg(++n);
        if (c.insideEditor) {
            ASSERT_TRUE(m_session.startTransaction());
            unit(mine);   // what the editor wrote before
        }
        // One cause per case, taken before the dialog is asked for.
        HeldWrites held;
        if (c.how == How::Held)
            ASSERT_TRUE(held.hold(m_session, cs, c.table));
        if (c.how == How::Renamed)
            exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1Away").arg(QLatin1String(c.table)));
        if (c.how == How::Refused)
            RefuseStatementsForTest(readsOf(c.table), c.kind);
        // The guard lifts the refusal even if an ASSERT leaves the loop early.
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        bool opened = false;
        std::optional<recorddialogs::ItemSaved> saved;
        {
            MessageRecorder messages;
            // If the dialog opened, the callback would close it and set the flag checked below.
            auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
                opened = true;
                d->reject();
            });
            saved = c.newItem ? articoli::NewItemFromDialog(nullptr, m_session, {})
                              : articoli::EditItemFromDialog(nullptr, m_session, bolt);
            // Lifted right after the call, so the checks and the retry below read normally.
            RefuseStatementsForTest(nullptr);
            EXPECT_EQ(messages.texts(), QStringList{unreadable(c.what, c.kind)});
        }
        EXPECT_FALSE(opened);
        EXPECT_FALSE(saved);
        // The hold is released and the table renamed back, so the same item can be opened again.
        held.release();
        if (c.how == How::Renamed)
            exec(QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(QLatin1String(c.table)));

        // Once the cause is gone it opens with every value, and Save keeps them.
        auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
            EXPECT_EQ(d->combo(1168)->currentText(), QStringLiteral("Tools"));
            EXPECT_EQ(d->combo(1265)->currentText(), QStringLiteral("Beta"));
            d->okButton()->click();
        });
        EXPECT_TRUE(articoli::EditItemFromDialog(nullptr, m_session, bolt));
        if (c.insideEditor) {
            EXPECT_TRUE(m_session.isTransactionActive());
            ASSERT_TRUE(m_session.commit());
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = '%1'").arg(mine)), 1);
        }
        // All six ids are as before, and there is still only one item.
        EXPECT_EQ(scalar(stored).toString(), before);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli")), 1);
    }
}

// Another program holds the items while Save is pressed, then lets go and
// deletes the item while the user reads why: the next Save tells the item is
// gone, once, and closes; nothing is stored under its key. Inside an
// editor's transaction on the server the item's row is what is held, and
// the editor's work stands.
TEST_P(ArticoloDialogTest, ASaveOfAnItemDeletedMeanwhileIsToldGoneOnce)
{
    // The item is deleted while the busy message is up. The next Save says it is gone, once, and
    // closes; nothing is stored under its id or its new description.
    const QString cs = m_db->connectionString();
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    const QString gone = QStringLiteral("The item no longer exists: it may have been deleted by another user.");
    for (const bool insideEditor : {false, true}) {
        // The editor's transaction holds a SQLite file's write lock: nobody deletes meanwhile.
        if (insideEditor && GetParam() == Engine::SQLite)
            continue;
        SCOPED_TRACE(insideEditor ? "inside an editor" : "from the items list");
        // A new item per round; the first round has already deleted its item.
        const int bolt = item(insideEditor ? QStringLiteral("B2") : QStringLiteral("B1"));
        if (insideEditor) {
            ASSERT_TRUE(m_session.startTransaction());
            unit(QStringLiteral("MINE"));
        }
        HeldWrites table;
        std::optional<OtherUser> row;
        MessageRecorder messages;
        // Only the busy message triggers the delete: the "gone" message that follows does nothing.
        messages.whileShown([&](const MessageRecorder::Entry& m) {
            if (m.text != busy)
                return;
            const auto remove = [bolt](Session& s) {
                return Command(s).execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {bolt});
            };
            // Inside an editor, the other connection holding the row deletes it and commits.
            // Outside, the table is released and the delete runs on a separate connection, waiting
            // for it to finish.
            if (row) {
                EXPECT_TRUE(remove(row->session()));
                EXPECT_TRUE(row->session().commit());
            } else {
                table.release();
                EXPECT_TRUE(Elsewhere(cs, remove).get());
            }
        });
        int saves = 0;
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            d->edit(1001)->selectAll();
            QTest::keyClicks(d->edit(1001), QStringLiteral("Big bolt"));
            if (insideEditor) {
                row.emplace(cs);
                Command lock(row->session());
                EXPECT_TRUE(lock.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo = ? FOR UPDATE"),
                                      {bolt}));
                exec(QStringLiteral("SET lock_timeout = '200ms'"));
            } else {
                EXPECT_TRUE(table.hold(m_session, cs, "articoli"));
            }
            // At most four clicks while the dialog is open. The expected count is two: one refused
            // as busy, one that reports the item gone and closes.
            for (; saves < 4 && d->isVisible(); ++saves)
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        // No result, the two messages in order, and the editor's unit kept after its commit.
        EXPECT_FALSE(articoli::EditItemFromDialog(nullptr, m_session, bolt));
        EXPECT_EQ(messages.texts(), (QStringList{busy, gone}));
        EXPECT_EQ(saves, 2);
        if (insideEditor) {
            ASSERT_TRUE(m_session.commit());
            EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'MINE'")), 1);
        }
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo = %1 OR "
                                                "Descrizione = 'Big bolt'").arg(bolt)),
                  0);
    }
}

// The category and group typed for a new item go with it: the item's save
// refused and given up leaves neither stored, also outside any editor;
// saved again, both are stored once with the item.
TEST_P(ArticoloDialogTest, NamesTypedForANewItemGoWithItWhole)
{
    // Only the item's insert is refused, once, with Busy. Showing the message lifts the refusal,
    // so a second Save goes through.
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    struct Case { const char* name; bool insideEditor; bool giveUp; };
    const Case cases[] = {
        {"from the items list, given up", false, true},
        {"from the items list, saved again", false, false},
        {"inside an editor, given up", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("N%1").arg(++n);
        const QString category = QStringLiteral("Brand %1").arg(n);
        const QString group = QStringLiteral("Group %1").arg(n);
        if (c.insideEditor)
            ASSERT_TRUE(m_session.startTransaction());
        RefuseStatementsForTest([](const QString& sql) { return sql.startsWith(QLatin1String("INSERT INTO Articoli")); },
                                DbFailure::Busy);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        MessageRecorder messages;
        messages.whileShown([](const MessageRecorder::Entry&) { RefuseStatementsForTest(nullptr); });
        // The category text is selected first and replaced. The group edit is typed into directly;
        // both are new names.
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            QTest::keyClicks(d->edit(1000), code);
            QTest::keyClicks(d->edit(1001), QStringLiteral("Thing"));
            d->combo(1164)->lineEdit()->selectAll();
            QTest::keyClicks(d->combo(1164)->lineEdit(), category);
            QTest::keyClicks(d->combo(1168)->lineEdit(), group);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            // The refused first Save must leave the dialog open.
            EXPECT_TRUE(d->isVisible());
            if (c.giveUp)
                d->reject();
            else
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        const auto saved = articoli::NewItemFromDialog(nullptr, m_session, {});
        EXPECT_EQ(messages.texts(), QStringList{busy});
        EXPECT_EQ(saved.has_value(), !c.giveUp);
        if (c.insideEditor)
            ASSERT_TRUE(m_session.commit());
        // Given up, neither name is stored. Saved again, each is stored once and the new item
        // refers to both.
        const int stored = c.giveUp ? 0 : 1;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE Categoria = ?"), {category}), stored);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Gruppi WHERE Gruppo = ?"), {group}), stored);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli a INNER JOIN Categorie c ON c.IDCategoria = "
                                       "a.IDCategoria INNER JOIN Gruppi g ON g.IDGruppo = a.IDGruppo WHERE "
                                       "a.Matricola = ? AND c.Categoria = ? AND g.Gruppo = ?"),
                        {code, category, group}),
                  stored);
    }
}

// A list read again inside the dialog and refused (after "Delete unused"
// or the units editor) is told and stays as it was, the item's value
// selected: Save then stores what the item holds. "Delete unused" itself
// refused is told and deletes nothing; a units editor that cannot read the
// units does not open.
TEST_P(ArticoloDialogTest, AListReadAgainAndRefusedStaysAsItWas)
{
    // Lists read again inside the open dialog, when refused, keep their old contents and the
    // item's selection, so Save stores what the item already had.
    const QString cs = m_db->connectionString();
    const int kg = scalar(QStringLiteral("SELECT IDUM FROM UnMis WHERE Sigla = 'kg'")).toInt();
    const int units = count(QStringLiteral("SELECT COUNT(*) FROM UnMis"));
    const int top = lookup("Scaffali", "Scaffale", QStringLiteral("Top"));
    lookup("Scaffali", "Scaffale", QStringLiteral("Unused"));
    const int bolt = item(QStringLiteral("B1"), {}, kg);
    exec(QStringLiteral("UPDATE Articoli SET IDScaffale = ? WHERE IDArticolo = ?"), {top, bolt});
    enum class Act { DeleteUnused, UnitsEditor, UnitsEditorOpening };
    // refused: which statements to refuse. racksLeft: how many racks remain afterwards. It is 1
    // when the delete ran and only the read after it was refused, 2 when the delete itself was
    // refused.
    struct Case { const char* name; Act act; std::function<bool(const QString&)> refused; DbFailure kind;
                  bool insideEditor; QString told; int racksLeft; };
    const Case cases[] = {
        {"the racks read again, from the items list", Act::DeleteUnused, readsOf("Scaffali"), DbFailure::Busy,
         false, unreadable("the racks", DbFailure::Busy), 1},
        {"the racks read again, inside an editor", Act::DeleteUnused, readsOf("Scaffali"), DbFailure::Cancelled,
         true, unreadable("the racks", DbFailure::Cancelled), 1},
        {"the racks' delete, inside an editor", Act::DeleteUnused,
         [](const QString& sql) { return sql.startsWith(QLatin1String("DELETE FROM Scaffali")); }, DbFailure::Busy,
         true, LoadString(IDS_DATABASE_BUSY), 2},
        {"the units read again, inside an editor", Act::UnitsEditor, readsOf("UnMis"), DbFailure::Busy, true,
         unreadable("the units of measure", DbFailure::Busy), 2},
        {"the units read as the editor opens", Act::UnitsEditorOpening, readsOf("UnMis"), DbFailure::Cancelled,
         false, unreadable("the units of measure", DbFailure::Cancelled), 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A round that deleted Unused gets it back, so every round starts with two racks.
        if (count(QStringLiteral("SELECT COUNT(*) FROM Scaffali")) < 2)
            lookup("Scaffali", "Scaffale", QStringLiteral("Unused"));
        if (c.insideEditor)
            ASSERT_TRUE(m_session.startTransaction());
        const QString description = QStringLiteral("Bolt %1").arg(++n);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        MessageRecorder messages;
        bool unitsEditor = false;
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            d->edit(1001)->selectAll();
            QTest::keyClicks(d->edit(1001), description);
            // DeleteUnused: the refusal is set before toolbar 5, button 3128 is clicked.
            // UnitsEditor: it is set inside the editor, after the editor's own reads, so only the
            // item dialog's read on return fails. UnitsEditorOpening: it is set before the click,
            // so the editor cannot read and never opens.
            switch (c.act) {
            case Act::DeleteUnused:
                RefuseStatementsForTest(c.refused, c.kind);
                d->toolbar(5)->button(3128)->click();
                break;
            case Act::UnitsEditor: {
                auto units = WhenModal<CUniMisDialog>([&](CUniMisDialog* u) {
                    unitsEditor = true;
                    RefuseStatementsForTest(c.refused, c.kind);
                    u->accept();
                });
                d->toolbar(2)->button(3125)->click();
                break;
            }
            case Act::UnitsEditorOpening: {
                auto units = WhenModal<CUniMisDialog>([&](CUniMisDialog* u) {
                    unitsEditor = true;
                    u->reject();
                });
                RefuseStatementsForTest(c.refused, c.kind);
                d->toolbar(2)->button(3125)->click();
                break;
            }
            }
            // With the refusal lifted: Top and kg are still selected, and the lists keep their
            // earlier size even where a rack was deleted.
            RefuseStatementsForTest(nullptr);
            EXPECT_EQ(d->combo(1167)->currentText(), QStringLiteral("Top"));
            EXPECT_EQ(d->combo(1167)->count(), 2);
            EXPECT_EQ(d->combo(1002)->currentText(), QStringLiteral("kg"));
            EXPECT_EQ(d->combo(1002)->count(), units);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        // Every case ends saved. Exactly one message, and the editor shows only in the case where
        // its own reads were allowed.
        EXPECT_TRUE(articoli::EditItemFromDialog(nullptr, m_session, bolt));
        EXPECT_EQ(messages.texts(), QStringList{c.told});
        EXPECT_EQ(unitsEditor, c.act == Act::UnitsEditor);
        if (c.insideEditor)
            ASSERT_TRUE(m_session.commit());
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo = %1 AND IDScaffale = %2 "
                                                "AND IDUM = %3 AND Descrizione = '%4'")
                                     .arg(bolt).arg(top).arg(kg).arg(description)),
                  1);
        // The rack row holds Top, and the unit row kg, together with the new description.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Scaffali")), c.racksLeft);
    }
}

// The supplier the dialog listed, deleted by another user before Save: the
// item is never stored naming it. Save says the supplier is gone and the
// dialog stays with what was typed, so that another can be chosen.
TEST_P(ArticoloDialogTest, ASupplierDeletedMeanwhileIsToldGoneAndNotStored)
{
    // Gamma stays listed as the supplier to fall back on.
    const int beta = party(QStringLiteral("Beta"), QStringLiteral("SUP3"));
    const int gamma = party(QStringLiteral("Gamma"));
    const int bolt = item(QStringLiteral("B1"));
    const QString cs = m_db->connectionString();
    for (const bool newItem : {false, true}) {
        SCOPED_TRACE(newItem ? "a new item" : "a stored item");
        // A new item names Delta, made for this round; a stored item names Beta.
        const int supplier = newItem ? party(QStringLiteral("Delta")) : beta;
        const QString name = newItem ? QStringLiteral("Delta") : QStringLiteral("Beta");
        MessageRecorder messages;
        QStringList told;
        bool stayed = false;
        auto armed = WhenModal<CArticoloDialog>([&](CArticoloDialog* d) {
            if (newItem) {
                QTest::keyClicks(d->edit(1000), QStringLiteral("N1"));
                QTest::keyClicks(d->edit(1001), QStringLiteral("New"));
            }
            QTest::keyClicks(d->edit(1006), QStringLiteral("F-1"));
            d->combo(1265)->setCurrentIndex(d->combo(1265)->findText(name));
            // Another user deletes the supplier, which no item names yet.
            EXPECT_EQ(Elsewhere(cs, [supplier](Session& s) {
                          Command c(s);
                          return c.execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {supplier});
                      }).get(),
                      true);
            // The first Save is refused with the supplier-gone text. The typed text in 1006 is
            // still there. Choosing Gamma then lets the second Save go through.
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            told = messages.texts();
            stayed = d->isVisible() && d->edit(1006)->text() == QStringLiteral("F-1");
            d->combo(1265)->setCurrentIndex(d->combo(1265)->findText(QStringLiteral("Gamma")));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        const auto saved = newItem ? articoli::NewItemFromDialog(nullptr, m_session, {})
                                   : articoli::EditItemFromDialog(nullptr, m_session, bolt);
        ASSERT_TRUE(saved);
        EXPECT_EQ(told, QStringList{articoli::SupplierGoneText(name)});
        EXPECT_TRUE(stayed);
        // The saved item names Gamma, and nothing names the deleted supplier.
        EXPECT_EQ(scalar(QStringLiteral("SELECT IDFornitore FROM Articoli WHERE IDArticolo = ?"), {saved->id}).toInt(),
                  gamma);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDFornitore = ?"), {supplier}), 0);
    }
}

TEST_P(ArticoloDialogTest, ScreenshotsForALookByHand)
{
    // Runs only when the variable names a folder; the images are for looking at by hand, and
    // nothing is checked.
    const QString dir = qEnvironmentVariable("VORNA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VORNA_SCREENSHOT_DIR not set";
    party(QStringLiteral("Beta"), QStringLiteral("SUP3"));
    auto dlg = open();
    fill(*dlg, QStringLiteral("ART001"), QStringLiteral("Ballpoint pen, blue"));
    dlg->edit(1004)->setText(QStringLiteral("5901234123457"));
    dlg->edit(1003)->setText(QStringLiteral("100"));
    dlg->edit(1009)->setText(QStringLiteral("50%"));
    // The barcode is set to all digits for one image and to letters for the other, so both barcode
    // previews are captured.
    dlg->grab().save(dir + QStringLiteral("/item-dialog-ean13.png"));
    dlg->edit(1004)->setText(QStringLiteral("abc-39"));
    dlg->grab().save(dir + QStringLiteral("/item-dialog-code39.png"));
    CUniMisDialog units;
    units.m_session = m_session;
    units.show();
    units.grab().save(dir + QStringLiteral("/units-dialog.png"));
    // Set up directly, without an item dialog, with a price and a 50% markup to show.
    CRicaricoDialog markup;
    markup.m_curPrezzo = Money::fromUnits(1098000);
    markup.m_fRicarico = 0.5;
    markup.show();
    markup.grab().save(dir + QStringLiteral("/markup-dialog.png"));
}

// Runs every test once per database engine, which is what GetParam() compares against in the tests
// above.
VORNA_INSTANTIATE_ENGINES(ArticoloDialogTest);
