/*
 * Tests the printing of the party register by CAnaPrintJob, both the party list and the per-party
 * "situation" report of item quantities over a period, along with the dialogs and view commands
 * that start them. printing::record renders a job onto a RecordingCanvas; the tests pick out the
 * drawn texts by their left edge with column() and check their positions, colours, fonts and page
 * footers. Other tests print to PDF and read the text back through PdfText, and are skipped when
 * that yields nothing. Failures are provoked with RefuseStatementsForTest, and modal dialogs are
 * answered with WhenModal and MessageRecorder. Each test runs once for every engine the
 * instantiation at the end supplies.
 */
#include "AnaPrint.h"
#include "AnagraficheView.h"
#include "CommandIds.h"
#include "Format.h"
#include "ModalHelper.h"
#include "PageBoxes.h"
#include "PdfText.h"
#include "PrintedPdfs.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "RegistryFixture.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <set>

namespace {
// The texts drawn in a column of the page (by their left edge).
QStringList column(const RecordingCanvas::Page& page, int left, int below = -600)
{
    // Only texts whose top is at or below `below` count. The default of -600 sits above the first
    // row (drawn at top -650), so the texts higher on the page are left out.
    QStringList out;
    for (const auto& t : page.texts)
        if (t.box.left == left && t.box.top <= below)
            out << t.text;
    return out;
}
}

// job() gives a job on the fixture's session over the whole of March 2026, from its first second
// to its last. The movements dated in April or May in the tests below fall outside it.
class AnaPrintTest : public RegistryTest {
protected:
    CAnaPrintJob job() const
    {
        CAnaPrintJob j(m_session);
        j.m_dtFrom = DateTime(2026, 3, 1, 0, 0, 0);
        j.m_dtTo = DateTime(2026, 3, 31, 23, 59, 59);
        return j;
    }
};

TEST_P(AnaPrintTest, ThirtyEightPartiesFillOneListPageAndTheThirtyNinthStartsAnother)
{
    std::vector<int> ids;
    // Names are zero-padded so they sort in index order. The second argument alternates: even
    // indices are suppliers ("V") and odd ones customers ("C"), as the type column checks below
    // show.
    for (int i = 0; i < 39; ++i)
        ids.push_back(party(QStringLiteral("Party %1").arg(i, 2, 10, QLatin1Char('0')), i % 2));
    CAnaPrintJob j = job();
    j.m_parties.assign(ids.begin(), ids.begin() + 38);
    auto pages = printing::record(j);
    ASSERT_EQ(pages.size(), 1u);
    // Left edge 410 is the party-name column; 38 rows exactly fill one list page.
    EXPECT_EQ(column(pages[0], 410).size(), 38);

    j.m_parties = ids;
    pages = printing::record(j);
    ASSERT_EQ(pages.size(), 2u);
    // Each name is inserted once; a repeat would show a party printed on both pages.
    std::set<QString> seen;
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of 2").arg(p + 1)));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Business Register")));
        for (const QString& n : column(pages[p], 410))
            EXPECT_TRUE(seen.insert(n).second) << n.toStdString();
    }
    EXPECT_EQ(seen.size(), 39u);
    EXPECT_EQ(column(pages[1], 410), QStringList{QStringLiteral("Party 38")});
    // Row 38 is a supplier: type "V" in dark red at the first line of page 2.
    for (const auto& t : pages[1].texts)
        if (t.text == u"Party 38") {
            // Top -650 is the first row's line, so Party 38 (index 38, even, a supplier) opens
            // page 2.
            EXPECT_EQ(t.box.top, -650);
            EXPECT_EQ(t.color, QColor(159, 0, 0));
            EXPECT_EQ(t.font, page::Font::pt(6));
        }
    EXPECT_EQ(column(pages[1], 310), QStringList{QStringLiteral("V")});
    // Party 00 is a supplier and Party 01 a customer, so page 1's type column starts "V", "C".
    EXPECT_EQ(column(pages[0], 310).front(), QStringLiteral("V"));
    EXPECT_EQ(column(pages[0], 310).at(1), QStringLiteral("C"));
}

TEST_P(AnaPrintTest, TheLetterheadCutsLongLinesAndPicksTheTaxLineByCountry)
{
    // 80 characters, too long for the letterhead: 72 of them are kept and "..." is added.
    const QString longName = QString(80, u'N');
    Profile::writeString(keys::Azienda, keys::RagSoc, longName);
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Canada"));
    Profile::writeString(keys::Azienda, keys::PIVA, QStringLiteral("BN"));
    // With country Canada the tax line is the PIVA label followed by the PartIva value, giving "BN
    // 123".
    Profile::writeString(keys::Azienda, keys::PartIva, QStringLiteral("123"));
    Profile::writeString(keys::Azienda, keys::Web, QStringLiteral("shop.example"));
    Profile::writeString(keys::Azienda, keys::Telefono, QStringLiteral("555"));
    CAnaPrintJob j = job();
    j.m_parties = {party(QStringLiteral("A"))};
    auto pages = printing::record(j);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].contains(QString(72, u'N') + QStringLiteral("...")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("BN 123")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Tel. 555")));
    // Only the country changes here; the check is for the web line.
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("United States"));
    pages = printing::record(j);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Web Site shop.example")));
}

TEST_P(AnaPrintTest, SituationQuantitiesNetReturnsForCustomersOnly)
{
    const int pz = unit(QStringLiteral("pz"));
    const int boxed = item(QStringLiteral("Boxed tea"), QStringLiteral("T1"), pz);
    const int loose = item(QStringLiteral("Loose tea"), QStringLiteral("T2"));
    const int customer = party(QStringLiteral("Customer Rossi"), 1);
    const int supplier = party(QStringLiteral("Supplier Bianchi"), 0);
    const int other = party(QStringLiteral("Other customer"), 1);
    // Both parties get the same movements. For the customer, kind 2 subtracts: boxed 10 - 2 = 8.
    // For the supplier it adds: 10 + 2 = 12. The loose tea stays 3 for both.
    for (int who : {customer, supplier}) {
        movementRow(movement(who, 1, "2026-03-05 10:00:00"), boxed, 10);
        movementRow(movement(who, 2, "2026-03-06 10:00:00"), boxed, 2);
        movementRow(movement(who, 1, "2026-03-07 10:00:00"), loose, 3);
        movementRow(movement(who, 1, "2026-05-01 10:00:00"), boxed, 100);   // outside the period
    }
    // This party is not in the job, so its return must not change the customer's total.
    movementRow(movement(other, 2, "2026-03-06 10:00:00"), boxed, 5);

    CAnaPrintJob j = job();
    j.m_nPrintKind = CAnaPrintJob::Situazione;
    j.m_parties = {customer, supplier};
    const auto pages = printing::record(j);
    // One page per party, in the order of m_parties.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Situation of Customer Rossi")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Type: Customer")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("From Date: %1").arg(FormatLongDate(j.m_dtFrom))));
    // Left edges: 100 is the item code, 1400 the category, 1750 the quantity. A quantity carries
    // its unit, or "XX." for an item without one.
    EXPECT_EQ(column(pages[0], 100), QStringList({"T1", "T2"}));
    EXPECT_EQ(column(pages[0], 1750), QStringList({QStringLiteral("pz ") + FormatNumber(8), QStringLiteral("XX. ") + FormatNumber(3)}));
    EXPECT_EQ(column(pages[0], 1400), QStringList({"Standard", "Standard"}));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Type: Supplier")));
    EXPECT_EQ(column(pages[1], 1750), QStringList({QStringLiteral("pz ") + FormatNumber(12), QStringLiteral("XX. ") + FormatNumber(3)}));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2 of 2")));
    // Writes the report to the PDF path in the environment variable when it is set, so it can be
    // looked at by hand.
    if (const QByteArray out = qgetenv("VORNA_REGISTRY_REPORT_PDF"); !out.isEmpty())
        printing::printToPdf(j, QString::fromLocal8Bit(out));
}

TEST_P(AnaPrintTest, SituationRowsNameTheirCategoryAndUnitOrStandInForThem)
{
    const int kg = unit(QStringLiteral("kg"));
    const int gone = unit(QStringLiteral("gone"));
    // The unit is removed after being created, so the black tea refers to a unit that no longer
    // exists and prints "XX.".
    exec(QStringLiteral("DELETE FROM UnMis WHERE IDUM = ?"), {gone});
    exec(QStringLiteral("INSERT INTO Categorie (Categoria) VALUES ('Herbal')"));
    const int herbal = lastId("Categorie", "IDCategoria");
    const int green = item(QStringLiteral("A green tea"), QStringLiteral("G1"), kg);
    const int black = item(QStringLiteral("B black tea"), QStringLiteral("B1"), gone);
    const int white = item(QStringLiteral("C white tea"), QStringLiteral("W1"));
    exec(QStringLiteral("UPDATE Articoli SET IDCategoria = ? WHERE IDArticolo = ?"), {herbal, green});
    exec(QStringLiteral("UPDATE Articoli SET IDCategoria = 9999 WHERE IDArticolo = ?"), {black});   // a category that is gone
    const int customer = party(QStringLiteral("Verdi"), 1);
    const int sale = movement(customer, 1, "2026-03-05 10:00:00");
    // The two green rows add up: 4 + 1.5 = 5.5 kg. The white tea's kind-2 row is subtracted for
    // this customer: 7 - 1 = 6.
    movementRow(sale, green, 4);
    movementRow(sale, green, 1.5);
    movementRow(sale, black, 2);
    movementRow(sale, white, 7);
    movementRow(movement(customer, 2, "2026-03-09 10:00:00"), white, 1);

    CAnaPrintJob j = job();
    j.m_nPrintKind = CAnaPrintJob::Situazione;
    j.m_parties = {customer};
    const auto pages = printing::record(j);
    ASSERT_EQ(pages.size(), 1u);
    // Rows follow the items' names ("A…", "B…", "C…"), not their codes.
    EXPECT_EQ(column(pages[0], 100), QStringList({"G1", "B1", "W1"}));
    // The black tea's category is gone: its cell stays empty.
    EXPECT_EQ(column(pages[0], 1400), QStringList({"Herbal", "Standard"}));
    EXPECT_EQ(column(pages[0], 1750), QStringList({QStringLiteral("kg ") + FormatNumber(5.5),
                                                   QStringLiteral("XX. ") + FormatNumber(2),
                                                   QStringLiteral("XX. ") + FormatNumber(6)}));
}

TEST_P(AnaPrintTest, SituationPagesComeFromThePeriodsItemsSoNoneIsBlank)
{
    const int busy = party(QStringLiteral("Busy"), 1);
    const int idle = party(QStringLiteral("Idle"), 1);
    const int old = party(QStringLiteral("Old"), 1);
    const int inPeriod = movement(busy, 1, "2026-03-10 00:00:00");
    // Old's movement is a year before the period, so Old gets no page.
    const int before = movement(old, 1, "2025-03-10 00:00:00");
    for (int i = 0; i < 40; ++i) {
        const int it = item(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("I%1").arg(i));
        movementRow(inPeriod, it, 1);
        movementRow(before, it, 1);   // 40 items, none in the period
    }
    CAnaPrintJob j = job();
    j.m_nPrintKind = CAnaPrintJob::Situazione;
    j.m_parties = {old, busy, idle};
    const auto pages = printing::record(j);
    // 40 items over 38 rows per page give 38 + 2.
    ASSERT_EQ(pages.size(), 2u);   // only Busy, over two pages
    for (const auto& p : pages) {
        EXPECT_TRUE(p.contains(QStringLiteral("Situation of Busy")));
        EXPECT_FALSE(column(p, 450).isEmpty());
    }
    EXPECT_EQ(column(pages[0], 450).size(), 38);
    EXPECT_EQ(column(pages[1], 450), QStringList({"Item 38", "Item 39"}));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2 of 2")));

    j.m_parties = {idle};
    // A job whose parties have no rows in the period records no pages at all.
    EXPECT_TRUE(printing::record(j).empty());

    // A row naming an item that is gone prints nothing and takes no place.
    const int gap = party(QStringLiteral("Gap"), 1);
    const int sale = movement(gap, 1, "2026-03-11 00:00:00");
    for (int i = 0; i < 38; ++i)
        movementRow(sale, lastId("Articoli", "IDArticolo") - i, 1);
    // Item 99999 does not exist; its row must not become a 39th row or push a second page.
    movementRow(sale, 99999, 1);
    j.m_parties = {gap};
    const auto gapPages = printing::record(j);
    ASSERT_EQ(gapPages.size(), 1u);
    EXPECT_EQ(column(gapPages[0], 450).size(), 38);
}

// The report reads its rows a group of parties at a time and pages them: the
// pages are the same however many parties a read takes, and when a preview
// asks for them out of order.
TEST_P(AnaPrintTest, SituationPagesAreTheSameHoweverTheirRowsAreRead)
{
    const int pz = unit(QStringLiteral("pz"));
    std::vector<int> items;
    // Names alternate between a "B" and an "a" prefix, and every third item (i % 3 == 0) has no
    // unit.
    for (int i = 0; i < 80; ++i)
        items.push_back(item(QStringLiteral("%1 item %2").arg(i % 2 ? "a" : "B").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("C%1").arg(i), i % 3 ? pz : 0));
    const int many = party(QStringLiteral("Many rows"), 1);   // 80 items: three pages
    const int one = party(QStringLiteral("One row"), 0);
    const int worker = party(QStringLiteral("Worker"), 1, {}, 1);   // 39 items: two pages
    const int idle = party(QStringLiteral("Idle"), 1);
    const int last = party(QStringLiteral("Last"), 1);
    const int sale = movement(many, 1, "2026-03-05 10:00:00");
    const int back = movement(many, 2, "2026-03-06 10:00:00");
    for (int i = 0; i < 80; ++i) {
        movementRow(sale, items[size_t(i)], 10 + i);
        if (i % 7 == 0)
            movementRow(back, items[size_t(i)], 1);
    }
    // A kind-0 movement still gives One row a one-row page.
    movementRow(movement(one, 0, "2026-03-10 10:00:00"), items[5], 4);
    const int taken = movement(worker, 1, "2026-03-11 10:00:00");
    for (int i = 0; i < 39; ++i)
        movementRow(taken, items[size_t(i)], 1);
    movementRow(movement(idle, 1, "2026-04-10 10:00:00"), items[1], 1);   // outside the period
    const int lastSale = movement(last, 1, "2026-03-31 23:00:00");
    // 31 March at 23:00 is still inside the period, so Last gets one page.
    for (int i = 0; i < 5; ++i)
        movementRow(lastSale, items[size_t(70 + i)], 2);

    CAnaPrintJob j = job();
    j.m_nPrintKind = CAnaPrintJob::Situazione;
    j.m_parties = {one, many, idle, worker, last};
    const auto inOrder = printing::record(j);
    // Pages: One 1, Many 3, Worker 2, Idle 0, Last 1, which makes 7. Index 3 is Many's third page
    // (80 - 2 × 38 = 4 rows).
    ASSERT_EQ(inOrder.size(), 7u);
    EXPECT_EQ(column(inOrder[3], 450).size(), 4);   // the 80 rows of "Many rows" end on its third page
    for (int perRead : {1, 2, 3}) {
        SCOPED_TRACE(perRead);
        // Reading 1, 2 or 3 parties at a time must give the same pages; PagesDiffer returns an
        // empty string when they match.
        j.m_partiesPerRead = perRead;
        EXPECT_EQ(PagesDiffer(printing::record(j), inOrder), QString());
    }
    // Backwards, as a preview may ask for them.
    j.m_partiesPerRead = 2;
    // Drives the job as a print run would: preparePrinting for the count, printPage for each page,
    // then endPrinting. The pages are asked for from last to first.
    const int pages = j.preparePrinting();
    ASSERT_EQ(pages, 7);
    RecordingCanvas canvas;
    for (int p = pages; p >= 1; --p) {
        // Each page starts on a fresh canvas page with the canvas state reset, as for a separate
        // render.
        canvas.newPage();
        canvas.reset();
        j.printPage(canvas, p, pages);
    }
    j.endPrinting(false);
    // The canvas holds the pages in the order printed, so they are reversed before comparing.
    std::vector<RecordingCanvas::Page> backwards(canvas.pages().rbegin(), canvas.pages().rend());
    EXPECT_EQ(PagesDiffer(backwards, inOrder), QString());
}

TEST_P(AnaPrintTest, TheListPdfCarriesItsTexts)
{
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Vorna Test Shop"));
    Profile::writeString(keys::Azienda, keys::Indirizzo, QStringLiteral("Main Street 12"));
    Profile::writeString(keys::Azienda, keys::Comune, QStringLiteral("Springfield"));
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Italy"));
    Profile::writeString(keys::Azienda, keys::PIVA, QStringLiteral("VAT"));
    Profile::writeString(keys::Azienda, keys::PartIva, QStringLiteral("IT01234567890"));
    CAnaPrintJob j = job();
    // 40 parties give two list pages. Party 5's name is longer than its cell, and every third
    // party is a supplier.
    for (int i = 0; i < 40; ++i) {
        const int id = party(i == 5 ? QStringLiteral("A party with a very long name that cannot fit in its cell on one line")
                                    : QStringLiteral("Customer %1").arg(i),
                             i % 3 == 0 ? 0 : 1, QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
        exec(QStringLiteral("UPDATE CliFor SET Indirizzo = ?, Comune = ?, CodFisc = ?, PartIva = ? WHERE IDCliFor = ?"),
             {QStringLiteral("Via Roma %1").arg(i), QStringLiteral("Milano"), QStringLiteral("RSSMRA80A01F205X"),
              QStringLiteral("0123456789%1").arg(i), id});
        j.m_parties.push_back(id);
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(printing::printToPdf(j, pdf));
    const QString text = PdfText(pdf);
    // PdfText yields nothing without pdftotext, and then the text checks cannot be made.
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Business Register")));
    EXPECT_TRUE(text.contains(QStringLiteral("Vorna Test Shop")));
    EXPECT_TRUE(text.contains(QStringLiteral("Customer 39")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("VAT Reg No")));
    // Copies the PDF to the path in the environment variable when it is set.
    if (const QByteArray out = qgetenv("VORNA_REGISTRY_PDF"); !out.isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(out));
}

TEST_P(AnaPrintTest, TheReportDialogRefusesAPeriodShorterThanADay)
{
    // Sets the dialog's dates as offsets in days from today, accepts it, and returns the dialog's
    // result and the texts of any message boxes shown.
    const auto run = [](int fromOffset, int toOffset) {
        MessageRecorder messages;
        CStampaAnaDialog dlg;
        dlg.show();
        const QDate today = QDate::currentDate();
        dlg.fromEdit()->setDate(today.addDays(fromOffset));
        dlg.toEdit()->setDate(today.addDays(toOffset));
        dlg.accept();
        return std::make_pair(dlg.result(), messages.texts());
    };
    // Equal dates: refused with the first message.
    auto r = run(0, 0);
    EXPECT_EQ(r.second, QStringList{QStringLiteral("The end date must be greater than the start date!")});
    EXPECT_NE(r.first, QDialog::Accepted);
    // The end a day before the start: refused with the second message.
    r = run(0, -1);
    EXPECT_EQ(r.second, QStringList{QStringLiteral("The end date must be greater than at least one day of the start date!")});
    // A period of one day is the shortest one accepted.
    r = run(-1, 0);
    EXPECT_TRUE(r.second.isEmpty());
    EXPECT_EQ(r.first, QDialog::Accepted);
}

TEST_P(AnaPrintTest, TheViewStartsThePrintoutsAndReprintsFromThePreview)
{
    {
        // A view with no parties warns that there is nothing to print and opens no dialog.
        CAnagraficheView empty;
        MessageRecorder messages;
        empty.OnCommand(ID_PREVIEW_LISTANA);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, LoadString(IDS_NOTHING_TO_PRINT));
        EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    }
    for (int i = 0; i < 3; ++i)
        party(QStringLiteral("P%1").arg(i));
    CAnagraficheView view;
    view.show();
    view.OnUpdateList();   // row 0 selected
    int rendered = 0;
    QString titleDuring;
    // Stands in for the preview window. It renders into a temporary PDF, counts the render, and
    // returns true as the preview's Print button would. The previous handler is kept so it can be
    // put back below.
    auto previous = printing::setPreviewHandler([&](QPrinter& printer, const std::function<void(QPrinter&)>& render) {
        titleDuring = view.windowTitle();
        QTemporaryDir dir;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
        render(printer);
        ++rendered;
        return true;   // the preview's Print button
    });
    // Printing from the preview asks for the printer only; this one cannot be written.
    QTemporaryDir out;
    // The "gone" directory does not exist, so the print after the preview fails and reports why.
    const QString missing = out.filePath(QStringLiteral("gone/list.pdf"));
    int printDialogs = 0;
    auto previousDialog = printing::setPrintDialogHandler([&](QPrinter& printer) {
        ++printDialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(missing);
        return true;
    });
    auto armed = WhenModal<CStampaDialog>([](CStampaDialog* d) {
        const auto radios = d->findChildren<QRadioButton*>();
        // The second radio button prints only the selected rows.
        radios.at(1)->setChecked(true);   // only the selected rows
        d->okButton()->click();
    });
    {
        MessageRecorder failure;
        view.OnCommand(ID_PREVIEW_LISTANA);
        EXPECT_EQ(failure.texts(), QStringList{QStringLiteral("Printing failed: cannot write %1: No such file or directory")
                                                   .arg(missing)});
    }
    printing::setPreviewHandler(previous);
    printing::setPrintDialogHandler(previousDialog);
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(printDialogs, 1);
    // During the preview the window title changes, and afterwards it is put back.
    EXPECT_EQ(titleDuring, QStringLiteral("Print Preview - Vorna"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Registry - Vorna"));
    EXPECT_FALSE(view.m_bPrintAll);
    // Only row 0 was selected, so the job holds one party.
    EXPECT_EQ(view.m_print.m_parties.size(), 1u);

    // The report: only selected rows with none selected is nothing to print.
    view.listView()->clearSelection();
    // The dialog is answered for the selected rows, but none are selected now.
    auto armed2 = WhenModal<CStampaAnaDialog>([](CStampaAnaDialog* d) {
        d->fromEdit()->setDate(QDate::currentDate().addDays(-3));
        d->selectedButton()->setChecked(true);
        d->accept();
    });
    MessageRecorder messages;
    view.OnCommand(ID_PRINT_RAPPANA);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
    // The refused report leaves the job's print kind as it was.
    EXPECT_EQ(view.m_print.m_nPrintKind, CAnaPrintJob::Lista);   // unchanged

    // Parties without a movement in the period: no page, and the user is told.
    for (int command : {ID_PREVIEW_RAPPANA, ID_PRINT_RAPPANA}) {
        auto armed = WhenModal<CStampaAnaDialog>([](CStampaAnaDialog* d) {
            d->fromEdit()->setDate(QDate::currentDate().addDays(-3));
            d->accept();
        });
        MessageRecorder nothing;
        view.OnCommand(command);
        EXPECT_EQ(nothing.texts(), QStringList{LoadString(IDS_NOTHING_TO_PRINT)}) << command;
    }
    EXPECT_EQ(rendered, 1);
}

// A read of either printout that fails (the server stops it), be it the
// count of the pages or the rows of a later page: told with its cause, never
// as nothing to print, and nothing goes to the printer, not even the pages
// read before it. Once it can be read, each prints whole.
TEST_P(AnaPrintTest, AFailedReadIsToldWithItsCauseAndNothingIsPrinted)
{
    // 39 parties: two list pages; the last two with a movement today: two report pages.
    std::vector<int> ids;
    for (int i = 0; i < 39; ++i)
        ids.push_back(party(QStringLiteral("Party %1").arg(i, 2, 10, QLatin1Char('0'))));
    const int tea = item(QStringLiteral("Tea"), QStringLiteral("T1"));
    // One second past midnight today, inside the report period the dialog offers.
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:01")).toLatin1();
    for (int id : {ids[37], ids[38]})
        movementRow(movement(id, 1, today.constData()), tea, 1);
    CAnagraficheView view;
    view.show();
    view.OnUpdateList();
    ASSERT_EQ(view.rowCount(), 39);
    // With one party per read, the second report page needs reads of its own, which the refusal
    // cases below target.
    view.m_print.m_partiesPerRead = 1;   // each report page's party read on its own

    // Collects the files that reach the printer; each case clears it first.
    PrintedPdfs pdfs;
    QStringList& printed = pdfs.files;
    // Answers whichever dialog the command opens, then runs the command.
    const auto print = [&view](int command) {
        // Every row, and the report over the last week.
        auto list = WhenModal<CStampaDialog>([](CStampaDialog* d) { d->okButton()->click(); });
        auto report = WhenModal<CStampaAnaDialog>([](CStampaAnaDialog* d) {
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == u"Print")
                    b->click();
        });
        view.OnCommand(command);
    };
    // The expected single message: a fixed first line, then the database's cancellation text with
    // the server's cause filled in.
    const QString told = QStringLiteral("Unable to read the data to print!\n")
        + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    const struct {
        const char* name;
        int command;
        const char* refused;
        int nth;   // the statement of that text refused
    } cases[] = {
        {"the list's second page", ID_PRINT_LISTANA, "FROM CliFor WHERE IDCliFor IN", 2},
        {"the report's page count", ID_PRINT_RAPPANA, "COUNT(DISTINCT SottoMovimenti.IDArticolo)", 1},
        {"the second report page's party", ID_PRINT_RAPPANA, "SELECT IDCliFor, RagSoc, Operaio, CliFor FROM CliFor", 2},
        {"the second report page's rows", ID_PRINT_RAPPANA, "SUM(SottoMovimenti.Qt)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        MessageRecorder messages;
        // Counts the statements that contain the text and refuses only the nth of them. Refusing
        // the 2nd list read, for example, lets the first page's rows through and fails the second
        // page's.
        RefuseStatementsForTest([refused = QLatin1String(c.refused), nth = c.nth, seen = 0](const QString& sql) mutable {
            return sql.contains(refused) && ++seen == nth;
        });
        // The refusal is lifted when each case ends, even if a check above fails.
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        print(c.command);
        EXPECT_EQ(messages.texts(), QStringList{told});
        // Not even the pages read before the failure may be printed.
        EXPECT_TRUE(printed.isEmpty());
    }
    // With no refusal, each printout runs whole: one PDF of two pages, the second holding Party
    // 38.
    for (const auto& [command, expected] : {std::pair{ID_PRINT_LISTANA, "Party 38"},
                                            std::pair{ID_PRINT_RAPPANA, "Situation of Party 38"}}) {
        SCOPED_TRACE(command);
        printed.clear();
        MessageRecorder messages;
        print(command);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
        ASSERT_EQ(printed.size(), 1);
        const QString paper = PdfText(printed[0]);
        // The contents are checked only when the PDF text could be read.
        if (!paper.isEmpty()) {
            EXPECT_TRUE(paper.contains(QLatin1String(expected))) << paper.toStdString();
            EXPECT_TRUE(paper.contains(QStringLiteral("Page 2 of 2")));
        }
    }
}

// Runs every TEST_P above once for each engine the macro supplies.
VORNA_INSTANTIATE_ENGINES(AnaPrintTest);
