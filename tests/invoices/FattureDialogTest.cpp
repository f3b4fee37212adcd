#include "FattureDialog.h"
#include "InvoiceFixture.h"
#include "ModalHelper.h"
#include "DialogToolbar.h"
#include "DialogUtil.h"
#include "RecordDialogs.h"
#include "SharedDialogs.h"
#include "FieldKeys.h"
#include "Strings.h"
#include "Typing.h"
#include "ValutaDialog.h"
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

using namespace invoice;

class FattureDialogTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        // The registry's dialog stands in as a plain insert and update.
        recorddialogs::SetPartyOpeners(
            {[](QWidget*, const Session& s, bool customer) -> std::optional<recorddialogs::PartySaved> {
                 Command c(s);
                 c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice, Banca) "
                                          "VALUES ('Nuovo', ?, 0, 'N01', 'Banca N')"),
                           {customer ? 1 : 0});
                 c.open(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor"));
                 if (!c.moveFirst())
                     return std::nullopt;
                 return recorddialogs::PartySaved{c.intValue(1).value_or(0), QStringLiteral("Nuovo"), QStringLiteral("N01")};
             },
             [](QWidget*, const Session& s, int id) -> std::optional<recorddialogs::PartySaved> {
                 Command c(s);
                 if (!c.execute(QStringLiteral("UPDATE CliFor SET RagSoc = 'Aaa Changed', IBAN = 'IT00' "
                                               "WHERE IDCliFor = ?"),
                                {id}))
                     return std::nullopt;
                 return recorddialogs::PartySaved{id, QStringLiteral("Aaa Changed"), QString()};
             }});
    }
    void TearDown() override
    {
        dlg.reset();
        recorddialogs::SetPartyOpeners({});
        InvoiceTest::TearDown();
    }
    CFattureDialog* open(int kind, bool locked = false)
    {
        dlg = std::make_unique<CFattureDialog>();
        dlg->m_session = m_session;
        dlg->m_pRighe = &ids;
        dlg->m_nTipo = kind;
        dlg->m_strNumero = QStringLiteral("1/2024");
        dlg->m_bValutaBloccata = locked;
        dlg->show();
        return dlg.get();
    }
    // A sale invoice of one stored row, selected, under a number format
    // without decimals.
    void openOn(int stored)
    {
        ids = {stored};
        dlg = std::make_unique<CFattureDialog>();
        dlg->m_session = m_session;
        dlg->m_pRighe = &ids;
        dlg->m_nTipo = Sale;
        dlg->m_strNumero = QStringLiteral("1/2024");
        dlg->m_nDecNum = 0;
        dlg->show();
        EXPECT_EQ(dlg->selectedLine(), 0);
    }
    QLineEdit* edit(int id) const { return static_cast<QLineEdit*>(dlg->control(id)); }
    QComboBox* combo(int id) const { return static_cast<QComboBox*>(dlg->control(id)); }
    QString label(int id) const { return static_cast<QLabel*>(dlg->control(id))->text(); }
    void typeRow(const char* d, const char* price, const char* iva, const char* inps)
    {
        edit(1056)->setText(QString::fromUtf8(d));
        edit(1057)->setText(QString::fromUtf8(price));
        combo(1058)->setCurrentText(QString::fromUtf8(iva));
        combo(1062)->setCurrentText(QString::fromUtf8(inps));
    }

    std::vector<int> ids;
    std::unique_ptr<CFattureDialog> dlg;
};

TEST_P(FattureDialogTest, ASaleOffersItsCustomersAndAPurchaseItsSuppliers)
{
    party(QStringLiteral("Bianchi"), 1, QStringLiteral("B01"), QStringLiteral("Banca B"));
    party(QStringLiteral("Alfa"), 1, QStringLiteral("A01"), QStringLiteral("Banca A"));
    party(QStringLiteral("Fornitore"), 0, QStringLiteral("F01"));

    open(Sale);
    EXPECT_EQ(label(1053), QStringLiteral("&Customer"));
    ASSERT_EQ(dlg->partyCombo()->count(), 2);
    EXPECT_EQ(dlg->partyCombo()->currentText(), QStringLiteral("Alfa"));   // the first is preselected
    EXPECT_EQ(edit(1064)->text(), QStringLiteral("A01"));
    EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca A"));
    EXPECT_EQ(combo(1058)->currentText(), QStringLiteral("10%"));
    EXPECT_EQ(combo(1062)->currentText(), QStringLiteral("0%"));
    EXPECT_EQ(edit(1057)->text(), QStringLiteral("€ 0.00"));
    EXPECT_NE(dlg->button(2927), nullptr);
    EXPECT_TRUE(dlg->control(1132)->isVisible());
    EXPECT_TRUE(dlg->button(2931)->isEnabled());

    // Typing a code's start picks the first party in name order that has it;
    // deleting does not complete again.
    edit(1064)->clear();
    QTest::keyClicks(edit(1064), QStringLiteral("b"));
    EXPECT_EQ(dlg->partyCombo()->currentText(), QStringLiteral("Bianchi"));
    EXPECT_EQ(edit(1064)->text(), QStringLiteral("B01"));
    EXPECT_EQ(edit(1064)->selectedText(), QStringLiteral("01"));
    EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca B"));
    QTest::keyClick(edit(1064), Qt::Key_Backspace);
    EXPECT_EQ(edit(1064)->text(), QStringLiteral("B"));

    // A new party joins at the end, selected; a changed one moves there.
    dlg->OnNewCliFor();
    EXPECT_EQ(dlg->partyCombo()->currentText(), QStringLiteral("Nuovo"));
    EXPECT_EQ(dlg->partyCombo()->count(), 3);
    EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca N"));
    dlg->partyCombo()->setCurrentIndex(0);
    dlg->OnEditCliFor();
    EXPECT_EQ(dlg->partyCombo()->itemText(2), QStringLiteral("Aaa Changed"));
    EXPECT_EQ(dlg->partyCombo()->currentIndex(), 2);
    EXPECT_EQ(edit(1067)->text(), QStringLiteral("IT00"));

    // Find starts after the selected party and wraps.
    MessageRecorder messages;
    auto armed = WhenModal<CTrovaDialog>([](CTrovaDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QStringLiteral("bian"));
        d->accept();
    });
    dlg->OnFindCliFor();
    EXPECT_EQ(dlg->partyCombo()->currentText(), QStringLiteral("Bianchi"));
    auto armed2 = WhenModal<CTrovaDialog>([](CTrovaDialog* d) { d->accept(); });
    dlg->OnFindCliFor();
    EXPECT_EQ(messages.texts(), QStringList({"Customer not found!"}));

    open(Purchase, true);
    EXPECT_EQ(label(1053), QStringLiteral("&Supplier"));
    ASSERT_EQ(dlg->partyCombo()->count(), 1);
    EXPECT_EQ(dlg->partyCombo()->itemText(0), QStringLiteral("Fornitore"));
    EXPECT_EQ(dlg->button(2927), nullptr);   // no import for a purchase
    EXPECT_FALSE(dlg->control(1132)->isVisible());
    EXPECT_FALSE(dlg->button(2931)->isEnabled());
}

TEST_P(FattureDialogTest, RowsTheirButtonsKeysAndTotals)
{
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Canada"));
    party(QStringLiteral("Alfa"));
    open(Sale);
    EXPECT_EQ(label(32917), QStringLiteral("&HST"));
    typeRow("Consulting", "0", "20%", "5%");
    EXPECT_FALSE(dlg->button(2924)->isEnabled());   // a zero price cannot go in
    // A price the format cannot read is refused on its field, not read as another number.
    QWidget* refused = nullptr;
    const BalloonHandler previous = SetBalloonHandler([&](QWidget* c, const QString&, const QString&, MsgIcon) { refused = c; });
    edit(1057)->setText(QStringLiteral("5,5"));
    EXPECT_FALSE(dlg->button(2924)->isEnabled());
    dlg->OnInsertRow();
    SetBalloonHandler(previous);
    EXPECT_EQ(refused, edit(1057));
    EXPECT_TRUE(ids.empty());
    edit(1057)->setText(QStringLiteral("100"));
    ASSERT_TRUE(dlg->button(2924)->isEnabled());
    EXPECT_FALSE(dlg->button(2926)->isEnabled());
    dlg->button(2924)->click();

    ASSERT_EQ(dlg->rowsList()->topLevelItemCount(), 1);
    const QTreeWidgetItem* line = dlg->rowsList()->topLevelItem(0);
    EXPECT_EQ(line->text(0), QStringLiteral("Consulting"));
    EXPECT_EQ(line->text(2), QStringLiteral("€ 21.00"));     // VAT on price plus other tax
    EXPECT_EQ(line->text(5), QStringLiteral("€ 126.00"));
    EXPECT_EQ(label(1010), QStringLiteral("Taxable: € 100.00"));
    EXPECT_EQ(label(1011), QStringLiteral("HST: € 26.00"));
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 126.00"));
    EXPECT_EQ(edit(1056)->text(), QStringLiteral("Consulting"));   // kept for the next row
    EXPECT_TRUE(dlg->button(2926)->isEnabled());

    // Ctrl+S saves the selected row, Ctrl+Insert inserts, Ctrl+Delete deletes:
    // before the edit's own meaning of those keys.
    edit(1057)->setText(QStringLiteral("200"));
    QTest::keyClick(edit(1057), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(label(1010), QStringLiteral("Taxable: € 200.00"));
    QTest::keyClick(edit(1056), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(label(1010), QStringLiteral("Taxable: € 400.00"));
    QTest::keyClick(edit(1056), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(edit(1056)->text(), QStringLiteral("Consulting"));
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 252.00"));      // at once after a delete
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 1);
}

// A rate or amount beyond its bounds leaves Insert on, and pressing it puts a
// balloon on the field that names the bound; nothing is written.
TEST_P(FattureDialogTest, ValuesBeyondTheirBoundsAreRefusedOnTheirField)
{
    party(QStringLiteral("Alfa"));
    open(Sale);
    struct Case { const char* price; const char* iva; const char* inps; int field; };
    const Case cases[] = {
        {"100", "-50%", "0%", 1058},
        {"100", "20%", "-5%", 1062},
        {"922337203685479", "20%", "0%", 1057},
        {"10", "100000000000000000000%", "0%", 1057},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        typeRow("Consulting", c.price, c.iva, c.inps);
        ASSERT_TRUE(dlg->button(2924)->isEnabled());
        QWidget* refused = nullptr;
        QString text;
        const BalloonHandler previous = SetBalloonHandler([&](QWidget* w, const QString&, const QString& t, MsgIcon) {
            refused = w;
            text = t;
        });
        dlg->button(2924)->click();
        SetBalloonHandler(previous);
        EXPECT_EQ(refused, dlg->control(c.field));
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 0.00"));
}

// The row buttons follow the description and the price only: a rate the
// format cannot read, met when the description is typed, leaves Insert on
// (the rates' edits do not update the buttons, so Insert turned off stayed
// off after the rate was put right) and pressing it shows the balloon.
TEST_P(FattureDialogTest, AnUnreadableRateLeavesInsertOnAndIsRefusedOnItsField)
{
    party(QStringLiteral("Alfa"));
    open(Sale);
    struct Case { const char* iva; const char* inps; int field; };
    const Case cases[] = {{"abc", "0%", 1058}, {"20%", "x", 1062}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        edit(1056)->clear();
        typeRow("", "100", c.iva, c.inps);
        edit(1056)->setText(QStringLiteral("Consulting"));
        ASSERT_TRUE(dlg->button(2924)->isEnabled());
        QWidget* refused = nullptr;
        const BalloonHandler previous = SetBalloonHandler([&](QWidget* w, const QString&, const QString&, MsgIcon) { refused = w; });
        dlg->button(2924)->click();
        SetBalloonHandler(previous);
        EXPECT_EQ(refused, combo(c.field)->lineEdit());
    }
    EXPECT_TRUE(ids.empty());
    // Put right, the rate goes in with the buttons as they stand.
    combo(1062)->setCurrentText(QStringLiteral("0%"));
    dlg->button(2924)->click();
    EXPECT_EQ(ids.size(), 1u);
}

TEST_P(FattureDialogTest, SaveRefusesAnInvoiceWithoutNumberPartyOrRows)
{
    MessageRecorder messages;
    open(Sale);   // no customer at all
    edit(1061)->clear();
    dlg->accept();
    typeRow("Consulting", "10", "20%", "0%");
    dlg->OnInsertRow();
    edit(1061)->setText(QStringLiteral("2/2024"));
    dlg->accept();
    EXPECT_EQ(messages.texts(), QStringList({"The number of the stock movement is required!",
                                             "You must choose the customer of the invoice!"}));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);

    messages.messages.clear();
    party(QStringLiteral("Alfa"));
    ids.clear();
    open(Sale);
    static_cast<QCheckBox*>(dlg->control(1132))->setChecked(true);
    dlg->accept();
    EXPECT_EQ(messages.texts(), QStringList({"You must enter at least one row in the stock movement!"}));
    typeRow("Consulting", "10", "20%", "0%");
    dlg->OnInsertRow();
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_strNumero, QStringLiteral("1/2024"));
    EXPECT_GT(dlg->m_nIDCliFor, 0);
    EXPECT_EQ(dlg->m_bStampa, 1);
}

TEST_P(FattureDialogTest, ImportProposesThePreviousMonthAndShowsTheSales)
{
    const int c = party(QStringLiteral("Alfa"));
    const int sale = movement(c, 1, DateTime(2023, 12, 31, 18, 0, 0), QStringLiteral("9/2023"));
    movementRow(sale, money(10), 3);
    open(Sale);
    static_cast<QDateEdit*>(dlg->control(1060))->setDate(QDate(2024, 1, 20));
    DateTime begin, end;
    auto armed = WhenModal<CFiltroMovDialog>([&](CFiltroMovDialog* d) {
        begin = d->m_dtBegin;
        end = d->m_dtEnd;
        d->accept();
    });
    dlg->button(2927)->click();
    EXPECT_EQ(begin, DateTime(2023, 12, 1));
    EXPECT_EQ(end, DateTime(2023, 12, 31, 23, 59, 59));
    ASSERT_EQ(dlg->rowsList()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->selectedLine(), 0);
    EXPECT_EQ(edit(1056)->text(), QStringLiteral("Reference to stock movement number 9/2023 of 12/31/2023"));
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 36.00"));

    MessageRecorder messages;
    auto armed2 = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) { d->accept(); });
    dlg->button(2927)->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
    // It says why a sale the user sees may not be offered.
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("There are no sales to bill for this customer in the chosen "
                                                        "period!\nSales marked \"Paid\" and sales already billed are "
                                                        "left out."));
}

TEST_P(FattureDialogTest, TheCurrencyIsSetOncePerRunAndRestatesTheRows)
{
    party(QStringLiteral("Alfa"));
    open(Sale);
    typeRow("Consulting", "100", "0%", "0%");
    dlg->OnInsertRow();
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("2"));
        d->findChild<QLineEdit*>(QStringLiteral("SimbVal"))->setText(QStringLiteral("$"));
        d->accept();
    });
    dlg->button(2931)->click();
    EXPECT_FALSE(dlg->button(2931)->isEnabled());
    EXPECT_DOUBLE_EQ(dlg->m_fValCambio, 2.0);
    EXPECT_EQ(dlg->rowsList()->topLevelItem(0)->text(1), QStringLiteral("$ 100.00"));
    Row r;
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(50));
}

// A row saved from the row editor writes only what the user changed: the
// texts show the stored values rounded to the document's formats, and a save
// with nothing typed (or only the notes) keeps them whole.
TEST_P(FattureDialogTest, ARowSavedUnchangedKeepsItsStoredValues)
{
    struct Case {
        const char* name;
        int decNum;        // the document's number decimals
        double rate;       // its exchange rate
        Money price;       // null: stored without a price
        double iva, inps;
        const char* shownPrice;
    };
    const Case cases[] = {
        {"a mark-up price", 2, 1.0, Money::fromUnits(9760), 0.22, 0, "€ 0.98"},
        {"rates under a format without decimals", 0, 1.0, Money::fromUnits(12345), 0.055, 0.025, "€ 1.23"},
        {"another currency", 2, 1.28, Money::fromUnits(9760), 0.22, 0, "€ 1.25"},
        {"an empty price", 2, 1.0, Money::null(), 0.22, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids = {row(0, c.price, c.iva, c.inps)};
        Row stored;
        ASSERT_TRUE(StoredRow(m_session, ids[0], stored));
        dlg = std::make_unique<CFattureDialog>();
        dlg->m_session = m_session;
        dlg->m_pRighe = &ids;
        dlg->m_nTipo = Sale;
        dlg->m_strNumero = QStringLiteral("1/2024");
        dlg->m_nDecNum = c.decNum;
        dlg->m_fValCambio = c.rate;
        dlg->show();
        ASSERT_EQ(dlg->selectedLine(), 0);
        EXPECT_EQ(edit(1057)->text(), QString::fromUtf8(c.shownPrice));
        const QStringList shown = {dlg->rowsList()->topLevelItem(0)->text(1), dlg->rowsList()->topLevelItem(0)->text(5)};

        MessageRecorder messages;
        QTest::keyClick(edit(1056), Qt::Key_S, Qt::ControlModifier);
        edit(1065)->setText(QStringLiteral("checked"));
        dlg->OnSaveRow();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        Row saved;
        ASSERT_TRUE(StoredRow(m_session, ids[0], saved));
        EXPECT_EQ(saved.prezzo.isNull(), stored.prezzo.isNull());
        if (!stored.prezzo.isNull())
            EXPECT_EQ(saved.prezzo, stored.prezzo);
        EXPECT_EQ(saved.iva, stored.iva);
        EXPECT_EQ(saved.inps, stored.inps);
        EXPECT_EQ(saved.notes, QStringLiteral("checked"));
        EXPECT_EQ(QStringList({dlg->rowsList()->topLevelItem(0)->text(1), dlg->rowsList()->topLevelItem(0)->text(5)}),
                  shown);

        // What is typed is stored as typed.
        edit(1057)->setText(QStringLiteral("2.56"));
        combo(1058)->setCurrentText(dlg->document()->percent(0.1));
        dlg->OnSaveRow();
        ASSERT_TRUE(StoredRow(m_session, ids[0], saved));
        EXPECT_EQ(saved.prezzo, DivideCurrency(Money::fromUnits(25600), c.rate));
        EXPECT_DOUBLE_EQ(saved.iva.value_or(-1), 0.1);
        EXPECT_EQ(saved.inps, stored.inps);
        dlg.reset();
    }
}

// A value shown for a stored row stands behind its field until the user edits
// that field: what is typed is then stored as typed, even where it reads as
// the text shown. Under a number format without decimals a row of 8.7525 at
// 5.5 % VAT and 2.5 % other tax reads "€ 8.75", "6%" and "3%".
TEST_P(FattureDialogTest, WhatIsTypedIsStoredEvenWhereItReadsAsTheShownText)
{
    party(QStringLiteral("Alfa"));
    const auto type = TypeOver;
    const auto read = [this](int id) {
        Row r;
        EXPECT_TRUE(StoredRow(m_session, id, r));
        return std::array<double, 3>{r.prezzo.toDouble(), r.iva.value_or(-1), r.inps.value_or(-1)};
    };
    const Money price = Money::fromUnits(87525);

    struct Field {
        const char* name;
        int control;
        const char* shown;   // what the field shows of the stored row
        const char* other;   // typed first
        double otherValue, shownValue;
    };
    const Field fields[] = {
        {"price", 1057, "€ 8.75", "€ 9.00", 9, 8.75},
        {"VAT", 1058, "6%", "10%", 0.10, 0.06},
        {"other tax", 1062, "3%", "5%", 0.05, 0.03},
    };
    const auto field = [this](int control) { return control == 1057 ? edit(control) : combo(control)->lineEdit(); };
    MessageRecorder messages;
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field& f = fields[i];
        SCOPED_TRACE(f.name);
        const int id = row(0, price, 0.055, 0.025);
        const auto before = read(id);
        openOn(id);
        ASSERT_EQ(field(f.control)->text(), QString::fromUtf8(f.shown));
        type(field(f.control), QString::fromUtf8(f.other));
        dlg->OnSaveRow();
        EXPECT_NEAR(read(id)[i], f.otherValue, 1e-9);
        type(field(f.control), QString::fromUtf8(f.shown));
        dlg->OnSaveRow();
        const auto after = read(id);
        EXPECT_NEAR(after[i], f.shownValue, 1e-9);
        for (size_t j = 0; j < 3; ++j)
            if (j != i)
                EXPECT_EQ(after[j], before[j]) << j;
    }

    // A new row typed while a stored row is selected stores what was typed.
    openOn(row(0, price, 0.055, 0.025));
    type(edit(1056), QStringLiteral("Typed"));
    for (const Field& f : fields)
        type(field(f.control), QString::fromUtf8(f.shown));
    dlg->OnInsertRow();
    ASSERT_EQ(ids.size(), 2u);
    const auto added = read(ids[1]);
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_NEAR(added[i], fields[i].shownValue, 1e-9) << fields[i].name;
    // The editor shows the new row as stored: inserted again, the same row.
    dlg->OnInsertRow();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(read(ids[2]), added);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();

    // A rate shown for a stored row is held to the rules of a typed one: a
    // negative VAT left in the editor is refused on Insert, nothing written.
    const int negative = row(0, price, 0.055, 0.025);
    exec(QStringLiteral("UPDATE SottoFatture SET Iva = -0.1 WHERE IDSottoFattura = ?"), {negative});
    openOn(negative);
    type(edit(1056), QStringLiteral("Typed"));
    type(edit(1057), QStringLiteral("10"));
    QWidget* refused = nullptr;
    const BalloonHandler previous = SetBalloonHandler([&](QWidget* w, const QString&, const QString&, MsgIcon) { refused = w; });
    dlg->OnInsertRow();
    EXPECT_EQ(refused, dlg->control(1058));
    EXPECT_EQ(ids.size(), 1u);

    // A stored price of 0 (a free item's rate, as Acquire bills it) stays with
    // its own row saved with another description; a new row may not take it.
    const int free = row(0, price, 0.04, 0);
    exec(QStringLiteral("UPDATE SottoFatture SET Prezzo = 0 WHERE IDSottoFattura = ?"), {free});
    openOn(free);
    type(edit(1056), QStringLiteral("Gift"));
    refused = nullptr;
    dlg->OnSaveRow();
    EXPECT_EQ(refused, nullptr);
    Row saved;
    ASSERT_TRUE(StoredRow(m_session, free, saved));
    EXPECT_EQ(saved.descrizione, QStringLiteral("Gift"));
    EXPECT_EQ(saved.prezzo, Money::fromUnits(0));
    dlg->OnInsertRow();
    SetBalloonHandler(previous);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("You must enter a positive value of the price in line!")});
    EXPECT_EQ(ids.size(), 1u);
}

// The last edges of a kept rate, typed with the keys under a number format
// without decimals: Enter or Tab in an untouched rate box is no edit (10.49 %
// reads "10%", an entry of the list other than the one current), and a
// stored row's empty VAT or other tax stays empty when saved unchanged.
TEST_P(FattureDialogTest, KeptRatesStandThroughEnterAndEmptyOnesStayEmpty)
{
    party(QStringLiteral("Alfa"));
    enum class Keys { Nothing, Enter, Tab };
    struct Case {
        const char* name;
        double iva, inps;   // stored; below 0: empty
        Keys keys;
        int control;
        const char* shown;
    };
    const Case cases[] = {
        {"Enter in the untouched VAT box", 0.1049, 0.025, Keys::Enter, 1058, "10%"},
        {"Enter in the untouched other tax box", 0.055, 0.1049, Keys::Enter, 1062, "10%"},
        {"Tab out of the untouched VAT box", 0.1049, 0.025, Keys::Tab, 1058, "10%"},
        {"Tab out of the untouched other tax box", 0.055, 0.1049, Keys::Tab, 1062, "10%"},
        {"an empty VAT", -1, 0.025, Keys::Nothing, 1058, "0%"},
        {"an empty other tax", 0.055, -1, Keys::Nothing, 1062, "0%"},
        {"Enter in the box of an empty VAT", -1, -1, Keys::Enter, 1058, "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = row(0, Money::fromUnits(87525), c.iva, c.inps);
        Row stored;
        ASSERT_TRUE(StoredRow(m_session, id, stored));
        openOn(id);
        ASSERT_EQ(combo(c.control)->currentText(), QString::fromUtf8(c.shown));
        MessageRecorder messages;
        if (c.keys == Keys::Enter)
            PressEnterIn(combo(c.control));
        else if (c.keys == Keys::Tab)
            TabOutOf(combo(c.control));
        // Enter presses the invoice's Save, which wants a party first.
        messages.messages.clear();
        dlg->OnSaveRow();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        Row saved;
        ASSERT_TRUE(StoredRow(m_session, id, saved));
        EXPECT_EQ(saved.prezzo, stored.prezzo);
        EXPECT_EQ(saved.iva, stored.iva);
        EXPECT_EQ(saved.inps, stored.inps);
        dlg.reset();
    }

    // The entry shown, chosen from the list, is the user's choice.
    const int id = row(0, Money::fromUnits(87525), 0.1049, 0.025);
    openOn(id);
    ASSERT_TRUE(ChooseFromList(combo(1058), QStringLiteral("10%")));
    dlg->OnSaveRow();
    Row saved;
    ASSERT_TRUE(StoredRow(m_session, id, saved));
    EXPECT_DOUBLE_EQ(saved.iva.value_or(-1), 0.10);
    EXPECT_DOUBLE_EQ(saved.inps.value_or(-1), 0.025);
}

// After "Acquire" the last imported row is in the row editor: saving it
// unchanged keeps the sale's own amount, so the invoice bills what the sale
// recorded.
TEST_P(FattureDialogTest, AnImportedRowSavedUnchangedBillsWhatTheSaleRecorded)
{
    const int c = party(QStringLiteral("Alfa"));
    for (int i = 0; i < 10; ++i) {
        const int sale = movement(c, 1, DateTime(2023, 12, 10 + i, 18, 0, 0), QStringLiteral("%1/2023").arg(i + 1));
        movementRow(sale, Money::fromUnits(9760), 1, -1, 0.22);
    }
    open(Sale);
    static_cast<QDateEdit*>(dlg->control(1060))->setDate(QDate(2024, 1, 20));
    auto armed = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) { d->accept(); });
    dlg->button(2927)->click();
    ASSERT_EQ(dlg->rowsList()->topLevelItemCount(), 10);
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 11.91"));
    // Every row saved again as it shows.
    for (int line = 0; line < 10; ++line) {
        dlg->rowsList()->setCurrentItem(dlg->rowsList()->topLevelItem(line));
        ASSERT_EQ(dlg->selectedLine(), line);
        QTest::keyClick(edit(1056), Qt::Key_S, Qt::ControlModifier);
    }
    for (int id : ids) {
        Row r;
        ASSERT_TRUE(StoredRow(m_session, id, r));
        EXPECT_EQ(r.prezzo, Money::fromUnits(9760));
    }
    EXPECT_EQ(label(1012), QStringLiteral("Total: € 11.91"));
}

// Without refresh every row is restated or none: one row the database refuses
// leaves the other as it was, the currency too, and says so.
TEST_P(FattureDialogTest, ACurrencyChangeThatCannotRestateEveryRowChangesNothing)
{
    party(QStringLiteral("Alfa"));
    TransactionGuard guard(m_session, TransactionKind::Held);   // the editor's, as the view holds it
    open(Sale);
    typeRow("Consulting", "100", "0%", "0%");
    dlg->OnInsertRow();
    typeRow("Travel", "40", "0%", "0%");
    dlg->OnInsertRow();
    ASSERT_EQ(ids.size(), 2u);
    if (dialect() == Dialect::SQLite) {
        exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE UPDATE ON SottoFatture WHEN OLD.IDSottoFattura = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(ids[1]));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE UPDATE ON SottoFatture FOR EACH ROW "
                            "WHEN (OLD.IDSottoFattura = %1) EXECUTE FUNCTION refuse_row()")
                 .arg(ids[1]));
    }
    MessageRecorder messages;
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("2"));
        d->findChild<QLineEdit*>(QStringLiteral("SimbVal"))->setText(QStringLiteral("$"));
        d->accept();
    });
    dlg->button(2931)->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("the currency was not changed")));
    EXPECT_DOUBLE_EQ(dlg->m_fValCambio, 1.0);
    EXPECT_TRUE(dlg->button(2931)->isEnabled());   // the user may try again
    EXPECT_EQ(dlg->rowsList()->topLevelItem(0)->text(1), QStringLiteral("€ 100.00"));
    Row r;
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(100));
    // The editor's transaction goes on.
    typeRow("Extra", "10", "0%", "0%");
    dlg->OnInsertRow();
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(guard.commit());
}

// A rate under which a restated price would pass the largest amount: nothing
// is written (never a NULL price with a total of 0), the currency stays, and
// the message names the limit.
TEST_P(FattureDialogTest, ACurrencyChangeThatWouldPassTheLargestAmountChangesNothingAndSaysSo)
{
    party(QStringLiteral("Alfa"));
    open(Sale);
    typeRow("Consulting", "500000000000", "0%", "0%");
    dlg->OnInsertRow();
    ASSERT_EQ(ids.size(), 1u);
    MessageRecorder messages;
    auto armed = WhenModal<CValutaDialog>([](CValutaDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("ValCambio"))->setText(QStringLiteral("0.000001"));
        d->accept();
    });
    dlg->button(2931)->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("900,719,925,474")));
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("the currency was not changed")));
    EXPECT_DOUBLE_EQ(dlg->m_fValCambio, 1.0);
    EXPECT_TRUE(dlg->button(2931)->isEnabled());
    Row r;
    ASSERT_TRUE(StoredRow(m_session, ids[0], r));
    EXPECT_EQ(r.prezzo, money(500000000000.0));
}

// An import that cannot read a sale's rows bills nothing of that sale and
// says that nothing was billed.
TEST_P(FattureDialogTest, ASaleThatCannotBeReadIsReportedAndLeftUnbilled)
{
    const int c = party(QStringLiteral("Alfa"));
    const int sale = movement(c, 1, DateTime(2023, 12, 31, 18, 0, 0), QStringLiteral("9/2023"));
    movementRow(sale, money(10), 3);
    TransactionGuard guard(m_session, TransactionKind::Held);
    open(Sale);
    static_cast<QDateEdit*>(dlg->control(1060))->setDate(QDate(2024, 1, 20));
    exec(QStringLiteral("ALTER TABLE SottoMovimenti RENAME COLUMN Sconto TO ScontoGone"));
    MessageRecorder messages;
    auto armed = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) { d->accept(); });
    dlg->button(2927)->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(messages.texts().front(), QStringLiteral("No sale was billed: the sales were left unbilled, without "
                                                       "rows in the invoice."));
    EXPECT_EQ(dlg->rowsList()->topLevelItemCount(), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {sale}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoFatture")), 0);
}

// A sale another user holds (its editor open on it) is left out of the
// import after a short wait, and the message names it; the other sales are
// billed. On SQLite no other user can hold a sale while this one writes.
TEST_P(FattureDialogTest, ASaleAnotherUserHoldsIsNamedAndLeftOut)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "one writer at a time: no other user holds a sale while the editor writes";
    const int c = party(QStringLiteral("Alfa"));
    const int held = movement(c, 1, DateTime(2023, 12, 30, 18, 0, 0), QStringLiteral("8/2023"));
    movementRow(held, money(10), 3);
    const int free = movement(c, 1, DateTime(2023, 12, 31, 18, 0, 0), QStringLiteral("9/2023"));
    movementRow(free, money(5), 1);
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && other.open(ds));
    ASSERT_TRUE(other.startTransaction());
    ASSERT_TRUE(Command(other).execute(QStringLiteral("UPDATE Movimenti SET Causale = 'Editing' WHERE IDMovimento = ?"),
                                       {held}));
    TransactionGuard guard(m_session, TransactionKind::Held);
    open(Sale);
    static_cast<QDateEdit*>(dlg->control(1060))->setDate(QDate(2024, 1, 20));
    MessageRecorder messages;
    auto filter = WhenModal<CFiltroMovDialog>([](CFiltroMovDialog* d) { d->accept(); });
    dlg->button(2927)->click();
    other.abort();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(messages.texts().front(), CFattureDialog::SalesInUseText({QStringLiteral("stock movement number 8/2023 of 12/30/2023")}));
    ASSERT_EQ(dlg->rowsList()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->rowsList()->topLevelItem(0)->text(0), QStringLiteral("Reference to stock movement number 9/2023 of 12/31/2023"));
    EXPECT_EQ(count(QStringLiteral("SELECT Contabilizzato FROM Movimenti WHERE IDMovimento = ?"), {held}), 0);
    EXPECT_TRUE(guard.commit());
}

// A listed party that another user deletes, found gone when the editor reads
// it (chosen from the list, or read back after its dialog changed or made
// it): told gone, never as a database failure, and it leaves the list; the
// party shown before stays chosen with its own code and bank.
TEST_P(FattureDialogTest, APartyAnotherUserDeletedIsToldGoneAndLeavesTheList)
{
    party(QStringLiteral("Alfa"), 1, QStringLiteral("A01"), QStringLiteral("Banca A"));
    const int bianchi = party(QStringLiteral("Bianchi"), 1, QStringLiteral("B01"), QStringLiteral("Banca B"));
    party(QStringLiteral("Carli"), 1, QStringLiteral("C01"), QStringLiteral("Banca C"));
    const QString cs = m_db->connectionString();
    const auto deleteElsewhere = [cs](int id) {
        auto other = Elsewhere(cs, [id](Session& s) {
            return Command(s).execute(QStringLiteral("DELETE FROM CliFor WHERE IDCliFor = ?"), {id});
        });
        EXPECT_TRUE(other.get());
    };
    // Its dialog stores the party, then another user deletes it before it is read back.
    recorddialogs::SetPartyOpeners(
        {[deleteElsewhere](QWidget*, const Session& s, bool) -> std::optional<recorddialogs::PartySaved> {
             Command c(s);
             c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio, Codice) "
                                      "VALUES ('Nuovo', 1, 0, 'N01')"));
             c.open(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor"));
             if (!c.moveFirst())
                 return std::nullopt;
             const int id = c.intValue(1).value_or(0);
             deleteElsewhere(id);
             return recorddialogs::PartySaved{id, QStringLiteral("Nuovo"), QStringLiteral("N01")};
         },
         [deleteElsewhere](QWidget*, const Session& s, int id) -> std::optional<recorddialogs::PartySaved> {
             if (!Command(s).execute(QStringLiteral("UPDATE CliFor SET RagSoc = 'Carli Changed' WHERE IDCliFor = ?"),
                                     {id}))
                 return std::nullopt;
             deleteElsewhere(id);
             return recorddialogs::PartySaved{id, QStringLiteral("Carli Changed"), QStringLiteral("C01")};
         }});
    open(Sale);
    QComboBox* parties = dlg->partyCombo();
    ASSERT_EQ(parties->count(), 3);
    ASSERT_EQ(parties->currentText(), QStringLiteral("Alfa"));
    const auto listed = [parties] {
        QStringList names;
        for (int i = 0; i < parties->count(); ++i)
            names << parties->itemText(i);
        return names;
    };
    const QStringList gone{LoadString(IDS_DOC_PARTY_GONE)};

    deleteElsewhere(bianchi);
    {
        MessageRecorder messages;
        QTest::keyClick(parties, Qt::Key_Down);   // Bianchi
        EXPECT_EQ(messages.texts(), gone);
        EXPECT_EQ(listed(), QStringList({"Alfa", "Carli"}));
        EXPECT_EQ(parties->currentText(), QStringLiteral("Alfa"));
        EXPECT_EQ(edit(1064)->text(), QStringLiteral("A01"));
        EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca A"));
    }
    {
        MessageRecorder messages;
        dlg->OnNewCliFor();
        EXPECT_EQ(messages.texts(), gone);
        EXPECT_EQ(listed(), QStringList({"Alfa", "Carli"}));
        EXPECT_EQ(parties->currentText(), QStringLiteral("Alfa"));
        EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca A"));
    }
    {
        MessageRecorder messages;
        QTest::keyClick(parties, Qt::Key_Down);   // Carli, read as usual
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(edit(1066)->text(), QStringLiteral("Banca C"));
        dlg->OnEditCliFor();
        EXPECT_EQ(messages.texts(), gone);
        // The party shown was the one gone: none is chosen.
        EXPECT_EQ(listed(), QStringList{"Alfa"});
        EXPECT_EQ(parties->currentIndex(), -1);
        EXPECT_EQ(edit(1064)->text(), QString());
    }
}

VORNA_INSTANTIATE_ENGINES(FattureDialogTest);
