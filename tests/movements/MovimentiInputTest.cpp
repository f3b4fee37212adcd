/*
 * Drives the movement editor through its inputs the way a user would: keys typed into its code,
 * barcode, quantity and price fields, combo picks sent as activations, a pseudo-terminal playing a
 * serial barcode reader, and stubbed record dialogs that create or edit parties and products. Each
 * test opens a CMovimentiDialog on the fixture's session inside a held transaction. It then checks
 * the fields, the grid cells and the prices stored in SottoMovimenti. Every message box is
 * recorded, so an unexpected one fails the test. The record-dialog openers and the main window
 * pointer are process-wide, so tests install them themselves and TearDown clears them.
 */
#include "ModalHelper.h"
#include "MovementsFixture.h"
#include "MovimentiDialog.h"
#include "MovimentoEditor.h"
#include "PtyPair.h"
#include "RecordDialogs.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "ValutaDialog.h"
#include <QtCore/QBuffer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

using namespace movimenti;

// How the editor is given its products and parties: codes typed, barcodes
// read, the party and product commands, the prices it proposes and the
// document currency.
namespace {
class MovimentiInputTest : public MovementsTest {
protected:
    void SetUp() override
    {
        // Every test starts with the reader port set to Keyboard; only the serial reader test
        // points the profile at a real port, and it does so before opening the editor.
        MovementsTest::SetUp();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        // This held transaction is the one the editor works in; tests abort it to undo what the
        // editor wrote.
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    }
    void TearDown() override
    {
        // Openers and the main window pointer are global, and clearing them stops a later test
        // from calling lambdas or a Frame that captured this test's locals, which no longer exist.
        recorddialogs::SetPartyOpeners({});
        recorddialogs::SetItemOpeners({});
        App().m_pMainWnd = nullptr;
        MovementsTest::TearDown();
    }
    std::unique_ptr<CMovimentiDialog> open(int tipo, bool existing = false, double rate = 1.0)
    {
        // Opens a new movement of the given type and exchange rate, or a stored one when existing
        // is set. The dialog keeps pointers to the fixture's righe and ddt, so rows it inserts
        // appear in righe, and both must outlive it.
        auto d = std::make_unique<CMovimentiDialog>();
        d->m_session = m_session;
        d->m_nTipo = tipo;
        d->m_bExisting = existing;
        d->m_fValCambio = rate;
        d->m_strNumero = QStringLiteral("7/2026");
        d->m_pRighe = &righe;
        d->m_pDdtData = &ddt;
        d->show();
        return d;
    }
    static void type(QLineEdit* e, const QString& text)
    {
        // Select All then Delete clears the field through key events, so each call sees only the
        // typed text even when a completion left part of the field selected; typing key by key is
        // what triggers the editor's completion.
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    static QString cell(CMovimentiDialog& d, int row, int column) { return d.grid()->topLevelItem(row)->text(column); }
    static void pick(QComboBox* c, int index)
    {
        // setCurrentIndex does not emit activated, which Qt keeps for user picks; emitting it by
        // hand runs the editor's pick handlers as a mouse choice would.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    // An item with its codes and price columns; empty texts are NULL.
    int product(const char* description, const char* matricola, const char* codBarre, const char* price = "10",
                const char* codForn = "", std::optional<double> sconto = {}, std::optional<double> iva = 0.22,
                bool withUnit = true)
    {
        // An empty C string becomes a typed NULL text parameter, so a product without a barcode or
        // supplier code has NULL in that column.
        const auto text = [](const char* t) {
            return *t ? SqlParam(QString::fromLatin1(t)) : SqlParam::null(schema::ColKind::Text);
        };
        // Every product starts with 100 in stock, a price excluding VAT and no serial codes;
        // withUnit false leaves IDUM NULL, and a missing discount or VAT becomes a NULL real.
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre, CodForn, IDUM, Prezzo, Iva, IncIva, "
                            "Sconto, Imei, GiacInit) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 100)"),
             {text(matricola), QString::fromLatin1(description), text(codBarre), text(codForn),
              withUnit ? SqlParam(m_pcs) : SqlParam::null(schema::ColKind::Int),
              Money::fromInvariantString(QString::fromLatin1(price)),
              iva ? SqlParam(*iva) : SqlParam::null(schema::ColKind::Real),
              sconto ? SqlParam(*sconto) : SqlParam::null(schema::ColKind::Real)});
        return lastId("Articoli", "IDArticolo");
    }
    int discountedParty(const char* name, const char* codice, double sconto, bool customer = true)
    {
        // Creates a customer unless told otherwise, then sets its code and its discount as a
        // fraction, 0.20 standing for 20 %.
        const int id = party(QString::fromLatin1(name), customer);
        exec(QStringLiteral("UPDATE CliFor SET Codice = ?, Sconto = ? WHERE IDCliFor = ?"),
             {QString::fromLatin1(codice), sconto, id});
        return id;
    }
    QString stored(int idSottoMovimento)
    {
        // Reads the price as stored and passes it through Money, so it compares as invariant text
        // with four decimals, 100 as "100.0000". This is the price before the document rate is
        // applied to what is shown.
        return Money::fromDouble(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti WHERE IDSottoMovimento = ?"),
                                        {idSottoMovimento}).toDouble()).toInvariantString();
    }
    std::vector<int> righe;
    QStringList ddt = NewDdtData(Vendita);
};
}

TEST_P(MovimentiInputTest, CodesCompleteInPlaceAndFillTheRowEditor)
{
    MessageRecorder rec;
    // A small red JPEG made in memory becomes Zinc's photo, so the photo control has something to
    // show and later to clear.
    QByteArray jpeg;
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPG"));
    }
    const int zinc = product("Zinc", "AB1", "8001", "10", "S-77");
    // Brass has no unit of its own and no supplier code; both products match the prefix AB, and
    // Brass sorts first by description.
    const int brass = product("Brass", "AB2", "8002", "20", "", {}, 0.22, false);
    exec(QStringLiteral("UPDATE Articoli SET Foto = ? WHERE IDArticolo = ?"), {jpeg, zinc});
    auto d = open(Carico);
    QLineEdit* code = d->edit(1098);
    QComboBox* products = d->combo(1188);
    QComboBox* units = d->combo(1100);
    EXPECT_EQ(products->currentData().toInt(), brass);   // the first product in name order

    // AB matches both: the first in description order wins, its code completes
    // in place with the rest selected, and the row starts at one piece.
    pick(products, products->findText(QStringLiteral("Zinc")));
    // Picking Zinc loads its photo; asserting it here gives meaning to the later check that it
    // clears.
    ASSERT_FALSE(d->control(1076)->property("pixmap").value<QPixmap>().isNull());
    // A quantity of 5 is typed so the completion's reset to one piece can be seen.
    type(d->edit(1190), QStringLiteral("5"));
    type(code, QStringLiteral("ab"));
    EXPECT_EQ(products->currentData().toInt(), brass);
    EXPECT_EQ(code->text(), QStringLiteral("AB2"));
    // Only the completed tail stays selected, so the next keystroke overwrites it instead of
    // appending.
    EXPECT_EQ(code->selectedText(), QStringLiteral("2"));
    EXPECT_EQ(d->edit(1103)->text(), QStringLiteral("8002"));
    // Brass's supplier code is NULL, so that field is emptied.
    EXPECT_EQ(d->edit(1099)->text(), QString());
    EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 20.000"));
    EXPECT_EQ(units->currentIndex(), 0);   // no unit of its own: the first of the list
    // The photo of the product before does not stay.
    EXPECT_TRUE(d->control(1076)->property("pixmap").value<QPixmap>().isNull());

    // Deleting characters completes nothing; a prefix of no item changes nothing.
    QTest::keyClick(code, Qt::Key_Backspace);
    // Backspace removes the selected tail and then one more character each time, and never
    // completes again.
    EXPECT_EQ(code->text(), QStringLiteral("AB"));
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(code->text(), QStringLiteral("A"));
    // A price of 7 typed by hand shows that an unmatched code leaves the price alone.
    type(d->edit(1105), QStringLiteral("7"));
    type(code, QStringLiteral("zz"));
    EXPECT_EQ(code->text(), QStringLiteral("zz"));
    EXPECT_EQ(products->currentData().toInt(), brass);
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("7"));

    // The supplier's code and the barcode fill the other codes alike.
    type(d->edit(1099), QStringLiteral("s-"));
    // The prefix s- matches only Zinc's supplier code S-77, which also fills Zinc's product code
    // and its unit.
    EXPECT_EQ(products->currentData().toInt(), zinc);
    EXPECT_EQ(d->edit(1099)->text(), QStringLiteral("S-77"));
    EXPECT_EQ(code->text(), QStringLiteral("AB1"));
    EXPECT_EQ(units->currentText(), QStringLiteral("pcs"));
    // The barcode prefix 800 matches both 8001 and 8002; Brass wins again by description, with the
    // tail 2 selected.
    type(d->edit(1103), QStringLiteral("800"));
    EXPECT_EQ(products->currentData().toInt(), brass);
    EXPECT_EQ(d->edit(1103)->selectedText(), QStringLiteral("2"));

    // Picked in the list: the quantity stays, a product without unit keeps
    // the unit shown, the price is proposed again over what was typed.
    pick(products, products->findText(QStringLiteral("Zinc")));
    // Quantity 4 and price 99 are typed before Brass is picked. The pick keeps the quantity, keeps
    // pcs because Brass has no unit, and proposes Brass's price 20 over the 99.
    type(d->edit(1190), QStringLiteral("4"));
    type(d->edit(1105), QStringLiteral("99"));
    pick(products, products->findText(QStringLiteral("Brass")));
    EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("4"));
    EXPECT_EQ(units->currentText(), QStringLiteral("pcs"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 20.000"));
    // The whole walk must raise no message box.
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiInputTest, ASaleProposesPromotionAndDiscountsAsTheQuantityChanges)
{
    MessageRecorder rec;
    // Rossi's 20 % party discount combines with Bolt's 10 % item discount: 1 - 0.8 × 0.9 = 0.28,
    // the 28.00% expected below.
    discountedParty("Rossi", "R1", 0.20);
    const int bolt = product("Bolt", "B1", "", "10", "", 0.10);
    // An offer row for Bolt of the 3 x 2 kind that the later comment names, active.
    exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, Attivo, Sempre, TreXDue, DueXUno) VALUES (?, 1, 1, 1, 0)"), {bolt});
    product("Free", "F1", "", "10", "", {}, 0.0);
    auto d = open(Vendita);
    ASSERT_EQ(d->combo(1188)->currentData().toInt(), bolt);
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 10.000"));
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("28.00%"));
    // At three pieces the offer charges for two, 10 × 2 / 3 = 6.667 a piece; with 22 % VAT, 6.667
    // × 1.22 = 8.13 in the gross field.
    type(d->edit(1190), QStringLiteral("3"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 6.667"));
    EXPECT_EQ(d->edit(1198)->text(), QStringLiteral("€ 8.13"));
    // 3 x 2 at 10.00 for 30 pieces costs 200.00, not 30 times the price shown.
    type(d->edit(1190), QStringLiteral("30"));
    // OnInsertRow adds the row to righe and to the grid, as the insert command does.
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u);
    // Thirty pieces pay for twenty, 200.00 in all; the stored price is that total spread over the
    // pieces, 200 / 30 = 6.6667.
    EXPECT_EQ(cell(*d, 0, 3), QStringLiteral("€ 200.00"));
    EXPECT_EQ(stored(righe[0]), QStringLiteral("6.6667"));
    // An item at 0 % VAT is proposed at 0 %.
    pick(d->combo(1188), d->combo(1188)->findText(QStringLiteral("Free")));
    EXPECT_EQ(d->combo(1106)->currentText(), QStringLiteral("0.00%"));
    EXPECT_EQ(d->edit(1198)->text(), QStringLiteral("€ 10.00"));
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiInputTest, TheSerialReaderInReaderModeInsertsARowPerCode)
{
    MessageRecorder rec;
    // A pseudo-terminal pair plays the serial reader: the editor opens its slave end, and pty.send
    // writes codes as the reader would.
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Profile::writeString(keys::Hardware, keys::LettPort, pty.slave());
    // LetBarMov 1 turns reader mode on, where each code read inserts a row at once.
    Profile::writeInt(keys::Settings, keys::LetBarMov, 1);
    QStringList barcodesGiven;
    // The new-product opener records the barcode it receives and inserts that product in the
    // editor's session, returning it as saved; the edit opener is left empty.
    recorddialogs::SetItemOpeners({[&](QWidget*, const Session& s, const QString& barcode) {
                                       barcodesGiven << barcode;
                                       Command c(s);
                                       c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre, "
                                                                "Prezzo, Imei) VALUES ('N1', 'New', ?, 3, 0)"),
                                                 {barcode});
                                       return std::optional<recorddialogs::ItemSaved>(recorddialogs::ItemSaved{
                                           lastId("Articoli", "IDArticolo"), QStringLiteral("N1"),
                                           QStringLiteral("New"), barcode});
                                   },
                                   {}});
    // The frame closes its own port for the editor and opens it again after.
    struct Frame : CMsgTarget {
        // Stands in for the main window. It records the wParam of each borrow message, 1 when the
        // editor takes the port and 0 when it hands it back, and answers 1 to every message.
        LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM) override
        {
            if (msg == WM_BORROW_LETTORE)
                borrowed << int(wParam);
            return 1;
        }
        QList<int> borrowed;
    } frame;
    App().m_pMainWnd = &frame;
    const int bolt = product("Bolt", "B1", "8001234567890");
    auto d = open(Carico);
    ASSERT_TRUE(d->serialPortOpen());
    // Opening the editor borrowed the port exactly once.
    EXPECT_EQ(frame.borrowed, QList<int>{1});
    type(d->edit(1190), QStringLiteral("3"));
    // The trailing spaces before CR LF must not stop the code from matching.
    pty.send("8001234567890  \r\n");
    // PollReaderNow makes the editor read the port at this point, so the row exists when the next
    // line checks.
    PollReaderNow(d.get());
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(cell(*d, 0, 0), QStringLiteral("Bolt"));
    // The row takes the quantity typed, 3. The quantity then resets to 1.00, with focus back on it
    // for the next code.
    EXPECT_EQ(cell(*d, 0, 1), QStringLiteral("3.00 pcs"));
    EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(d->focusWidget(), d->edit(1190));
    // The same code again is another row, of the quantity then shown.
    pty.send("8001234567890\r\n");
    PollReaderNow(d.get());
    // Reading the same code again adds a second row instead of raising the first row's quantity.
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(cell(*d, 1, 1), QStringLiteral("1.00 pcs"));

    // A code of no product: No leaves everything, Yes opens the new product
    // with that barcode, and inserts nothing.
    rec.answer(IDNO);
    // With No queued, the first unknown code asks once and changes nothing: no opener call and no
    // change of product.
    pty.send("555\r\n");
    PollReaderNow(d.get());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("The product with a bar code 555 is not present in the archive, "
                                                   "would you like to add it now?"));
    EXPECT_TRUE(barcodesGiven.isEmpty());
    EXPECT_EQ(d->combo(1188)->currentData().toInt(), bolt);
    // The second unknown code reaches the opener with its barcode 556. The product it saves
    // becomes the selection with its price 3, and no row is inserted.
    pty.send("556\r\n");
    PollReaderNow(d.get());
    ASSERT_EQ(barcodesGiven.size(), 1);
    EXPECT_EQ(barcodesGiven[0], QStringLiteral("556"));
    EXPECT_EQ(d->combo(1188)->currentText(), QStringLiteral("New"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 3.000"));
    EXPECT_EQ(righe.size(), 2u);
    // Destroying the editor hands the port back, recorded as 0; the main window pointer is cleared
    // while frame still exists.
    d.reset();
    App().m_pMainWnd = nullptr;
    EXPECT_EQ(frame.borrowed, (QList<int>{1, 0}));
}

TEST_P(MovimentiInputTest, AKeyboardWedgeCodeIsMatchedOnItsEnter)
{
    MessageRecorder rec;
    Profile::writeInt(keys::Settings, keys::LetBarMov, 1);
    const int zinc = product("Zinc", "Z1", "123");
    const int brass = product("Brass", "B1", "1234");
    auto d = open(Carico);
    int beeps = 0;
    // Beeps are counted through the injectable m_beep instead of sounding.
    d->m_beep = [&] { ++beeps; };
    QLineEdit* barcode = d->edit(1103);
    barcode->setFocus();
    barcode->selectAll();   // as tabbing into it leaves it
    // A burst of "1234": "123" on the way names another product.
    QTest::keyClicks(barcode, QStringLiteral("1234"));
    // No row appears while the burst is typed, though the prefix 123 alone names Zinc; matching
    // waits for Return.
    EXPECT_TRUE(righe.empty());
    QTest::keyClick(barcode, Qt::Key_Return);
    // Return matches the full code 1234, so the row is Brass's.
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(d->editor().row(righe[0])->idArticolo, brass);
    // Ready for the next code, which replaces the last.
    EXPECT_EQ(d->focusWidget(), barcode);
    // The whole code is left selected so that the next code typed replaces it.
    EXPECT_EQ(barcode->selectedText(), QStringLiteral("1234"));
    QTest::keyClicks(barcode, QStringLiteral("123"));
    // Key_Enter, the keypad key, acts as Return does.
    QTest::keyClick(barcode, Qt::Key_Enter);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(d->editor().row(righe[1])->idArticolo, zinc);
    // A code of no product beeps and inserts nothing.
    QTest::keyClicks(barcode, QStringLiteral("999"));
    QTest::keyClick(barcode, Qt::Key_Return);
    // An unknown code beeps once, adds nothing and leaves the editor open.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(righe.size(), 2u);
    EXPECT_TRUE(d->isVisible());

    // Outside reader mode the code completes while typed; its Enter takes
    // the product of exactly that code and adds its row, as a wedge reader
    // expects, leaving the field ready for the next code.
    d->commandButton(1934)->click();
    EXPECT_TRUE(rec.messages.empty());   // turning reader mode off says nothing
    // Typed as 123, the code completes to Brass's 1234, which sorts first. On Return the editor
    // looks up exactly 123 and switches to Zinc before inserting.
    type(barcode, QStringLiteral("123"));
    EXPECT_EQ(d->combo(1188)->currentData().toInt(), brass);
    QTest::keyClick(barcode, Qt::Key_Return);
    EXPECT_EQ(d->combo(1188)->currentData().toInt(), zinc);
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(d->editor().row(righe[2])->idArticolo, zinc);
    EXPECT_EQ(d->focusWidget(), barcode);
    EXPECT_EQ(barcode->selectedText(), QStringLiteral("123"));
    // Enter after a quantity, or after a product's number, adds the row too.
    type(barcode, QStringLiteral("1234"));
    // A barcode followed by a quantity of 5: Return in the quantity field inserts Brass with 5
    // pieces and sends focus back to the barcode.
    type(d->edit(1190), QStringLiteral("5"));
    QTest::keyClick(d->edit(1190), Qt::Key_Return);
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_EQ(d->editor().row(righe[3])->idArticolo, brass);
    EXPECT_EQ(d->editor().row(righe[3])->qt, 5.0);
    EXPECT_EQ(d->focusWidget(), barcode);
    // Return in the product code field inserts too, here Zinc by its code Z1.
    type(d->edit(1098), QStringLiteral("Z1"));
    QTest::keyClick(d->edit(1098), Qt::Key_Enter);
    ASSERT_EQ(righe.size(), 5u);
    EXPECT_EQ(d->editor().row(righe[4])->idArticolo, zinc);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(d->isVisible());
    // Turning reader mode on again shows one message that starts with the mode's explanation, and
    // the toggle ends checked.
    d->commandButton(1934)->click();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("In this mode each time you shoot a barcode")));
    EXPECT_TRUE(d->commandButton(1934)->isChecked());
}

TEST_P(MovimentiInputTest, TheReceiptToggleClearsThePartyAndRestoresIt)
{
    MessageRecorder rec;
    party(QStringLiteral("Alpha"));
    const int rossi = discountedParty("Rossi", "R1", 0.20);
    product("Bolt", "B1", "");
    auto d = open(Vendita);
    QComboBox* parties = d->combo(1104);
    // Picking Rossi brings its 20 % discount; Bolt has no discount of its own, so 20.00% is shown.
    pick(parties, parties->findData(rossi));
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("20.00%"));
    auto* printMov = qobject_cast<QCheckBox*>(d->control(1177));
    auto* paid = qobject_cast<QCheckBox*>(d->control(1094));
    // The print-movement box is checked so the toggle can be seen to clear it.
    printMov->setChecked(true);

    // Ctrl+R in the quantity field turns the new sale into a receipt.
    QTest::keyClick(d->edit(1190), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(d->m_nTipo, Ricevuta);
    EXPECT_TRUE(d->commandButton(1935)->isChecked());
    EXPECT_EQ(parties->currentIndex(), -1);
    EXPECT_FALSE(parties->isEnabled());
    EXPECT_TRUE(d->edit(1107)->text().isEmpty());
    EXPECT_FALSE(d->edit(1107)->isEnabled());
    // These four commands are all disabled while the movement is a receipt.
    for (int id : {1928, 1930, 1932, 1927})
        EXPECT_FALSE(d->commandButton(id)->isEnabled()) << id;
    EXPECT_EQ(d->control(1093)->property("text").toString(), QStringLiteral("Print Receipt"));
    EXPECT_FALSE(printMov->isEnabled());
    EXPECT_FALSE(printMov->isChecked());
    EXPECT_TRUE(paid->isChecked());
    EXPECT_FALSE(paid->isEnabled());
    // No party, no party discount.
    EXPECT_EQ(d->partyDiscount(), 0.0);
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("0.00%"));

    // Ctrl+R again turns it back into a sale, restoring Rossi, its code R1 and its discount, while
    // paid stays checked and becomes enabled again.
    QTest::keyClick(d->edit(1190), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(d->m_nTipo, Vendita);
    EXPECT_EQ(parties->currentData().toInt(), rossi);
    EXPECT_TRUE(parties->isEnabled());
    EXPECT_EQ(d->edit(1107)->text(), QStringLiteral("R1"));
    EXPECT_EQ(d->control(1093)->property("text").toString(), QStringLiteral("Print Inv&oice"));
    EXPECT_TRUE(paid->isChecked());
    EXPECT_TRUE(paid->isEnabled());
    EXPECT_TRUE(printMov->isEnabled());
    for (int id : {1928, 1930, 1932, 1927})
        EXPECT_TRUE(d->commandButton(id)->isEnabled()) << id;
    EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.20);
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("20.00%"));

    // A load, a return or a stored sale never turns into a receipt.
    for (const auto& [tipo, existing] : {std::pair{Carico, false}, std::pair{Reso, false}, std::pair{Vendita, true}}) {
        auto other = open(tipo, existing);
        QTest::keyClick(other->edit(1190), Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(other->m_nTipo, tipo);
        EXPECT_FALSE(other->commandButton(1935)->isChecked());
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiInputTest, ThePartyDiscountFollowsThePartyHoweverItIsChosen)
{
    MessageRecorder rec;
    const int bolt = discountedParty("Bolt Ltd", "B01", 0.05);
    const int symbol = discountedParty("Symbol", "S01", 0.10);
    // A supplier whose code starts with X, which the code lookup of a sale must not find.
    discountedParty("Supplier", "X1", 0.30, false);
    product("Nut", "N1", "", "10", "", 0.10);
    bool inTransaction = true;
    // The party openers insert or update in the editor's session and note whether a transaction
    // was active on each call; the edit opener clears the code to NULL and sets the discount to
    // 0.5.
    recorddialogs::SetPartyOpeners(
        {[&](QWidget*, const Session& s, bool customer) -> std::optional<recorddialogs::PartySaved> {
             inTransaction = inTransaction && s.isTransactionActive();
             Command c(s);
             c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice, Sconto) "
                                      "VALUES ('Aaa New', ?, 0, 'A9', 0.30)"),
                       {customer ? 1 : 0});
             return recorddialogs::PartySaved{lastId("CliFor", "IDCliFor"), QStringLiteral("Aaa New"), QStringLiteral("A9")};
         },
         [&](QWidget*, const Session& s, int id) -> std::optional<recorddialogs::PartySaved> {
             inTransaction = inTransaction && s.isTransactionActive();
             Command c(s);
             c.execute(QStringLiteral("UPDATE CliFor SET Sconto = 0.5, Codice = NULL WHERE IDCliFor = ?"), {id});
             return recorddialogs::PartySaved{id, QStringLiteral("Aaa Changed"), QString()};
         }});
    auto d = open(Vendita);
    QComboBox* parties = d->combo(1104);
    QComboBox* discount = d->combo(1108);
    // The first customer by name is selected at opening: Bolt Ltd's 5 % with Nut's 10 % gives 1 -
    // 0.95 × 0.9 = 14.50%.
    EXPECT_EQ(parties->currentData().toInt(), bolt);
    EXPECT_EQ(discount->currentText(), QStringLiteral("14.50%"));

    // By its code: a customer's, never a supplier's, in a sale.
    type(d->edit(1107), QStringLiteral("x"));
    EXPECT_EQ(parties->currentData().toInt(), bolt);
    // Typing s completes to S01 with its tail selected and selects Symbol; 1 - 0.9 × 0.9 gives
    // 19.00%.
    type(d->edit(1107), QStringLiteral("s"));
    EXPECT_EQ(parties->currentData().toInt(), symbol);
    EXPECT_EQ(d->edit(1107)->text(), QStringLiteral("S01"));
    EXPECT_EQ(d->edit(1107)->selectedText(), QStringLiteral("01"));
    EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.10);
    EXPECT_EQ(discount->currentText(), QStringLiteral("19.00%"));

    // Created or edited in the editor, inside the editor's transaction.
    d->commandButton(1928)->click();
    EXPECT_EQ(parties->currentText(), QStringLiteral("Aaa New"));
    EXPECT_EQ(parties->currentIndex(), parties->count() - 1);
    EXPECT_EQ(d->edit(1107)->text(), QStringLiteral("A9"));
    EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.30);
    const int created = parties->currentData().toInt();
    pick(parties, parties->findData(symbol));
    // The edit command on Symbol renames it Aaa Changed and puts it last in the list; its code,
    // now NULL, empties the code field.
    d->commandButton(1930)->click();
    EXPECT_EQ(parties->currentText(), QStringLiteral("Aaa Changed"));
    EXPECT_EQ(parties->currentIndex(), parties->count() - 1);
    EXPECT_TRUE(d->edit(1107)->text().isEmpty());
    EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.5);
    // Both openers ran while the editor's transaction was active.
    EXPECT_TRUE(inTransaction);

    // Found by name: from after the selection, going round.
    const auto find = [&](const char* text) {
        // Each find answers the search dialog with the given text and accepts it.
        auto armed = WhenModal<CTrovaDialog>([text](CTrovaDialog* t) {
            t->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QString::fromLatin1(text));
            t->accept();
        });
        d->commandButton(1932)->click();
    };
    // BOL wraps round from the last entry to Bolt Ltd.
    find("BOL");
    EXPECT_EQ(parties->currentData().toInt(), bolt);
    EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.05);
    find("aaa");
    EXPECT_EQ(parties->currentData().toInt(), created);
    find("aaa");
    EXPECT_EQ(parties->currentData().toInt(), symbol);   // now "Aaa Changed", after it in the list
    EXPECT_TRUE(rec.messages.empty());
    // An empty search finds nothing and says so with an information icon.
    find("");
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Customer not found!")});
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);

    // Cancelling the movement takes the new party with it.
    d->reject();
    m_session.abort();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CliFor WHERE RagSoc = 'Aaa New'")), 0);
}

TEST_P(MovimentiInputTest, ProductCommandsRefillTheRowEditor)
{
    MessageRecorder rec;
    const int nut = product("Nut", "N1", "", "10");
    product("Washer", "W1", "", "2");
    // The new-product opener inserts Anchor at 7, and the edit opener sets Nut's price to 12 and
    // renames it Nut M8; both write in the editor's session.
    recorddialogs::SetItemOpeners(
        {[&](QWidget*, const Session& s, const QString&) -> std::optional<recorddialogs::ItemSaved> {
             Command c(s);
             c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, Prezzo, Imei) VALUES ('A1', 'Anchor', 7, 0)"));
             return recorddialogs::ItemSaved{lastId("Articoli", "IDArticolo"), QStringLiteral("A1"), QStringLiteral("Anchor"), {}};
         },
         [&](QWidget*, const Session& s, int id) -> std::optional<recorddialogs::ItemSaved> {
             Command c(s);
             c.execute(QStringLiteral("UPDATE Articoli SET Prezzo = 12, Descrizione = 'Nut M8' WHERE IDArticolo = ?"), {id});
             return recorddialogs::ItemSaved{id, QStringLiteral("N1"), QStringLiteral("Nut M8"), {}};
         }});
    auto d = open(Carico);
    QComboBox* products = d->combo(1188);
    // The new-product command selects Anchor and fills in its code A1 and its price.
    d->commandButton(1929)->click();
    EXPECT_EQ(products->currentText(), QStringLiteral("Anchor"));
    EXPECT_EQ(d->edit(1098)->text(), QStringLiteral("A1"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 7.000"));
    pick(products, products->findData(nut));
    // The edit command reloads the edited Nut into the row editor with its new name and price.
    d->commandButton(1931)->click();
    EXPECT_EQ(products->currentText(), QStringLiteral("Nut M8"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 12.000"));
    auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* t) {
        t->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QStringLiteral("wa"));
        t->accept();
    });
    // The find-product command takes the prefix wa to Washer and proposes its price.
    d->commandButton(1933)->click();
    EXPECT_EQ(products->currentText(), QStringLiteral("Washer"));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 2.000"));
    auto armed2 = WhenModal<CTrovaDialog>([](CTrovaDialog* t) {
        t->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QStringLiteral("zz"));
        t->accept();
    });
    // A text that matches no product is reported as Product not found.
    d->commandButton(1933)->click();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Product not found!")});
}

TEST_P(MovimentiInputTest, PriceSourcesAndPricePerPieceInTheDocumentCurrency)
{
    MessageRecorder rec;
    const int phone = product("Phone", "P1", "", "122");
    // Phone's price of 122 includes VAT, and its markup is 0.5.
    exec(QStringLiteral("UPDATE Articoli SET IncIva = 1, Ricarico = 0.5 WHERE IDArticolo = ?"), {phone});
    // Two loads, at 10 and at 20, the second with a 10 % discount, feed the purchase averages and
    // the last purchase price.
    const int load1 = row(movement(Carico), phone, 1, "10");
    const int load2 = row(movement(Carico), phone, 1, "20");
    exec(QStringLiteral("UPDATE SottoMovimenti SET Sconto = 0.10 WHERE IDSottoMovimento = ?"), {load2});
    Q_UNUSED(load1);
    // The editor opens at exchange rate 2, so each price shown is the stored one times 2.
    auto d = open(Carico, false, 2.0);
    QMenu* menu = d->priceMenu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Purchase Price", "Selling Price", "Average Purchase Price", "Average Selling Price",
                                  "Weighted Average Purchase Price", "Weighted Average Selling Price",
                                  "last Purchase Price Used", "last Selling Price Used"}));
    const auto choose = [&](int index) {
        menu->actions()[index]->trigger();
        return d->edit(1105)->text();
    };
    // 122 with VAT is 100 without, shown at the rate 2; the gross price follows.
    EXPECT_EQ(choose(0), QStringLiteral("€ 200.000"));
    EXPECT_EQ(d->edit(1198)->text(), QStringLiteral("€ 244.00"));
    // The selling price with markup, also for a load.
    EXPECT_EQ(choose(1), QStringLiteral("€ 300.000"));
    EXPECT_EQ(choose(2), QStringLiteral("€ 28.500"));
    // The last purchase price is 20 less its 10 % discount, 18, shown as 36.
    EXPECT_EQ(choose(6), QStringLiteral("€ 36.000"));
    EXPECT_EQ(choose(3), QStringLiteral("€ 0.000"));   // never sold

    // "Price for each piece": 12 over 4 pieces.
    type(d->edit(1105), QStringLiteral("12"));
    type(d->edit(1190), QStringLiteral("4"));
    d->commandButton(1936)->click();
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 3.000"));
    // A quantity of 0 leaves the price at 3 instead of dividing by it.
    type(d->edit(1190), QStringLiteral("0"));
    d->commandButton(1936)->click();
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 3.000"));
    // Without a product no source answers.
    d->combo(1188)->setCurrentIndex(-1);
    EXPECT_EQ(choose(0), QStringLiteral("€ 3.000"));

    // The button shows the arrow of its menu in its right-hand part.
    QToolButton* button = d->commandButton(1936);
    // The button image is scanned in its right-hand part for any pixel at least 60 grey levels
    // darker than the background taken near its top-right corner; finding one counts as the menu
    // arrow.
    const QImage image = button->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 2, 1);
    bool arrow = false;
    for (int x = 22; x < image.width() - 1 && !arrow; ++x)
        for (int y = 2; y < image.height() - 2 && !arrow; ++y)
            arrow = qGray(image.pixel(x, y)) + 60 < qGray(background.rgb());
    EXPECT_TRUE(arrow);
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiInputTest, ACurrencyChangeRefreshesOrKeepsTheFiguresShown)
{
    MessageRecorder rec;
    const int bolt = product("Bolt", "B1", "", "100");
    const auto openWithRow = [&](double rate) {
        // Each case gets a fresh row of 2 pieces at 100 with 20 % VAT, stored before the editor
        // opens at the case's starting rate.
        righe = {row(0, bolt, 2, "100")};
        exec(QStringLiteral("UPDATE SottoMovimenti SET Iva = 0.20 WHERE IDSottoMovimento = ?"), {righe[0]});
        return open(Carico, false, rate);
    };
    // Answers the currency dialog with a new rate and the Refresh choice.
    const auto change = [&](CMovimentiDialog& d, const char* rate, bool refresh) {
        auto armed = WhenModal<CValutaDialog>([rate, refresh](CValutaDialog* v) {
            v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QString::fromLatin1(rate));
            v->findChild<QCheckBox*>(QStringLiteral("Refresh"))->setChecked(refresh);
            v->accept();
        });
        d.commandButton(1945)->click();
    };
    const auto shown = [](CMovimentiDialog& d) {
        // The five money columns of the first row, in the order the cases list them.
        QStringList out;
        for (int c = 2; c <= 6; ++c)
            out << d.grid()->topLevelItem(0)->text(c);
        return out;
    };
    struct Case { double from; const char* to; bool refresh; QStringList figures; const char* stored; };
    // With Refresh the stored 100 stays and the figures are restated at 1.25: 125 a piece, 250 for
    // two, 50 of VAT and 300 in all. Without it the figures stay and 100 / 1.25 = 80 is stored;
    // from 1.25 to 2 the shown 125 stays and 125 / 2 = 62.5 is stored.
    const Case cases[] = {
        {1, "1.25", true, {"€ 125.00", "€ 250.00", "€ 0.00", "€ 50.00", "€ 300.00"}, "100.0000"},
        {1, "1.25", false, {"€ 100.00", "€ 200.00", "€ 0.00", "€ 40.00", "€ 240.00"}, "80.0000"},
        // From a rate other than 1 the figures shown stay as well.
        {1.25, "2", false, {"€ 125.00", "€ 250.00", "€ 0.00", "€ 50.00", "€ 300.00"}, "62.5000"},
    };
    for (const Case& k : cases) {
        auto d = openWithRow(k.from);
        change(*d, k.to, k.refresh);
        EXPECT_EQ(shown(*d), k.figures) << k.to << k.refresh;
        EXPECT_EQ(stored(righe[0]), QString::fromLatin1(k.stored)) << k.to << k.refresh;
        // After one change the currency command is disabled.
        EXPECT_FALSE(d->commandButton(1945)->isEnabled());
        EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("2.00"));   // the selected row, loaded again
        d->reject();
    }
    // Cancel changes nothing and leaves the command for later.
    auto d = openWithRow(1);
    // Cancelling the currency dialog leaves the figures as they were and the command enabled.
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* v) { v->reject(); });
    d->commandButton(1945)->click();
    EXPECT_EQ(shown(*d)[0], QStringLiteral("€ 100.00"));
    EXPECT_TRUE(d->commandButton(1945)->isEnabled());
    EXPECT_TRUE(rec.messages.empty());
}

// A rate under which a restated price would pass the largest amount: nothing
// is written, the currency stays, and the message names the limit.
TEST_P(MovimentiInputTest, ACurrencyChangeThatWouldPassTheLargestAmountChangesNothingAndSaysSo)
{
    MessageRecorder rec;
    const int bolt = product("Bolt", "B1", "", "100");
    // The second row's price of 500000000000, divided by the rate 0.000001 as a change without
    // Refresh would do, passes the largest amount.
    righe = {row(0, bolt, 1, "10"), row(0, bolt, 1, "500000000000")};
    auto d = open(Carico);
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* v) {
        v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("0.000001"));
        v->findChild<QCheckBox*>(QStringLiteral("Refresh"))->setChecked(false);
        v->accept();
    });
    d->commandButton(1945)->click();
    ASSERT_EQ(rec.messages.size(), 1u);
    // The message must name the limit written with thousands separators.
    EXPECT_TRUE(rec.texts().front().contains(QStringLiteral("900,719,925,474"))) << rec.texts().front().toStdString();
    EXPECT_TRUE(rec.texts().front().contains(QStringLiteral("the currency was not changed")));
    EXPECT_EQ(stored(righe[0]), QStringLiteral("10.0000"));
    EXPECT_EQ(stored(righe[1]), QStringLiteral("500000000000.0000"));
    // The rate stays 1 and the command stays enabled for another try.
    EXPECT_DOUBLE_EQ(d->m_fValCambio, 1.0);
    EXPECT_TRUE(d->commandButton(1945)->isEnabled());
}

// A party that cannot be read, chosen in the list or found by its code, is
// told as a database failure (the busy text when another user holds its
// table), and the party chosen before leaves no discount in force.
TEST_P(MovimentiInputTest, APartyThatCannotBeReadIsToldAndKeepsNoOtherPartysDiscount)
{
    const int bolt = discountedParty("Bolt Ltd", "B01", 0.05);
    const int symbol = discountedParty("Symbol", "S01", 0.10);
    ASSERT_TRUE(m_session.commit());   // each case runs in a transaction of its own
    // A second connection to the same database, used only to lock CliFor from outside the editor's
    // session.
    DataSource otherDs;
    Session other;
    ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()) && other.open(otherDs));
    const struct {
        const char* how;
        bool serverOnly;
        std::function<void()> fail;
        QString told;
    } cases[] = {
        {"the table cannot be read", false, [&] { exec(QStringLiteral("ALTER TABLE CliFor RENAME TO CliForAway")); },
         QStringLiteral("Unable to read the customer or supplier from the database!")},
        // The editor's transaction has read the table: it ends first, or the lock would wait for it.
        {"another user holds the table", true,
         [&] {
             m_session.abort();
             // The other session takes the table lock only after the editor's transaction has
             // ended.
             ASSERT_TRUE(HoldServerTable(m_session, other, "clifor"));
         },
         LoadString(IDS_DATABASE_BUSY)},
    };
    for (const auto& c : cases) {
        // The lock case needs server-side table locks, so it runs only on PostgreSQL.
        if (c.serverOnly && GetParam() != Engine::PostgreSQL)
            continue;
        for (const bool byCode : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (byCode ? ", by its code" : ", in the list"));
            ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
            auto d = open(Vendita);
            QComboBox* parties = d->combo(1104);
            // Bolt Ltd is picked first, so a 5 % discount is in force when the read fails.
            pick(parties, parties->findData(bolt));
            ASSERT_DOUBLE_EQ(d->partyDiscount(), 0.05);
            c.fail();
            MessageRecorder rec;
            if (byCode) {
                // By code, typing S makes the editor try to read Symbol.
                type(d->edit(1107), QStringLiteral("S"));
            } else {
                pick(parties, parties->findData(symbol));
                // The failed pick leaves no discount and an empty code rather than Bolt Ltd's.
                EXPECT_DOUBLE_EQ(d->partyDiscount(), 0.0);
                EXPECT_TRUE(d->edit(1107)->text().isEmpty());
            }
            // Exactly one message is shown: the failure text of the case.
            EXPECT_EQ(rec.texts(), QStringList{c.told});
            // Rejecting the editor and aborting both sessions undoes the rename and releases the
            // lock before the next iteration starts its own transaction.
            d->reject();
            m_session.abort();
            other.abort();
        }
    }
}

// Older data holds movements with an exchange rate of 0; the printouts take
// it as 1, and so does the editor: amounts show, a retyped price is taken,
// and a new currency restates from 1.
TEST_P(MovimentiInputTest, AStoredRateOfZeroCountsAsOne)
{
    MessageRecorder rec;
    const int bolt = product("Bolt", "B1", "", "100");
    righe = {row(0, bolt, 2, "100")};
    auto d = open(Carico, false, 0.0);
    QStringList shown;
    for (int c = 2; c <= 6; ++c)
        shown << d->grid()->topLevelItem(0)->text(c);
    // Rate 0 shows the stored 100 as at rate 1: 200 for two pieces, 44 of VAT at 22 % and 244 in
    // all.
    EXPECT_EQ(shown, (QStringList{"€ 100.00", "€ 200.00", "€ 0.00", "€ 44.00", "€ 244.00"}));
    d->grid()->setCurrentItem(d->grid()->topLevelItem(0));
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("€ 100.000"));
    // A retyped price of 150, saved with Ctrl+S, is stored as 150, divided by 1 and not by 0.
    type(d->edit(1105), QStringLiteral("150"));
    QTest::keyClick(d->edit(1105), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(righe[0]), QStringLiteral("150.0000"));
    EXPECT_EQ(d->grid()->topLevelItem(0)->text(2), QStringLiteral("€ 150.00"));
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* v) {
        v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("2"));
        v->findChild<QCheckBox*>(QStringLiteral("Refresh"))->setChecked(false);
        v->accept();
    });
    // Changing to rate 2 without Refresh keeps 150 shown and stores 150 / 2 = 75, restating from a
    // rate of 1.
    d->commandButton(1945)->click();
    EXPECT_EQ(d->grid()->topLevelItem(0)->text(2), QStringLiteral("€ 150.00"));
    EXPECT_EQ(stored(righe[0]), QStringLiteral("75.0000"));
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
}

// Instantiates the parameterised tests over the database engines; GetParam() gives each run's
// engine.
VORNA_INSTANTIATE_ENGINES(MovimentiInputTest);
