#include "DdtDataDialog.h"
#include "DialogUtil.h"
#include "ModalHelper.h"
#include "MovementsFixture.h"
#include "MovimentiDialog.h"
#include "MovimentoEditor.h"
#include "PtyPair.h"
#include "FieldKeys.h"
#include "Typing.h"
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

using namespace movimenti;

namespace {
// Stands for the main frame: records every message the editor sends it.
class FrameRecorder : public CMsgTarget {
public:
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        sent.push_back({msg, wParam});
        return 0;
    }
    std::vector<std::pair<unsigned, WPARAM>> sent;
};

class MovimentiDialogTest : public MovementsTest {
protected:
    void SetUp() override
    {
        MovementsTest::SetUp();
        App().m_pMainWnd = &frame;
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    }
    void TearDown() override
    {
        App().m_pMainWnd = nullptr;
        MovementsTest::TearDown();
    }
    // The editor as the movements view opens it.
    std::unique_ptr<CMovimentiDialog> open(int tipo, bool existing = false, int idCliFor = 0,
                                           const std::function<void(CMovimentiDialog&)>& before = {})
    {
        auto d = std::make_unique<CMovimentiDialog>();
        if (before)
            before(*d);
        d->m_session = m_session;
        d->m_nIDCliFor = idCliFor;
        d->m_nTipo = tipo;
        d->m_bExisting = existing;
        d->m_strNumero = QStringLiteral("7/2026");
        d->m_pRighe = &righe;
        d->m_pDdtData = &ddt;
        d->show();
        return d;
    }
    // Types into an edit as the user does, replacing its text.
    static void type(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    static void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w, Qt::Key(key), mods);
    }
    static QString cell(CMovimentiDialog& d, int row, int column)
    {
        return d.grid()->topLevelItem(row)->text(column);
    }
    bool refreshSent() const
    {
        return std::any_of(frame.sent.begin(), frame.sent.end(),
                           [](const auto& m) { return m.first == WM_REFRESH_VIEW; });
    }
    FrameRecorder frame;
    std::vector<int> righe;
    QStringList ddt = NewDdtData(Vendita);
};
}

TEST_P(MovimentiDialogTest, SaveRefusesAMovementWithoutPartyOrRowsAndTellsWhy)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"));
    {
        // No customer in the database: the list is empty and nothing is chosen.
        auto d = open(Vendita);
        EXPECT_EQ(d->combo(1104)->count(), 0);
        EXPECT_EQ(d->combo(1104)->currentIndex(), -1);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("You must enter the customer or supplier invoice!")});
        EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(d->focusWidget(), d->combo(1104));
        EXPECT_TRUE(d->isVisible());
    }
    rec.messages.clear();
    const int customer = party(QStringLiteral("Rossi"));
    auto d = open(Vendita);
    EXPECT_EQ(d->combo(1104)->currentData().toInt(), customer);   // the first party is proposed
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("You must enter at least one row in the stock movement!")});
    EXPECT_EQ(d->focusWidget(), d->edit(1190));
    EXPECT_TRUE(d->isVisible());
    // A refused Save asks no list to reload.
    EXPECT_FALSE(refreshSent());

    d->OnInsertRow();
    d->edit(1102)->clear();
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    EXPECT_EQ(rec.texts().last(), QStringLiteral("The number of the stock movement is required!"));
    EXPECT_EQ(d->focusWidget(), d->edit(1102));
    QTest::keyClicks(d->edit(1102), QStringLiteral("8/2026"));
    qobject_cast<QCheckBox*>(d->control(1177))->click();
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->m_strNumero, QStringLiteral("8/2026"));
    EXPECT_EQ(d->m_nIDCliFor, customer);
    EXPECT_EQ(d->m_nStampa, 1);
    EXPECT_EQ(righe.size(), 1u);
    EXPECT_FALSE(refreshSent());
}

TEST_P(MovimentiDialogTest, AStoredReceiptOpensInReceiptModeAndSavesWithoutParty)
{
    MessageRecorder rec;
    party(QStringLiteral("Rossi"));
    const int mov = movement(Ricevuta);
    righe = {row(mov, item(QStringLiteral("Bolt")), 2)};
    auto d = std::make_unique<CMovimentiDialog>();
    d->m_session = m_session;
    d->m_nTipo = Ricevuta;
    d->m_nIDCliFor = 0;
    d->m_bContabilizzato = 0;
    d->m_pRighe = &righe;
    d->m_pDdtData = &ddt;
    d->m_strNumero = QStringLiteral("3/2026");
    d->show();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Management-Moving Inventories"));
    EXPECT_EQ(d->control(1093)->property("text").toString(), QStringLiteral("Print Receipt"));
    EXPECT_FALSE(d->control(1177)->isEnabled());
    EXPECT_TRUE(d->control(1177)->isVisible());
    EXPECT_TRUE(d->commandButton(1935)->isChecked());
    EXPECT_FALSE(d->commandButton(1935)->isEnabled());
    EXPECT_FALSE(d->combo(1104)->isEnabled());
    EXPECT_EQ(d->combo(1104)->currentIndex(), -1);
    auto* paid = qobject_cast<QCheckBox*>(d->control(1094));
    EXPECT_TRUE(paid->isChecked());
    EXPECT_FALSE(paid->isEnabled());
    EXPECT_EQ(d->grid()->topLevelItemCount(), 1);

    qobject_cast<QCheckBox*>(d->control(1093))->click();
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(d->m_nStampa, 2);
    EXPECT_EQ(d->m_bContabilizzato, 1);
    EXPECT_EQ(d->m_nIDCliFor, 0);
}

TEST_P(MovimentiDialogTest, AKeyboardWedgeReaderSavesWithF2AndNeverWithEnter)
{
    MessageRecorder rec;
    const int customer = party(QStringLiteral("Rossi"));
    righe = {row(movement(Vendita), item(QStringLiteral("Bolt"), "10", 100), 1)};
    struct Case { const char* port; bool keyboard; };
    for (const Case& c : {Case{"Keyboard", true}, Case{"", true}, Case{"/dev/no-such-reader", false}}) {
        Profile::writeString(keys::Hardware, keys::LettPort, QString::fromLatin1(c.port));
        auto d = open(Vendita, true, customer);
        EXPECT_EQ(d->readerIsKeyboard(), c.keyboard) << c.port;
        EXPECT_EQ(d->okButton()->text(), c.keyboard ? QStringLiteral("Save (F2)") : QStringLiteral("Save")) << c.port;
        // The Enter a wedge reader sends after a code, in the barcode field.
        QTest::keyClicks(d->edit(1103), QStringLiteral("8001234567890"));
        press(d->edit(1103), Qt::Key_Return);
        if (c.keyboard) {
            EXPECT_TRUE(d->isVisible()) << c.port;
            press(d->edit(1190), Qt::Key_F2);
        }
        EXPECT_FALSE(d->isVisible()) << c.port;
        EXPECT_EQ(d->result(), QDialog::Accepted) << c.port;
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiDialogTest, ShortcutsReachTheRowCommandsBeforeTheFields)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"));
    auto d = open(Carico);
    QLineEdit* qt = d->edit(1190);
    type(qt, QStringLiteral("4"));
    EXPECT_TRUE(d->commandButton(1924)->isEnabled());
    press(qt, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(cell(*d, 0, 1), QStringLiteral("4.00 pcs"));
    EXPECT_TRUE(d->commandButton(1925)->isEnabled());
    EXPECT_TRUE(d->commandButton(1926)->isEnabled());
    type(qt, QStringLiteral("6"));
    press(qt, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(cell(*d, 0, 1), QStringLiteral("6.00 pcs"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE Qt = 6 AND IDMovimento = 0")), 1);
    // The row editor shows the row as stored.
    EXPECT_EQ(qt->text(), QStringLiteral("6.00"));
    // Ctrl+Delete in an edit deletes the row, not the edit's next word.
    qt->setCursorPosition(0);
    press(qt, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(righe.empty());
    EXPECT_EQ(d->grid()->topLevelItemCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
    EXPECT_EQ(qt->text(), QStringLiteral("6.00"));
    EXPECT_FALSE(d->commandButton(1925)->isEnabled());
    // The totals of an empty grid read zero.
    EXPECT_EQ(d->control(1012)->property("text").toString(), QStringLiteral("Total: € 0.00"));
    // A quantity of 0 disables the insert button.
    type(qt, QStringLiteral("0"));
    EXPECT_FALSE(d->commandButton(1924)->isEnabled());
    EXPECT_TRUE(rec.messages.empty());
}

TEST_P(MovimentiDialogTest, NetAndGrossPricesAndTheTotalsAsStored)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"), "100");
    auto d = open(Carico);
    QLineEdit* net = d->edit(1105);
    QLineEdit* gross = d->edit(1198);
    // The item's price is proposed with its VAT.
    EXPECT_EQ(net->text(), QStringLiteral("€ 100.000"));
    EXPECT_EQ(d->combo(1106)->currentText(), QStringLiteral("22.00%"));
    EXPECT_EQ(gross->text(), QStringLiteral("€ 122.00"));
    type(gross, QStringLiteral("244"));
    EXPECT_EQ(net->text(), QStringLiteral("€ 200.000"));
    type(net, QStringLiteral("100.00"));
    EXPECT_EQ(gross->text(), QStringLiteral("€ 122.00"));
    // Picking 10% recomputes the gross price at once.
    d->combo(1106)->setCurrentIndex(2);
    emit d->combo(1106)->activated(2);
    EXPECT_EQ(gross->text(), QStringLiteral("€ 110.00"));
    type(net, QStringLiteral("abc"));
    EXPECT_EQ(gross->text(), QStringLiteral("-"));
    // "-" refuses the row with a balloon on the price and writes nothing.
    type(gross, QStringLiteral("-"));
    EXPECT_EQ(net->text(), QStringLiteral("-"));
    d->OnInsertRow();
    EXPECT_TRUE(rec.messages.empty());
    const CBalloonTip* balloon = BalloonTipOf(d.get());
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->control(), net);
    EXPECT_EQ(balloon->text(), QStringLiteral("\"-\" is not an amount in the format in use: write it like € 1,234.50."));
    EXPECT_EQ(d->focusWidget(), net);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);

    // 10.00 including 22 % VAT, three pieces: 30.00, as the header will store it.
    d->combo(1106)->setEditText(QStringLiteral("22%"));
    type(gross, QStringLiteral("10.00"));
    EXPECT_EQ(net->text(), QStringLiteral("€ 8.197"));
    type(d->edit(1190), QStringLiteral("3"));
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti")).toString().left(6), QStringLiteral("8.1967"));
    EXPECT_EQ(cell(*d, 0, 6), QStringLiteral("€ 30.00"));
    EXPECT_EQ(d->control(1012)->property("text").toString(), QStringLiteral("Total: € 30.00"));
    EXPECT_EQ(d->control(1010)->property("text").toString(), QStringLiteral("Taxable: € 24.59"));
    EXPECT_EQ(d->control(1011)->property("text").toString(), QStringLiteral("VAT: € 5.41"));
    EXPECT_EQ(d->editor().totals().total, Money::fromInvariantString(QStringLiteral("29.9999")));
    // Selecting the row again loads it with its price whole.
    d->grid()->clearSelection();
    d->grid()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(net->text(), QStringLiteral("€ 8.197"));
    d->OnSaveRow();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti")).toString().left(6), QStringLiteral("8.1967"));
}

// A value beyond its bounds is refused with a balloon on its field that
// names the range, and nothing is written.
TEST_P(MovimentiDialogTest, ValuesBeyondTheirBoundsAreRefusedOnTheirField)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"), "100");
    auto d = open(Carico);
    struct Case { const char* qt; const char* price; const char* vat; const char* discount; int field; const char* says; };
    const Case cases[] = {
        {"1", "922337203685479", "22%", "0%", 1105, "largest amount"},
        {"1000000000000", "1000000000", "22%", "0%", 1190, "largest amount"},
        {"1", "10", "100000000000000000000%", "0%", 1106, "largest amount"},
        {"1", "30", "22%", "250%", 1108, "between 0.00% and 100.00%"},
        {"922337203685478", "0", "0%", "0%", 1190, "The quantity must be between"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qt);
        type(d->edit(1190), QString::fromLatin1(c.qt));
        d->combo(1106)->setEditText(QString::fromLatin1(c.vat));
        type(d->edit(1105), QString::fromLatin1(c.price));
        d->combo(1108)->setEditText(QString::fromLatin1(c.discount));
        d->OnInsertRow();
        const CBalloonTip* balloon = BalloonTipOf(d.get());
        ASSERT_TRUE(balloon);
        QWidget* field = d->control(c.field);
        auto* combo = qobject_cast<QComboBox*>(field);
        EXPECT_TRUE(balloon->control() == field || (combo && balloon->control() == combo->lineEdit()))
            << balloon->control()->objectName().toStdString();
        EXPECT_TRUE(balloon->text().contains(QString::fromLatin1(c.says))) << balloon->text().toStdString();
        const_cast<CBalloonTip*>(balloon)->dismiss();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(righe.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), 0);
}

TEST_P(MovimentiDialogTest, PricesAreTypedInTheDocumentCurrency)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"), "4");
    auto d = std::make_unique<CMovimentiDialog>();
    d->m_session = m_session;
    d->m_bExisting = false;
    d->m_fValCambio = 2.0;
    d->m_strSimbVal = QStringLiteral("$");
    d->m_pRighe = &righe;
    d->show();
    // The item's 4.00 shows as 8 dollars.
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("$ 8.000"));
    type(d->edit(1105), QStringLiteral("10.00"));
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti")).toDouble(), 5.0);
    EXPECT_EQ(cell(*d, 0, 2), QStringLiteral("$ 10.00"));
    d->grid()->clearSelection();
    d->grid()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(d->edit(1105)->text(), QStringLiteral("$ 10.000"));
}

// Under a number format without decimals a row of 0.5 pieces at 5.5 % VAT and
// 12.5 % discount reads "1", "6%" and "13%": saved again with nothing typed
// it keeps its own figures, and a typed quantity is stored as typed.
TEST_P(MovimentiDialogTest, ARowSavedUnchangedKeepsItsQuantityAndRates)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"), "1.2345");
    auto d = std::make_unique<CMovimentiDialog>();
    d->m_session = m_session;
    d->m_bExisting = false;
    d->m_nDecNum = 0;
    d->m_pRighe = &righe;
    d->show();
    type(d->edit(1190), QStringLiteral("0.5"));
    d->combo(1106)->setEditText(QStringLiteral("5.5%"));
    d->combo(1108)->setEditText(QStringLiteral("12.5%"));
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u);
    const auto columns = [this] {
        return QVariantList{scalar(QStringLiteral("SELECT Qt FROM SottoMovimenti")),
                            scalar(QStringLiteral("SELECT Prezzo FROM SottoMovimenti")),
                            scalar(QStringLiteral("SELECT Iva FROM SottoMovimenti")),
                            scalar(QStringLiteral("SELECT Sconto FROM SottoMovimenti"))};
    };
    const QVariantList stored = columns();
    EXPECT_NEAR(stored[0].toDouble(), 0.5, 1e-9);
    d->grid()->clearSelection();
    d->grid()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1"));
    EXPECT_EQ(d->combo(1106)->currentText(), QStringLiteral("6%"));
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("13%"));
    d->OnSaveRow();
    EXPECT_EQ(columns(), stored);
    type(d->edit(1190), QStringLiteral("2"));
    d->OnSaveRow();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Qt FROM SottoMovimenti")).toDouble(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Iva FROM SottoMovimenti")), stored[2]);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
}

// A value shown for a stored row stands behind its field until the user edits
// that field: what is typed is then stored as typed, even where it reads as
// the text shown. Under a number format without decimals a row of 0.5 pieces
// at 5.5 % VAT, 12.5 % discount and 1.2345 reads "1", "6%", "13%", "€ 1.235".
TEST_P(MovimentiDialogTest, WhatIsTypedIsStoredEvenWhereItReadsAsTheShownText)
{
    MessageRecorder rec;
    const int bolt = item(QStringLiteral("Bolt"), "1.2345");
    const auto stored = [this](int id) {
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT Qt, Prezzo, Iva, Sconto FROM SottoMovimenti WHERE IDSottoMovimento = ?"),
                           {id})
                    && c.moveFirst());
        return std::array<QVariant, 4>{c.value(1), c.isNull(2) ? QVariant() : QVariant(c.moneyValue(2).toDouble()),
                                       c.value(3), c.value(4)};
    };
    const auto storedRow = [this, bolt](std::optional<double> qt, double iva, double sconto) {
        const int id = row(0, bolt, 1, "1.2345");
        exec(QStringLiteral("UPDATE SottoMovimenti SET Qt = ?, Iva = ?, Sconto = ? WHERE IDSottoMovimento = ?"),
             {qt ? SqlParam(*qt) : SqlParam::null(schema::ColKind::Real), iva, sconto, id});
        righe.push_back(id);
        return id;
    };
    const auto editor = [this] {
        return open(Carico, true, 0, [](CMovimentiDialog& d) { d.m_nDecNum = 0; });
    };
    const auto select = [](CMovimentiDialog& d, int line) {
        d.grid()->clearSelection();
        d.grid()->topLevelItem(line)->setSelected(true);
    };
    const auto near = [](const QVariant& v, double expected) { return std::fabs(v.toDouble() - expected) < 1e-9; };

    // Each field: typed over, saved, then the shown text typed back and saved.
    struct Field {
        const char* name;
        int control;
        int column;            // in stored()
        const char* shown;     // what the field shows of the stored row
        const char* other;     // typed first
        double otherValue, shownValue;
    };
    const Field fields[] = {
        {"quantity", 1190, 0, "1", "2", 2, 1},
        {"price", 1105, 1, "€ 1.235", "€ 2.5", 2.5, 1.235},
        {"VAT", 1106, 2, "6%", "10%", 0.10, 0.06},
        {"discount", 1108, 3, "13%", "20%", 0.20, 0.13},
    };
    const auto field = [](CMovimentiDialog& d, int control) {
        return control == 1106 || control == 1108 ? d.combo(control)->lineEdit() : d.edit(control);
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        exec(QStringLiteral("DELETE FROM SottoMovimenti"));
        righe.clear();
        const int id = storedRow(0.5, 0.055, 0.125);
        const auto before = stored(id);
        auto d = editor();
        select(*d, 0);
        QLineEdit* e = field(*d, f.control);
        ASSERT_EQ(e->text(), QString::fromUtf8(f.shown));
        TypeOver(e, QString::fromUtf8(f.other));
        d->OnSaveRow();
        auto after = stored(id);
        EXPECT_TRUE(near(after[size_t(f.column)], f.otherValue)) << after[size_t(f.column)].toDouble();
        TypeOver(e, QString::fromUtf8(f.shown));
        d->OnSaveRow();
        after = stored(id);
        EXPECT_TRUE(near(after[size_t(f.column)], f.shownValue)) << after[size_t(f.column)].toDouble();
        // The fields not typed in keep the stored row's own figures.
        for (size_t i = 0; i < 4; ++i)
            if (int(i) != f.column)
                EXPECT_EQ(after[i], before[i]) << i;
    }

    // A new row typed while a stored row is selected: the shown texts typed
    // into every field are what it stores.
    exec(QStringLiteral("DELETE FROM SottoMovimenti"));
    righe.clear();
    storedRow(0.5, 0.055, 0.125);
    {
        auto d = editor();
        select(*d, 0);
        for (const Field& f : fields)
            TypeOver(field(*d, f.control), QString::fromUtf8(f.shown));
        d->OnInsertRow();
        ASSERT_EQ(righe.size(), 2u);
        const auto added = stored(righe[1]);
        for (const Field& f : fields)
            EXPECT_TRUE(near(added[size_t(f.column)], f.shownValue)) << f.name;
        // The editor shows the row as stored: inserted again, it is the same row.
        d->OnInsertRow();
        ASSERT_EQ(righe.size(), 3u);
        EXPECT_EQ(stored(righe[2]), added);
    }

    // A row saved unchanged after another row was shown and saved keeps its
    // own figures; a row stored without a quantity shows none and keeps none.
    exec(QStringLiteral("DELETE FROM SottoMovimenti"));
    righe.clear();
    const int first = storedRow(0.5, 0.055, 0.125);
    const int second = storedRow(1.5, 0.075, 0.025);
    const int empty = storedRow(std::nullopt, 0.055, 0.125);
    const auto firstBefore = stored(first), secondBefore = stored(second);
    {
        auto d = editor();
        select(*d, 1);
        d->OnSaveRow();
        select(*d, 0);
        d->OnSaveRow();
        EXPECT_EQ(stored(first), firstBefore);
        EXPECT_EQ(stored(second), secondBefore);
        // The first row showed "1" for its 0.5 pieces; the row without a
        // quantity shows none, and "1" typed there is one piece.
        select(*d, 2);
        EXPECT_EQ(d->edit(1190)->text(), QString());
        type(d->edit(1190), QStringLiteral("1"));
        d->OnSaveRow();
        EXPECT_TRUE(near(stored(empty)[0], 1));
    }
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();

    // A rate shown for a stored row is held to the rules of a typed one: a
    // negative VAT left in the editor is refused on Insert.
    exec(QStringLiteral("DELETE FROM SottoMovimenti"));
    righe.clear();
    storedRow(1, -0.1, 0);
    auto d = editor();
    select(*d, 0);
    QWidget* refused = nullptr;
    const BalloonHandler previous = SetBalloonHandler([&](QWidget* w, const QString&, const QString&, MsgIcon) { refused = w; });
    d->OnInsertRow();
    SetBalloonHandler(previous);
    EXPECT_EQ(refused, d->combo(1106));
    EXPECT_EQ(righe.size(), 1u);
}

// The last edges of a kept value, typed with the keys under a number format
// without decimals: Enter or Tab in an untouched rate box is no edit; a
// stored row's empty VAT, price or discount stays empty when saved unchanged;
// and another product chosen beside a stored row of 0.5 pieces at 12.5 %
// discount (shown "1" and "13%") stores what the editor shows, and the stock
// question of a sale names it.
TEST_P(MovimentiDialogTest, KeptValuesStandThroughEnterStayEmptyAndStayWithTheirRow)
{
    using Stored = std::array<std::optional<double>, 4>;   // Qt, Prezzo, Iva, Sconto
    const int bolt = item(QStringLiteral("Bolt"), "1.2345");
    const int nut = item(QStringLiteral("Nut"), "2.5");   // 22 % VAT, nothing in stock
    exec(QStringLiteral("UPDATE Articoli SET CodBarre = '8009' WHERE IDArticolo = ?"), {nut});
    const auto param = [](const std::optional<double>& v) {
        return v ? SqlParam(*v) : SqlParam::null(schema::ColKind::Real);
    };
    const auto storedRow = [&](const Stored& s) {
        const int id = row(0, bolt, 1);
        exec(QStringLiteral("UPDATE SottoMovimenti SET Qt = ?, Prezzo = ?, Iva = ?, Sconto = ? "
                            "WHERE IDSottoMovimento = ?"),
             {param(s[0]), s[1] ? SqlParam(Money::fromDouble(*s[1])) : SqlParam::null(schema::ColKind::Currency),
              param(s[2]), param(s[3]), id});
        return id;
    };
    const auto read = [this](int id) {
        Command c(m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT Qt, Prezzo, Iva, Sconto FROM SottoMovimenti "
                                          "WHERE IDSottoMovimento = ?"),
                           {id})
                    && c.moveFirst());
        Stored s;
        s[0] = c.doubleValue(1);
        if (!c.isNull(2))
            s[1] = c.moneyValue(2).toDouble();
        s[2] = c.doubleValue(3);
        s[3] = c.doubleValue(4);
        return s;
    };
    const auto same = [](const Stored& a, const Stored& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].has_value() != b[i].has_value() || (a[i] && std::fabs(*a[i] - *b[i]) > 1e-9))
                return false;
        return true;
    };
    const auto text = [](const Stored& s) {
        QStringList t;
        for (const auto& v : s)
            t << (v ? QString::number(*v) : QStringLiteral("NULL"));
        return t.join(u' ').toStdString();
    };

    enum class Keys { EnterInVat, EnterInDiscount, TabOutOfVat, Nothing, NutFromTheList, NutsBarcode };
    struct Case {
        const char* name;
        int tipo;
        Keys keys;
        Stored stored;     // the row selected
        Stored expected;   // the row then saved (Save) or added (Insert, the barcode)
        const char* question;
    };
    const Stored half = {0.5, 1.2345, 0.055, 0.125};
    const Case cases[] = {
        // 4.9 % reads "5%", an entry of both lists other than the one current.
        {"Enter in the untouched VAT box", Carico, Keys::EnterInVat, {0.5, 1.2345, 0.049, 0.125},
         {0.5, 1.2345, 0.049, 0.125}, nullptr},
        {"Enter in the untouched discount box", Carico, Keys::EnterInDiscount, {0.5, 1.2345, 0.055, 0.049},
         {0.5, 1.2345, 0.055, 0.049}, nullptr},
        {"Tab out of the untouched VAT box", Carico, Keys::TabOutOfVat, {0.5, 1.2345, 0.049, 0.125},
         {0.5, 1.2345, 0.049, 0.125}, nullptr},
        {"an empty VAT", Carico, Keys::Nothing, {0.5, 1.2345, std::nullopt, 0.125}, {0.5, 1.2345, std::nullopt, 0.125},
         nullptr},
        {"an empty price", Carico, Keys::Nothing, {0.5, std::nullopt, 0.055, 0.125}, {0.5, std::nullopt, 0.055, 0.125},
         nullptr},
        {"an empty discount", Carico, Keys::Nothing, {0.5, 1.2345, 0.055, std::nullopt},
         {0.5, 1.2345, 0.055, std::nullopt}, nullptr},
        {"another product from the list in a purchase", Carico, Keys::NutFromTheList, half, {1, 2.5, 0.22, 0.13},
         nullptr},
        {"another product by its barcode in reader mode", Carico, Keys::NutsBarcode, half, {1, 2.5, 0.22, 0.13},
         nullptr},
        {"another product from the list in a sale", Vendita, Keys::NutFromTheList, half, {1, 2.5, 0.22, 0},
         "In warehouse there is only pcs 0 of goods, would you like to unload pcs 1 of product anyway?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SottoMovimenti"));
        righe = {storedRow(c.stored)};
        const bool enter = c.keys == Keys::EnterInVat || c.keys == Keys::EnterInDiscount;
        // A keyboard wedge takes every Enter for itself: the rate boxes get it
        // under a serial reader.
        Profile::writeString(keys::Hardware, keys::LettPort,
                             enter ? QStringLiteral("/dev/no-such-reader") : QStringLiteral("Keyboard"));
        Profile::writeInt(keys::Settings, keys::LetBarMov, c.keys == Keys::NutsBarcode ? 1 : 0);
        MessageRecorder rec;
        auto d = open(c.tipo, true, 0, [](CMovimentiDialog& dlg) { dlg.m_nDecNum = 0; });
        d->grid()->clearSelection();
        d->grid()->topLevelItem(0)->setSelected(true);
        ASSERT_EQ(d->edit(1190)->text(), QStringLiteral("1"));
        // A price stored empty shows empty, net and gross, as the grid does.
        if (!c.stored[1]) {
            EXPECT_EQ(d->edit(1105)->text(), QString());
            EXPECT_EQ(d->edit(1198)->text(), QString());
        }
        switch (c.keys) {
        case Keys::EnterInVat:
        case Keys::TabOutOfVat:
            ASSERT_EQ(d->combo(1106)->currentText(), QStringLiteral("5%"));
            if (c.keys == Keys::EnterInVat)
                PressEnterIn(d->combo(1106));
            else
                TabOutOf(d->combo(1106));
            break;
        case Keys::EnterInDiscount:
            ASSERT_EQ(d->combo(1108)->currentText(), QStringLiteral("5%"));
            PressEnterIn(d->combo(1108));
            break;
        case Keys::NutFromTheList:
            ASSERT_TRUE(ChooseFromList(d->combo(1188), QStringLiteral("Nut")));
            break;
        case Keys::NutsBarcode:
            TypeOver(d->edit(1103), QStringLiteral("8009"));
            QTest::keyClick(d->edit(1103), Qt::Key_Return);
            break;
        case Keys::Nothing:
            break;
        }
        // Enter presses the editor's Save, which wants a party first.
        rec.messages.clear();
        if (c.question)
            rec.answer(IDYES);
        int written = righe[0];
        if (c.keys == Keys::NutFromTheList) {
            // The editor shows the figures the new row is to store.
            EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1"));
            EXPECT_EQ(d->combo(1108)->currentText(), c.tipo == Carico ? QStringLiteral("13%") : QStringLiteral("0%"));
            d->OnInsertRow();
        } else if (c.keys != Keys::NutsBarcode) {
            d->OnSaveRow();
        }
        if (c.keys == Keys::NutFromTheList || c.keys == Keys::NutsBarcode) {
            if (righe.size() != 2u) {
                ADD_FAILURE() << "no row added: " << rec.texts().join(u'|').toStdString();
                continue;
            }
            written = righe[1];
        }
        const Stored stored = read(written);
        EXPECT_TRUE(same(stored, c.expected)) << text(stored);
        if (c.question) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0].text, QString::fromUtf8(c.question));
        } else {
            EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
        }
    }
}

// In a purchase the supplier's discount of 12.5 % (shown "13%" without
// decimals) is proposed for the row; it stands when the user chooses
// another product, as the product proposes none: the row stores 12.5 %.
// After a stored row was shown, its own discount gives way to the text.
TEST_P(MovimentiDialogTest, ASuppliersDiscountStandsThroughAnotherProduct)
{
    const int supplier = party(QStringLiteral("Verdi"), false);
    exec(QStringLiteral("UPDATE CliFor SET Sconto = 0.125 WHERE IDCliFor = ?"), {supplier});
    item(QStringLiteral("Bolt"), "1.5");
    item(QStringLiteral("Nut"), "2.5");
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
    Profile::writeInt(keys::Settings, keys::LetBarMov, 0);
    MessageRecorder rec;
    auto d = open(Carico, false, supplier, [](CMovimentiDialog& dlg) { dlg.m_nDecNum = 0; });
    ASSERT_TRUE(ChooseFromList(d->combo(1188), QStringLiteral("Bolt")));
    // The supplier chosen again with a product selected proposes its discount.
    ASSERT_TRUE(ChooseFromList(d->combo(1104), QStringLiteral("Verdi")));
    ASSERT_EQ(d->combo(1108)->currentText(), QStringLiteral("13%"));
    ASSERT_TRUE(ChooseFromList(d->combo(1188), QStringLiteral("Nut")));
    EXPECT_EQ(d->combo(1108)->currentText(), QStringLiteral("13%"));
    d->OnInsertRow();
    ASSERT_EQ(righe.size(), 1u) << rec.texts().join(u'|').toStdString();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Sconto FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {righe[0]})
                         .toDouble(),
                     0.125);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'|').toStdString();
}

// A purchase row of net price 10 and a stored VAT of 10.49 % (shown "10%"
// without decimals) is selected. Whatever the user does in the VAT box, the
// price incl. VAT shown before the row's Save is the one the row shows once
// saved and selected again, and the row stores the rate the box shows: a
// typed rate the box completes on Tab or Enter ("1" to "10%") is read as
// completed; a box left untouched keeps 10.49 %.
TEST_P(MovimentiDialogTest, ThePriceInclVatFollowsTheRateTheBoxShows)
{
    const int bolt = item(QStringLiteral("Bolt"), "10");
    const auto typed = [](const char* text, Qt::Key key) {
        return [text, key](QComboBox* box) {
            QWidget* f = FocusOn(box);
            box->lineEdit()->selectAll();
            QTest::keyClicks(f, QString::fromUtf8(text));
            if (key != Qt::Key_unknown)
                QTest::keyClick(QApplication::focusWidget(), key);
        };
    };
    struct Case {
        const char* name;
        std::function<void(QComboBox*)> keys;
        bool enter;         // Enter reaches the box (no keyboard wedge)
        const char* shown;  // the box's text
        double vat;         // stored
        const char* gross;  // shown before and after the Save
        bool ctrlS = false; // the row saved with Ctrl+S, the focus in the box
    };
    const Case cases[] = {
        {"1, Tab: completed", typed("1", Qt::Key_Tab), false, "10%", 0.10, "11.00"},
        {"1, Enter: completed", typed("1", Qt::Key_Return), true, "10%", 0.10, "11.00"},
        {"1, Enter taken by a keyboard wedge", typed("1", Qt::Key_Return), false, "10%", 0.10, "11.00"},
        {"1, then Ctrl+S", typed("1", Qt::Key_unknown), false, "10%", 0.10, "11.00", true},
        {"2, Tab: completed", typed("2", Qt::Key_Tab), false, "20%", 0.20, "12.00"},
        {"10, Tab", typed("10", Qt::Key_Tab), false, "10%", 0.10, "11.00"},
        {"7%, Enter: no entry", typed("7%", Qt::Key_Return), true, "7%", 0.07, "10.70"},
        {"picked from the list by the keys",
         [](QComboBox* box) { ASSERT_TRUE(ChooseFromList(box, QStringLiteral("20%"))); }, false, "20%", 0.20,
         "12.00"},
        {"picked from the list with the mouse",
         [](QComboBox* box) {
             QTest::keyClick(FocusOn(box), Qt::Key_F4);
             QAbstractItemView* list = box->view();
             ASSERT_TRUE(list->isVisible());
             const QRect r = list->visualRect(box->model()->index(box->findText(QStringLiteral("14%")), 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
         },
         false, "14%", 0.14, "11.40"},
        {"Alt+Down, Down, Enter",
         [](QComboBox* box) {
             QTest::keyClick(FocusOn(box), Qt::Key_Down, Qt::AltModifier);
             QAbstractItemView* list = box->view();
             ASSERT_TRUE(list->isVisible());
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Return);
         },
         false, "5%", 0.05, "10.50"},
        {"Down on the closed box", [](QComboBox* box) { QTest::keyClick(FocusOn(box), Qt::Key_Down); }, false, "5%",
         0.05, "10.50"},
        {"untouched, left by Tab", [](QComboBox* box) { TabOutOf(box); }, false, "10%", 0.1049, "11.05"},
        {"untouched, Enter", [](QComboBox* box) { PressEnterIn(box); }, true, "10%", 0.1049, "11.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SottoMovimenti"));
        righe = {row(0, bolt, 1)};
        exec(QStringLiteral("UPDATE SottoMovimenti SET Iva = 0.1049 WHERE IDSottoMovimento = ?"), {righe[0]});
        // A keyboard wedge takes every Enter for itself: the box gets it
        // under a serial reader.
        Profile::writeString(keys::Hardware, keys::LettPort,
                             c.enter ? QStringLiteral("/dev/no-such-reader") : QStringLiteral("Keyboard"));
        MessageRecorder rec;
        auto d = open(Carico, true, 0, [](CMovimentiDialog& dlg) { dlg.m_nDecNum = 0; });
        const auto select = [&] {
            d->grid()->clearSelection();
            d->grid()->topLevelItem(0)->setSelected(true);
        };
        select();
        QComboBox* box = d->combo(1106);
        ASSERT_EQ(box->currentText(), QStringLiteral("10%"));
        ASSERT_EQ(d->edit(1198)->text(), QStringLiteral("€ 11.05"));
        c.keys(box);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
        const QString before = d->edit(1198)->text();
        EXPECT_EQ(before, QStringLiteral("€ ") + QString::fromUtf8(c.gross));
        if (c.ctrlS)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        else
            d->OnSaveRow();
        EXPECT_NEAR(scalar(QStringLiteral("SELECT Iva FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {righe[0]})
                        .toDouble(),
                    c.vat, 1e-9);
        select();
        EXPECT_EQ(d->edit(1198)->text(), before);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown));
    }
}

TEST_P(MovimentiDialogTest, TwoHundredFiftyRowsAndNotOneMore)
{
    MessageRecorder rec;
    item(QStringLiteral("Bolt"));
    auto d = open(Carico);
    for (int i = 0; i < kMaxRows; ++i)
        d->OnInsertRow();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(righe.size(), size_t(kMaxRows));
    d->OnInsertRow();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Maximum number of rows allowed for stock movement 250!")});
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(d->grid()->topLevelItemCount(), kMaxRows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), kMaxRows);
    // Deleting one makes room again.
    d->OnDeleteRow();
    d->OnInsertRow();
    EXPECT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(d->grid()->topLevelItemCount(), kMaxRows);
}

TEST_P(MovimentiDialogTest, TheStockQuestionBeforeASaleRow)
{
    MessageRecorder rec;
    party(QStringLiteral("Rossi"));
    item(QStringLiteral("Bolt"), "10", 2);
    auto d = open(Vendita);
    EXPECT_EQ(d->edit(1148)->text(), QStringLiteral("Stock 2.00"));
    type(d->edit(1190), QStringLiteral("2"));
    d->OnInsertRow();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(d->edit(1148)->text(), QStringLiteral("Stock 0.00"));
    rec.answer(IDNO);
    type(d->edit(1190), QStringLiteral("1"));
    d->OnInsertRow();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
    EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("In warehouse there is only pcs 0.00")));
    EXPECT_EQ(righe.size(), 1u);
    // The typed row stays in the editor after No.
    EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1"));
}

TEST_P(MovimentiDialogTest, CancelAfterInsertingSavingAndDeletingLeavesTheTablesAsBefore)
{
    MessageRecorder rec;
    const int customer = party(QStringLiteral("Rossi"));
    const int phone = item(QStringLiteral("Phone"), "100", 0, true);
    const int bolt = item(QStringLiteral("Bolt"), "10", 50);
    const int load = row(movement(Carico), phone, 2);
    code(load, QStringLiteral("P1"), false);
    code(load, QStringLiteral("P2"), false);
    const int sale = movement(Vendita);
    exec(QStringLiteral("UPDATE Movimenti SET IDCliFor = ? WHERE IDMovimento = ?"), {customer, sale});
    const int phoneRow = row(sale, phone, 1);
    code(phoneRow, QStringLiteral("P1"), true);
    const int boltRow = row(sale, bolt, 3);
    ASSERT_TRUE(m_session.commit());
    const QString before = dump("SottoMovimenti", "IDSottoMovimento") + dump("Imei", "IDImei")
        + dump("Movimenti", "IDMovimento") + dump("Articoli", "IDArticolo");

    // The caller's transaction around the editor.
    ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    righe = {phoneRow, boltRow};
    auto d = open(Vendita, true, customer);
    ASSERT_EQ(d->grid()->topLevelItemCount(), 2);
    // Save the bolt row with 5, insert another, delete the phone row and its code.
    d->grid()->clearSelection();
    d->grid()->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(d->combo(1188)->currentData().toInt(), bolt);
    type(d->edit(1190), QStringLiteral("5"));
    d->OnSaveRow();
    d->OnInsertRow();
    d->grid()->clearSelection();
    d->grid()->topLevelItem(0)->setSelected(true);
    d->OnDeleteRow();
    EXPECT_EQ(righe.size(), 2u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Imei")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDMovimento = 0")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDSottoMovimento = ? AND Qt = 5"), {boltRow}), 1);
    EXPECT_TRUE(rec.messages.empty());

    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    d.reset();
    m_session.abort();
    EXPECT_EQ(dump("SottoMovimenti", "IDSottoMovimento") + dump("Imei", "IDImei") + dump("Movimenti", "IDMovimento")
                  + dump("Articoli", "IDArticolo"),
              before);
    // Cancel asks no list to reload either: nothing was committed.
    EXPECT_FALSE(refreshSent());
}

TEST_P(MovimentiDialogTest, DocumentTextsThroughTheOtherDataCommand)
{
    MessageRecorder rec;
    party(QStringLiteral("Rossi"));
    item(QStringLiteral("Bolt"));
    auto d = open(Vendita);
    // A new sale on a fresh installation: the thank-you line and the title.
    auto armed = WhenModal<CDdtDataDialog>([](CDdtDataDialog* t) {
        EXPECT_EQ(qobject_cast<QLineEdit*>(t->textControl(DdtRiga1SX))->text(), QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(t->textControl(DdtTitolo))->text(), QStringLiteral("INVOICE"));
        EXPECT_TRUE(t->textControl(DdtBanca)->isEnabled());
        qobject_cast<QLineEdit*>(t->textControl(DdtRiga2))->setText(QStringLiteral("Goods remain ours until paid"));
        t->button(358)->click();   // close and keep the foot lines for later sales
    });
    press(d->edit(1190), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(ddt[DdtTitolo], QStringLiteral("INVOICE"));
    EXPECT_EQ(ddt[DdtRiga2], QStringLiteral("Goods remain ours until paid"));
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::RowsSaved, 0), 1);
    EXPECT_EQ(NewDdtData(Vendita)[DdtRiga2], QStringLiteral("Goods remain ours until paid"));
    d->reject();

    // A load edits only the transport data; closing still titles it.
    ddt = NewDdtData(Carico);
    auto l = open(Carico);
    auto armed2 = WhenModal<CDdtDataDialog>([](CDdtDataDialog* t) {
        for (int i : {DdtRiga1SX, DdtRiga1DX, DdtRiga2, DdtRiga3, DdtRiga4, DdtBanca, DdtIBAN, DdtCondPag, DdtTitolo,
                      DdtRagSocDiv, DdtIndirizzoDiv, DdtComuneDiv})
            EXPECT_FALSE(t->textControl(i)->isEnabled()) << i;
        for (int i : {DdtCausale, DdtVettore, DdtAspetto, DdtPorto, DdtColli, DdtPeso})
            EXPECT_TRUE(t->textControl(i)->isEnabled()) << i;
        EXPECT_FALSE(t->button(358)->isEnabled());
        EXPECT_FALSE(t->button(1222)->isEnabled());
        t->button(1)->click();
    });
    l->OnDdtData();
    EXPECT_EQ(ddt[DdtTitolo], QStringLiteral("INVOICE"));
    EXPECT_EQ(ddt.size(), 21);
    // A list of the wrong size disables the command.
    ddt.removeLast();
    l->OnDdtData();
    EXPECT_EQ(ddt.size(), 20);
}

TEST_P(MovimentiDialogTest, TheDocumentTextsDialogKeepsTextsUntilClosedWithOk)
{
    MessageRecorder rec;
    QStringList texts = NewDdtData(Vendita);
    texts[DdtRiga1SX] = QStringLiteral("Our own line");
    texts[DdtRiga1Min] = QStringLiteral("kept unseen");
    texts[DdtPeso] = QStringLiteral("12 kilograms");   // longer than its column
    {
        CDdtDataDialog dlg;
        dlg.m_texts = texts;
        dlg.show();
        auto* weight = qobject_cast<QLineEdit*>(dlg.textControl(DdtPeso));
        EXPECT_EQ(weight->text(), QStringLiteral("12 kilograms"));   // shown whole, not cut
        dlg.OnDefaultText();
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.textControl(DdtRiga1SX))->text(), QStringLiteral("THANK YOU FOR YOUR BUSINESS"));
        // Too long: refused with the field's message, the dialog stays.
        dlg.button(1)->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Field can not be longer than 10 characters!")});
        EXPECT_TRUE(dlg.isVisible());
        dlg.reject();
        EXPECT_EQ(dlg.m_texts, texts);
    }
    CDdtDataDialog dlg;
    dlg.m_texts = texts;
    dlg.m_texts[DdtPeso].clear();
    dlg.show();
    auto* pieces = qobject_cast<QLineEdit*>(dlg.textControl(DdtColli));
    QTest::keyClicks(pieces, QStringLiteral("123456789012"));
    EXPECT_EQ(pieces->text(), QStringLiteral("1234567890"));
    dlg.button(1)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_texts[DdtColli], QStringLiteral("1234567890"));
    EXPECT_EQ(dlg.m_texts[DdtRiga1Min], QStringLiteral("kept unseen"));
    EXPECT_EQ(dlg.m_texts[DdtRiga1SX], QStringLiteral("Our own line"));
}

TEST_P(MovimentiDialogTest, TheSerialPortIsLentToTheCodesDialogAndTakenBack)
{
    MessageRecorder rec;   // the codes name no product: the editor offers to add it
    Pty pty;
    ASSERT_TRUE(pty.ok());
    pty.setAsReader();
    item(QStringLiteral("Bolt"));
    auto d = open(Carico);
    EXPECT_FALSE(d->readerIsKeyboard());
    ASSERT_TRUE(d->serialPortOpen());
    // A code read lands in the barcode field whole, also when split.
    pty.send("80012");
    PollReaderNow(d.get());
    pty.send("34567890\r\n");
    PollReaderNow(d.get());
    EXPECT_EQ(d->edit(1103)->text(), QStringLiteral("8001234567890"));

    EXPECT_EQ(d->SendMessage(WM_BORROW_LETTORE_DLG, 1), 1);
    EXPECT_FALSE(d->serialPortOpen());
    EXPECT_EQ(d->SendMessage(WM_BORROW_LETTORE_DLG, 1), 0);   // already lent
    EXPECT_EQ(d->SendMessage(WM_BORROW_LETTORE_DLG, 0), 1);
    EXPECT_TRUE(d->serialPortOpen());
    pty.send("12345\r\n");
    PollReaderNow(d.get());
    EXPECT_EQ(d->edit(1103)->text(), QStringLiteral("12345"));

    // A keyboard wedge holds no port to lend.
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
    auto k = open(Carico);
    EXPECT_EQ(k->SendMessage(WM_BORROW_LETTORE_DLG, 1), 0);
    EXPECT_EQ(k->SendMessage(WM_BORROW_LETTORE_DLG, 0), 0);
}

TEST_P(MovimentiDialogTest, ClosingKeepsTheColumnWidthsAndTheReaderMode)
{
    Profile::writeInt(keys::Settings, keys::LetBarMov, 1);
    Profile::writeInt(keys::List, "ColMovX7", 77);
    {
        auto d = open(Carico);
        EXPECT_TRUE(d->commandButton(1934)->isChecked());
        EXPECT_EQ(d->grid()->columnWidth(4), 77);   // the discount column
        EXPECT_GE(d->grid()->columnWidth(0), 150);   // with the room the others leave
        d->grid()->setColumnWidth(0, 5);
        d->grid()->setColumnWidth(6, 123);
        d->reject();
    }
    EXPECT_EQ(Profile::getInt(keys::List, "ColMovX1", 0), 20);
    EXPECT_EQ(Profile::getInt(keys::List, "ColMovX6", 0), 123);
    EXPECT_EQ(Profile::getInt(keys::List, "ColMovX7", 0), 77);
    EXPECT_EQ(Profile::getInt(keys::Settings, keys::LetBarMov, 0), 1);
    // The number takes at most 20 characters.
    auto d = open(Carico);
    d->edit(1102)->clear();
    QTest::keyClicks(d->edit(1102), QString(25, u'9'));
    EXPECT_EQ(d->edit(1102)->text(), QString(20, u'9'));
}

VORNA_INSTANTIATE_ENGINES(MovimentiDialogTest);
