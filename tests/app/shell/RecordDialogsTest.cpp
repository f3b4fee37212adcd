/*
 * Tests how the shell wires the record dialogs, as tests parameterized by the fixture and
 * instantiated with VORNA_INSTANTIATE_ENGINES. Each test arms WhenModal with a callback that fills
 * in and closes the dialog the next call shows modally. It then checks the outcome through the
 * returned record, the list views or SQL run on m_session. The fixture hands the test's session to
 * theApp and connects the dialogs before each test, and undoes both in reverse order afterwards.
 */
#include "AnagraficaDialog.h"
#include "AppWiring.h"
#include "ArticoloDialog.h"
#include "CommandIds.h"
#include "ImeiDialog.h"
#include "ListViewBase.h"
#include "MovementEditorLink.h"
#include "MovimentiDialog.h"
#include "MovimentoEditor.h"
#include "OrdineStore.h"
#include "OrdiniView.h"
#include "PdfText.h"
#include "SerialCodes.h"
#include "FrameFixture.h"
#include "ModalHelper.h"
#include "RecordDialogs.h"
#include "SaleDocumentPrint.h"
#include "UniMisDialog.h"
#include <QtCore/QDate>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QTreeView>

// What the shell registers for the editors: the registry's party dialog, the
// item dialog and the units editor of the ribbon.
class RecordDialogsWiring : public EngineTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so m_session exists before it is handed to theApp and the
        // dialogs are connected.
        EngineTest::SetUp();
        ClearProfile();
        theApp.m_session = m_session;
        ConnectRecordDialogs();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the dialogs are disconnected and theApp drops the session before
        // the base fixture tears it down.
        DisconnectRecordDialogs();
        theApp.m_session = Session();
        ClearProfile();
        EngineTest::TearDown();
    }
};

TEST_P(RecordDialogsWiring, EditorsOpenThePartyAndItemDialogs)
{
    // The armed handler is kept in a local, so it stays in scope while NewParty shows the dialog.
    auto armed = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        d->edit(158)->setText(QStringLiteral("AC1"));
        d->edit(116)->setText(QStringLiteral("Acme"));
        d->okButton()->click();
    });
    const auto supplier = recorddialogs::NewParty(nullptr, m_session, false);
    ASSERT_TRUE(supplier);
    EXPECT_EQ(supplier->ragSoc, QStringLiteral("Acme"));
    EXPECT_EQ(supplier->codice, QStringLiteral("AC1"));
    // A party made with false as the third argument is expected to have CliFor plus Operaio equal
    // to 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CliFor + Operaio FROM CliFor WHERE IDCliFor = ?"), {supplier->id}).toInt(), 0);

    auto armed2 = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
        // The edit dialog must open already loaded with the name saved a moment ago.
        EXPECT_EQ(d->edit(116)->text(), QStringLiteral("Acme"));
        d->edit(116)->setText(QStringLiteral("Acme Ltd"));
        d->okButton()->click();
    });
    const auto renamed = recorddialogs::EditParty(nullptr, m_session, supplier->id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->ragSoc, QStringLiteral("Acme Ltd"));

    auto armed3 = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
        // The barcode passed to NewItem is expected to be pre-filled in the dialog, and it is read
        // back from CodBarre afterwards.
        EXPECT_EQ(d->edit(1004)->text(), QStringLiteral("96385074"));
        d->edit(1000)->setText(QStringLiteral("N1"));
        d->edit(1001)->setText(QStringLiteral("Nail"));
        d->okButton()->click();
    });
    const auto item = recorddialogs::NewItem(nullptr, m_session, QStringLiteral("96385074"));
    ASSERT_TRUE(item);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CodBarre FROM Articoli WHERE IDArticolo = ?"), {item->id}).toString(),
              QStringLiteral("96385074"));
    // Rejecting the edit dialog makes EditItem return an empty result.
    auto armed4 = WhenModal<CArticoloDialog>([](CArticoloDialog* d) { d->reject(); });
    EXPECT_FALSE(recorddialogs::EditItem(nullptr, m_session, item->id));
}

TEST_P(RecordDialogsWiring, RecordsMadeFromAnEditorJoinTheirListsOnceCommitted)
{
    FrameHost host;
    ASSERT_TRUE(host.created);
    host.clickCategory(4);   // the registry list is read once shown
    host.clickCategory(0);
    const auto* items = static_cast<CListViewBase*>(host.frame->view(VIEW_ARTICOLI));
    const auto* parties = static_cast<CListViewBase*>(host.frame->view(VIEW_ANAGRAFICHE));
    // Baseline counts taken once: the Cancel pass must leave both lists at these counts, so that
    // the Save pass can expect exactly one more row in each.
    const int itemRows = items->rowCount(), partyRows = parties->rowCount();
    // An editor's Cancel undoes what it made; its Save shows it in the lists.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        // Both records are made inside a transaction the test opened; while it is open neither
        // list may show them.
        ASSERT_TRUE(m_session.startTransaction());
        auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
            d->edit(1000)->setText(QStringLiteral("E1"));
            d->edit(1001)->setText(QStringLiteral("Eyelet"));
            d->okButton()->click();
        });
        ASSERT_TRUE(recorddialogs::NewItem(nullptr, m_session));
        auto armed2 = WhenModal<CAnagraficaDialog>([](CAnagraficaDialog* d) {
            d->edit(158)->setText(QStringLiteral("EC1"));
            d->edit(116)->setText(QStringLiteral("Eyelet Customer"));
            d->okButton()->click();
        });
        ASSERT_TRUE(recorddialogs::NewParty(nullptr, m_session, true));
        EXPECT_EQ(items->rowCount(), itemRows);
        EXPECT_EQ(parties->rowCount(), partyRows);
        // Pass one aborts, so both counts stay at the baseline, for example 5 and 5. Pass two
        // commits, so they become 6 and 6.
        if (commit)
            ASSERT_TRUE(m_session.commit());
        else
            m_session.abort();
        EXPECT_EQ(items->rowCount(), itemRows + (commit ? 1 : 0));
        EXPECT_EQ(parties->rowCount(), partyRows + (commit ? 1 : 0));
    }
}

TEST_P(RecordDialogsWiring, TheRibbonCommandOpensTheUnitsEditor)
{
    FrameHost host;
    ASSERT_TRUE(host.created);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM UnMis WHERE Sigla = 'ZZ'");
    // The order false then true matters. If the saving pass ran first, the count of ZZ would
    // already be 1 when the rejecting pass expects 0.
    for (bool save : {false, true}) {
        auto armed = WhenModal<CUniMisDialog>([save](CUniMisDialog* u) {
            u->edit(1201)->setText(QStringLiteral("ZZ"));
            // OnInsert adds the ZZ row in the editor; accept keeps it and reject discards it.
            u->OnInsert();
            save ? u->accept() : u->reject();
        });
        host.frame->ribbon()->actions(ID_VIEW_UNMIS).front()->trigger();
        EXPECT_EQ(scalar(count).toInt(), save ? 1 : 0);
        // Whichever way the editor closed, it must leave no transaction open on the session.
        EXPECT_FALSE(m_session.isTransactionActive());
    }
}

TEST_P(RecordDialogsWiring, TheMovementEditorTakesSerialCodesFromTheImeiDialog)
{
    // The item is stored with Imei set to 1, and inserting a row for it is expected to open
    // CImeiDialog.
    exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Imei) "
                        "VALUES ('PH1', 'Phone', (SELECT MIN(IDUM) FROM UnMis), 100, 1)"));
    const int phone = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    ASSERT_TRUE(m_session.startTransaction());
    movimenti::RowInput in;
    in.idArticolo = phone;
    in.qtText = QStringLiteral("2");
    in.prezzo = Money::fromUnits(1000000);
    // Builds an armed handler that checks the remaining count equals the number of codes to type,
    // enters each code and accepts. For the load that count is 2, for the sale 1. The caller holds
    // the result so the handler is live during insertRow.
    auto enter = [](QStringList codes) {
        return WhenModal<CImeiDialog>([codes](CImeiDialog* d) {
            EXPECT_EQ(d->remainingLabel()->text(), QString::number(codes.size()));
            for (const QString& c : codes) {
                d->codeField()->setText(c);
                d->OnInsertCode();
            }
            d->accept();
        });
    };
    std::vector<int> loadRows, saleRows;
    movimenti::MovimentoEditor load(m_session, movimenti::Carico);
    auto entering = enter({QStringLiteral("IMEI-A"), QStringLiteral("IMEI-B")});
    const int loaded = load.insertRow(in, false, &loadRows).id;
    ASSERT_GT(loaded, 0);
    // Both codes are stored against the load row with Scaricato 0, that is, not yet taken out.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDSottoMovimento = ? AND Scaricato = 0"), {loaded}).toInt(), 2);
    // The load is stored; a sale then takes one of its units.
    exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo) VALUES ('1/2026', '2026-03-02 10:00:00', 0)"));
    // Every SottoMovimenti row is pointed at the newest movement. Inside this transaction the load
    // row is the only one.
    exec(QStringLiteral("UPDATE SottoMovimenti SET IDMovimento = (SELECT MAX(IDMovimento) FROM Movimenti)"));
    movimenti::MovimentoEditor sale(m_session, movimenti::Vendita);
    // Answers yes to any question the sale editor asks, so no message box blocks the insert.
    sale.askYesNo = [](const QString&) { return true; };
    in.qtText = QStringLiteral("1");
    // Assigning a new handler to entering replaces the earlier one with one that expects a single
    // code.
    entering = enter({QStringLiteral("IMEI-A")});
    const int sold = sale.insertRow(in, false, &saleRows).id;
    ASSERT_GT(sold, 0);
    // The sale row holds exactly one code marked as taken out.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Imei WHERE IDSottoMovimento = ? AND Scaricato <> 0"), {sold}).toInt(), 1);
    // Deleting the sale row puts the unit back; the load keeps its codes.
    ASSERT_EQ(sale.deleteRow(sold, &saleRows).outcome, movimenti::RowOutcome::Done);
    // Only the load's two codes remain once the sale row is deleted.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Imei")).toInt(), 2);
    // (the dialog may have added a check character to the code typed)
    const QString stored = scalar(QStringLiteral("SELECT MIN(CodImei) FROM Imei")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("IMEI-A")));
    // After the deletion the stored code is expected to check as Ok for a new sale.
    const Fetched<imei::Check> check = imei::CheckCode(m_session, stored, movimenti::Vendita);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(*check, imei::Check::Ok);
    // Abort discards every row this test wrote inside its transaction.
    m_session.abort();
}

TEST_P(RecordDialogsWiring, ProcessingAnOrderOpensTheMovementEditorOnItsRows)
{
    exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Rossi', 1, 0)"));
    const int customer = scalar(QStringLiteral("SELECT MAX(IDCliFor) FROM CliFor")).toInt();
    exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo) VALUES ('B1', 'Bolt', 1, 10)"));
    exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('1/2026', '2026-03-04 10:00:00', ?, 1, 0)"),
         {customer});
    // The row goes to the order just inserted, through MAX(IDOrdine): quantity 3 at price 10 with
    // Iva 0.2.
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                        "SELECT MAX(IDOrdine), 1, 1, 3, 10, 0.2 FROM Ordini"));
    const int order = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
    // Captures by reference so the check can read the customer's id.
    auto armed = WhenModal<CMovimentiDialog>([&](CMovimentiDialog* d) {
        // A sale of the customer with the order's row, paid, its receipt switch available.
        EXPECT_EQ(d->m_nTipo, 1);
        EXPECT_EQ(d->grid()->topLevelItemCount(), 1);
        EXPECT_EQ(d->combo(1104)->currentData().toInt(), customer);
        EXPECT_TRUE(d->commandButton(1935)->isEnabled());
        EXPECT_TRUE(qobject_cast<QCheckBox*>(d->control(1094))->isChecked());
        qobject_cast<QCheckBox*>(d->control(1177))->click();   // print the transport document
        d->okButton()->click();
    });
    // The hooks as the orders view makes them from what the shell registered.
    ordini::ProcessHooks hooks;
    // ProcessOrder gets the numbering, the editor and the writing of the movement only through
    // these hooks, each bound to the test's session.
    hooks.proposeNumber = [this](int tipo) { return movementeditor::ProposeNumber(m_session, tipo, QDate::currentDate()); };
    hooks.runEditor = [this](movementeditor::Draft& draft) { return movementeditor::Run(nullptr, m_session, draft); };
    hooks.writeMovement = [this](const movementeditor::Draft& d, const std::vector<int>& before) {
        return movementeditor::Write(m_session, d, before);
    };
    const ordini::ProcessResult r = ordini::ProcessOrder(m_session, order, hooks);
    // On failure the notice text is printed to show why the order was not processed.
    ASSERT_EQ(r.outcome, ordini::ProcessOutcome::Done) << r.notice.text.toStdString();
    EXPECT_EQ(r.printKind, 11);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Tipo FROM Movimenti WHERE IDMovimento = ?"), {r.idMovimento}).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {r.idMovimento}).toInt(),
              customer);
    // Worked total: 3 units at 10 make 30, and Iva 0.2 adds 6, giving 36.
    EXPECT_EQ(sqlvalue::toMoney(scalar(QStringLiteral("SELECT Totale FROM Movimenti"))),
              Money::fromInvariantString(QStringLiteral("36")));
    // The first processed order leaves exactly one PrimaNota row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PrimaNota")).toInt(), 1);
    // The orders view reads the sale for its document through the movements' reading.
    const saledoc::CollectedDocument sale = saledoc::Collect(m_session, r.idMovimento, true);
    ASSERT_EQ(sale.status, saledoc::CollectedDocument::Ok);
    EXPECT_EQ(sale.doc.rows.size(), 1u);
    // The collected document's invoice amount matches the stored Totale of 36.
    EXPECT_EQ(sale.doc.invoice, Money::fromInvariantString(QStringLiteral("36")));

    // A second order, switched to a receipt in the editor: no party, its receipt printed.
    exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('2/2026', '2026-03-05 10:00:00', ?, 1, 0)"),
         {customer});
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                        "SELECT MAX(IDOrdine), 1, 1, 1, 10, 0.2 FROM Ordini"));
    const int second = scalar(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")).toInt();
    auto armed2 = WhenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
        d->OnRicevuta();
        d->okButton()->click();
    });
    // The same hooks are reused; only the editor's handling differs, since OnRicevuta switches the
    // movement before OK.
    const ordini::ProcessResult receipt = ordini::ProcessOrder(m_session, second, hooks);
    ASSERT_EQ(receipt.outcome, ordini::ProcessOutcome::Done) << receipt.notice.text.toStdString();
    EXPECT_EQ(receipt.printKind, 13);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Tipo FROM Movimenti WHERE IDMovimento = ?"), {receipt.idMovimento}).toInt(), 3);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {receipt.idMovimento}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT CliFor FROM Movimenti WHERE IDMovimento = ?"), {receipt.idMovimento}).isNull());
}

TEST_P(RecordDialogsWiring, TheOrdersRibbonPreviewsAndPrintsTheOrderTheUserPicked)
{
    exec(QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor, Operaio) VALUES ('Rossi', 1, 0)"));
    exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo) VALUES ('B1', 'Bolt', 1, 10)"));
    // The order takes the newest customer through MAX(IDCliFor).
    exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) "
                        "SELECT '5/2026', '2026-03-04 10:00:00', MAX(IDCliFor), 1, 0 FROM CliFor"));
    // The cross join with MAX on both sides yields one row: the newest order with the newest item.
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                        "SELECT MAX(IDOrdine), MAX(IDArticolo), 1, 3, 10, 0.2 FROM Ordini, Articoli"));
    QTemporaryDir out;
    QStringList previewed, printed;
    // Redirects the preview to numbered PDF files in the temporary folder, renders into them,
    // records each name and returns false. The previous handler is kept so it can be put back at
    // the end.
    const auto previousPreview = printing::setPreviewHandler(
        [&](QPrinter& printer, const std::function<void(QPrinter&)>& render) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("preview%1.pdf").arg(previewed.size())));
            render(printer);
            previewed << printer.outputFileName();
            return false;
        });
    // Sends each print to a numbered PDF file, records its name and returns true.
    const auto previousDialog = printing::setPrintDialogHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("print%1.pdf").arg(printed.size())));
        printed << printer.outputFileName();
        return true;
    });

    FrameHost host;
    ASSERT_TRUE(host.created);
    host.clickCategory(3);
    auto* orders = static_cast<COrdiniView*>(host.frame->view(3));
    CRibbonBar* ribbon = host.frame->ribbon();
    const int commands[] = {ID_PREVIEW_ORDINE, ID_PREVIEW_ORDEX, ID_PRINT_ORDINE, ID_PRINT_ORDEX};
    // UpdateCommandUI runs first, so the action's enabled state reflects the current selection.
    const auto enabled = [&](int id) {
        host.frame->UpdateCommandUI();
        return ribbon->actions(id).front()->isEnabled();
    };
    // With no order selected, all four preview and print commands must be disabled.
    orders->listView()->clearSelection();
    for (int id : commands)
        EXPECT_FALSE(enabled(id)) << id;

    // The user clicks the order's line, then the ribbon's commands.
    QTreeView* list = orders->listView();
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Clicks the centre of the first row's rectangle, selecting it as a user would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    for (int id : commands)
        EXPECT_TRUE(enabled(id)) << id;
    ribbon->actions(ID_PREVIEW_ORDINE).front()->trigger();
    ribbon->actions(ID_PRINT_ORDEX).front()->trigger();
    ASSERT_EQ(previewed.size(), 1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(host.frame->windowTitle(), QStringLiteral("Orders - Vorna"));
    const QString preview = PdfText(previewed[0]), paper = PdfText(printed[0]);
    // Content is checked only when PdfText returned text from the preview.
    if (!preview.isEmpty()) {
        for (const char* s : {"PURCHASE ORDER", "5/2026", "1 of 1", "Rossi", "Bolt", "30.00", "Total Invoice", "36.00"})
            EXPECT_TRUE(preview.contains(QLatin1String(s))) << s;
        // The printed copy carries the item but not the Total Invoice line that the preview shows.
        EXPECT_TRUE(paper.contains(QLatin1String("Bolt")) && !paper.contains(QLatin1String("Total Invoice")));
    }

    // "Do Processed" with the transport document ticked in the movement editor: printed at once.
    auto armed = WhenModal<CMovimentiDialog>([](CMovimentiDialog* d) {
        qobject_cast<QCheckBox*>(d->control(1177))->click();
        d->okButton()->click();
    });
    // Ticking control 1177 in the editor makes processing print at once, through the print
    // handler, into the second file.
    ribbon->actions(ID_EVADI_ORDINE).front()->trigger();
    ASSERT_EQ(printed.size(), 2);
    const QString ddt = PdfText(printed[1]);
    if (!ddt.isEmpty()) {
        for (const char* s : {"Different Destination", "RECEIVER", "Rossi", "Bolt", "Receiver Signature"})
            EXPECT_TRUE(ddt.contains(QLatin1String(s))) << s;
    }
    EXPECT_EQ(orders->m_nIDMovimento, 0);
    // Restores the handlers saved when these were installed.
    printing::setPreviewHandler(previousPreview);
    printing::setPrintDialogHandler(previousDialog);
}

VORNA_INSTANTIATE_ENGINES(RecordDialogsWiring);
