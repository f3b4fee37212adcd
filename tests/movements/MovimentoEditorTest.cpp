#include "MovementsFixture.h"
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "SerialCodes.h"
#include "Strings.h"
#include <deque>
#include <functional>

using namespace movimenti;

namespace {
class MovimentoEditorTest : public MovementsTest {
protected:
    void SetUp() override
    {
        MovementsTest::SetUp();
        // The editor runs inside the caller's transaction, held while the user works.
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    }
    std::unique_ptr<MovimentoEditor> editor(int tipo)
    {
        auto e = std::make_unique<MovimentoEditor>(m_session, tipo);
        e->showMessage = [this](const QString& text, MsgIcon) { messages << text; };
        e->askYesNo = [this](const QString& q) {
            questions << q;
            return answerYes;
        };
        return e;
    }
    RowInput input(int idArticolo, const char* qt, const char* price = "10")
    {
        RowInput in;
        in.idArticolo = idArticolo;
        in.idUM = m_pcs;
        in.unitText = QStringLiteral("pcs");
        in.qtText = QString::fromLatin1(qt);
        in.prezzo = price ? Money::fromInvariantString(QString::fromLatin1(price)) : Money::invalid();
        in.ivaText = QStringLiteral("22%");
        in.scontoText = QStringLiteral("10%");
        return in;
    }
    // Plays the serial codes dialog: records the codes given for the row as
    // the item tools do (a sale as Scaricato 1), with IDSottoMovimento 0 for
    // a row being inserted.
    void codesDialog(QStringList codes, bool ok = true, std::vector<int> extraIds = {})
    {
        serialcodes::SetSerialCodesOpener([this, codes, ok, extraIds](serialcodes::Request& r) {
            requests.push_back(r);
            for (const QString& c : codes) {
                Command cmd(*r.session);
                EXPECT_TRUE(cmd.execute(QStringLiteral("INSERT INTO Imei (IDSottoMovimento, CodImei, Scaricato) VALUES (?, ?, ?)"),
                                        {r.idSottoMovimento, c, IsSale(r.tipo) ? 1 : 0}));
                r.codes << c;
                r.imeiIds.push_back(lastId("Imei", "IDImei"));
            }
            for (int id : extraIds)
                r.imeiIds.push_back(id);
            return ok;
        });
    }
    QStringList messages;
    QStringList questions;
    bool answerYes = false;
    std::vector<serialcodes::Request> requests;
    std::vector<int> righe;
};
}

TEST_P(MovimentoEditorTest, RowsAreWrittenAtOnceAndTheCallersListFollows)
{
    const int it = item(QStringLiteral("Bolt"));
    auto e = editor(Carico);
    const RowResult r = e->insertRow(input(it, "-3", "10.5"), false, &righe);
    ASSERT_EQ(r.outcome, RowOutcome::Done);
    EXPECT_EQ(righe, std::vector<int>{r.id});
    // A minus sign is ignored; the row waits for its header with IDMovimento 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDSottoMovimento = ? AND IDMovimento = 0 "
                                   "AND Qt = 3 AND Prezzo = 10.5 AND IDUM = ? AND Notes IS NULL"),
                    {r.id, m_pcs}), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Sconto FROM SottoMovimenti")).toDouble(), 0.10);

    RowInput changed = input(it, "7", "11");
    changed.notes = QStringLiteral("two boxes");
    ASSERT_EQ(e->saveRow(r.id, changed).outcome, RowOutcome::Done);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE Qt = 7 AND Prezzo = 11 AND Notes = 'two boxes' "
                                   "AND IDMovimento = 0")), 1);
    ASSERT_EQ(e->deleteRow(r.id, &righe).outcome, RowOutcome::Done);
    EXPECT_TRUE(righe.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(MovimentoEditorTest, RefusedRowsWriteNothing)
{
    const int it = item(QStringLiteral("Bolt"));
    struct Case { int item; const char* qt; const char* price; bool reader; const char* message; RowField field; };
    const Case cases[] = {
        {it, "", "10", false, "You must enter the amount!", RowField::Quantity},
        {it, "abc", "10", false, "\"abc\" is not a number in the format in use: write it like 1,234.50.", RowField::Quantity},
        {it, "2,5", "10", false, "\"2,5\" is not a number", RowField::Quantity},   // not 25
        {it, "0", "10", false, "You must enter the amount up to zero!", RowField::Quantity},
        {0, "1", "10", false, "You must select a product", RowField::Product},
        {it + 100, "1", "10", false, "Another user deleted this product meanwhile", RowField::Product},   // no such item
        {it, "1", nullptr, false, "The unit price is not a valid amount!", RowField::Price},   // "-" or letters
        {0, "", "10", true, "You must select a product", RowField::Product},   // reader mode takes 1, then needs a product
    };
    auto e = editor(Vendita);
    for (const Case& c : cases) {
        messages.clear();
        const RowResult r = e->insertRow(input(c.item, c.qt, c.price), c.reader, &righe);
        EXPECT_EQ(r.outcome, RowOutcome::Refused) << c.qt;
        EXPECT_EQ(r.field, c.field) << c.qt;
        ASSERT_EQ(messages.size(), 1) << c.qt;
        EXPECT_TRUE(messages[0].startsWith(QString::fromLatin1(c.message))) << messages[0].toStdString();
    }
    // A tax or discount the format cannot read.
    RowInput vat = input(it, "1");
    vat.ivaText = QStringLiteral("5,5%");
    messages.clear();
    EXPECT_EQ(e->insertRow(vat, false, &righe).field, RowField::Vat);
    EXPECT_EQ(messages, QStringList{QStringLiteral("\"5,5%\" is not a number in the format in use: write it like 12.50%.")});
    RowInput discount = input(it, "1");
    discount.scontoText = QStringLiteral("ten");
    EXPECT_EQ(e->insertRow(discount, false, &righe).field, RowField::Discount);
    EXPECT_TRUE(righe.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
    // In reader mode an empty or unreadable quantity counts as 1.
    answerYes = true;
    const RowResult r = e->insertRow(input(it, "abc"), true, &righe);
    EXPECT_EQ(r.outcome, RowOutcome::Done);
    EXPECT_TRUE(r.quantityTakenAsOne);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Qt FROM SottoMovimenti")).toDouble(), 1.0);
}

TEST_P(MovimentoEditorTest, TheStockQuestionCountsStoredAndComposedRows)
{
    // Initial 1, loaded 5, sold 2 and returned 1 in stored movements: 5.
    const int it = item(QStringLiteral("Bolt"), "10", 1);
    row(movement(Carico), it, 5);
    row(movement(Vendita), it, 2);
    row(movement(Reso), it, 1);
    const int other = item(QStringLiteral("Nut"), "10", 100);
    row(movement(Ricevuta), other, 1);
    auto e = editor(Vendita);
    EXPECT_DOUBLE_EQ(ReadOk(e->GetGiacenza(it)), 5);

    // Exactly the stock asks nothing.
    ASSERT_EQ(e->insertRow(input(it, "5"), false, &righe).outcome, RowOutcome::Done);
    EXPECT_TRUE(questions.isEmpty());
    // The row just composed counts although no header holds it: one more asks.
    EXPECT_DOUBLE_EQ(ReadOk(e->GetGiacenza(it)), 0);
    EXPECT_EQ(e->insertRow(input(it, "1"), false, &righe).outcome, RowOutcome::Declined);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("In warehouse there is only pcs 0.00 of goods, would you like to unload pcs 1.00 of product anyway?"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), 1);
    // Another item's rows do not count against this one.
    EXPECT_EQ(e->insertRow(input(other, "99"), false, &righe).outcome, RowOutcome::Done);
    EXPECT_EQ(questions.size(), 1);

    // Saving a row leaves its own quantity out: 5 to 5 asks nothing, 5 to 6 asks.
    const int first = righe.front();
    EXPECT_EQ(e->saveRow(first, input(it, "5")).outcome, RowOutcome::Done);
    EXPECT_EQ(questions.size(), 1);
    answerYes = true;
    EXPECT_EQ(e->saveRow(first, input(it, "6")).outcome, RowOutcome::Done);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].contains(QStringLiteral("there are only pcs 5.00")));
    EXPECT_DOUBLE_EQ(ReadOk(e->GetGiacenza(it)), -1);

    // A load or a return never asks.
    for (int tipo : {Carico, Reso}) {
        auto load = editor(tipo);
        EXPECT_EQ(load->insertRow(input(it, "1000"), false, &righe).outcome, RowOutcome::Done);
    }
    EXPECT_EQ(questions.size(), 2);
}

// Typed values at the edges of the money type go through the editor's own
// reading and arithmetic: each row is stored true or refused on its field
// with a balloon that names the bound; none wraps, turns NULL or goes
// negative unasked.
TEST_P(MovimentoEditorTest, ValuesAtTheLimitsAreStoredTrueOrRefusedOnTheirField)
{
    const int bolt = item(QStringLiteral("Bolt"));
    const int phone = item(QStringLiteral("Phone"), "100", 0, true);
    struct Case {
        const char* what;
        int item;
        const char* qt;
        const char* price;
        const char* vat;
        const char* discount;
        double rate;
        RowField refusedOn;   // None: stored
    };
    const Case cases[] = {
        {"a 15-digit price", bolt, "1", "922337203685479", "0%", "0%", 1, RowField::Price},
        {"a price the stores cannot keep to the unit", bolt, "1", "922337203685477", "0%", "0%", 1, RowField::Price},
        {"the largest price", bolt, "1", "900719925474.0992", "0%", "0%", 1, RowField::None},
        {"a product beyond the type", bolt, "1000000000000", "1000000000", "22%", "0%", 1, RowField::Quantity},
        {"a product at the edge", bolt, "1000000", "900719.9254", "0%", "0%", 1, RowField::None},
        {"a tax that overflows", bolt, "1", "10", "100000000000000000000%", "0%", 1, RowField::Vat},
        {"a discount of 250%", bolt, "1", "30", "22%", "250%", 1, RowField::Discount},
        {"a discount of 100%", bolt, "1", "30", "22%", "100%", 1, RowField::None},
        {"a quantity beyond the type", bolt, "922337203685478", "0", "0%", "0%", 1, RowField::Quantity},
        {"the largest quantity", bolt, "922337203685477", "0", "0%", "0%", 1, RowField::None},
        {"a price a tiny rate takes beyond", bolt, "1", "1000000", "0%", "0%", 1e-9, RowField::Price},
        {"a tiny rate within the type", bolt, "1", "1", "0%", "0%", 1e-6, RowField::None},
        {"3,000,000,000 serial codes", phone, "3000000000", "1", "0%", "0%", 1, RowField::Quantity},
    };
    codesDialog({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM SottoMovimenti"));
        righe.clear();
        requests.clear();
        auto e = editor(Carico);
        e->currency().valCambio = c.rate;
        QList<std::pair<RowField, QString>> balloons;
        e->refuseField = [&](RowField f, const QString&, const QString& text) { balloons.push_back({f, text}); };
        // The price as the row editor reads it: typed in the document currency.
        RowPrices prices;
        RowInput in = input(c.item, c.qt);
        in.prezzoText = QString::fromLatin1(c.price);
        in.prezzo = prices.baseForRow(in.prezzoText, e->currency());
        in.ivaText = QString::fromLatin1(c.vat);
        in.scontoText = QString::fromLatin1(c.discount);
        const RowResult r = e->insertRow(in, false, &righe);
        const RowField expected = c.refusedOn;
        if (expected == RowField::None) {
            ASSERT_EQ(r.outcome, RowOutcome::Done);
            EXPECT_TRUE(balloons.isEmpty());
            // Stored as typed: the price and quantity exact, the amounts not negative.
            Command q(m_session);
            ASSERT_TRUE(q.open(QStringLiteral("SELECT Prezzo FROM SottoMovimenti")) && q.moveFirst());
            const Money stored = q.moneyValue(1);
            EXPECT_EQ(stored, prices.baseForRow(in.prezzoText, e->currency()));
            EXPECT_EQ(scalar(QStringLiteral("SELECT Qt FROM SottoMovimenti")).toDouble(),
                      e->currency().readQuantity(in.qtText).value());
            const MovTotals t = e->totals();
            for (const Money& m : {t.amount, t.discount, t.net, t.tax, t.total}) {
                EXPECT_TRUE(m.isValid());
                EXPECT_FALSE(m < Money::fromUnits(0));
            }
        } else {
            EXPECT_EQ(r.outcome, RowOutcome::Refused);
            EXPECT_EQ(r.field, expected);
            ASSERT_EQ(balloons.size(), 1);
            EXPECT_EQ(balloons[0].first, expected);
            EXPECT_FALSE(balloons[0].second.isEmpty());
            EXPECT_TRUE(requests.empty());   // no serial codes asked for a refused row
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
        }
    }
    // A row the totals cannot take beside the others is refused, and the
    // totals keep every row they hold.
    exec(QStringLiteral("DELETE FROM SottoMovimenti"));
    auto e = editor(Carico);
    QList<RowField> refused;
    e->refuseField = [&](RowField f, const QString&, const QString&) { refused << f; };
    RowInput big = input(bolt, "1", "900719925474");
    big.ivaText = big.scontoText = QStringLiteral("0%");
    ASSERT_EQ(e->insertRow(big, false, &righe).outcome, RowOutcome::Done);
    EXPECT_EQ(e->insertRow(input(bolt, "1", "10"), false, &righe).outcome, RowOutcome::Refused);
    EXPECT_EQ(refused, QList<RowField>{RowField::Quantity});
    EXPECT_EQ(e->totals().total, Money::fromInvariantString(QStringLiteral("900719925474")));
}

TEST_P(MovimentoEditorTest, SerialCodesAreLinkedToTheRowOrTheRowIsNotKept)
{
    const int phone = item(QStringLiteral("Phone"), "100", 0, true);
    auto e = editor(Carico);
    codesDialog({QStringLiteral("IMEI-1"), QStringLiteral("IMEI-2")});
    RowResult r = e->insertRow(input(phone, "2.9"), false, &righe);
    ASSERT_EQ(r.outcome, RowOutcome::Done);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].count, 2);   // the quantity truncated
    EXPECT_EQ(requests[0].idSottoMovimento, 0);
    EXPECT_EQ(requests[0].tipo, Carico);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDSottoMovimento = ?"), {r.id}), 2);

    // Saving the row hands the dialog its present codes.
    codesDialog({});
    ASSERT_EQ(e->saveRow(r.id, input(phone, "2")).outcome, RowOutcome::Done);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].idSottoMovimento, r.id);
    EXPECT_EQ(requests[1].codes, (QStringList{QStringLiteral("IMEI-1"), QStringLiteral("IMEI-2")}));

    // A code that cannot be linked: the row and the codes just entered go.
    const QString before = dump("Imei", "IDImei");
    codesDialog({QStringLiteral("IMEI-3")}, true, {987654});
    messages.clear();
    EXPECT_EQ(e->insertRow(input(phone, "2"), false, &righe).outcome, RowOutcome::Failed);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Failed to insert new row!")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);
    EXPECT_EQ(dump("Imei", "IDImei"), before);
    EXPECT_EQ(righe.size(), 1u);

    // Leaving the dialog writes nothing, not even the codes it took.
    codesDialog({QStringLiteral("IMEI-4")}, false);
    EXPECT_EQ(e->insertRow(input(phone, "1"), false, &righe).outcome, RowOutcome::Declined);
    EXPECT_EQ(dump("Imei", "IDImei"), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);

    // Without a serial codes dialog the row is refused with a word.
    serialcodes::SetSerialCodesOpener({});
    messages.clear();
    EXPECT_EQ(e->insertRow(input(phone, "1"), false, &righe).outcome, RowOutcome::Declined);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);

    // The row moved to an item without codes leaves its codes behind it.
    const int plain = item(QStringLiteral("Case"));
    ASSERT_EQ(e->saveRow(r.id, input(plain, "2")).outcome, RowOutcome::Done);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei")), 0);
}

TEST_P(MovimentoEditorTest, DeletingASaleRowGivesItsUnitsBackAndKeepsTheLoadedCodes)
{
    const int phone = item(QStringLiteral("Phone"), "100", 0, true);
    const int load = row(movement(Carico), phone, 3);
    code(load, QStringLiteral("A"), false);
    code(load, QStringLiteral("B"), false);
    code(load, QStringLiteral("c"), false);
    const int sale = row(movement(Vendita), phone, 4);
    code(sale, QStringLiteral("A"), true);     // the sale's own record of a loaded unit
    code(sale, QStringLiteral("C"), true);     // codes compare without case
    const int orphan = code(sale, QStringLiteral("X"), true);   // a unit with no record bringing it in
    const int marked = code(sale, QStringLiteral("B"), false);  // a loaded unit's record on the sale row

    auto e = editor(Vendita);
    righe = {sale};
    ASSERT_TRUE(e->loadRows(righe).ok());
    ASSERT_EQ(e->deleteRow(sale, &righe).outcome, RowOutcome::Done);
    EXPECT_TRUE(righe.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {sale}), 0);
    // Every loaded record stays; the sale's records of A and C are gone; X
    // is back in stock with its mark cleared.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDSottoMovimento = ? AND Scaricato = 0"), {load}), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE Scaricato <> 0")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDImei = ? OR IDImei = ?"), {orphan, marked}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei")), 5);

    // Deleting a load row takes its codes with it.
    auto loads = editor(Carico);
    std::vector<int> loadRows{load};
    ASSERT_TRUE(loads->loadRows(loadRows).ok());
    ASSERT_EQ(loads->deleteRow(load, &loadRows).outcome, RowOutcome::Done);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDSottoMovimento = ?"), {load}), 0);
}

TEST_P(MovimentoEditorTest, StoredRowsLoadInTheCallersOrderAndCountInTheTotals)
{
    const int bolt = item(QStringLiteral("Bolt"));
    const int gone = item(QStringLiteral("Gone"));
    const int mov = movement(Vendita);
    const int r1 = row(mov, bolt, 2, "10");
    const int r2 = row(mov, gone, 1, "5");
    exec(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {gone});
    auto e = editor(Vendita);
    ASSERT_TRUE(e->loadRows({r2, 999999, r1}).ok());
    ASSERT_EQ(e->rows().size(), 2u);
    EXPECT_EQ(e->rows()[0].id, r2);
    EXPECT_FALSE(e->rows()[0].shown);   // its item is gone: not shown, still totalled
    EXPECT_EQ(e->rows()[1].descrizione, QStringLiteral("Bolt"));
    EXPECT_EQ(e->rows()[1].sigla, QStringLiteral("pcs"));
    EXPECT_EQ(e->shownCount(), 1);
    // 2 x 10 + 5 = 25 net, 22 % tax.
    EXPECT_EQ(e->totals().net, Money::fromInvariantString(QStringLiteral("25")));
    EXPECT_EQ(e->totals().total, Money::fromInvariantString(QStringLiteral("30.5")));
    // Stored rows are counted by their movement, not a second time from memory.
    EXPECT_DOUBLE_EQ(ReadOk(e->GetGiacenza(bolt)), -2);
}

VORNA_INSTANTIATE_ENGINES(MovimentoEditorTest);

// A product that cannot be read is the database's failure, told as such (the
// busy text when another user holds it); only a product that is not there
// is told gone. The refused read is undone alone: once its cause is gone the
// row is written, with the rows before it.
TEST_P(MovimentoEditorTest, AFailedProductReadIsToldAsADatabaseFailureNotAsAMissingProduct)
{
    const int it = item(QStringLiteral("Bolt"), "10", 5);
    ASSERT_TRUE(m_session.commit());   // each case below has a transaction of its own
    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    {
        auto e = editor(Vendita);
        const RowResult missing = e->insertRow(input(it + 100, "1"), false, &righe);
        EXPECT_EQ(missing.outcome, RowOutcome::Refused);
        EXPECT_EQ(missing.field, RowField::Product);
        EXPECT_EQ(messages, QStringList{LoadString(IDS_ITEM_GONE)});
    }
    DataSource otherDs;
    Session other;
    ASSERT_TRUE(otherDs.openFromInitializationString(m_db->connectionString()) && other.open(otherDs));
    const struct {
        const char* how;
        bool serverOnly;
        std::function<void()> fail;
        std::function<void()> gone;
        QString told;
    } cases[] = {
        {"the table cannot be read", false,
         [&] { exec(QStringLiteral("ALTER TABLE Articoli RENAME TO ArticoliAway")); },
         [&] { exec(QStringLiteral("ALTER TABLE ArticoliAway RENAME TO Articoli")); },
         LoadString(IDS_MOV_ITEM_READ_FAILED)},
        // Reading waits for no one on a file (WAL); a server's table can be locked whole.
        {"another user holds the table", true, [&] { ASSERT_TRUE(HoldServerTable(m_session, other, "articoli")); },
         [&] { other.abort(); }, LoadString(IDS_DATABASE_BUSY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.serverOnly && GetParam() != Engine::PostgreSQL)
            continue;
        m_session.abort();
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
        righe.clear();
        auto e = editor(Vendita);
        // A row to edit, written before the cause: on the server the whole
        // table is held only from one that has not read it yet.
        std::vector<int> kept;
        if (!c.serverOnly) {
            const RowResult stored = e->insertRow(input(it, "1"), false, &righe);
            ASSERT_EQ(stored.outcome, RowOutcome::Done);
            kept.push_back(stored.id);
        }
        c.fail();
        messages.clear();
        EXPECT_EQ(e->insertRow(input(it, "1"), false, &righe).outcome, RowOutcome::Failed);
        EXPECT_EQ(messages, QStringList{c.told});
        for (int id : kept) {
            messages.clear();
            EXPECT_EQ(e->saveRow(id, input(it, "2")).outcome, RowOutcome::Failed);
            EXPECT_EQ(messages, QStringList{c.told});
        }
        EXPECT_EQ(righe, kept);
        // The stock shown beside the row is not a figure made up of nothing.
        // Read as the dialog reads it: under a savepoint of its own.
        Savepoint step(m_session);
        const bool stockRead = e->GetGiacenza(it, 0).ok();
        step.rollback();
        EXPECT_FALSE(stockRead);
        c.gone();
        messages.clear();
        const RowResult again = e->insertRow(input(it, "1"), false, &righe);
        ASSERT_EQ(again.outcome, RowOutcome::Done);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        kept.push_back(again.id);
        EXPECT_EQ(righe, kept);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), int(kept.size()));
    }
}

// A product another user deletes after it was chosen, for a new row or a
// stored one: told gone with the product field to choose another, never as
// "select a product"; nothing is written and the stored row keeps its own.
TEST_P(MovimentoEditorTest, AProductAnotherUserDeletedAfterItWasChosenIsToldGone)
{
    const int bolt = item(QStringLiteral("Bolt"), "10", 5);
    const int nut = item(QStringLiteral("Nut"), "10", 5);
    ASSERT_TRUE(m_session.commit());   // the products as another user sees them
    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    auto e = editor(Vendita);
    const RowResult stored = e->insertRow(input(bolt, "1"), false, &righe);
    ASSERT_EQ(stored.outcome, RowOutcome::Done);
    // A file's write lock keeps every other writer out of the editor's
    // transaction: there the delete comes between two of them.
    const bool file = GetParam() == Engine::SQLite;
    if (file)
        ASSERT_TRUE(m_session.commit());
    auto other = Elsewhere(m_db->connectionString(), [nut](Session& s) {
        return Command(s).execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {nut});
    });
    ASSERT_TRUE(other.get());
    ASSERT_EQ(CountApart(m_db->connectionString(), QStringLiteral("SELECT COUNT(*) FROM Articoli")), 1);
    if (file)
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    const struct {
        const char* name;
        std::function<RowResult()> write;
    } cases[] = {
        {"a new row", [&] { return e->insertRow(input(nut, "2"), false, &righe); }},
        {"the stored row", [&] { return e->saveRow(stored.id, input(nut, "2")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const RowResult r = c.write();
        EXPECT_EQ(r.outcome, RowOutcome::Refused);
        EXPECT_EQ(r.field, RowField::Product);
        EXPECT_EQ(messages, QStringList{LoadString(IDS_ITEM_GONE)});
    }
    EXPECT_EQ(righe, std::vector<int>{stored.id});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDArticolo = ? AND Qt = 1"), {bolt}), 1);
}
