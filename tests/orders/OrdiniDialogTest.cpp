#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "FieldKeys.h"
#include "Format.h"
#include "ModalHelper.h"
#include "OrdersFixture.h"
#include "OrdineEditor.h"
#include "OrdineStore.h"
#include "OrdiniDialog.h"
#include "PtyPair.h"
#include "RecordDialogs.h"
#include "Strings.h"
#include "ValutaDialog.h"
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace ordini;

namespace {
class OrdiniDialogTest : public OrdersTest {
protected:
    void SetUp() override
    {
        OrdersTest::SetUp();
        m_previousBalloon = SetBalloonHandler([this](QWidget* c, const QString& title, const QString&, MsgIcon) {
            balloons.push_back({c, title});
        });
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    }
    void TearDown() override
    {
        SetBalloonHandler(m_previousBalloon);
        recorddialogs::SetPartyOpeners({});
        recorddialogs::SetItemOpeners({});
        if (m_session.isTransactionActive())
            m_session.abort();
        OrdersTest::TearDown();
    }
    // A serial reader on the pty that scans into orders, a supplier, and the
    // item "Bolt" of barcode 8001234567890, whose key is returned.
    int serialReaderAndBolt(const Pty& pty)
    {
        pty.setAsReader();
        Profile::writeInt(keys::Hardware, keys::LettData, 8);
        Profile::writeInt(keys::Settings, keys::LetBarOrd, 1);
        party(QStringLiteral("Supplier"));
        Item bolt;
        bolt.descrizione = QStringLiteral("Bolt");
        bolt.codBarre = QStringLiteral("8001234567890");
        return item(bolt);
    }
    // The editor as the orders view opens it.
    std::unique_ptr<COrdiniDialog> open(bool customer = false, const DocumentCurrency& c = {})
    {
        auto d = std::make_unique<COrdiniDialog>();
        d->m_session = m_session;
        d->m_bCliFor = customer;
        d->m_bLockValuta = false;
        d->m_strNumero = QStringLiteral("4/2026");
        d->m_pRighe = &righe;
        d->m_strSimbVal = c.simbVal;
        d->m_nDecVal = c.decVal;
        d->m_nDecNum = c.decNum;
        d->m_fValCambio = c.valCambio;
        d->show();
        return d;
    }
    // Types into an edit as the user does, replacing its text.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    static void pick(QComboBox* c, const QString& text)
    {
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    static QString cell(COrdiniDialog& d, int line, int column)
    {
        return d.rowList()->topLevelItem(line)->text(column);
    }
    static void selectLine(COrdiniDialog& d, int line)
    {
        d.rowList()->clearSelection();
        d.rowList()->topLevelItem(line)->setSelected(true);
    }
    QVariant rowColumn(int id, const char* column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM SottoOrdini WHERE IDSottoOrdine = ?").arg(QLatin1String(column)), {id});
    }

    std::vector<int> righe;
    std::vector<std::pair<QWidget*, QString>> balloons;
    BalloonHandler m_previousBalloon;
};
}

TEST_P(OrdiniDialogTest, SaveRequiresANumberAndARowAndAKeyboardReaderSavesWithF2Only)
{
    MessageRecorder rec;
    party(QStringLiteral("Zeta Supplies"));
    const int first = party(QStringLiteral("Alfa Supplies"), 0, QStringLiteral("ALF"));
    party(QStringLiteral("A Customer"), 1);
    item(QStringLiteral("Bolt"));
    auto d = open();
    EXPECT_EQ(d->control(1026)->property("text").toString(), QStringLiteral("Supplier"));
    EXPECT_EQ(d->combo(1015)->count(), 2);   // suppliers only, by name
    EXPECT_EQ(CurrentId(d->combo(1015)), first);
    EXPECT_EQ(d->edit(1027)->text(), QStringLiteral("ALF"));
    EXPECT_EQ(d->okButton()->text(), QStringLiteral("Save (F2)"));

    // Enter never presses Save with a keyboard-wedge reader.
    QTest::keyClick(d->edit(1020), Qt::Key_Return);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d->edit(1020), Qt::Key_F2);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("You must enter at least one row in the order!")});
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(d->focusWidget(), d->edit(1020));

    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u);
    d->edit(1013)->clear();
    QTest::keyClick(d->edit(1020), Qt::Key_F2);
    EXPECT_EQ(rec.texts().last(), QStringLiteral("The order number is required!"));
    EXPECT_EQ(d->focusWidget(), d->edit(1013));
    QTest::keyClicks(d->edit(1013), QStringLiteral("12345678901234567890XYZ"));
    EXPECT_EQ(d->edit(1013)->text().size(), 20);
    QTest::keyClick(d->edit(1020), Qt::Key_F2);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->m_strNumero, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(d->m_nIDCliFor, first);

    // Closing keeps the column widths (at least 20) and the reader mode.
    d->rowList()->setColumnWidth(0, 5);
    d->rowList()->setColumnWidth(1, 140);
    d.reset();
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColOrdX[0], 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColOrdX[1], 0), 140);
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::LetBarOrd, -1), 0);
}

TEST_P(OrdiniDialogTest, RowsAreReadInTheDocumentCurrencyAndStoredInTheBaseOne)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item i;
    i.descrizione = QStringLiteral("Bolt");
    i.prezzo = QStringLiteral("10");
    i.iva = 0.1;
    item(i);
    DocumentCurrency two;
    two.valCambio = 2;
    auto d = open(false, two);
    // The product is proposed at its price times the rate, with its rate and one piece.
    EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 20.00"));
    EXPECT_EQ(d->combo(1022)->currentText(), QStringLiteral("10.00%"));
    EXPECT_EQ(d->edit(1020)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(d->combo(1019)->currentText(), QStringLiteral("pcs"));
    EXPECT_EQ(d->stockList()->count(), 5);

    type(d->edit(1020), QStringLiteral("-3"));
    type(d->edit(1021), QStringLiteral("10"));
    d->combo(1022)->setEditText(QStringLiteral("22"));
    QTest::keyClick(d->edit(1020), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(righe.size(), 1u);
    const int id = righe[0];
    EXPECT_EQ(rowColumn(id, "Qt").toDouble(), 3);
    EXPECT_EQ(sqlvalue::toMoney(rowColumn(id, "Prezzo")), Money::fromInvariantString(QStringLiteral("5")));
    EXPECT_NEAR(rowColumn(id, "Iva").toDouble(), 0.22, 1e-9);
    EXPECT_TRUE(rowColumn(id, "Notes").isNull());
    EXPECT_EQ(rowColumn(id, "IDOrdine").toInt(), 0);
    EXPECT_EQ((QStringList{cell(*d, 0, 0), cell(*d, 0, 1), cell(*d, 0, 2), cell(*d, 0, 3), cell(*d, 0, 4), cell(*d, 0, 5)}),
              (QStringList{QStringLiteral("Bolt"), QStringLiteral("pcs 3.00"), QStringLiteral("$ 10.00"),
                           QStringLiteral("$ 30.00"), QStringLiteral("$ 6.60"), QStringLiteral("$ 36.60")}));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1023))->text(), QStringLiteral("Taxable: $ 30.00"));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1024))->text(), QStringLiteral("VAT: $ 6.60"));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1025))->text(), QStringLiteral("Total: $ 36.60"));

    // Selecting the line shows the row as stored, in the document currency.
    selectLine(*d, 0);
    EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 10.00"));
    EXPECT_EQ(d->combo(1022)->currentText(), QStringLiteral("22.00%"));

    // Text the format cannot read is refused on its field; nothing is written.
    type(d->edit(1021), QStringLiteral("1O"));
    QTest::keyClick(d->edit(1020), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].first, d->edit(1021));
    EXPECT_EQ(sqlvalue::toMoney(rowColumn(id, "Prezzo")), Money::fromInvariantString(QStringLiteral("5")));
    // An empty quantity is refused when saving.
    type(d->edit(1021), QStringLiteral("$ 12.00"));
    d->edit(1020)->clear();
    d->OnSaveRow();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("You must enter the amount!")});
    type(d->edit(1020), QStringLiteral("2"));
    type(d->edit(1135), QStringLiteral("by Friday"));
    d->OnSaveRow();
    EXPECT_EQ(sqlvalue::toMoney(rowColumn(id, "Prezzo")), Money::fromInvariantString(QStringLiteral("6")));
    EXPECT_EQ(rowColumn(id, "Notes").toString(), QStringLiteral("by Friday"));
    EXPECT_EQ(cell(*d, 0, 3), QStringLiteral("$ 24.00"));
}

// Typed values at the edges of the money type, through the dialog's own
// reading and the editor's arithmetic: each row is stored true or refused
// with a balloon on its field; no total ever skips a row (a product that
// overflowed was once stored NULL, and an order with it and a 10.00 row
// totalled 12.20).
TEST_P(OrdiniDialogTest, ValuesAtTheLimitsAreStoredTrueOrRefusedOnTheirField)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    item(QStringLiteral("Bolt"));
    struct Case { const char* what; const char* qt; const char* price; const char* vat; double rate; int refusedOn; };
    const Case cases[] = {
        {"an ordinary row", "1", "10", "22", 1, 0},
        {"a product beyond the type", "1000000000000", "1000000000", "22", 1, 1020},
        {"a 15-digit price", "1", "922337203685479", "0", 1, 1021},
        {"a price the stores cannot keep to the unit", "1", "922337203685477", "0", 1, 1021},
        {"the largest price", "1", "900719925474.0992", "0", 1, 0},
        {"a tax of 10^20 %", "1", "10", "100000000000000000000", 1, 1022},
        {"a quantity beyond the type", "922337203685478", "0", "0", 1, 1020},
        {"a price a tiny rate takes beyond", "1", "1000000", "0", 1e-9, 1021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM SottoOrdini"));
        righe.clear();
        balloons.clear();
        DocumentCurrency cur;
        cur.valCambio = c.rate;
        auto d = open(false, cur);
        type(d->edit(1020), QString::fromLatin1(c.qt));
        type(d->edit(1021), QString::fromLatin1(c.price));
        d->combo(1022)->setEditText(QString::fromLatin1(c.vat));
        QTest::keyClick(d->edit(1020), Qt::Key_Insert, Qt::ControlModifier);
        if (c.refusedOn == 0) {
            EXPECT_TRUE(balloons.empty());
            ASSERT_EQ(righe.size(), 1u);
            EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[0], "Prezzo")),
                      DivideCurrency(Money::fromInvariantString(QString::fromLatin1(c.price)), c.rate));
            continue;
        }
        ASSERT_EQ(balloons.size(), 1u);
        QWidget* field = c.refusedOn == 1022 ? d->combo(1022)->lineEdit() : d->edit(c.refusedOn);
        EXPECT_EQ(balloons[0].first, field);
        EXPECT_TRUE(righe.empty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);
    }
    // Beside a 10.00 row the overflowing one is refused and the totals keep the first.
    exec(QStringLiteral("DELETE FROM SottoOrdini"));
    righe.clear();
    balloons.clear();
    auto d = open();
    type(d->edit(1020), QStringLiteral("1"));
    type(d->edit(1021), QStringLiteral("10"));
    d->combo(1022)->setEditText(QStringLiteral("22"));
    QTest::keyClick(d->edit(1020), Qt::Key_Insert, Qt::ControlModifier);
    type(d->edit(1020), QStringLiteral("1000000000000"));
    type(d->edit(1021), QStringLiteral("1000000000"));
    QTest::keyClick(d->edit(1020), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(righe.size(), 1u);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].first, d->edit(1020));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1025))->text(), QStringLiteral("Total: $ 12.20"));
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(OrdiniDialogTest, DeletingARowShowsTheNextOneWholeAndRefreshesTheTotals)
{
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.prezzo = QStringLiteral("10");
    bolt.matricola = QStringLiteral("B-1");
    const int a = item(bolt);
    Item flour;
    flour.descrizione = QStringLiteral("Flour");
    flour.prezzo = QStringLiteral("2");
    flour.sigla = QStringLiteral("kg");
    flour.matricola = QStringLiteral("F-1");
    const int b = item(flour);
    righe = {orderRow(0, a, 1, QStringLiteral("10"), 0), orderRow(0, b, 5, QStringLiteral("2"), 0)};
    auto d = open();
    ASSERT_EQ(d->rowList()->topLevelItemCount(), 2);
    EXPECT_EQ(CurrentId(d->combo(1018)), a);   // the first line is loaded
    selectLine(*d, 1);
    EXPECT_EQ(d->combo(1019)->currentText(), QStringLiteral("kg"));
    EXPECT_EQ(d->edit(1017)->text(), QStringLiteral("F-1"));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1025))->text(), QStringLiteral("Total: $ 20.00"));

    QTest::keyClick(d->edit(1020), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(righe, std::vector<int>{righe.front()});
    ASSERT_EQ(d->rowList()->topLevelItemCount(), 1);
    // The first row fills the editor whole: product, code, unit and stock.
    EXPECT_EQ(CurrentId(d->combo(1018)), a);
    EXPECT_EQ(d->edit(1017)->text(), QStringLiteral("B-1"));
    EXPECT_EQ(d->combo(1019)->currentText(), QStringLiteral("pcs"));
    EXPECT_TRUE(d->stockList()->item(0)->text().startsWith(QStringLiteral("Current stock: pcs")));
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1025))->text(), QStringLiteral("Total: $ 10.00"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDArticolo = ?"), {b}), 0);
}

TEST_P(OrdiniDialogTest, TheUnderStockFilterNeverRepointsARowItHides)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item low;
    low.descrizione = QStringLiteral("Low");
    low.scortaMin = 5;
    const int lowId = item(low);
    Item plenty;
    plenty.descrizione = QStringLiteral("Plenty");
    plenty.giacInit = 50;
    const int plentyId = item(plenty);
    const int row = orderRow(0, plentyId, 2, QStringLiteral("10"), 0);
    righe = {row};
    auto d = open();
    ASSERT_EQ(CurrentId(d->combo(1018)), plentyId);

    QTest::keyClick(d->edit(1020), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(d->underStockFilter());
    EXPECT_TRUE(d->commandButton(2034)->isChecked());
    ASSERT_EQ(d->combo(1018)->count(), 1);
    EXPECT_EQ(CurrentId(d->combo(1018)), lowId);

    // The row of a hidden product is not saved onto the product shown.
    selectLine(*d, 0);
    EXPECT_EQ(d->combo(1018)->currentIndex(), -1);
    pick(d->combo(1018), QStringLiteral("Low"));
    d->OnSaveRow();
    EXPECT_EQ(rec.texts().last(), LoadString(IDS_ORD_PRODUCT_NOT_LISTED));
    EXPECT_EQ(rowColumn(row, "IDArticolo").toInt(), plentyId);

    QTest::keyClick(d->edit(1020), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(d->underStockFilter());
    EXPECT_EQ(d->combo(1018)->count(), 2);
    EXPECT_EQ(d->combo(1018)->itemText(0), QStringLiteral("Low"));

    // Nothing under stock: said, and the list stays whole.
    exec(QStringLiteral("UPDATE Articoli SET GiacInit = 10"));
    rec.messages.clear();
    d->OnSottoScorta();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("There isn't product under stock!")});
    EXPECT_FALSE(d->underStockFilter());
    EXPECT_EQ(d->combo(1018)->count(), 2);

    // An order from a customer has no filter, by button or by key.
    auto c = open(true);
    EXPECT_FALSE(c->commandButton(2034)->isEnabled());
    QTest::keyClick(c->edit(1020), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(c->underStockFilter());
}

TEST_P(OrdiniDialogTest, CodesCompleteAsTypedAndErasingDoesNotCompleteAgain)
{
    const int rossi = party(QStringLiteral("Rossi"), 1, QStringLiteral("RO-22"));
    party(QStringLiteral("Bianchi"), 1, QStringLiteral("BI-1"));
    party(QStringLiteral("Rossini Supplies"), 0, QStringLiteral("RO-99"));
    Item second;
    second.descrizione = QStringLiteral("Zinc plate");
    second.matricola = QStringLiteral("AB-100");
    item(second);
    Item first;
    first.descrizione = QStringLiteral("Anchor");
    first.matricola = QStringLiteral("AB-200");
    first.prezzo = QStringLiteral("3");
    const int anchor = item(first);
    auto d = open(true);

    type(d->edit(1017), QStringLiteral("ab"));
    EXPECT_EQ(d->edit(1017)->text(), QStringLiteral("AB-200"));   // the first by description
    EXPECT_EQ(d->edit(1017)->selectedText(), QStringLiteral("-200"));
    EXPECT_EQ(CurrentId(d->combo(1018)), anchor);
    EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 3.00"));
    QTest::keyClick(d->edit(1017), Qt::Key_Backspace);
    EXPECT_EQ(d->edit(1017)->text(), QStringLiteral("AB"));

    // The party code finds customers only, in an order from a customer.
    d->edit(1027)->clear();
    d->edit(1027)->setFocus();
    QTest::keyClicks(d->edit(1027), QStringLiteral("RO"));
    EXPECT_EQ(d->edit(1027)->text(), QStringLiteral("RO-22"));
    EXPECT_EQ(CurrentId(d->combo(1015)), rossi);
}

TEST_P(OrdiniDialogTest, AKeyboardWedgeCodeIsMatchedWholeOnItsEnter)
{
    Profile::writeInt(keys::Settings, keys::LetBarOrd, 1);
    party(QStringLiteral("Supplier"));
    Item shortCode;
    shortCode.descrizione = QStringLiteral("Short");
    shortCode.codBarre = QStringLiteral("123");
    const int shortId = item(shortCode);
    Item longCode;
    longCode.descrizione = QStringLiteral("Long");
    longCode.codBarre = QStringLiteral("1234");
    const int longId = item(longCode);
    auto d = open();
    ASSERT_TRUE(d->readerMode());
    type(d->edit(1020), QStringLiteral("5"));
    type(d->edit(1137), QStringLiteral("1234"));
    EXPECT_TRUE(righe.empty());   // "123" was typed on the way: nothing inserted
    QTest::keyClick(d->edit(1137), Qt::Key_Return);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(rowColumn(righe[0], "IDArticolo").toInt(), longId);
    EXPECT_EQ(rowColumn(righe[0], "Qt").toDouble(), 5);
    EXPECT_EQ(d->edit(1020)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(d->focusWidget(), d->edit(1137));
    EXPECT_EQ(d->edit(1137)->selectedText(), QStringLiteral("1234"));

    // The next scan replaces the code; an unknown one inserts nothing.
    QTest::keyClicks(d->edit(1137), QStringLiteral("123"));
    QTest::keyClick(d->edit(1137), Qt::Key_Return);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(rowColumn(righe[1], "IDArticolo").toInt(), shortId);
    EXPECT_EQ(rowColumn(righe[1], "Qt").toDouble(), 1);
    QTest::keyClicks(d->edit(1137), QStringLiteral("999"));
    QTest::keyClick(d->edit(1137), Qt::Key_Return);
    EXPECT_EQ(righe.size(), 2u);
    EXPECT_TRUE(d->isVisible());
}

TEST_P(OrdiniDialogTest, ASerialReaderJoinsItsReadsAndOffersUnknownCodesAsNewItems)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const int boltId = serialReaderAndBolt(pty);
    QString offered;
    recorddialogs::SetItemOpeners({[&](QWidget*, const Session&, const QString& barcode) {
                                       offered = barcode;
                                       return std::optional<recorddialogs::ItemSaved>();
                                   },
                                   {}});
    MessageRecorder rec;
    auto d = open();
    ASSERT_TRUE(d->serialPortOpen());
    EXPECT_EQ(frame.borrowed, std::vector<int>{1});   // the frame's own port closed for the editor
    EXPECT_EQ(d->okButton()->text(), QStringLiteral("Save"));
    // A code split over two reads is one code.
    pty.send("800123");
    PollReaderNow(d.get());
    EXPECT_TRUE(righe.empty());
    pty.send("4567890\r\n");
    PollReaderNow(d.get());
    ASSERT_EQ(righe.size(), size_t(1));
    EXPECT_EQ(rowColumn(righe[0], "IDArticolo").toInt(), boltId);

    // An unknown code: the question; No changes nothing, Yes opens a new item with it.
    rec.answer(IDNO);
    pty.send("999\r\n");
    PollReaderNow(d.get());
    ASSERT_EQ(rec.messages.size(), size_t(1));
    EXPECT_EQ(rec.messages[0].text,
              QStringLiteral("The product with a bar code 999 is not present in the archive, would you like to add it now?"));
    EXPECT_TRUE(offered.isEmpty());
    pty.send("777\r\n");
    PollReaderNow(d.get());
    EXPECT_EQ(offered, QStringLiteral("777"));
    EXPECT_EQ(righe.size(), 1u);

    // A code read while another window is modal over the editor waits for it to close.
    size_t whileModal = 0;
    {
        QDialog modal(d.get());
        QTimer::singleShot(0, &modal, [&] {
            pty.send("8001234567890\r\n");
            PollReaderNow(d.get());
            whileModal = righe.size();
            modal.accept();
        });
        modal.exec();
    }
    EXPECT_EQ(whileModal, 1u);
    PollReaderNow(d.get());
    EXPECT_EQ(righe.size(), size_t(2));

    d.reset();
    EXPECT_EQ(frame.borrowed, (std::vector<int>{1, 0}));   // and given back
}

TEST_P(OrdiniDialogTest, ACodeLookupThatFailsIsToldAsADatabaseFailureNeverOfferedAsANewItem)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    serialReaderAndBolt(pty);
    bool offered = false;
    recorddialogs::SetItemOpeners({[&](QWidget*, const Session&, const QString&) {
                                       offered = true;
                                       return std::optional<recorddialogs::ItemSaved>();
                                   },
                                   {}});
    auto d = open();
    ASSERT_TRUE(d->serialPortOpen());
    MessageRecorder rec;
    exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway"));
    pty.send("8001234567890\r\n");
    PollReaderNow(d.get());
    EXPECT_EQ(rec.texts(), QStringList{LoadString(IDS_MOV_ITEM_READ_FAILED)});
    EXPECT_FALSE(offered);
    EXPECT_TRUE(righe.empty());
}

// The row editor shows a row's values rounded to the document's formats; a
// save with nothing typed but a note writes them back as stored, the row's
// own unit too, and what is typed is stored as typed.
TEST_P(OrdiniDialogTest, ARowSavedUnchangedKeepsItsStoredValuesAndUnit)
{
    struct Case {
        const char* name;
        int decNum;
        double rate;
        double qt;
        const char* prezzo;   // "" for none
        double iva;
    };
    const Case cases[] = {
        {"a format without decimals", 0, 1.0, 0.5, "1.2345", 0.055},
        {"a quantity beyond the format's decimals", 2, 1.0, 0.125, "1.2345", 0.22},
        {"a quantity the format shows as 0", 0, 1.0, 0.25, "2", 0.2},
        {"another currency", 2, 0.5, 1, "0.0001", 0.2},
        {"an empty price", 2, 1.0, 2, "", 0.2},
    };
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.prezzo = QStringLiteral("7");
    bolt.iva = 0.1;
    const int idBolt = item(bolt);
    const int box = unit(QStringLiteral("box"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = orderRow(0, idBolt, c.qt, QString::fromLatin1(c.prezzo), c.iva);
        exec(QStringLiteral("UPDATE SottoOrdini SET IDUM = ? WHERE IDSottoOrdine = ?"), {box, id});
        righe = {id};
        const QVariantList stored = {rowColumn(id, "Qt"), rowColumn(id, "Prezzo"), rowColumn(id, "Iva"),
                                     rowColumn(id, "IDUM")};
        DocumentCurrency currency;
        currency.decNum = c.decNum;
        currency.valCambio = c.rate;
        auto d = open(false, currency);
        ASSERT_EQ(d->rowList()->topLevelItemCount(), 1);
        selectLine(*d, 0);
        EXPECT_EQ(d->combo(1019)->currentText(), QStringLiteral("box"));
        EXPECT_TRUE(d->commandButton(2026)->isEnabled());   // the row can be saved as it is
        if (!*c.prezzo)
            EXPECT_EQ(d->edit(1021)->text(), QString());
        const QString total = cell(*d, 0, 5);

        type(d->edit(1135), QStringLiteral("checked"));
        QTest::keyClick(d->edit(1020), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ((QVariantList{rowColumn(id, "Qt"), rowColumn(id, "Prezzo"), rowColumn(id, "Iva"), rowColumn(id, "IDUM")}),
                  stored);
        EXPECT_EQ(rowColumn(id, "Notes").toString(), QStringLiteral("checked"));
        EXPECT_EQ(cell(*d, 0, 5), total);

        // Typed values are stored as typed.
        type(d->edit(1020), QStringLiteral("3"));
        type(d->edit(1021), QStringLiteral("2"));
        d->OnSaveRow();
        EXPECT_EQ(rowColumn(id, "Qt").toDouble(), 3);
        EXPECT_EQ(sqlvalue::toMoney(rowColumn(id, "Prezzo")), DivideCurrency(Money::fromUnits(20000), c.rate));
        EXPECT_EQ(rowColumn(id, "Iva"), stored[2]);
        d.reset();
    }
}

// A value shown for a stored row stands behind its field until the user edits
// that field: what is typed is then stored as typed, even where it reads as
// the text shown. Under a number format without decimals a row of 0.5 pieces
// at 1.2345 and 5.5 % VAT reads "1", "$ 1.23" and "6%".
TEST_P(OrdiniDialogTest, WhatIsTypedIsStoredEvenWhereItReadsAsTheShownText)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.prezzo = QStringLiteral("7");
    bolt.iva = 0.1;
    const int idBolt = item(bolt);
    DocumentCurrency noDecimals;
    noDecimals.decNum = 0;
    const auto read = [this](int id) {
        return std::array<double, 3>{rowColumn(id, "Qt").toDouble(), sqlvalue::toMoney(rowColumn(id, "Prezzo")).toDouble(),
                                     rowColumn(id, "Iva").toDouble()};
    };
    struct Field {
        const char* name;
        int control;
        const char* shown;   // what the field shows of the stored row
        const char* other;   // typed first
        double otherValue, shownValue;
    };
    const Field fields[] = {
        {"quantity", 1020, "1", "2", 2, 1},
        {"price", 1021, "$ 1.23", "$ 2.00", 2, 1.23},
        {"VAT", 1022, "6%", "10%", 0.10, 0.06},
    };
    const auto field = [](COrdiniDialog& d, int control) {
        return control == 1022 ? d.combo(control)->lineEdit() : d.edit(control);
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        SCOPED_TRACE(f.name);
        const int id = orderRow(0, idBolt, 0.5, QStringLiteral("1.2345"), 0.055);
        righe = {id};
        const auto before = read(id);
        auto d = open(false, noDecimals);
        selectLine(*d, 0);
        ASSERT_EQ(field(*d, f.control)->text(), QString::fromUtf8(f.shown));
        type(field(*d, f.control), QString::fromUtf8(f.other));
        d->OnSaveRow();
        EXPECT_NEAR(read(id)[i], f.otherValue, 1e-9);
        type(field(*d, f.control), QString::fromUtf8(f.shown));
        d->OnSaveRow();
        const auto after = read(id);
        EXPECT_NEAR(after[i], f.shownValue, 1e-9);
        for (size_t j = 0; j < 3; ++j)
            if (j != i)
                EXPECT_EQ(after[j], before[j]) << j;
    }

    // A new row typed while a stored row is selected stores what was typed,
    // and the editor then shows it as stored: inserted again, the same row.
    righe = {orderRow(0, idBolt, 0.5, QStringLiteral("1.2345"), 0.055)};
    auto d = open(false, noDecimals);
    selectLine(*d, 0);
    for (const Field& f : fields)
        type(field(*d, f.control), QString::fromUtf8(f.shown));
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 2u);
    const auto added = read(righe[1]);
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_NEAR(added[i], fields[i].shownValue, 1e-9) << fields[i].name;
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(read(righe[2]), added);

    // A row saved unchanged after another row was shown and saved keeps its
    // own figures.
    const auto first = read(righe[0]);
    selectLine(*d, 1);
    d->OnSaveRow();
    selectLine(*d, 0);
    d->OnSaveRow();
    EXPECT_EQ(read(righe[0]), first);
    EXPECT_EQ(read(righe[1]), added);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();

    // A rate shown for a stored row is held to the rules of a typed one: a
    // negative VAT left in the editor is refused on Insert.
    d.reset();
    righe = {orderRow(0, idBolt, 1, QStringLiteral("2"))};
    exec(QStringLiteral("UPDATE SottoOrdini SET Iva = -0.1 WHERE IDSottoOrdine = ?"), {righe[0]});
    d = open(false, noDecimals);
    selectLine(*d, 0);
    QWidget* refused = nullptr;
    const BalloonHandler previous = SetBalloonHandler([&](QWidget* w, const QString&, const QString&, MsgIcon) { refused = w; });
    d->OnInsertRow();
    SetBalloonHandler(previous);
    EXPECT_EQ(refused, d->combo(1022)->lineEdit());
    EXPECT_EQ(righe.size(), 1u);
}

// The last edges of a kept value, typed with the keys under a number format
// without decimals: Enter or Tab in an untouched VAT box is no edit (4.9 %
// reads "5%", an entry of the list other than the one current); a stored
// row's empty VAT stays empty when saved unchanged; and another product read
// by its barcode beside a stored row of 0.5 pieces (shown "1") stores what
// the editor shows.
TEST_P(OrdiniDialogTest, KeptValuesStandThroughEnterStayEmptyAndStayWithTheirRow)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.prezzo = QStringLiteral("7");
    bolt.iva = 0.1;
    const int idBolt = item(bolt);
    Item nut;
    nut.descrizione = QStringLiteral("Nut");
    nut.codBarre = QStringLiteral("8009");
    nut.prezzo = QStringLiteral("2.5");
    nut.iva = 0.2;
    item(nut);
    DocumentCurrency noDecimals;
    noDecimals.decNum = 0;
    using Stored = std::array<std::optional<double>, 3>;   // Qt, Prezzo, Iva
    const auto read = [this](int id) {
        const auto value = [](const QVariant& v) {
            return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
        };
        const QVariant price = rowColumn(id, "Prezzo");
        return Stored{value(rowColumn(id, "Qt")),
                      price.isNull() ? std::nullopt : std::optional<double>(sqlvalue::toMoney(price).toDouble()),
                      value(rowColumn(id, "Iva"))};
    };
    enum class Keys { Nothing, Enter, Tab, NutsBarcode };
    struct Case {
        const char* name;
        double iva;   // stored, beside 0.5 pieces at 1.2345; below 0: empty
        Keys keys;
        Stored expected;   // the row then saved, or the one the barcode added
    };
    const Case cases[] = {
        {"Enter in the untouched VAT box", 0.049, Keys::Enter, {0.5, 1.2345, 0.049}},
        {"Tab out of the untouched VAT box", 0.049, Keys::Tab, {0.5, 1.2345, 0.049}},
        {"an empty VAT", -1, Keys::Nothing, {0.5, 1.2345, std::nullopt}},
        {"another product by its barcode in reader mode", 0.055, Keys::NutsBarcode, {1, 2.5, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SottoOrdini"));
        righe = {orderRow(0, idBolt, 0.5, QStringLiteral("1.2345"), c.iva)};
        // A keyboard wedge takes every Enter for itself: the VAT box gets it
        // under a serial reader.
        const bool enter = c.keys == Keys::Enter;
        Profile::writeString(keys::Hardware, keys::LettPort,
                             enter ? QStringLiteral("/dev/no-such-reader") : QStringLiteral("Keyboard"));
        Profile::writeInt(keys::Settings, keys::LetBarOrd, c.keys == Keys::NutsBarcode ? 1 : 0);
        auto d = open(false, noDecimals);
        selectLine(*d, 0);
        ASSERT_EQ(d->edit(1020)->text(), QStringLiteral("1"));
        if (c.keys == Keys::Enter)
            PressEnterIn(d->combo(1022));
        else if (c.keys == Keys::Tab)
            TabOutOf(d->combo(1022));
        // Enter presses the editor's Save.
        rec.messages.clear();
        int written = righe[0];
        if (c.keys == Keys::NutsBarcode) {
            type(d->edit(1137), QStringLiteral("8009"));
            QTest::keyClick(d->edit(1137), Qt::Key_Return);
            if (righe.size() != 2u) {
                ADD_FAILURE() << "no row added";
                continue;
            }
            written = righe[1];
        } else {
            d->OnSaveRow();
        }
        const Stored stored = read(written);
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].has_value(), c.expected[i].has_value()) << i;
            if (stored[i] && c.expected[i])
                EXPECT_NEAR(*stored[i], *c.expected[i], 1e-9) << i;
        }
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
    }
}

// A product picked is proposed with its own price and rate: inserted with
// nothing typed, the row holds them whole, and an item without a price gives
// a row without one.
TEST_P(OrdiniDialogTest, AProposedProductIsStoredWhole)
{
    MessageRecorder rec;
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.prezzo = QStringLiteral("1.2345");
    bolt.iva = 0.055;
    item(bolt);
    Item nut;
    nut.descrizione = QStringLiteral("Nut");
    nut.iva = 0.2;
    item(nut);
    DocumentCurrency noDecimals;
    noDecimals.decNum = 0;
    auto d = open(false, noDecimals);
    pick(d->combo(1018), QStringLiteral("Bolt"));
    EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 1.23"));
    EXPECT_EQ(d->combo(1022)->currentText(), QStringLiteral("6%"));
    d->OnInsertRow();
    pick(d->combo(1018), QStringLiteral("Nut"));
    EXPECT_EQ(d->edit(1021)->text(), QString());
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[0], "Prezzo")), Money::fromUnits(12345));
    EXPECT_NEAR(rowColumn(righe[0], "Iva").toDouble(), 0.055, 1e-6);
    EXPECT_TRUE(rowColumn(righe[1], "Prezzo").isNull());
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(OrdiniDialogTest, TheCurrencyChangesOnceAndKeepsThePricesShown)
{
    party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("Bolt"), QStringLiteral("10"));
    righe = {orderRow(0, a, 3, QStringLiteral("10"), 0)};
    auto d = open();
    ASSERT_TRUE(d->commandButton(2035)->isEnabled());
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* v) {
        v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(FormatRate(2));
        v->saveButton()->click();
    });
    d->OnValuta();
    EXPECT_DOUBLE_EQ(d->m_fValCambio, 2);
    EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[0], "Prezzo")), Money::fromInvariantString(QStringLiteral("5")));
    EXPECT_EQ(cell(*d, 0, 2), QStringLiteral("$ 10.00"));
    EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 10.00"));
    EXPECT_FALSE(d->commandButton(2035)->isEnabled());

    // A stored order keeps its currency.
    auto existing = std::make_unique<COrdiniDialog>();
    existing->m_session = m_session;
    existing->m_pRighe = &righe;
    existing->show();
    EXPECT_FALSE(existing->commandButton(2035)->isEnabled());
}

// A currency the rows cannot follow is refused whole, and says why: a row
// gone from the table behind the editor's back, or a restated price or row
// amount that would pass the largest amount (never stored as NULL, nor left
// for the save to fail on).
TEST_P(OrdiniDialogTest, ACurrencyTheRowsCannotFollowIsRefusedAndNothingChanges)
{
    party(QStringLiteral("Supplier"));
    const int a = item(QStringLiteral("Bolt"), QStringLiteral("10"));
    const QString beyond = QStringLiteral("In the new currency a price, a row's amount or the document's total would "
                                          "pass the largest amount the program can store, $ 900,719,925,474.10: "
                                          "the currency was not changed.");
    const struct {
        const char* how;
        const char* price;   // of the second row
        double qt;
        double rate;
        bool gone;           // the second row deleted meanwhile
        QString told;
    } cases[] = {
        {"a row gone", "20", 1, 2, true,
         QStringLiteral("The prices of the rows could not be stored in the new currency: "
                        "the currency was not changed.")},
        {"a price past the largest amount", "500000000000", 1, 0.000001, false, beyond},
        {"a row's amount past the largest amount", "300000000000", 3, 0.99, false, beyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        MessageRecorder rec;
        righe = {orderRow(0, a, 3, QStringLiteral("10"), 0), orderRow(0, a, c.qt, QString::fromLatin1(c.price), 0)};
        auto d = open();
        if (c.gone)
            exec(QStringLiteral("DELETE FROM SottoOrdini WHERE IDSottoOrdine = ?"), {righe[1]});
        auto armed = WhenModal<CValutaDialog>([&c](CValutaDialog* v) {
            v->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(FormatRate(c.rate));
            v->saveButton()->click();
        });
        d->OnValuta();
        EXPECT_EQ(rec.texts(), QStringList{c.told});
        EXPECT_DOUBLE_EQ(d->m_fValCambio, 1);
        EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[0], "Prezzo")), Money::fromInvariantString(QStringLiteral("10")));
        if (!c.gone)
            EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[1], "Prezzo")),
                      Money::fromInvariantString(QString::fromLatin1(c.price)));
        EXPECT_EQ(cell(*d, 0, 2), QStringLiteral("$ 10.00"));
        EXPECT_TRUE(d->commandButton(2035)->isEnabled());
    }
}

// A code the reader's Enter looks up, a party code typed, or the party
// chosen from the list, that cannot be read is told as a database failure
// (the busy text when another user holds the table), never beeped as an
// unknown code or passed over as no match; a party chosen unread shows no
// code, not the one of the party chosen before.
TEST_P(OrdiniDialogTest, ALookupThatFailsIsToldAsADatabaseFailure)
{
    Profile::writeInt(keys::Settings, keys::LetBarOrd, 1);
    party(QStringLiteral("Supplier"));
    exec(QStringLiteral("UPDATE CliFor SET Codice = 'SU-1'"));
    party(QStringLiteral("Wholesale"), 0, QStringLiteral("WH-1"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.codBarre = QStringLiteral("1234");
    item(bolt);
    ASSERT_TRUE(m_session.commit());   // each case runs in a transaction of its own
    DataSource otherDs;
    Session other;
    ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()) && other.open(otherDs));
    const QString partyFailed = QStringLiteral("Unable to read the customer or supplier from the database!");
    enum class Lookup { Barcode, PartyCode, PartyChosen };
    const struct {
        const char* how;
        bool serverOnly;
        Lookup lookup;
        std::function<void()> fail;
        QString told;
    } cases[] = {
        {"a barcode, the table gone", false, Lookup::Barcode,
         [&] { exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway")); },
         LoadString(IDS_MOV_ITEM_READ_FAILED)},
        // The editor's transaction has read the tables: it ends first, or the lock would wait for it.
        {"a barcode, the table held", true, Lookup::Barcode,
         [&] {
             m_session.abort();
             ASSERT_TRUE(HoldServerTable(m_session, other, "articoli"));
         },
         LoadString(IDS_DATABASE_BUSY)},
        {"a party code, the table gone", false, Lookup::PartyCode,
         [&] { exec(QStringLiteral("ALTER TABLE CliFor RENAME TO CliForAway")); }, partyFailed},
        {"a party code, the table held", true, Lookup::PartyCode,
         [&] {
             m_session.abort();
             ASSERT_TRUE(HoldServerTable(m_session, other, "clifor"));
         },
         LoadString(IDS_DATABASE_BUSY)},
        {"a party chosen, the table gone", false, Lookup::PartyChosen,
         [&] { exec(QStringLiteral("ALTER TABLE CliFor RENAME TO CliForAway")); }, partyFailed},
    };
    for (const auto& c : cases) {
        if (c.serverOnly && GetParam() != Engine::PostgreSQL)
            continue;
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
        righe.clear();
        auto d = open();
        ASSERT_TRUE(d->readerMode());
        if (c.lookup == Lookup::Barcode)
            type(d->edit(1137), QStringLiteral("1234"));
        ASSERT_EQ(d->edit(1027)->text(), QStringLiteral("SU-1"));
        c.fail();
        MessageRecorder rec;
        switch (c.lookup) {
        case Lookup::Barcode: QTest::keyClick(d->edit(1137), Qt::Key_Return); break;
        case Lookup::PartyCode: type(d->edit(1027), QStringLiteral("S")); break;   // one key, one look-up
        case Lookup::PartyChosen:
            pick(d->combo(1015), QStringLiteral("Wholesale"));
            EXPECT_EQ(d->edit(1027)->text(), QString());
            break;
        }
        EXPECT_EQ(rec.texts(), QStringList{c.told});
        EXPECT_TRUE(righe.empty());
        d->reject();
        m_session.abort();
        other.abort();
    }
}

// Another program holds the movements while the editor opens on a row typed
// before, past the wait or until the server stops the read: the row's stock
// figures say why they are missing, nothing else is told, and once the
// program lets go the next row is written and the order saved with both
// rows, once. Before, the refused read spoiled the editor's transaction on
// the server: every later row and the save failed.
TEST_P(OrdiniDialogTest, AStockReadAnotherProgramRefusesSpoilsNothingAfterIt)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a read refused on a SQLite file spoils nothing";
    const int s = party(QStringLiteral("Supplier"));
    const int bolt = item(QStringLiteral("Bolt"));
    const int nut = item(QStringLiteral("Nut"));
    ASSERT_TRUE(m_session.commit());   // each case runs in a transaction of its own
    const QString unread = QStringLiteral("Unable to read the stock of this product: ");
    struct Case { const char* name; const char* timeouts; QString told; };
    const Case cases[] = {
        {"held past the wait", "SET lock_timeout = '200ms'",
         unread + QStringLiteral("the database is in use by another user or program")},
        {"stopped by the server", "SET lock_timeout = 0; SET statement_timeout = '200ms'",
         unread + QStringLiteral("the database server stopped the read (canceling statement due to statement timeout)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
        righe = {orderRow(0, bolt, 2)};
        DataSource otherDs;
        Session other;
        ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()) && other.open(otherDs));
        ASSERT_TRUE(HoldServerTable(m_session, other, "movimenti"));
        for (const QString& set : QString::fromLatin1(c.timeouts).split(QStringLiteral("; ")))
            exec(set);
        MessageRecorder rec;
        auto d = open();
        ASSERT_EQ(d->rowList()->topLevelItemCount(), 1);
        ASSERT_EQ(d->stockList()->count(), 1);
        EXPECT_EQ(d->stockList()->item(0)->text(), c.told);
        other.abort();

        pick(d->combo(1018), QStringLiteral("Nut"));
        EXPECT_TRUE(d->stockList()->item(0)->text().startsWith(QStringLiteral("Current stock: pcs")));
        type(d->edit(1020), QStringLiteral("3"));
        d->OnInsertRow();
        EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'\n').toStdString();
        ASSERT_EQ(righe.size(), 2u);
        d->reject();

        OrderHead head;
        head.numero = head.proposedNumero = QStringLiteral("4/2026");
        head.data = DateTime::currentDateTime();
        head.idCliFor = s;
        TransactionGuard tx(m_session);
        const SaveResult saved = SaveOrder(tx, m_session, head, righe, {}, {});
        EXPECT_TRUE(saved.saved) << saved.notice.text.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Ordini")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDOrdine = ?"), {head.id}), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini WHERE IDArticolo = ? AND Qt = 3"), {nut}), 1);
        m_session.abort();
    }
}

// The bolt (10.00) is chosen, then the nut (99.00), whose read the database
// refuses (another program's lock past the wait, a statement the server
// stopped): told, and the row editor shows no product and nothing of the
// bolt, so that Insert stores no row of the nut at the bolt's price. Before,
// the nut showed at 10.00 and Insert stored it so. Read again, the nut comes
// with its own price.
TEST_P(OrdiniDialogTest, AProductReadRefusedLeavesNothingOfTheProductBefore)
{
    party(QStringLiteral("Supplier"));
    Item bolt;
    bolt.descrizione = QStringLiteral("Bolt");
    bolt.matricola = QStringLiteral("B1");
    bolt.prezzo = QStringLiteral("10");
    item(bolt);
    Item nutItem;
    nutItem.descrizione = QStringLiteral("Nut");
    nutItem.matricola = QStringLiteral("N1");
    nutItem.prezzo = QStringLiteral("99");
    const int nut = item(nutItem);
    const struct {
        DbFailure kind;
        QString told;
        bool typed;   // Nut named by its code typed, not chosen from the list
    } cases[] = {
        {DbFailure::Busy, LoadString(IDS_DATABASE_BUSY), false},
        {DbFailure::Cancelled, LoadString(IDS_MOV_ITEM_READ_FAILED) + u'\n'
                                   + LoadString(IDS_DATABASE_CANCELLED)
                                         .arg(QStringLiteral("canceling statement due to statement timeout")), false},
        {DbFailure::Busy, LoadString(IDS_DATABASE_BUSY), true},
    };
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.toStdString() + (c.typed ? " (code typed)" : ""));
        righe.clear();
        auto d = open();
        pick(d->combo(1018), QStringLiteral("Bolt"));
        ASSERT_EQ(d->edit(1021)->text(), QStringLiteral("$ 10.00"));
        MessageRecorder rec;
        RefuseStatementsForTest(
            [](const QString& sql) {
                return sql.contains(QLatin1String("Foto FROM Articoli WHERE IDArticolo = ?"))
                    || (sql.contains(QLatin1String("Foto FROM Articoli")) && sql.contains(QLatin1String("Matricola"))
                        && sql.contains(QLatin1String("LIKE")));
            },
            c.kind);
        if (c.typed) {
            d->edit(1017)->selectAll();
            QTest::keyClicks(d->edit(1017), QStringLiteral("N"));
        } else {
            pick(d->combo(1018), QStringLiteral("Nut"));
        }
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(rec.texts(), QStringList{c.told});
        EXPECT_EQ(d->combo(1018)->currentIndex(), -1);
        EXPECT_EQ(d->combo(1019)->currentIndex(), -1);
        // The code typed stays, to be looked up again.
        EXPECT_EQ(d->edit(1017)->text(), c.typed ? QStringLiteral("N") : QString());
        EXPECT_EQ(d->edit(1021)->text(), QString());
        EXPECT_EQ(d->combo(1022)->currentText(), QString());
        type(d->edit(1020), QStringLiteral("3"));
        d->OnInsertRow();
        EXPECT_TRUE(righe.empty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoOrdini")), 0);

        pick(d->combo(1018), QStringLiteral("Nut"));
        EXPECT_EQ(d->edit(1021)->text(), QStringLiteral("$ 99.00"));
        type(d->edit(1020), QStringLiteral("3"));
        d->OnInsertRow();
        ASSERT_EQ(righe.size(), 1u);
        EXPECT_EQ(rowColumn(righe[0], "IDArticolo").toInt(), nut);
        EXPECT_EQ(sqlvalue::toMoney(rowColumn(righe[0], "Prezzo")), Money::fromInvariantString(QStringLiteral("99")));
        d->reject();
        exec(QStringLiteral("DELETE FROM SottoOrdini"));
    }
}

VORNA_INSTANTIATE_ENGINES(OrdiniDialogTest);
