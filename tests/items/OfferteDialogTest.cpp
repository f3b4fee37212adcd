#include "ArticoloDialog.h"
#include "DialogUtil.h"
#include "FotoWnd.h"
#include "ItemsFixture.h"
#include "ModalHelper.h"
#include "OfferteDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include "EventLoopHelpers.h"
#include "Typing.h"
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

using offerte::Offerta;

class OfferteDialogTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        m_previous = SetBalloonHandler([this](QWidget* c, const QString& title, const QString& text, MsgIcon) {
            balloons.push_back({c, title + u'|' + text});
        });
        m_bolt = item(QStringLiteral("B1"), QStringLiteral("8001"));
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = 'Bolt' WHERE IDArticolo = ?"), {m_bolt});
        m_anchor = item(QStringLiteral("A1"));
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = 'anchor' WHERE IDArticolo = ?"), {m_anchor});
        m_washer = item(QStringLiteral("W1"), QStringLiteral("7002"));
        exec(QStringLiteral("UPDATE Articoli SET Descrizione = 'Washer' WHERE IDArticolo = ?"), {m_washer});
    }
    void TearDown() override
    {
        SetBalloonHandler(m_previous);
        ItemsTest::TearDown();
    }
    std::unique_ptr<COfferteDialog> open()
    {
        auto d = std::make_unique<COfferteDialog>(m_session);
        d->show();
        return d;
    }
    // Another program keeps any one promotion from being read, until
    // RefuseStatementsForTest(nullptr).
    static void refuseReadsOfOnePromotion()
    {
        RefuseStatementsForTest(
            [](const QString& sql) {
                return sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FROM Offerte WHERE IDOfferta = ?"));
            },
            DbFailure::Busy);
    }
    static QStringList rowTexts(const COfferteDialog& d, int row)
    {
        QStringList out;
        const QTreeWidgetItem* r = d.list()->topLevelItem(row);
        for (int c = 0; r && c < 5; ++c)
            out << r->text(c);
        return out;
    }
    static void command(COfferteDialog& d, int id)
    {
        ASSERT_TRUE(d.isCommandEnabled(id)) << id;
        d.commandButton(id)->click();
    }
    static void chooseItem(COfferteDialog& d, const QString& description)
    {
        const int row = d.itemCombo()->findText(description);
        d.itemCombo()->setCurrentIndex(row);
        emit d.itemCombo()->activated(row);
    }
    int promotions() { return count(QStringLiteral("SELECT COUNT(*) FROM Offerte")); }
    Offerta stored(int promotion = 0)
    {
        if (!promotion)
            promotion = scalar(QStringLiteral("SELECT MAX(IDOfferta) FROM Offerte")).toInt();
        return Got(offerte::Read(m_session, promotion)).value_or(Offerta{});
    }

    struct Balloon { QWidget* control; QString text; };
    std::vector<Balloon> balloons;
    BalloonHandler m_previous;
    int m_bolt = 0, m_anchor = 0, m_washer = 0;
};

TEST_P(OfferteDialogTest, WithoutPromotionsTheFieldsShowTheDefaults)
{
    auto d = open();
    EXPECT_EQ(d->list()->topLevelItemCount(), 0);
    // The first item by description, whatever the letter case.
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("anchor"));
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("A1"));
    EXPECT_TRUE(d->discountButton()->isChecked());
    EXPECT_EQ(d->discountEdit()->text(), QStringLiteral("25.00%"));
    EXPECT_TRUE(d->discountEdit()->isEnabled());
    EXPECT_TRUE(d->activeBox()->isChecked());
    EXPECT_FALSE(d->alwaysBox()->isChecked());
    EXPECT_EQ(d->beginEdit()->date(), QDate::currentDate());
    EXPECT_EQ(d->endEdit()->date(), QDate::currentDate().addDays(15));
    EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_INSERT_OFFERTA));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_DELETE_OFFERTA));
    EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_OPEN_ARTICOLO));
    // No reader configured counts as a keyboard wedge.
    EXPECT_EQ(d->okButton()->text(), QStringLiteral("Save (F2)"));
}

TEST_P(OfferteDialogTest, InsertsPromotionsOfAPeriodOrAlwaysAndRefusesBadOnes)
{
    struct Case {
        const char* name;
        QDate begin, end;
        bool always;
        QRadioButton* (COfferteDialog::*kind)() const;
        const char* discount;
        const char* message;     // refused with this message
        const char* balloon;     // refused with this balloon
        QStringList texts;       // the new row
    };
    const QDate day(2026, 3, 10);
    const Case cases[] = {
        {"one day", day, day, false, &COfferteDialog::discountButton, "25", nullptr, nullptr,
         {"Bolt", "Tuesday, March 10, 2026", "Tuesday, March 10, 2026", "Promotion of 25.00%", "Yes"}},
        {"end before begin", day, day.addDays(-1), false, &COfferteDialog::discountButton, "25",
         "Initial date must be earlier than final one!", nullptr, {}},
        {"always", day, day.addDays(-1), true, &COfferteDialog::treXDueButton, "", nullptr, nullptr,
         {"Bolt", "Always", "Always", "Promotion 3 X 2", "Yes"}},
        {"empty discount", day, day, false, &COfferteDialog::discountButton, "", nullptr,
         "Error in Discount|Enter the discount of the promotion!", {}},
        {"discount over 100%", day, day, false, &COfferteDialog::discountButton, "120", nullptr,
         "Error in Discount|The discount must be a percentage from 0 to 100!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        balloons.clear();
        exec(QStringLiteral("DELETE FROM Offerte"));
        MessageRecorder messages;
        auto d = open();
        chooseItem(*d, QStringLiteral("Bolt"));
        d->beginEdit()->setDate(c.begin);
        d->endEdit()->setDate(c.end);
        if (c.always)
            QTest::mouseClick(d->alwaysBox(), Qt::LeftButton, {}, QPoint(5, d->alwaysBox()->height() / 2));
        EXPECT_EQ(d->beginEdit()->isEnabled(), !c.always);
        (d.get()->*c.kind)()->click();
        EXPECT_EQ(d->discountEdit()->isEnabled(), c.kind == &COfferteDialog::discountButton);
        if (d->discountEdit()->isEnabled())
            d->discountEdit()->setText(QString::fromLatin1(c.discount));
        command(*d, COfferteDialog::ID_INSERT_OFFERTA);

        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(balloons.size(), c.balloon ? 1u : 0u);
        if (c.balloon && !balloons.empty()) {
            EXPECT_EQ(balloons[0].control, d->discountEdit());
            EXPECT_EQ(balloons[0].text, QString::fromLatin1(c.balloon));
        }
        if (c.texts.isEmpty()) {
            EXPECT_EQ(promotions(), 0);
            EXPECT_EQ(d->list()->topLevelItemCount(), 0);
            continue;
        }
        ASSERT_EQ(d->list()->topLevelItemCount(), 1);
        EXPECT_EQ(rowTexts(*d, 0), c.texts);
        EXPECT_TRUE(d->list()->topLevelItem(0)->isSelected());
        EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));
        const Offerta o = stored();
        EXPECT_EQ(o.idArticolo, m_bolt);
        EXPECT_EQ(o.sempre, c.always);
        EXPECT_EQ(o.dataInit, c.always ? DateTime::null() : DateTime(2026, 3, 10, 0, 0, 0));
        EXPECT_EQ(o.dataEnd, c.always ? DateTime::null() : DateTime(2026, 3, 10, 23, 59, 59));
    }
}

TEST_P(OfferteDialogTest, ShowsTheSelectedPromotionSavesItInPlaceAndDeletes)
{
    Offerta none;   // stored by an older program: no kind at all
    none.idArticolo = m_bolt;
    none.dataInit = DateTime(2026, 1, 1, 0, 0, 0);
    none.dataEnd = DateTime(2026, 1, 31, 23, 59, 59);
    const int first = offerte::Insert(m_session, none);
    Offerta twoForOne;
    twoForOne.idArticolo = m_washer;
    twoForOne.sempre = true;
    twoForOne.dueXUno = true;
    twoForOne.attivo = false;
    const int second = offerte::Insert(m_session, twoForOne);
    // A promotion of an item that no longer exists is not listed.
    exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, Attivo, Sconto) VALUES (?, 1, 0.5)"), {m_bolt + 1000});

    auto d = open();
    ASSERT_EQ(d->list()->topLevelItemCount(), 2);
    EXPECT_EQ(rowTexts(*d, 0), QStringList({"Bolt", "Thursday, January 01, 2026", "Saturday, January 31, 2026",
                                            "No promotion", "Yes"}));
    EXPECT_EQ(rowTexts(*d, 1), QStringList({"Washer", "Always", "Always", "Promotion 2 X 1", "No"}));
    // The first row is shown: no discount shows as 3 x 2 with the discount off.
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
    EXPECT_EQ(d->barcodeEdit()->text(), QStringLiteral("8001"));
    EXPECT_TRUE(d->treXDueButton()->isChecked());
    EXPECT_FALSE(d->discountEdit()->isEnabled());
    EXPECT_EQ(d->beginEdit()->date(), QDate(2026, 1, 1));

    d->list()->setCurrentItem(d->list()->topLevelItem(1));
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Washer"));
    EXPECT_TRUE(d->alwaysBox()->isChecked());
    EXPECT_FALSE(d->endEdit()->isEnabled());
    EXPECT_TRUE(d->dueXUnoButton()->isChecked());
    EXPECT_FALSE(d->activeBox()->isChecked());

    // Saved as a discount of another item, in place.
    chooseItem(*d, QStringLiteral("anchor"));
    d->discountButton()->click();
    EXPECT_EQ(d->discountEdit()->text(), QStringLiteral("25.00%"));
    d->discountEdit()->setText(QStringLiteral("12.5"));
    command(*d, COfferteDialog::ID_SAVE_OFFERTA);
    EXPECT_EQ(rowTexts(*d, 1), QStringList({"anchor", "Always", "Always", "Promotion of 12.50%", "No"}));
    const Offerta saved = stored(second);
    EXPECT_EQ(saved.idArticolo, m_anchor);
    EXPECT_DOUBLE_EQ(saved.sconto.value_or(-1), 0.125);
    EXPECT_FALSE(saved.dueXUno);
    if (const QByteArray shot = qgetenv("VORNA_ITEMS_SHOT"); !shot.isEmpty())
        d->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/promotions.png"));

    // Deleting shows the first remaining row; after the last, the defaults.
    command(*d, COfferteDialog::ID_DELETE_OFFERTA);
    ASSERT_EQ(d->list()->topLevelItemCount(), 1);
    EXPECT_TRUE(d->list()->topLevelItem(0)->isSelected());
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
    command(*d, COfferteDialog::ID_DELETE_OFFERTA);
    EXPECT_EQ(d->list()->topLevelItemCount(), 0);
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("anchor"));
    EXPECT_EQ(d->discountEdit()->text(), QStringLiteral("25.00%"));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_DELETE_OFFERTA));
    EXPECT_FALSE(Got(offerte::Read(m_session, first)));
    EXPECT_EQ(promotions(), 1);   // the orphan is left alone
}

// Under a number format without decimals a discount of 12.5 % reads "13%":
// saved with nothing typed it stays 12.5 %, and a typed one is stored as
// typed, also when it is typed back to the text shown.
TEST_P(OfferteDialogTest, ADiscountSavedUnchangedKeepsItsDecimals)
{
    SetCompanyFormats(0);
    Offerta promotion;
    promotion.idArticolo = m_bolt;
    promotion.sempre = true;
    promotion.sconto = 0.125;
    const int id = offerte::Insert(m_session, promotion);
    auto d = open();
    EXPECT_EQ(d->discountEdit()->text(), QStringLiteral("13%"));
    command(*d, COfferteDialog::ID_SAVE_OFFERTA);
    EXPECT_DOUBLE_EQ(stored(id).sconto.value_or(-1), 0.125);
    EXPECT_EQ(rowTexts(*d, 0).value(3), QStringLiteral("Promotion of 13%"));

    const auto type = [&d](const QString& text) {
        d->discountEdit()->selectAll();
        QTest::keyClick(d->discountEdit(), Qt::Key_Delete);
        QTest::keyClicks(d->discountEdit(), text);
    };
    type(QStringLiteral("14"));
    command(*d, COfferteDialog::ID_SAVE_OFFERTA);
    EXPECT_DOUBLE_EQ(stored(id).sconto.value_or(-1), 0.14);
    type(QStringLiteral("13%"));
    command(*d, COfferteDialog::ID_SAVE_OFFERTA);
    EXPECT_DOUBLE_EQ(stored(id).sconto.value_or(-1), 0.13);
    // Typed over and back before a save: what was typed.
    d.reset();
    exec(QStringLiteral("UPDATE Offerte SET Sconto = 0.125 WHERE IDOfferta = ?"), {id});
    d = open();
    ASSERT_EQ(d->discountEdit()->text(), QStringLiteral("13%"));
    type(QStringLiteral("20"));
    type(QStringLiteral("13%"));
    command(*d, COfferteDialog::ID_SAVE_OFFERTA);
    EXPECT_DOUBLE_EQ(stored(id).sconto.value_or(-1), 0.13);
}

// A discount belongs to the promotion it was shown for: a promotion without
// one, shown after a 12.5 % promotion ("13%" without decimals), starts its
// discount from the proposal or from what is typed for it, never from the
// other promotion's text or the value behind it.
TEST_P(OfferteDialogTest, APromotionWithoutADiscountTakesNoneFromAnother)
{
    SetCompanyFormats(0);
    enum class Kind { TreXDue, DueXUno, None };
    struct Case {
        const char* name;
        Kind kind;                // the promotion without a discount
        const char* typedBefore;  // typed, not saved, into the first promotion's discount
        bool byDelete;            // shown because the first one was deleted
        const char* typed;        // typed for it after choosing "Discount"
        double expected;
        const char* promotion;    // its row's text after the save
    };
    const Case cases[] = {
        {"3 x 2 selected next", Kind::TreXDue, nullptr, false, nullptr, 0.25, "Promotion of 25%"},
        {"2 x 1 after a discount typed there", Kind::DueXUno, "40", false, nullptr, 0.25, "Promotion of 25%"},
        {"no kind, a discount typed for it", Kind::None, nullptr, false, "30", 0.30, "Promotion of 30%"},
        {"shown after the other's deletion", Kind::TreXDue, nullptr, true, nullptr, 0.25, "Promotion of 25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM Offerte"));
        Offerta discount;
        discount.idArticolo = m_bolt;
        discount.dataInit = DateTime(2026, 3, 1, 0, 0, 0);
        discount.dataEnd = DateTime(2026, 3, 31, 23, 59, 59);
        discount.sconto = 0.125;
        const int first = offerte::Insert(m_session, discount);
        Offerta multi;
        multi.idArticolo = m_washer;
        multi.dataInit = DateTime(2026, 2, 1, 0, 0, 0);
        multi.dataEnd = DateTime(2026, 2, 28, 23, 59, 59);
        multi.treXDue = c.kind == Kind::TreXDue;
        multi.dueXUno = c.kind == Kind::DueXUno;
        const int second = offerte::Insert(m_session, multi);

        auto d = open();
        ASSERT_EQ(d->list()->topLevelItemCount(), 2);
        ASSERT_EQ(d->discountEdit()->text(), QStringLiteral("13%"));
        if (c.typedBefore)
            TypeOver(d->discountEdit(), QString::fromLatin1(c.typedBefore));
        if (c.byDelete)
            QTest::keyClick(d->discountEdit(), Qt::Key_Delete, Qt::ControlModifier);
        else
            QTest::keyClick(d->list(), Qt::Key_Down);
        ASSERT_EQ(d->itemCombo()->currentText(), QStringLiteral("Washer"));
        EXPECT_FALSE(d->discountButton()->isChecked());
        EXPECT_EQ(d->discountEdit()->text(), QString());

        QTest::keyClick(d->discountButton(), Qt::Key_Space);
        ASSERT_TRUE(d->discountButton()->isChecked());
        EXPECT_EQ(d->discountEdit()->text(), QStringLiteral("25%"));
        if (c.typed)
            TypeOver(d->discountEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(d->discountEdit(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(stored(second).sconto.value_or(-1), c.expected);
        EXPECT_EQ(rowTexts(*d, c.byDelete ? 0 : 1).value(3), QString::fromLatin1(c.promotion));
        if (!c.byDelete) {
            EXPECT_DOUBLE_EQ(stored(first).sconto.value_or(-1), 0.125);
        }
    }
}

TEST_P(OfferteDialogTest, SaveKeepsAndCancelUndoesWhatTheDialogWrote)
{
    struct Case { bool outer; bool save; };
    for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "outer " << c.outer << " save " << c.save);
        exec(QStringLiteral("DELETE FROM Offerte"));
        if (c.outer) {
            ASSERT_TRUE(m_session.startTransaction());
        }
        auto armed = WhenModal<COfferteDialog>([&](COfferteDialog* d) {
            command(*d, COfferteDialog::ID_INSERT_OFFERTA);
            if (c.save)
                d->okButton()->click();
            else
                d->reject();
        });
        EXPECT_EQ(RunPromotions(nullptr, m_session), c.save);
        // The caller's transaction is the caller's to end.
        EXPECT_EQ(m_session.isTransactionActive(), c.outer);
        EXPECT_EQ(promotions(), c.save || c.outer ? 1 : 0);
        if (c.outer) {
            m_session.abort();
            EXPECT_EQ(promotions(), 0);
        }
    }
}

TEST_P(OfferteDialogTest, ItemsAreCreatedAndEditedThroughTheItemDialog)
{
    // An item with no tax and an initial stock: edited here it keeps its 0 %
    // and gets its stored stock from the one stock routine.
    exec(QStringLiteral("UPDATE Articoli SET Iva = 0, GiacInit = 5, Giacenza = NULL WHERE IDArticolo = ?"), {m_bolt});
    Offerta o;
    o.idArticolo = m_bolt;
    o.sempre = true;
    o.sconto = 0.1;
    offerte::Insert(m_session, o);
    auto d = open();
    chooseItem(*d, QStringLiteral("Bolt"));
    auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* item) {
        item->edit(1001)->setText(QStringLiteral("Zinc bolt"));
        QTest::mouseClick(item->okButton(), Qt::LeftButton);
    });
    command(*d, COfferteDialog::ID_OPEN_ARTICOLO);
    const QVariant iva = scalar(QStringLiteral("SELECT Iva FROM Articoli WHERE IDArticolo = ?"), {m_bolt});
    EXPECT_FALSE(iva.isNull());
    EXPECT_EQ(iva.toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Giacenza FROM Articoli WHERE IDArticolo = ?"), {m_bolt}).toDouble(), 5);
    // The renamed entry moves to the end of the list and stays chosen; its promotion shows the new name.
    const int last = d->itemCombo()->count() - 1;
    EXPECT_EQ(d->itemCombo()->itemText(last), QStringLiteral("Zinc bolt"));
    EXPECT_EQ(d->itemCombo()->currentIndex(), last);
    EXPECT_EQ(rowTexts(*d, 0).value(0), QStringLiteral("Zinc bolt"));

    auto armed2 = WhenModal<CArticoloDialog>([](CArticoloDialog* item) {
        item->edit(1000)->setText(QStringLiteral("N1"));
        item->edit(1001)->setText(QStringLiteral("Nut"));
        QTest::mouseClick(item->okButton(), Qt::LeftButton);
    });
    command(*d, COfferteDialog::ID_NEW_ARTICOLO);
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Nut"));
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("N1"));
    EXPECT_EQ(d->itemCombo()->count(), 4);
    // A cancelled item dialog changes nothing.
    auto armed3 = WhenModal<CArticoloDialog>([](CArticoloDialog* item) { item->reject(); });
    command(*d, COfferteDialog::ID_NEW_ARTICOLO);
    EXPECT_EQ(d->itemCombo()->count(), 4);
}

TEST_P(OfferteDialogTest, TypingACodeOrBarcodeChoosesTheFirstItemByDescription)
{
    auto d = open();
    d->codeEdit()->clear();
    QTest::keyClicks(d->codeEdit(), QStringLiteral("w"));
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Washer"));
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("W1"));
    EXPECT_EQ(d->codeEdit()->selectedText(), QStringLiteral("1"));
    EXPECT_EQ(d->barcodeEdit()->text(), QStringLiteral("7002"));
    // Deleting searches nothing: the proposal goes and the item stays.
    QTest::keyClick(d->codeEdit(), Qt::Key_Backspace);
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("W"));
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Washer"));

    d->barcodeEdit()->clear();
    QTest::keyClicks(d->barcodeEdit(), QStringLiteral("80"));
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
    EXPECT_EQ(d->barcodeEdit()->text(), QStringLiteral("8001"));
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("B1"));
}

TEST_P(OfferteDialogTest, FindsAProductByTheStartOfItsDescription)
{
    auto d = open();
    const auto find = [&](const char* text, bool fromFirst) {
        auto armed = WhenModal<CTrovaDialog>([=](CTrovaDialog* t) {
            t->findChild<QLineEdit*>(QStringLiteral("FirstText"))->setText(QString::fromLatin1(text));
            t->findChild<QCheckBox*>(QStringLiteral("FromFirstRow"))->setChecked(fromFirst);
            t->accept();
        });
        command(*d, COfferteDialog::ID_FIND_ARTICOLO);
        return d->itemCombo()->currentText();
    };
    MessageRecorder messages;
    chooseItem(*d, QStringLiteral("Washer"));
    // After the current entry, then again from the top.
    EXPECT_EQ(find("A", false), QStringLiteral("anchor"));
    EXPECT_EQ(find("b", true), QStringLiteral("Bolt"));
    EXPECT_EQ(d->codeEdit()->text(), QStringLiteral("B1"));
    EXPECT_EQ(find("zz", false), QStringLiteral("Bolt"));
    EXPECT_EQ(find("", false), QStringLiteral("Bolt"));
    EXPECT_EQ(messages.texts(), QStringList({"Product not found!", "Product not found!"}));
}

// The command keys named in the buttons' tips work wherever the cursor is,
// also in the fields that would take Ctrl+Ins as Copy and Ctrl+Del as
// "delete the next word".
TEST_P(OfferteDialogTest, CommandKeysWorkFromEveryField)
{
    auto d = open();
    ASSERT_TRUE(ActivateAndWait(d.get()));
    d->codeEdit()->setFocus();
    struct Case { const char* name; QWidget* field; };
    const Case cases[] = {
        {"discount", d->discountEdit()}, {"code", d->codeEdit()},    {"barcode", d->barcodeEdit()},
        {"begin", d->beginEdit()},       {"end", d->endEdit()},      {"item list", d->itemCombo()},
        {"list", d->list()},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setFocus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == c.field || focused->focusProxy() == c.field || c.field->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(promotions(), ++expected);
        EXPECT_EQ(d->list()->topLevelItemCount(), expected);
    }
    // Save and delete from a text field change the selected row, not the text.
    d->discountEdit()->setFocus();
    d->discountEdit()->setText(QStringLiteral("10"));
    d->discountEdit()->setCursorPosition(0);
    QTest::keyClick(d->discountEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(stored().sconto.value_or(-1), 0.10);
    QTest::keyClick(d->discountEdit(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(promotions(), expected - 1);
}

TEST_P(OfferteDialogTest, EnterDoesNotCloseWithAKeyboardReaderAndColumnWidthsAreKept)
{
    auto d = open();
    ASSERT_TRUE(ActivateAndWait(d.get()));
    d->list()->setColumnWidth(3, 180);
    QTest::keyClick(d->discountEdit(), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d.get(), Qt::Key_F2);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Profile::getInt(keys::List, keys::ColOff4, 0), 180);
    auto again = open();
    EXPECT_EQ(again->list()->columnWidth(3), 180);

    // A serial reader: Enter is the dialog's again, and the button says Save.
    Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("/dev/ttyS9"));
    auto serial = open();
    EXPECT_EQ(serial->okButton()->text(), QStringLiteral("Save"));
}

// A step of the dialog that another user's lock refuses, or that the server
// stops, is undone alone inside the dialog's transaction: told once, it is
// made again once the lock goes, and Save stores it with the promotion
// inserted before it; Cancel stores neither. On SQLite the dialog's
// transaction holds the file's write lock: no other program can hold what a
// step writes while it is open.
TEST_P(OfferteDialogTest, AStepRefusedByAnotherUserIsToldOnceAndMadeAgain)
{
    if (dialect() == Dialect::SQLite)
        GTEST_SKIP() << "the dialog's transaction holds the file's write lock";
    struct Case {
        const char* name;
        int step;          // the command refused
        bool cancelled;    // an administrator cancels it instead of the lock's wait ending
        bool save;         // the dialog ends with Save, else Cancel
    };
    const Case cases[] = {
        {"save", COfferteDialog::ID_SAVE_OFFERTA, false, true},
        {"save stopped by the server, given up", COfferteDialog::ID_SAVE_OFFERTA, true, false},
        {"delete", COfferteDialog::ID_DELETE_OFFERTA, false, true},
        // Only before the dialog writes there can another hold the table.
        {"insert", COfferteDialog::ID_INSERT_OFFERTA, true, true},
    };
    const QString usual[] = {QStringLiteral("Unable to enter the promotion!"), LoadString(IDS_FAILED_DELETE_ROW),
                             QStringLiteral("Unable to insert the promotion!")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM Offerte"));
        exec(c.cancelled ? QStringLiteral("SET lock_timeout = '60s'") : QStringLiteral("SET lock_timeout = '200ms'"));
        Offerta tenth;
        tenth.idArticolo = m_bolt;
        tenth.sempre = true;
        tenth.sconto = 0.1;
        const int p1 = offerte::Insert(m_session, tenth);
        OtherUser other(m_db->connectionString());
        MessageRecorder messages;
        messages.whileShown([&](const MessageRecorder::Entry&) { other.session().abort(); });
        QStringList toldOnce;
        auto armed = WhenModal<COfferteDialog>([&](COfferteDialog* d) {
            chooseItem(*d, QStringLiteral("Washer"));
            if (c.step == COfferteDialog::ID_INSERT_OFFERTA) {
                ASSERT_TRUE(Command(other.session()).execute(QStringLiteral("LOCK TABLE Offerte IN EXCLUSIVE MODE")));
            } else {
                command(*d, COfferteDialog::ID_INSERT_OFFERTA);
                for (int i = 0; i < d->list()->topLevelItemCount(); ++i)
                    if (d->list()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == p1)
                        d->list()->setCurrentItem(d->list()->topLevelItem(i));
                ASSERT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
                ASSERT_TRUE(Command(other.session())
                                .execute(QStringLiteral("UPDATE Offerte SET Attivo = 1 WHERE IDOfferta = ?"), {p1}));
            }
            if (c.step == COfferteDialog::ID_SAVE_OFFERTA) {
                d->discountEdit()->selectAll();
                QTest::keyClicks(d->discountEdit(), QStringLiteral("30"));
            }
            std::future<bool> cancel;
            if (c.cancelled)
                cancel = Elsewhere(m_db->connectionString(), [](Session& s) { return testpg::cancelLockWaiter(s); });
            command(*d, c.step);
            if (c.cancelled) {
                EXPECT_TRUE(cancel.get());
            }
            toldOnce = messages.texts();
            command(*d, c.step);
            if (c.save)
                d->okButton()->click();
            else
                d->reject();
        });
        EXPECT_EQ(RunPromotions(nullptr, m_session), c.save);
        ASSERT_EQ(toldOnce.size(), 1);
        const QString& expected = usual[c.step - COfferteDialog::ID_INSERT_OFFERTA];
        if (c.cancelled)
            EXPECT_EQ(toldOnce[0], expected + QStringLiteral("\nThe database server stopped the command (canceling "
                                                            "statement due to user request)"));
        else
            EXPECT_EQ(toldOnce[0], LoadString(IDS_DATABASE_BUSY));
        EXPECT_EQ(messages.texts(), toldOnce);
        // Stored once and whole, or nothing of the dialog.
        const int washers = count(QStringLiteral("SELECT COUNT(*) FROM Offerte WHERE IDArticolo = ?"), {m_washer});
        const int tenths = count(QStringLiteral("SELECT COUNT(*) FROM Offerte WHERE IDOfferta = ?"), {p1});
        EXPECT_EQ(washers, c.save ? 1 : 0);
        EXPECT_EQ(tenths, c.save && c.step == COfferteDialog::ID_DELETE_OFFERTA ? 0 : 1);
        if (tenths)
            EXPECT_DOUBLE_EQ(stored(p1).sconto.value_or(-1), c.save && c.step == COfferteDialog::ID_SAVE_OFFERTA ? 0.3 : 0.1);
    }
}

// A promotion another user deleted while the dialog was open is told gone
// when it is saved, and its row goes: a Save never does nothing without a
// word. On SQLite the dialog's transaction holds the file: nobody deletes.
TEST_P(OfferteDialogTest, APromotionDeletedMeanwhileIsToldGoneWhenSaved)
{
    if (dialect() == Dialect::SQLite)
        GTEST_SKIP() << "the dialog's transaction holds the file's write lock";
    Offerta tenth;
    tenth.idArticolo = m_bolt;
    tenth.sempre = true;
    tenth.sconto = 0.1;
    const int p1 = offerte::Insert(m_session, tenth);
    MessageRecorder messages;
    int rowsLeft = -1;
    auto armed = WhenModal<COfferteDialog>([&](COfferteDialog* d) {
        ASSERT_EQ(d->list()->topLevelItemCount(), 1);
        d->list()->setCurrentItem(d->list()->topLevelItem(0));
        EXPECT_TRUE(Elsewhere(m_db->connectionString(), [p1](Session& s) {
            return Command(s).execute(QStringLiteral("DELETE FROM Offerte WHERE IDOfferta = ?"), {p1});
        }).get());
        d->discountEdit()->selectAll();
        QTest::keyClicks(d->discountEdit(), QStringLiteral("30"));
        command(*d, COfferteDialog::ID_SAVE_OFFERTA);
        rowsLeft = d->list()->topLevelItemCount();
        d->okButton()->click();
    });
    EXPECT_TRUE(RunPromotions(nullptr, m_session));
    EXPECT_EQ(messages.texts(),
              QStringList{"The promotion no longer exists: it may have been deleted by another user."});
    EXPECT_EQ(rowsLeft, 0);
    EXPECT_EQ(promotions(), 0);
}

// Promotions that cannot be read are told, not shown as if there were none
// in a dialog whose every step would then fail: on the server another
// program holds the table whole; on SQLite another program writing holds
// the file the dialog's transaction needs.
TEST_P(OfferteDialogTest, PromotionsThatCannotBeReadAreToldAndNoDialogOpens)
{
    Offerta o;
    o.idArticolo = m_bolt;
    o.sempre = true;
    offerte::Insert(m_session, o);
    DataSource ds;
    Session holder;
    ASSERT_TRUE(ds.openFromInitializationString(m_db->connectionString()) && holder.open(ds));
    if (dialect() == Dialect::PostgreSQL) {
        ASSERT_TRUE(HoldServerTable(m_session, holder, "offerte"));
    } else {
        exec(QStringLiteral("PRAGMA busy_timeout = 300"));
        ASSERT_TRUE(holder.startTransaction());
    }
    bool shown = false;
    auto armed = WhenModal<COfferteDialog>([&](COfferteDialog* d) {
        shown = true;
        d->reject();
    });
    MessageRecorder messages;
    EXPECT_FALSE(RunPromotions(nullptr, m_session));
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    EXPECT_FALSE(m_session.isTransactionActive());
    holder.abort();
    EXPECT_EQ(promotions(), 1);
}

// A promotion whose read fails as it is selected is told with the cause, and
// nothing of the one shown before stays: its product is no longer chosen and
// Save and Delete are off until a promotion is read, so no promotion is ever
// saved over with another's fields. One deleted meanwhile is told gone.
TEST_P(OfferteDialogTest, APromotionThatCannotBeReadIsToldAndNothingOfAnotherIsSavedInIt)
{
    Offerta dated;
    dated.idArticolo = m_bolt;
    dated.dataInit = DateTime(2026, 1, 1, 0, 0, 0);
    dated.dataEnd = DateTime(2026, 1, 31, 23, 59, 59);
    dated.sconto = 0.1;
    offerte::Insert(m_session, dated);
    Offerta twoForOne;
    twoForOne.idArticolo = m_washer;
    twoForOne.sempre = true;
    twoForOne.dueXUno = true;
    const int second = offerte::Insert(m_session, twoForOne);
    auto d = open();
    ASSERT_EQ(d->list()->topLevelItemCount(), 2);
    ASSERT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));

    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    refuseReadsOfOnePromotion();
    MessageRecorder messages;
    QTest::keyClick(d->list(), Qt::Key_Down);
    RefuseStatementsForTest(nullptr);
    EXPECT_EQ(messages.texts(),
              QStringList{"Unable to read the promotion: the database is in use by another user or program"});
    EXPECT_EQ(d->itemCombo()->currentIndex(), -1);
    EXPECT_EQ(d->codeEdit()->text(), QString());
    EXPECT_NE(d->beginEdit()->date(), QDate(2026, 1, 1));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_DELETE_OFFERTA));
    // A product chosen now makes a new promotion, never the unread one.
    chooseItem(*d, QStringLiteral("Bolt"));
    EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_INSERT_OFFERTA));
    EXPECT_FALSE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));
    EXPECT_EQ(stored(second).idArticolo, m_washer);
    EXPECT_TRUE(stored(second).sempre);

    // Read once the cause is gone, it can be saved again.
    QTest::keyClick(d->list(), Qt::Key_Up);
    QTest::keyClick(d->list(), Qt::Key_Down);
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Washer"));
    EXPECT_TRUE(d->dueXUnoButton()->isChecked());
    EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));

    // Deleted by another user before it is selected again: told gone, and its row goes.
    QTest::keyClick(d->list(), Qt::Key_Up);
    exec(QStringLiteral("DELETE FROM Offerte WHERE IDOfferta = ?"), {second});
    QTest::keyClick(d->list(), Qt::Key_Down);
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts().value(1),
              QStringLiteral("The promotion no longer exists: it may have been deleted by another user."));
    ASSERT_EQ(d->list()->topLevelItemCount(), 1);
    EXPECT_TRUE(d->list()->topLevelItem(0)->isSelected());
    EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
    EXPECT_TRUE(d->isCommandEnabled(COfferteDialog::ID_SAVE_OFFERTA));
}

// The codes and photo of a product chosen that cannot be read are told with
// their cause, and no other product's stay beside it to be taken for its own.
TEST_P(OfferteDialogTest, AProductWhoseCodesCannotBeReadIsToldAndShowsNoOthers)
{
    auto d = open();
    chooseItem(*d, QStringLiteral("Washer"));
    ASSERT_EQ(d->codeEdit()->text(), QStringLiteral("W1"));
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        SCOPED_TRACE(int(kind));
        chooseItem(*d, QStringLiteral("Washer"));
        RefuseStatementsForTest(
            [](const QString& sql) { return sql.startsWith(QLatin1String("SELECT Matricola, CodBarre, Foto FROM Articoli")); },
            kind);
        MessageRecorder messages;
        chooseItem(*d, QStringLiteral("Bolt"));
        RefuseStatementsForTest(nullptr);
        EXPECT_EQ(messages.texts(),
                  QStringList{kind == DbFailure::Busy
                                  ? QStringLiteral("Unable to read the item: the database is in use by another user or program")
                                  : QStringLiteral("Unable to read the item: the database server stopped the read "
                                                   "(canceling statement due to statement timeout)")});
        EXPECT_EQ(d->itemCombo()->currentText(), QStringLiteral("Bolt"));
        EXPECT_EQ(d->codeEdit()->text(), QString());
        EXPECT_EQ(d->barcodeEdit()->text(), QString());
    }
}

// The first promotion, shown at opening, that cannot be read is told with
// the cause and the dialog does not open, as for a list that cannot be read.
TEST_P(OfferteDialogTest, AFirstPromotionThatCannotBeReadKeepsTheDialogFromOpening)
{
    Offerta o;
    o.idArticolo = m_bolt;
    o.sempre = true;
    offerte::Insert(m_session, o);
    const auto stopRefusing = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    refuseReadsOfOnePromotion();
    bool shown = false;
    auto armed = WhenModal<COfferteDialog>([&](COfferteDialog* d) {
        shown = true;
        d->reject();
    });
    MessageRecorder messages;
    EXPECT_FALSE(RunPromotions(nullptr, m_session));
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages.texts(), QStringList{LoadString(IDS_DATABASE_BUSY)});
    EXPECT_FALSE(m_session.isTransactionActive());
}

VORNA_INSTANTIATE_ENGINES(OfferteDialogTest);
