#include "ImeiDialog.h"
#include "ImeiStore.h"
#include "ModalHelper.h"
#include "MovementsFixture.h"
#include "MovimentiDialog.h"
#include "MovimentoEditor.h"
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace movimenti;

// The serial codes dialog as the user meets it: opened by the movement
// editor's row commands, inside the editor's transaction, driven with keys.
namespace {
class MovimentiImeiTest : public MovementsTest {
protected:
    void SetUp() override
    {
        MovementsTest::SetUp();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        serialcodes::SetSerialCodesOpener(&CImeiDialog::Run);
        phone = item(QStringLiteral("Phone"), "100", 100, true);
        // Three units came in with a load.
        const int load = movement(Carico, "2026-03-01 10:00:00");
        const int loadRow = row(load, phone, 3, "80");
        for (const char* c : {"A-1", "B-2", "C-3"})
            code(loadRow, QString::fromLatin1(c), false);
        ASSERT_TRUE(m_session.startTransaction(TransactionKind::Held));
    }
    // A stored sale of the phone with its codes, and its editor open on it.
    std::unique_ptr<CMovimentiDialog> openSale(const QStringList& sold)
    {
        const int sale = movement(Vendita);
        saleRow = row(sale, phone, double(sold.size()), "100");
        for (const QString& c : sold)
            code(saleRow, c, true);
        righe = {saleRow};
        auto d = std::make_unique<CMovimentiDialog>();
        d->m_session = m_session;
        d->m_nTipo = Vendita;
        d->m_bExisting = true;
        d->m_strNumero = QStringLiteral("1/2026");
        d->m_pRighe = &righe;
        d->m_pDdtData = &ddt;
        d->show();
        d->grid()->setCurrentItem(d->grid()->topLevelItem(0));
        return d;
    }
    // The new quantity typed into the row editor, then Ctrl+S (Save Row).
    static void saveQuantity(CMovimentiDialog* d, const char* qt)
    {
        QLineEdit* e = d->edit(1190);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(qt));
        QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
    }
    QStringList codesOfRow() const
    {
        QStringList out;
        for (const imei::Row& r : ReadOk(imei::RowsOf(m_session, saleRow)))
            out << r.code;
        return out;
    }
    double storedQuantity() { return scalar(QStringLiteral("SELECT Qt FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {saleRow}).toDouble(); }

    int phone = 0;
    int saleRow = 0;
    std::vector<int> righe;
    QStringList ddt = NewDdtData(Vendita);
};
}

// A quantity raised past the codes in stock: no code can be entered and Save
// refuses, yet every way out of the dialog works and leaves the row, its
// codes and the editor as they were.
TEST_P(MovimentiImeiTest, AQuantityNoCodeCanCompleteIsLeftByEveryWayOut)
{
    struct Way {
        const char* name;
        std::function<void(CImeiDialog*)> leave;
    };
    const Way ways[] = {
        {"Esc", [](CImeiDialog* d) { QTest::keyClick(d->codeField(), Qt::Key_Escape); }},
        {"the close button", [](CImeiDialog* d) { d->close(); }},
        {"Cancel", [](CImeiDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
    };
    auto d = openSale({QStringLiteral("A-1")});
    exec(QStringLiteral("DELETE FROM Imei WHERE CodImei <> 'A-1'"));   // no other unit in stock
    const QString before = dump("Imei", "IDImei");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        MessageRecorder rec;
        bool closed = false;
        auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* dlg) {
            EXPECT_EQ(dlg->codeList()->count(), 1);
            EXPECT_EQ(dlg->remainingLabel()->text(), QStringLiteral("1"));
            EXPECT_TRUE(dlg->cancelButton()->isEnabled());
            QTest::keyClicks(dlg->codeField(), QStringLiteral("Z-9"));
            QTest::keyClick(dlg->codeField(), Qt::Key_Return);
            dlg->accept();
            EXPECT_TRUE(dlg->isVisible());
            way.leave(dlg);
            closed = !dlg->isVisible();
            if (!closed)
                dlg->done(QDialog::Rejected);   // the trap: out as only a kill would
        });
        saveQuantity(d.get(), "2");
        EXPECT_TRUE(closed);
        EXPECT_EQ(rec.texts(), (QStringList{"Serial code Z-9 is not loaded on the archive!",
                                            "You must enter at least 1 barcode!"}));
        EXPECT_EQ(dump("Imei", "IDImei"), before);
        EXPECT_EQ(storedQuantity(), 1.0);
        EXPECT_EQ(d->grid()->topLevelItem(0)->text(1), QStringLiteral("1.00 pcs"));
        EXPECT_EQ(d->edit(1190)->text(), QStringLiteral("1.00"));
        EXPECT_TRUE(d->isVisible());
    }
}

// A quantity lowered: the row keeps one code per unit, those the user
// chooses, and the code given back is in stock again.
TEST_P(MovimentiImeiTest, ALoweredQuantityGivesBackTheCodesTheUserChooses)
{
    MessageRecorder rec;
    rec.answer(IDYES);
    auto d = openSale({QStringLiteral("A-1"), QStringLiteral("B-2")});
    auto armed = WhenModal<CImeiDialog>([&](CImeiDialog* dlg) {
        EXPECT_EQ(dlg->codeList()->count(), 2);
        EXPECT_EQ(dlg->remainingCaption()->text(), QStringLiteral("Codes to give back:"));
        EXPECT_EQ(dlg->remainingLabel()->text(), QStringLiteral("1"));
        QTest::keyClick(dlg->codeField(), Qt::Key_Return);   // nothing typed: nothing happens
        dlg->accept();
        EXPECT_TRUE(dlg->isVisible());
        dlg->codeList()->setCurrentRow(0);
        dlg->OnDeleteCode();
        EXPECT_EQ(dlg->remainingCaption()->text(), QStringLiteral("Codes still to enter:"));
        EXPECT_EQ(dlg->remainingLabel()->text(), QStringLiteral("0"));
        dlg->accept();
    });
    saveQuantity(d.get(), "1");
    EXPECT_EQ(rec.texts(), (QStringList{"The row has 1 more codes than units: select the codes to give back and delete "
                                        "them!",
                                        "Do you want to delete selected barcode?"}));
    EXPECT_EQ(storedQuantity(), 1.0);
    EXPECT_EQ(codesOfRow(), QStringList{"B-2"});
    EXPECT_EQ(ReadOk(imei::CheckCode(m_session, QStringLiteral("A-1"), Vendita)), imei::Check::Ok);
    EXPECT_EQ(ReadOk(imei::CheckCode(m_session, QStringLiteral("B-2"), Vendita)), imei::Check::NotLoaded);
}

VORNA_INSTANTIATE_ENGINES(MovimentiImeiTest);
