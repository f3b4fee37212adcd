#include "FrameFixture.h"
#include "ArticoliListModel.h"
#include "ArticoliView.h"
#include "ArticoloTotals.h"
#include "ItemTotals.h"
#include "CommandIds.h"
#include "DateTime.h"
#include "EventLoopHelpers.h"
#include "ModalHelper.h"
#include "MovArtBar.h"
#include "MovArtLoader.h"
#include "MovimentiDialog.h"
#include "MovimentiView.h"
#include "ProfileKeys.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

// The whole frame on a database: what a save in one view shows in another.
class FrameItemsTest : public FrameDbTest {
protected:
    void SetUp() override
    {
        FrameDbTest::SetUp();
        Profile::writeString(keys::Hardware, keys::LettPort, QStringLiteral("Keyboard"));
        // As the program wires it: a save stores its items' figures.
        itemtotals::SetUpdater(&UpdateArticoliTotals);
        exec(QStringLiteral("INSERT INTO UnMis (Sigla) VALUES ('pcs')"));
        m_pcs = scalar(QStringLiteral("SELECT MAX(IDUM) FROM UnMis")).toInt();
    }
    void TearDown() override
    {
        host.reset();
        itemtotals::SetUpdater({});
        FrameDbTest::TearDown();
    }
    void start()
    {
        host = std::make_unique<FrameHost>();
        ASSERT_TRUE(host->created);
        items = static_cast<CArticoliView*>(host->frame->view(VIEW_ARTICOLI));
        movements = static_cast<CMovimentiView*>(host->frame->view(VIEW_MOVIMENTI));
        items->OnUpdateList();
    }
    int item(const QString& code, double giacInit)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, IncIva, GiacInit) "
                            "VALUES (?, ?, ?, ?, 0.22, 0, ?)"),
             {code, QStringLiteral("Item ") + code, m_pcs, Money::fromInvariantString(QStringLiteral("10")), giacInit});
        return scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    }
    // Lets the pane's read finish and reach the pane.
    void settle()
    {
        ProcessEventsUntil([&] { return !items->loader()->pending(); });
        QCoreApplication::processEvents();
    }
    QStringList paneNumbers() const { return TopLevelTexts(static_cast<CMovArtBar*>(host->frame->pane(0))->list()); }
    QString cell(int id, int column) const
    {
        const int row = items->FindArticoloIndex(id);
        return items->model()->data(items->model()->index(row, column), Qt::DisplayRole).toString();
    }
    // A sale of the items, composed in the editor as the user does and saved.
    QString sell(const std::vector<std::pair<int, const char*>>& rows)
    {
        QString number;
        auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
            number = d->edit(1102)->text();
            for (const auto& [id, qt] : rows) {
                QComboBox* products = d->combo(1188);
                products->setCurrentIndex(products->findData(id));
                d->OnCbnSelendokArticolo();
                d->edit(1190)->setText(QString::fromLatin1(qt));
                d->OnInsertRow();
            }
            d->accept();
        });
        movements->OnCommand(ID_NEW_SCARICO);
        return number;
    }

    int m_pcs = 0;
    CArticoliView* items = nullptr;
    CMovimentiView* movements = nullptr;
};

// After a sale the selected item's row and its movements pane both show the
// sale, with no other selection; the other items of the sale get their new
// figures too, and an unlisted one is left out without harm.
TEST_P(FrameItemsTest, ASaleRefreshesTheItemsRowsAndTheSelectedItemsPane)
{
    MessageRecorder messages;
    exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Rossi', 1, 0)"));
    const int bolt = item(QStringLiteral("BOLT"), 100);
    const int nut = item(QStringLiteral("NUT"), 50);
    start();
    const int hidden = item(QStringLiteral("HIDDEN"), 10);   // made after the load: not listed
    items->selectOnly(items->FindArticoloIndex(bolt));
    settle();
    ASSERT_EQ(theApp.m_nCurArticolo, bolt);
    ASSERT_TRUE(paneNumbers().isEmpty());

    const QString first = sell({{bolt, "2"}, {nut, "3"}, {hidden, "1"}});
    settle();
    EXPECT_EQ(paneNumbers(), QStringList({first}));
    EXPECT_EQ(cell(bolt, artlist::ColScarichi), QStringLiteral("pcs 2.00"));
    EXPECT_EQ(cell(bolt, artlist::ColGiacenza), QStringLiteral("pcs 98.00"));
    EXPECT_EQ(cell(nut, artlist::ColGiacenza), QStringLiteral("pcs 47.00"));
    EXPECT_EQ(items->FindArticoloIndex(hidden), -1);

    // A sale without the selected item leaves its pane as it was.
    const QString second = sell({{nut, "1"}});
    settle();
    EXPECT_EQ(paneNumbers(), QStringList({first}));
    EXPECT_EQ(cell(nut, artlist::ColGiacenza), QStringLiteral("pcs 46.00"));
    const QString third = sell({{bolt, "4"}});
    settle();
    EXPECT_EQ(paneNumbers(), QStringList({third, first}));
    EXPECT_EQ(cell(bolt, artlist::ColGiacenza), QStringLiteral("pcs 94.00"));
    EXPECT_EQ(theApp.m_nCurArticolo, bolt);
    EXPECT_NE(second, third);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(u'\n').toStdString();
}

VORNA_INSTANTIATE_ENGINES(FrameItemsTest);
