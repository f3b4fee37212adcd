/*
 * Tests the printing of sale documents (invoice, transport document and receipt), the movement
 * report and the movements list. The fixture writes a fixed company profile and inserts sales with
 * their rows. A document is gathered with CollectDocument, and a print job draws it on a
 * RecordingCanvas, so the tests can check which text lands in which box, with y growing more
 * negative down the page. Later tests drive the movements, invoices and orders views through their
 * commands. There the preview and print-dialog handlers are swapped for ones that write PDFs, and
 * statements are refused or tables held to check what the user is told. The fixture runs once per
 * database engine; ListMovPrint feeds list lines straight to the list job.
 */
#include "CommandIds.h"
#include "CompanyLogo.h"
#include "FattureView.h"
#include "Format.h"
#include "Messages.h"
#include "ModalHelper.h"
#include "MovementsFixture.h"
#include "MovimentiPrint.h"
#include "MovimentiView.h"
#include "MovimentoDoc.h"
#include "OrdiniView.h"
#include "PageBoxes.h"
#include "PdfText.h"
#include "PrintedPdfs.h"
#include "RappMovDialog.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace movimenti;
using page::Box;

namespace {
// True when the page recorded a rectangle whose box matches exactly, corner for corner. The
// invoice tests use it to find the footer frame, whose place moves with the number of free footer
// lines.
bool hasRect(const RecordingCanvas::Page& p, const Box& box)
{
    return std::any_of(p.rects.begin(), p.rects.end(), [&](const auto& r) { return r.box == box; });
}
// The boxes of the texts whose characters are exactly s, in drawing order.
std::vector<Box> clipsOf(const RecordingCanvas::Page& p, const QString& s)
{
    std::vector<Box> out;
    // Only whole-text matches count, so a row "Row 1" is not confused with "Row 12", and several
    // draws of the same text are all kept.
    for (const auto& t : p.texts)
        if (t.text == s)
            out.push_back(t.clip);
    return out;
}
// Shorthand for money parameters built from doubles in the inserts and helpers below.
Money money(double v) { return Money::fromDouble(v); }
// What a box shows of a text in a font: the text, or its start and "..." where it does not fit.
QString shown(const page::Font& font, const Box& box, const QString& text, int flags)
{
    // A fresh canvas with the same font measures the text as the job does, so the expected cut
    // (with "...") comes from the same layout code rather than from a hard-coded guess.
    RecordingCanvas c;
    c.setFont(font);
    // Only the first laid-out line is taken, so callers pass boxes meant to show one line.
    return c.layoutLines(box, text, flags).at(0);
}
// An empty optional<double>, written as a call so it can sit in ternaries next to
// std::optional<double>(0.22). Passed as a rate, it makes docRow write NULL into Iva.
std::optional<double> none() { return std::nullopt; }
}

// The fixture gives every test the same company data and one default item. Its helpers insert a
// sale head and its rows, overwrite head fields, and collect or record a document for a given
// movement id.
class MovimentiPrintTest : public MovementsTest {
protected:
    void SetUp() override
    {
        MovementsTest::SetUp();
        // Any company logo file left on disk is removed, so each test starts from the same
        // letterhead.
        QFile::remove(CompanyLogo::path());
        // Company name, country and tax label and number shown on the letterhead. Italy gives the
        // VAT wording, which the UNITED STATES test later turns into Sales Tax.
        Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Vorna Test Shop"));
        Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("Italy"));
        Profile::writeString(keys::Azienda, keys::PIVA, QStringLiteral("VAT Reg No"));
        Profile::writeString(keys::Azienda, keys::PartIva, QStringLiteral("IT01234567890"));
        // m_item is the article every row uses unless docRow gets another id; its name, "Pencil",
        // is what such rows print.
        m_item = item(QStringLiteral("Pencil"));
    }
    // A sale (or sale with receipt) with all four footer lines filled.
    int sale(int tipo = Vendita, const QString& customer = QStringLiteral("Rossi Srl"))
    {
        // A sale with receipt gets party id 0, so no buyer is printed (the receipt test checks
        // "Rossi Srl" is absent). Other types get the id that party() gives for the named
        // customer.
        const int cliFor = tipo == Ricevuta ? 0 : party(customer);
        // Every sale from this helper has number 7/2026, the same date, and all five footer
        // columns filled. Riga1SX and Riga1DX share the first footer line, so these make four
        // footer lines, whose texts the footer tests look for.
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, IDCliFor, Riga1SX, Riga1DX, Riga2, Riga3, "
                            "Riga4) VALUES ('7/2026', ?, ?, ?, 'THANK YOU', 'Signature', 'Line two', 'Line three', "
                            "'Line four')"),
             {DateTime(2026, 3, 2, 10, 0, 0), tipo, cliFor});
        // The new head's id, which callers pass to docRow and setTexts.
        return lastId("Movimenti", "IDMovimento");
    }
    // One document row: by default rate 0.22, no discount and no note. A nullopt rate or discount
    // writes NULL, an idArticolo below 0 means m_item, and the unit is always m_pcs, printed as
    // "pcs".
    void docRow(int mov, double qt, double price, std::optional<double> iva = 0.22, std::optional<double> sconto = 0.0,
                const std::optional<QString>& notes = std::nullopt, int idArticolo = -1)
    {
        using K = schema::ColKind;
        // Price is bound as Money. Each NULL is built with its column kind (Real or Text), so the
        // parameter keeps a type even without a value.
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, IDUM, Qt, Prezzo, Iva, Sconto, Notes) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {mov, idArticolo < 0 ? m_item : idArticolo, m_pcs, qt, money(price),
              iva ? SqlParam(*iva) : SqlParam::null(K::Real), sconto ? SqlParam(*sconto) : SqlParam::null(K::Real),
              notes ? SqlParam(*notes) : SqlParam::null(K::Text)});
    }
    // The assignments text is pasted into the UPDATE as it stands, so callers pass complete SQL
    // fragments such as "Riga2 = NULL" or "SimbVal = 'CHF'".
    void setTexts(int mov, const QString& assignments)
    {
        exec(QStringLiteral("UPDATE Movimenti SET %1 WHERE IDMovimento = ?").arg(assignments), {mov});
    }
    saledoc::Document collect(int mov, bool base = true)
    {
        // base chooses the base currency over the document's own currency. A status other than Ok
        // is recorded as a failure, but the test goes on with whatever document came back.
        CollectedDocument got = CollectDocument(m_session, mov, base);
        EXPECT_EQ(got.status, CollectedDocument::Ok);
        return got.doc;
    }
    template <class Job>
    std::vector<RecordingCanvas::Page> record(int mov, bool base = true)
    {
        // Job is one of the sale document print jobs. It is filled with the collected document and
        // drawn page by page on a recording canvas.
        Job job;
        job.setDocument(collect(mov, base));
        return printing::record(job);
    }
    int m_item = 0;
};

// ---- collecting ----

TEST_P(MovimentiPrintTest, OnlySalesWithRowsArePrintedAsDocuments)
{
    // Loads and returns are not sales, and an id with no movement is answered the same way. A sale
    // head without rows is NoRows, and only a sale with at least one row is Ok.
    EXPECT_EQ(CollectDocument(m_session, movement(Carico), true).status, CollectedDocument::NotASale);
    EXPECT_EQ(CollectDocument(m_session, movement(Reso), true).status, CollectedDocument::NotASale);
    EXPECT_EQ(CollectDocument(m_session, 99999, true).status, CollectedDocument::NotASale);
    EXPECT_EQ(CollectDocument(m_session, sale(), true).status, CollectedDocument::NoRows);
    const int receipt = sale(Ricevuta);
    docRow(receipt, 1, 10);
    EXPECT_EQ(CollectDocument(m_session, receipt, true).status, CollectedDocument::Ok);
    // A document has its own currency only once SimbVal is set on its head.
    EXPECT_FALSE(ReadOk(HasOwnCurrency(m_session, receipt)));
    setTexts(receipt, "SimbVal = 'CHF'");
    EXPECT_TRUE(ReadOk(HasOwnCurrency(m_session, receipt)));
}

// ---- invoice ----

TEST_P(MovimentiPrintTest, InvoicePagesHoldTwentySevenLinesAndOneMorePerEmptyFooterLine)
{
    struct Case {
        const char* name;
        int rows;
        std::vector<int> noted;   // rows with notes, taking two lines
        const char* emptyLines;   // footer lines set NULL
        int linesPerPage;
        std::vector<int> firstRowOfPage;
    };
    // Each footer line set to NULL frees one row line: 27 lines with all footer lines present, 29
    // with two cleared. NULLing all five columns empties four lines, since Riga1SX and Riga1DX
    // share one: 27 + 4 = 31. A note takes a second line, so 26 rows plus one note fill 27 lines.
    // With 27 rows and one note, the page breaks before row 26.
    const Case cases[] = {
        {"27 rows", 27, {}, "", 27, {0}},
        {"28 rows", 28, {}, "", 27, {0, 27}},
        {"29 rows, two empty lines", 29, {}, "Riga2 = NULL, Riga3 = NULL", 29, {0}},
        {"30 rows, two empty lines", 30, {}, "Riga2 = NULL, Riga3 = NULL", 29, {0, 29}},
        {"all four empty", 31, {}, "Riga1SX = NULL, Riga1DX = NULL, Riga2 = NULL, Riga3 = NULL, Riga4 = NULL", 31, {0}},
        // 26 rows and a note fill 27 lines; a note never leaves its row.
        {"26 rows, one noted", 26, {3}, "", 27, {0}},
        {"27 rows, one noted", 27, {3}, "", 27, {0, 26}},
        {"a noted row on the last line moves whole", 27, {26}, "", 27, {0, 26}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int mov = sale();
        // An empty assignments string leaves every footer line present.
        if (*k.emptyLines)
            setTexts(mov, QString::fromLatin1(k.emptyLines));
        for (int i = 0; i < k.rows; ++i) {
            const bool noted = std::find(k.noted.begin(), k.noted.end(), i) != k.noted.end();
            // Each row gets its own item named "Row i", so the first row on each page can be
            // recognised by its printed name.
            const int itemId = item(QStringLiteral("Row %1").arg(i));
            docRow(mov, 1, 10, 0.22, 0.0, noted ? std::optional<QString>(QStringLiteral("Note %1").arg(i)) : std::nullopt,
                   itemId);
        }
        const auto doc = collect(mov);
        EXPECT_EQ(saledoc::InvoiceLinesPerPage(doc), k.linesPerPage);
        const auto pages = record<CMovFatturaPrintJob>(mov);
        ASSERT_EQ(pages.size(), k.firstRowOfPage.size());
        // n is the number of freed lines. It shifts the footer frame down by 50 per line: with n =
        // 0 the frame runs from -2150 to -2650, with n = 2 from -2250 to -2750.
        const int n = k.linesPerPage - 27;
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p);
            // The page number band shows "page of total", e.g. "2 of 2" on the second page of the
            // 28-row case.
            EXPECT_EQ(InBox(pages[p], {855, -435, 1245, -495}),
                      QStringList{QStringLiteral("%1 of %2").arg(p + 1).arg(pages.size())});
            // The first row of the page in the first band, the footer below the last line.
            EXPECT_EQ(InBox(pages[p], {310, -805, 780, -845}),
                      QStringList{QStringLiteral("Row %1").arg(k.firstRowOfPage[p])});
            EXPECT_TRUE(hasRect(pages[p], {50, -(n + 43) * 50, 1982, -(n + 53) * 50}));
            for (const auto& t : pages[p].texts) {
                if (t.text.startsWith("Row ") || t.text.startsWith("Note ")) {
                    // Every row and note text must end at least 5 units above the frame's top,
                    // e.g. a clip bottom no lower than -2145 when n is 0.
                    EXPECT_GE(t.clip.bottom, -(n + 43) * 50 + 5) << t.text.toStdString();
                }
            }
        }
        for (int i : k.noted) {
            // The note's line is the one under its row, on the row's page.
            for (const auto& page : pages) {
                const auto row = clipsOf(page, QStringLiteral("Row %1").arg(i));
                if (!row.empty()) {
                    // A note is drawn one line under its row: its box starts 55 below the row's
                    // top, ends 45 below the row's bottom, and spans the full width from 60 to
                    // 1970.
                    EXPECT_EQ(clipsOf(page, QStringLiteral("Note %1").arg(i)),
                              (std::vector<Box>{{60, row[0].top - 55, 1970, row[0].bottom - 45}}));
                }
            }
        }
    }
}

TEST_P(MovimentiPrintTest, FooterLinesCloseUpSoEveryPresentLineStaysOnThePage)
{
    struct Case {
        const char* assignments;
        std::vector<std::pair<const char*, int>> lines;   // text and the top of its box
    };
    // With every line present, the split first line puts THANK YOU and Signature on the same top
    // (-2660), and the next lines follow at -2710, -2740 and -2770. With Riga2 and Riga3 cleared,
    // THANK YOU drops 100 to -2760 and Line four takes -2810.
    const Case cases[] = {
        {"", {{"THANK YOU", -2660}, {"Signature", -2660}, {"Line two", -2710}, {"Line three", -2740},
              {"Line four", -2770}}},
        // Three empty lines: the footer moves down 150, the last line takes the first place.
        {"Riga1SX = NULL, Riga1DX = NULL, Riga2 = NULL, Riga3 = NULL", {{"Line four", -2810}}},
        {"Riga2 = NULL, Riga3 = NULL", {{"THANK YOU", -2760}, {"Line four", -2810}}},
        // A right half alone keeps its line and is centred.
        {"Riga1SX = NULL, Riga4 = NULL", {{"Signature", -2710}, {"Line two", -2760}, {"Line three", -2790}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.assignments);
        const int mov = sale();
        if (*k.assignments)
            setTexts(mov, QString::fromLatin1(k.assignments));
        docRow(mov, 1, 10);
        const auto pages = record<CMovFatturaPrintJob>(mov);
        ASSERT_EQ(pages.size(), 1u);
        for (const auto& [text, top] : k.lines) {
            // find gives null when no drawn text has these characters; the ASSERT stops the case
            // before the pointer is read.
            const auto* t = pages[0].find(QString::fromLatin1(text));
            ASSERT_NE(t, nullptr) << text;
            EXPECT_EQ(t->clip.top, top) << text;
            EXPECT_GT(t->clip.bottom, -2900) << text;   // within the printable page
        }
    }
}

TEST_P(MovimentiPrintTest, TheInvoiceFooterSumsEveryRowAndListsEightRatesAtMost)
{
    // Rates 0.10, 0.22, 0.10, a row at 0 and one without a rate: two summary
    // lines; the row without a rate counts in every total with no tax.
    int mov = sale();
    docRow(mov, 3, 10, 0.10, 0.1);   // 30 less 3: 27, tax 2.70
    docRow(mov, 1, 100, 0.22);       // 100, tax 22
    docRow(mov, 1, 10, 0.10);        // 10, tax 1
    docRow(mov, 2, 5, 0.0);          // 10
    docRow(mov, 1, 40, none());      // 40, no tax
    auto pages = record<CMovFatturaPrintJob>(mov);
    ASSERT_EQ(pages.size(), 1u);
    auto& p = pages[0];
    // T is the top of the footer frame on a page with no freed footer lines: 43 × 50 = 2150, as in
    // the page-length test.
    const int T = 2150;
    // The first row: its discount as a percentage and its amount less the discount.
    EXPECT_EQ(InBox(p, {1257, -805, 1440, -845}), QStringList{"10.00%"});
    EXPECT_EQ(InBox(p, {1460, -805, 1790, -845}), QStringList{"€ 27.00"});
    EXPECT_EQ(InBox(p, {1810, -805, 1967, -845}), QStringList{"10.00%"});
    EXPECT_EQ(InBox(p, {1810, -955, 1967, -995}), QStringList{"0.00%"});
    EXPECT_TRUE(InBox(p, {1810, -1005, 1967, -1045}).isEmpty());   // no rate, none printed
    // The two 10% rows merge into one summary line: 27 + 10 = 37 taxable, tax 2.70 + 1.00 = 3.70.
    // The 22% line follows 50 lower. The 0% row and the row without a rate add no third line.
    EXPECT_EQ(InBox(p, {610, -(T + 60), 940, -(T + 110)}), QStringList{"€ 37.00"});
    EXPECT_EQ(InBox(p, {960, -(T + 60), 1090, -(T + 110)}), QStringList{"10.00%"});
    EXPECT_EQ(InBox(p, {1110, -(T + 60), 1490, -(T + 110)}), QStringList{"€ 3.70"});
    EXPECT_EQ(InBox(p, {610, -(T + 110), 940, -(T + 160)}), QStringList{"€ 100.00"});
    EXPECT_EQ(InBox(p, {1110, -(T + 110), 1490, -(T + 160)}), QStringList{"€ 22.00"});
    EXPECT_TRUE(InBox(p, {610, -(T + 160), 940, -(T + 210)}).isEmpty());
    // The totals, one every 100 down from T + 40: goods 30 + 100 + 10 + 10 + 40 = 190; discount 3;
    // net 187; tax 2.70 + 22 + 1 = 25.70; total 187 + 25.70 = 212.70.
    const QStringList totals{"€ 190.00", "€ 3.00", "€ 187.00", "€ 25.70", "€ 212.70"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(InBox(p, {1510, -(T + 40 + 100 * k), 1960, -(T + 80 + 100 * k)}), QStringList{totals[k]}) << k;

    // Nine rates: eight lines, the ninth still in the totals.
    mov = sale();
    // Rates 1% to 9% on rows of 100 each, so each rate is a distinct summary line.
    for (int r = 1; r <= 9; ++r)
        docRow(mov, 1, 100, r / 100.0);
    pages = record<CMovFatturaPrintJob>(mov);
    int summary = 0;
    for (const auto& t : pages[0].texts)
        summary += t.clipped && t.clip.left == 960 && t.clip.top < -(T + 40) ? 1 : 0;
    EXPECT_EQ(summary, 8);
    // Summary lines start at T + 60 and are 50 apart, so the eighth is at T + 60 + 7 × 50 = T +
    // 410 and shows 8.00%.
    EXPECT_EQ(InBox(pages[0], {960, -(T + 410), 1090, -(T + 460)}), QStringList{"8.00%"});
    // Total tax still includes the ninth rate: 1 + 2 + … + 9 = 45. The total below it is 900 + 45
    // = 945.
    EXPECT_EQ(InBox(pages[0], {1510, -(T + 340), 1960, -(T + 380)}), QStringList{"€ 45.00"});
    EXPECT_EQ(InBox(pages[0], {1510, -(T + 440), 1960, -(T + 480)}), QStringList{"€ 945.00"});
}

TEST_P(MovimentiPrintTest, TheDocumentCurrencyMultipliesAmountsByItsRateInItsOwnFormat)
{
    const int mov = sale();
    // The document shows CHF with comma decimals, two decimals for money, one decimal for
    // quantities, and a rate of 2 to the base currency.
    setTexts(mov, "SimbVal = 'CHF', SepDecVal = ',', SepMigVal = '.', DecVal = 2, DecNum = 1, SepDecNum = ',', "
                  "ValCambio = 2");
    // Quantity 1.5 at 5 with 22%: in base currency 7.50 net and 9.15 with tax. In CHF the price
    // doubles to 10, so the amount is 15 and the total 15 × 1.22 = 18.30.
    docRow(mov, 1.5, 5, 0.22);
    const auto base = record<CMovFatturaPrintJob>(mov, true);
    const auto own = record<CMovFatturaPrintJob>(mov, false);
    // In the first row, the price column is 1010–1237 and the quantity column 810–990. In base
    // currency the quantity keeps two decimals, unit first.
    EXPECT_EQ(InBox(base[0], {1010, -805, 1237, -845}), QStringList{"€ 5.00"});
    EXPECT_EQ(InBox(base[0], {810, -805, 990, -845}), QStringList{"pcs 1.50"});
    EXPECT_EQ(InBox(own[0], {1010, -805, 1237, -845}), QStringList{"CHF 10,00"});
    EXPECT_EQ(InBox(own[0], {1460, -805, 1790, -845}), QStringList{"CHF 15,00"});
    // DecNum = 1 and SepDecNum = ',' print the quantity as "1,5".
    EXPECT_EQ(InBox(own[0], {810, -805, 990, -845}), QStringList{"pcs 1,5"});
    // The total box is the fifth total line, T + 440 to T + 480 with T = 2150.
    EXPECT_EQ(InBox(own[0], {1510, -2590, 1960, -2630}), QStringList{"CHF 18,30"});   // Total Invoice
    EXPECT_EQ(InBox(base[0], {1510, -2590, 1960, -2630}), QStringList{"€ 9.15"});
}

TEST_P(MovimentiPrintTest, TheBuyerNameBreaksAtBlanksAndTheReceiverTakesTheDestination)
{
    struct Case {
        QString name;
        std::vector<std::pair<Box, QString>> lines;
    };
    // Names of 41 characters with one blank in the middle, to test a break at the blank.
    const QString a20(20, u'A'), b20(20, u'B');
    // 40 characters fit one line. The A/B name breaks at the blank: the first half goes centred
    // into a wider box from 1200, and the second goes into the next 40-unit band from 1250.
    const Case cases[] = {
        {QString(40, u'N'), {{{1250, -280, 1970, -320}, QString(40, u'N')}}},
        {a20 + ' ' + b20, {{{1200, -280, 1970, -320}, a20}, {{1250, -320, 1970, -360}, b20}}},
        // No blank in reach: one line, cut by the box.
        {QString(70, u'W'), {{{1250, -280, 1970, -320}, QString(70, u'W')}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.size());
        const int mov = sale(Vendita, k.name);
        docRow(mov, 1, 10);
        const auto p = record<CMovFatturaPrintJob>(mov)[0];
        for (const auto& [box, text] : k.lines) {
            // The expected flags depend on which box is checked: only the first line of a broken
            // name uses the wider box at 1200 with CentredPlainLine.
            const int flags = box.left == 1200 ? page::CentredPlainLine : page::CentredTopLine;
            EXPECT_EQ(InBox(p, box), QStringList{shown(page::Font::bold(40), box, text, flags)});
        }
        // Buyer-name lines are the clipped bold-40 texts whose top is at or above -320. Their
        // count must match the expected lines, so no extra fragment is drawn.
        const auto nameLines = std::count_if(p.texts.begin(), p.texts.end(), [](const auto& t) {
            return t.clipped && t.font == page::Font::bold(40) && t.clip.top >= -320;
        });
        EXPECT_EQ(size_t(nameLines), k.lines.size());
    }
    // Confirms that the 70-character name is actually cut, not merely drawn past its box.
    EXPECT_TRUE(shown(page::Font::bold(40), {1250, -280, 1970, -320}, QString(70, u'W'), page::CentredTopLine)
                    .endsWith("..."));

    // The receiver: 31 characters in bold 40 with its address and town on
    // their own lines; 32 in bold 30 with one address line. The buyer takes
    // one line (y -280), so the receiver's boxes start at y - 190.
    struct Receiver {
        QString name;
        page::Font font;
        std::vector<std::pair<Box, QString>> address;
    };
    const Receiver receivers[] = {
        {QStringLiteral("Deposito Centrale Nord Torino X"), page::Font::bold(40),
         {{{1300, -520, 1970, -570}, "Via Po 3"}, {{1300, -570, 1970, -620}, "Torino"}}},
        {QStringLiteral("Deposito Centrale Nord di Torino"), page::Font::bold(30),
         {{{1300, -650, 1970, -745}, "Via Po 3 - Torino"}}},
    };
    for (const Receiver& r : receivers) {
        SCOPED_TRACE(r.name.size());
        const int mov = sale(Vendita, QStringLiteral("Short Party"));
        setTexts(mov, QStringLiteral("RagSocDiv = '%1', IndirizzoDiv = 'Via Po 3', ComuneDiv = 'Torino'").arg(r.name));
        docRow(mov, 1, 10);
        const auto p = record<CMovFatturaPrintJob>(mov)[0];
        // The receiver's name is the clipped text starting at 1300 with top -470, i.e. 190 below
        // the buyer's single line at -280.
        const auto first = std::find_if(p.texts.begin(), p.texts.end(), [](const auto& t) {
            return t.clipped && t.clip.left == 1300 && t.clip.top == -470;
        });
        ASSERT_NE(first, p.texts.end());
        EXPECT_TRUE(first->text.startsWith("Deposito"));
        EXPECT_EQ(first->font, r.font);
        for (const auto& [box, text] : r.address)
            EXPECT_EQ(InBox(p, box), QStringList{text});
    }
}

TEST_P(MovimentiPrintTest, AnInvoiceWithoutAnyRateAboveZeroDropsTheTaxColumnAndAddsTheSmallLines)
{
    int mov = sale();
    setTexts(mov, "Riga1Min = 'Small one', Riga3Min = 'Small three', Porto = 'Free'");
    // 2 × 10 less 10% gives 18 at rate 0. The next row adds 5 with no rate, so goods less discount
    // come to 23, and no rate is above zero.
    docRow(mov, 2, 10, 0.0, 0.1);
    docRow(mov, 1, 5, none());
    EXPECT_TRUE(collect(mov).noTax);
    auto pages = record<CMovFatturaPrintJob>(mov);
    ASSERT_EQ(pages.size(), 1u);
    auto& p = pages[0];
    // One small line empty: n = 1, the box from -2200 to -2500, 28 rows a page.
    EXPECT_EQ(saledoc::InvoiceLinesPerPage(collect(mov)), 28);
    // This frame belongs to the layout without tax, with one of the small lines (Riga2Min) empty.
    EXPECT_TRUE(hasRect(p, {50, -2200, 1982, -2500}));
    EXPECT_FALSE(p.contains("VAT"));
    EXPECT_FALSE(p.contains("Total VAT"));
    // With the tax column gone, the amount column widens to start at 1610.
    EXPECT_EQ(InBox(p, {1610, -805, 1967, -845}), QStringList{"€ 18.00"});
    // The footer's last total band holds the net amount, since there is no tax to add.
    EXPECT_EQ(InBox(p, {1510, -2440, 1960, -2480}), QStringList{"€ 23.00"});   // goods less discount
    EXPECT_EQ(InBox(p, {710, -2440, 1490, -2490}), QStringList{"Free"});
    // The small lines close up under the box; the main lines keep their places.
    EXPECT_EQ(InBox(p, {55, -2530, 1950, -2580}), QStringList{"Small one"});
    EXPECT_EQ(InBox(p, {55, -2570, 1950, -2620}), QStringList{"Small three"});
    // THANK YOU keeps the same top as on an invoice with tax and all footer lines present.
    EXPECT_EQ(p.find("THANK YOU")->clip.top, -2660);

    // One rate above zero makes it the invoice with tax.
    mov = sale();
    // A zero rate next to 4% still makes the document one with tax, so "Total VAT" appears again.
    docRow(mov, 1, 10, 0.0);
    docRow(mov, 1, 10, 0.04);
    EXPECT_FALSE(collect(mov).noTax);
    EXPECT_TRUE(record<CMovFatturaPrintJob>(mov)[0].contains("Total VAT"));
}

TEST_P(MovimentiPrintTest, TheCompanyCountryNamesTheTaxAndTheLetterheadCutsLongLines)
{
    // Country, web address and a 46-character company name are changed before the sale is
    // collected, so the letterhead and tax wording are read from them.
    Profile::writeString(keys::Azienda, keys::Paese, QStringLiteral("UNITED STATES"));
    Profile::writeString(keys::Azienda, keys::Web, QStringLiteral("shop.example"));
    Profile::writeString(keys::Azienda, keys::RagSoc, QString(46, u'C'));
    const int mov = sale();
    setTexts(mov, "Titolo = 'PRO FORMA INVOICE'");
    docRow(mov, 1, 10);
    const auto p = record<CMovFatturaPrintJob>(mov)[0];
    // The tax column header, the total label and the summary label all follow the country.
    EXPECT_EQ(InBox(p, {1810, -755, 1967, -795}), QStringList{"Sales Tax"});
    EXPECT_TRUE(p.contains("Total Tax"));
    EXPECT_EQ(InBox(p, {960, -2160, 1090, -2190}), QStringList{"Tax"});
    EXPECT_TRUE(p.contains("Web Site shop.example"));
    // The letterhead keeps 42 of the 46 characters and adds "...".
    EXPECT_TRUE(p.contains(QString(42, u'C') + "..."));
    EXPECT_FALSE(p.contains("INVOICE"));
    EXPECT_FALSE(InBox(p, {1400, -100, 1900, -200}).isEmpty());
}

// ---- receipt ----

TEST_P(MovimentiPrintTest, TheReceiptPricesWithoutTaxAndTotalsWithIt)
{
    int mov = sale(Ricevuta);
    docRow(mov, 2, 10, 0.22, 0.1);
    auto pages = record<CRicevutaPrintJob>(mov);
    ASSERT_EQ(pages.size(), 1u);
    // Receipt row: price 10.00 without tax, then 2 × 10 less 10% = 18 with 22% tax, giving 21.96.
    // The total to pay repeats it.
    EXPECT_EQ(InBox(pages[0], {1470, -555, 1700, -595}), QStringList{"€ 10.00"});
    EXPECT_EQ(InBox(pages[0], {1720, -555, 1967, -595}), QStringList{"€ 21.96"});
    EXPECT_EQ(InBox(pages[0], {1300, -2670, 1960, -2745}), QStringList{"€ 21.96"});
    EXPECT_TRUE(pages[0].contains("RECEIPT"));
    EXPECT_FALSE(pages[0].contains("Rossi Srl"));

    // 42 rows fit one receipt page and the 43rd starts a second one. The page band of the last
    // page reads "N of N".
    for (int rows : {42, 43}) {
        SCOPED_TRACE(rows);
        mov = sale(Ricevuta);
        for (int i = 0; i < rows; ++i)
            docRow(mov, 1, 1, i == 0 ? none() : std::optional<double>(0.22));
        pages = record<CRicevutaPrintJob>(mov);
        ASSERT_EQ(pages.size(), rows == 42 ? 1u : 2u);
        EXPECT_EQ(InBox(pages.back(), {855, -435, 1245, -495}),
                  QStringList{QStringLiteral("%1 of %1").arg(pages.size())});
        EXPECT_EQ(InBox(pages.back(), {1300, -2670, 1960, -2745}),
                  QStringList{rows == 42 ? "€ 51.02" : "€ 52.24"});   // the first row without tax
    }
    // pages here come from the 43-row run. The second page holds only row 43, so its first band
    // shows 1.22 and the band below is empty.
    EXPECT_EQ(InBox(pages[1], {1720, -555, 1967, -595}), QStringList{"€ 1.22"});
    EXPECT_TRUE(InBox(pages[1], {1720, -605, 1967, -645}).isEmpty());
}

// ---- transport document ----

TEST_P(MovimentiPrintTest, TheTransportDocumentBreaksTheReceiverAtThirtyEightAndMarksTheCarrier)
{
    const QString first(20, u'F'), second(18, u'S');
    struct Case {
        QString name;
        std::vector<std::pair<int, QString>> lines;   // top of each line's box
    };
    const Case cases[] = {
        {QString(38, u'N'), {{-350, QString(38, u'N')}}},
        {first + ' ' + second, {{-350, first}, {-400, second}}},
        {first + ' ' + second + ' ' + QString(30, u'T'),
         {{-320, first}, {-370, second}, {-420, QString(30, u'T')}}},
        {QString(50, u'W'), {{-350, QString(50, u'W')}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.size());
        const int mov = sale(Vendita, k.name);
        setTexts(mov, "Vettore = 'Fast Couriers', Causale = 'Sale', Porto = 'Paid', "
                      "RagSocDiv = 'Depot', ComuneDiv = 'Torino'");
        docRow(mov, 3, 10);
        const auto pages = record<CDdtPrintJob>(mov);
        ASSERT_EQ(pages.size(), 1u);
        const auto& p = pages[0];
        for (const auto& [top, text] : k.lines) {
            // Each expected line's box is 50 high, starting at the given top.
            const Box box{1250, top, 1970, top - 50};
            EXPECT_EQ(InBox(p, box), QStringList{shown(page::Font::bold(40), box, text, page::CentredLine)});
        }
        EXPECT_EQ(InBox(p, {60, -2440, 940, -2490}), QStringList{"Fast Couriers"});
        // A set carrier (Vettore) puts an "X" in this small box; the sale with receipt leaves it
        // empty.
        EXPECT_EQ(InBox(p, {655, -2355, 685, -2385}), QStringList{"X"});
        EXPECT_EQ(InBox(p, {1060, -2340, 1970, -2390}), QStringList{"Paid"});
        // The destination name and its town are joined with " - " on one line.
        EXPECT_EQ(InBox(p, {60, -548, 1245, -595}), QStringList{"Depot - Torino"});
        // Unlike the invoice's "pcs 1.50", the transport document prints the quantity before its
        // unit.
        EXPECT_EQ(InBox(p, {1520, -655, 1960, -695}), QStringList{"3.00 pcs"});   // the quantity first here
        EXPECT_TRUE(p.contains("INVOICE"));
    }
    // A sale with receipt: frame, rows and footer; no number, page or receiver.
    const int receipt = sale(Ricevuta);
    docRow(receipt, 1, 10);
    const auto p = record<CDdtPrintJob>(receipt)[0];
    EXPECT_TRUE(InBox(p, {55, -435, 445, -495}).isEmpty());
    EXPECT_TRUE(InBox(p, {855, -435, 1245, -495}).isEmpty());
    EXPECT_EQ(InBox(p, {410, -655, 1490, -695}), QStringList{"Pencil"});
    EXPECT_TRUE(InBox(p, {655, -2355, 685, -2385}).isEmpty());
}

// ---- on paper ----

TEST_P(MovimentiPrintTest, APdfOfEachDocumentReadsBackItsFigures)
{
    // The directory and every PDF in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const int mov = sale(Vendita, QStringLiteral("Bianchi Forniture SpA"));
    setTexts(mov, "Vettore = 'Fast Couriers'");
    docRow(mov, 2, 10, 0.22, 0.1, QStringLiteral("Blue ink only"));
    const int receipt = sale(Ricevuta);
    docRow(receipt, 2, 10, 0.22, 0.1);
    struct Doc {
        std::unique_ptr<CSaleDocumentPrintJob> job;
        int mov;
        QStringList expected;
    };
    // Invoice and transport document print the same sale; the receipt prints the second one. The
    // invoice total is 18 × 1.22 = 21.96.
    Doc docs[] = {
        {std::make_unique<CMovFatturaPrintJob>(), mov,
         {"INVOICE", "Bianchi Forniture SpA", "Blue ink only", "€ 18.00", "€ 21.96", "Total VAT", "THANK YOU"}},
        {std::make_unique<CDdtPrintJob>(), mov, {"RECEIVER", "Bianchi Forniture SpA", "Fast Couriers", "2.00 pcs"}},
        {std::make_unique<CRicevutaPrintJob>(), receipt, {"RECEIPT", "Total to Pay", "€ 21.96", "1 of 1"}},
    };
    for (Doc& d : docs) {
        d.job->setDocument(collect(d.mov));
        // Every document is written to the same file name, so each loop overwrites the previous
        // PDF before reading it back.
        const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
        ASSERT_TRUE(printing::printToPdf(*d.job, pdf));
        const QString text = PdfText(pdf);
        // An empty extracted text is taken to mean pdftotext is missing. GTEST_SKIP ends the whole
        // test there, so the remaining documents are not checked either.
        if (text.isEmpty())
            GTEST_SKIP() << "pdftotext is missing";
        for (const QString& e : d.expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    }
}

// ---- the view's commands ----

TEST_P(MovimentiPrintTest, ThePreviewsPrintButtonPrintsWhatWasPreviewedWithoutAskingAgain)
{
    // Four movements: a sale in CHF, a sale with receipt, a load with one row, and a sale without
    // rows.
    const int own = sale(Vendita, QStringLiteral("Bianchi"));
    setTexts(own, "SimbVal = 'CHF', SepDecVal = ',', ValCambio = 2");
    docRow(own, 1, 5);
    const int receipt = sale(Ricevuta);
    docRow(receipt, 2, 10, 0.22, 0.1);
    const int load = movement(Carico);
    row(load, m_item, 4);
    const int empty = sale();

    // Cleared while the view runs and set back to true at the end of the test.
    App().m_bStarting = false;
    CMovimentiView view;
    view.resize(900, 400);
    view.show();
    ASSERT_EQ(view.rowCount(), 4);
    // Asks the view's command-update handler for a command's state, as a menu or toolbar would.
    const auto enabled = [&view](int command) {
        CCmdUI cmd;
        cmd.id = command;
        view.OnUpdateCommand(cmd);
        return cmd.enabled;
    };
    // A load disables the four sale document commands, while the list print and the report preview
    // stay enabled.
    view.selectOnly(view.FindMovimentoIndex(load));
    for (int command : {ID_PREVIEW_MOVFATT, ID_PRINT_MOVFATT, ID_PREVIEW_DDT, ID_PRINT_DDT})
        EXPECT_FALSE(enabled(command)) << command;
    EXPECT_TRUE(enabled(ID_PRINT_LISTMOV));
    EXPECT_TRUE(enabled(ID_PREVIEW_RAPPMOV));
    view.selectOnly(view.FindMovimentoIndex(own));
    for (int command : {ID_PREVIEW_MOVFATT, ID_PRINT_MOVFATT, ID_PREVIEW_DDT, ID_PRINT_DDT})
        EXPECT_TRUE(enabled(command)) << command;

    QString titleDuring;
    std::vector<QString> previewed;
    // Stands in for the preview window: it notes the window title during the preview and renders
    // into a throwaway PDF to compare with the paper. Returning true plays the preview's Print
    // button. The previous handler is kept to put back later.
    auto previousPreview = printing::setPreviewHandler([&](QPrinter& printer, const std::function<void(QPrinter&)>& render) {
        titleDuring = view.windowTitle();
        QTemporaryDir dir;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
        render(printer);
        previewed.push_back(PdfText(printer.outputFileName()));
        return true;   // the preview's Print button
    });
    QTemporaryDir out;
    QStringList printed;
    // Stands in for the print dialog: each print goes to a numbered PDF, and printed keeps their
    // names in order, so paper(i) reads the i-th print.
    auto previousDialog = printing::setPrintDialogHandler([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("%1.pdf").arg(printed.size())));
        printed << printer.outputFileName();
        return true;
    });
    int asked = 0;
    // Arms the next CSceltaValuta dialog to pick the document or the base currency and press OK,
    // counting each time it is shown. The returned object is kept in a variable while the command
    // runs.
    const auto answerCurrency = [&](bool document) {
        return WhenModal<CSceltaValuta>([&asked, document](CSceltaValuta* d) {
            ++asked;
            d->findChild<QRadioButton*>(document ? QStringLiteral("DocumentCurrency") : QStringLiteral("BaseCurrency"))
                ->setChecked(true);
            d->okButton()->click();
        });
    };
    const auto paper = [&printed](int i) { return PdfText(printed.at(i)); };

    // The invoice in its own currency: asked once, previewed and printed alike.
    auto answer = answerCurrency(true);
    // The preview asks the currency question once and its Print then prints without asking again:
    // one question, one PDF.
    view.OnCommand(ID_PREVIEW_MOVFATT);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(printed.size(), 1);
    // Print kinds seen here: 1 for the invoice, 3 for the transport document, 4 for the receipt.
    EXPECT_EQ(view.m_nPrintKind, 1);
    EXPECT_FALSE(view.m_bBaseCurrency);
    EXPECT_TRUE(view.m_bAskOptions);
    // The title changes to the preview's while it is open and is back to the view's own
    // afterwards.
    EXPECT_EQ(titleDuring, QStringLiteral("Print Preview - Vorna"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Stock Movement - Vorna"));
    const bool pdfText = !paper(0).isEmpty();
    if (pdfText) {
        EXPECT_TRUE(paper(0).contains("CHF 10,00")) << paper(0).toStdString();
        // What was previewed and what reached paper read back the same.
        EXPECT_EQ(previewed.at(0), paper(0));
    }
    // A later "Print Invoice" asks again.
    answer = answerCurrency(false);
    view.OnCommand(ID_PRINT_MOVFATT);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(view.m_bBaseCurrency);
    // Cancel in the currency question prints nothing.
    auto armed = WhenModal<CSceltaValuta>([&asked](CSceltaValuta* d) {
        ++asked;
        d->reject();
    });
    view.OnCommand(ID_PRINT_MOVFATT);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(printed.size(), 2);

    // The transport document asks nothing.
    view.OnCommand(ID_PREVIEW_DDT);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(view.m_nPrintKind, 3);
    if (pdfText) {
        EXPECT_TRUE(paper(2).contains("RECEIVER") && paper(2).contains("Bianchi"));
    }

    // "Print Invoice" on a sale with receipt prints its receipt, without a
    // question for a receipt without its own currency.
    view.selectOnly(view.FindMovimentoIndex(receipt));
    view.OnCommand(ID_PRINT_MOVFATT);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(view.m_nPrintKind, 4);
    ASSERT_EQ(printed.size(), 4);
    if (pdfText) {
        EXPECT_TRUE(paper(3).contains("RECEIPT") && paper(3).contains("21.96"));
    }

    // The report: its options asked once for the preview and its Print.
    int options = 0;
    auto armed2 = WhenModal<CRappMovDialog>([&options](CRappMovDialog* d) {
        ++options;
        d->startEdit()->setDate(QDate(2026, 3, 1));
        d->endEdit()->setDate(QDate(2026, 3, 31));
        d->groupButton(ByProduct)->click();
        d->accept();
    });
    view.OnCommand(ID_PREVIEW_RAPPMOV);
    EXPECT_EQ(options, 1);
    ASSERT_EQ(printed.size(), 5);
    EXPECT_EQ(view.m_rappPrint.report().options.group, ByProduct);
    if (pdfText) {
        EXPECT_TRUE(paper(4).contains("Movements State") && paper(4).contains("Pencil"));
    }
    // Cancelling the options of a later Print adds no PDF.
    auto armed3 = WhenModal<CRappMovDialog>([](CRappMovDialog* d) { d->reject(); });
    view.OnCommand(ID_PRINT_RAPPMOV);
    EXPECT_EQ(printed.size(), 5);

    // The list, its footer over every movement.
    view.OnCommand(ID_PREVIEW_LISTMOV);
    ASSERT_EQ(printed.size(), 6);
    if (pdfText) {
        EXPECT_TRUE(paper(5).contains("Movements List") && paper(5).contains("Movements: 4"));
    }
    // The original handlers are put back before the messages below, so nothing further goes to
    // PDF.
    printing::setPreviewHandler(previousPreview);
    printing::setPrintDialogHandler(previousDialog);

    // A sale without rows, and an empty list, say there is nothing to print.
    MessageRecorder messages;
    view.selectOnly(view.FindMovimentoIndex(empty));
    view.OnCommand(ID_PRINT_DDT);
    // After filtering to returns only, the list is empty. The list command is disabled, yet
    // calling it directly still only reports that there is nothing to print, so both calls give
    // the same message.
    view.OnFilterMov(ReturnsOnly);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_FALSE(enabled(ID_PREVIEW_LISTMOV));
    view.OnCommand(ID_PRINT_LISTMOV);
    EXPECT_EQ(messages.texts(), QStringList(2, LoadString(IDS_NOTHING_TO_PRINT)));
    App().m_bStarting = true;
}

// The party of a transport document, an invoice or an order whose read the
// server stops: the print is told failed with its cause and nothing goes to
// the printer, never a document with an empty receiver. Read again, it prints.
TEST_P(MovimentiPrintTest, ADocumentWhosePartyCannotBeReadIsToldAndNothingPrints)
{
    // A sale, an invoice (Fatture) and an order, all with one row each, so each view has one
    // document whose party is read when printing.
    const int transport = sale(Vendita, QStringLiteral("Rossi Srl"));
    docRow(transport, 1, 10);
    const int bianchi = party(QStringLiteral("Bianchi Spa"));
    exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('3/2026', ?, ?, 0)"),
         {DateTime(2026, 3, 2, 10, 0, 0), bianchi});
    const int invoice = lastId("Fatture", "IDFattura");
    exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva) VALUES (?, 'Consulting', ?, 0.22)"),
         {invoice, money(100)});
    exec(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) VALUES ('4/2026', ?, ?, 1, 0)"),
         {DateTime(2026, 3, 2, 10, 0, 0), bianchi});
    const int order = lastId("Ordini", "IDOrdine");
    exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) VALUES (?, ?, ?, 2, ?, 0.22)"),
         {order, m_item, m_pcs, money(10)});

    App().m_bStarting = false;
    // Puts the flag back to true however the test ends.
    auto starting = qScopeGuard([] { App().m_bStarting = true; });
    CMovimentiView movements;
    movements.show();
    movements.selectOnly(movements.FindMovimentoIndex(transport));
    CFattureView invoices;
    invoices.show();
    invoices.selectOnly(0);
    ASSERT_EQ(invoices.model()->row(0).id, invoice);
    COrdiniView orders;
    orders.show();
    // The orders view is sent WM_VIEW_ACTIVATE before its order's row is looked up.
    orders.OnMessage(WM_VIEW_ACTIVATE, 0, 0);
    orders.selectOnly(orders.rowOfOrder(order));

    PrintedPdfs pdfs;
    QStringList& printed = pdfs.files;
    // The text appended after the view's own message when the server cancels the statement: a
    // newline, then the cancelled message carrying the server's reason.
    const QString stopped =
        u'\n' + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    const struct {
        const char* name;
        std::function<void()> print;
        QString told;
        QString party;
    } cases[] = {
        {"transport document", [&] { movements.OnCommand(ID_PRINT_DDT); },
         QStringLiteral("Unable to read the selected movement!"), QStringLiteral("Rossi Srl")},
        {"invoice", [&] { invoices.OnCommand(ID_PRINT_FATTURA); }, QStringLiteral("Unable to read the selected invoice!"),
         QStringLiteral("Bianchi Spa")},
        {"order", [&] { orders.OnCommand(ID_PRINT_ORDINE); }, LoadString(IDS_ORD_CANNOT_READ),
         QStringLiteral("Bianchi Spa")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        {
            MessageRecorder refused;
            // Only the read of one party by id is refused, with a cancellation. The guard lifts
            // the refusal when the block ends, before the clean second print.
            RefuseStatementsForTest(
                [](const QString& sql) { return sql.contains(QLatin1String("FROM CliFor WHERE IDCliFor = ?")); },
                DbFailure::Cancelled);
            auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            c.print();
            EXPECT_EQ(refused.texts(), QStringList{c.told + stopped});
            EXPECT_TRUE(printed.isEmpty());
        }
        // With nothing refused, the same command prints exactly one PDF without any message, and
        // that PDF names the party.
        printed.clear();
        MessageRecorder messages;
        c.print();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
        ASSERT_EQ(printed.size(), 1);
        const QString paper = PdfText(printed[0]);
        if (!paper.isEmpty())
            EXPECT_TRUE(paper.contains(c.party)) << paper.toStdString();
    }
}

// A sale or an invoice another user deleted after the list showed it: its
// transport document, its invoice and the invoice of the invoices list are
// told gone, as an order's print tells it, nothing goes to the printer, and
// the list no longer shows it. Before, nothing was printed and nothing said.
TEST_P(MovimentiPrintTest, ADocumentAnotherUserDeletedIsToldGoneAndNothingPrints)
{
    // Two sales (one per movement print command) and one invoice, each with a row, so each can be
    // deleted elsewhere.
    const int forTransport = sale(Vendita, QStringLiteral("Rossi Srl"));
    docRow(forTransport, 1, 10);
    const int forInvoice = sale(Vendita, QStringLiteral("Verdi Srl"));
    docRow(forInvoice, 2, 10);
    const int bianchi = party(QStringLiteral("Bianchi Spa"));
    exec(QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('3/2026', ?, ?, 0)"),
         {DateTime(2026, 3, 2, 10, 0, 0), bianchi});
    const int invoice = lastId("Fatture", "IDFattura");
    exec(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva) VALUES (?, 'Consulting', ?, 0.22)"),
         {invoice, money(100)});

    App().m_bStarting = false;
    auto starting = qScopeGuard([] { App().m_bStarting = true; });
    CMovimentiView movements;
    movements.show();
    CFattureView invoices;
    invoices.show();
    ASSERT_EQ(invoices.rowCount(), 1);
    // Another user deletes the document, its rows first, and commits.
    const auto deleteElsewhere = [this](const char* rows, const char* head, const char* key, int id) {
        return Elsewhere(m_db->connectionString(), [=](Session& s) {
                   Command c(s);
                   return c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(rows), QLatin1String(key)),
                                    {id})
                       && c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(head), QLatin1String(key)),
                                    {id});
               })
            .get();
    };
    // Both movement cases must report this same message; the invoice case uses the invoices' own
    // message.
    const QString movementGone = QStringLiteral(
        "Another user deleted this stock movement: there is nothing to print; the list is read again.");
    PrintedPdfs pdfs;
    const struct {
        const char* name;
        std::function<bool()> deleted;
        std::function<void()> print;
        QString told;
        std::function<bool()> listed;
    } cases[] = {
        {"the transport document of a sale",
         [&] { return deleteElsewhere("SottoMovimenti", "Movimenti", "IDMovimento", forTransport); },
         [&] {
             movements.selectOnly(movements.FindMovimentoIndex(forTransport));
             movements.OnCommand(ID_PRINT_DDT);
         },
         movementGone, [&] { return movements.FindMovimentoIndex(forTransport) >= 0; }},
        {"the invoice of a sale",
         [&] { return deleteElsewhere("SottoMovimenti", "Movimenti", "IDMovimento", forInvoice); },
         [&] {
             movements.selectOnly(movements.FindMovimentoIndex(forInvoice));
             movements.OnCommand(ID_PRINT_MOVFATT);
         },
         movementGone, [&] { return movements.FindMovimentoIndex(forInvoice) >= 0; }},
        {"an invoice", [&] { return deleteElsewhere("SottoFatture", "Fatture", "IDFattura", invoice); },
         [&] {
             invoices.selectOnly(0);
             invoices.OnCommand(ID_PRINT_FATTURA);
         },
         LoadString(IDS_FAT_DELETED_ELSEWHERE), [&] { return invoices.rowCount() > 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.listed());
        // Each case checks the document is listed before it is deleted. After the print it expects
        // one message, no PDF, and the list read again without the document.
        ASSERT_TRUE(c.deleted());
        MessageRecorder rec;
        c.print();
        EXPECT_EQ(rec.texts(), QStringList{c.told});
        EXPECT_TRUE(pdfs.files.isEmpty());
        EXPECT_FALSE(c.listed());
    }
}

// The movement report, by product and by customer/supplier, and the print of
// the movements list, whose read another program holds up past the wait or
// the server stops: told with that cause, never the bare "Unable to ..." of
// before, and nothing printed. With the cause gone, each prints.
TEST_P(MovimentiPrintTest, TheReportAndTheListPrintTellWhyTheyCannotBeRead)
{
    // One sale with a row, so the list, the report by product and the report by party all have
    // data to read.
    const int sold = sale(Vendita, QStringLiteral("Rossi Srl"));
    docRow(sold, 2, 10);
    App().m_bStarting = false;
    auto starting = qScopeGuard([] { App().m_bStarting = true; });
    CMovimentiView view;
    view.show();
    ASSERT_EQ(view.rowCount(), 1);
    // Builds a print action for one grouping. It arms the options dialog with March 2026 and the
    // group, then issues the report print.
    const auto report = [&view](int group) {
        return [&view, group] {
            auto options = WhenModal<CRappMovDialog>([group](CRappMovDialog* d) {
                d->startEdit()->setDate(QDate(2026, 3, 1));
                d->endEdit()->setDate(QDate(2026, 3, 31));
                d->groupButton(group)->click();
                d->accept();
            });
            view.OnCommand(ID_PRINT_RAPPMOV);
        };
    };
    // The message the report shows when its reads fail; the cancellation reason is appended to it.
    const QString computeReport = QStringLiteral("Unable to compute the movement report!");
    const struct {
        const char* name;
        const char* refused;   // a part of the statement's text
        const char* held;      // the table another program holds on the server
        std::function<void()> print;
        QString usual;
    } cases[] = {
        {"the report by product", "FROM SottoMovimenti INNER JOIN Movimenti", "sottomovimenti", report(ByProduct),
         computeReport},
        {"the report by customer/supplier", "Movimenti.IDCliFor IS NOT NULL", "sottomovimenti", report(ByParty),
         computeReport},
        {"the products of the report", "FROM Articoli LEFT JOIN UnMis", "articoli", report(ByProduct), computeReport},
        {"the list", "FROM Movimenti WHERE IDMovimento IN", "movimenti", [&view] { view.OnCommand(ID_PRINT_LISTMOV); },
         QStringLiteral("Unable to read the movements of the list!")},
    };
    // A busy failure is reported with this message alone, without the view's usual text.
    const QString busy = LoadString(IDS_DATABASE_BUSY);
    const QString stopped =
        u'\n' + LoadString(IDS_DATABASE_CANCELLED).arg(QStringLiteral("canceling statement due to statement timeout"));
    PrintedPdfs pdfs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is run with a busy and with a cancelled refusal of the statement matched by
        // its text, and each must print nothing.
        for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
            SCOPED_TRACE(kind == DbFailure::Busy ? "busy" : "stopped");
            MessageRecorder rec;
            // refused is a fragment of the statement to refuse; every other statement still runs.
            RefuseStatementsForTest([&c](const QString& sql) { return sql.contains(QLatin1String(c.refused)); }, kind);
            auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
            c.print();
            // The refusal is lifted right after the print, and the guard lifts it again if the
            // print leaves early.
            RefuseStatementsForTest(nullptr);
            EXPECT_EQ(rec.texts(), QStringList{kind == DbFailure::Busy ? busy : c.usual + stopped});
            EXPECT_TRUE(pdfs.files.isEmpty());
        }
        // Another program holds the table whole on the server, reads too.
        if (GetParam() == Engine::PostgreSQL) {
            SCOPED_TRACE("held by another program");
            HeldWrites other;
            ASSERT_TRUE(other.hold(m_session, m_db->connectionString(), c.held));
            MessageRecorder rec;
            c.print();
            other.release();
            EXPECT_EQ(rec.texts(), QStringList{busy});
            EXPECT_TRUE(pdfs.files.isEmpty());
            // Sets this session's lock_timeout to 0, which PostgreSQL takes as no limit on lock
            // waits.
            exec(QStringLiteral("SET lock_timeout = 0"));
        }
        // With no refusal or lock, each case prints exactly one PDF without a message; the list is
        // cleared for the next case.
        MessageRecorder rec;
        c.print();
        EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'\n').toStdString();
        EXPECT_EQ(pdfs.files.size(), 1);
        pdfs.files.clear();
    }
}

// Runs every test of the fixture once per database engine; GetParam() gives the engine of the
// current run.
VORNA_INSTANTIATE_ENGINES(MovimentiPrintTest);

// ---- movement list ----

TEST(ListMovPrint, ThirtyEightMovementsFillAPageAndEveryFooterSumsTheWholeList)
{
    // Profile and locale are set here, since this test has no fixture, and both are reset at its
    // end.
    ClearProfile();
    SetCompanyFormats();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Builds count lines, each priced 10, tax 2.20 and total 12.20. The type cycles by index, and
    // type 3 (receipt) lines get no party.
    const auto lines = [](int count) {
        std::vector<ListLine> out;
        for (int i = 0; i < count; ++i) {
            ListLine l;
            l.data = DateTime(2026, 3, 1 + i % 28, 10, 0, 0);
            l.numero = QStringLiteral("%1/2026").arg(i + 1);
            l.tipo = i % 4;                       // load, unload, return, receipt
            l.cliFor = i % 4 == 3 ? QString() : QStringLiteral("Party %1").arg(i);
            l.prezzo = money(10);
            l.imposta = money(2.2);
            l.totale = money(12.2);
            out.push_back(l);
        }
        return out;
    };
    CListMovPrintJob job;
    // 38 lines exactly fill one page.
    job.setLines(lines(38));
    EXPECT_EQ(printing::record(job).size(), 1u);

    auto all = lines(39);
    // A number too long for its box is cut to "1234567890...". A null total still counts as a
    // movement but adds to no sum.
    all[0].numero = QStringLiteral("12345678901/2026");
    all[1].totale = Money::null();        // counted, summed nowhere
    job.setLines(all);
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 2u);
    const auto* first = pages[0].find("1234567890...");
    ASSERT_NE(first, nullptr);
    // The rows run from -650 down to -2500, 50 apart: -650 − 37 × 50 = -2500 for the 38th.
    EXPECT_EQ(first->box.top, -650);
    EXPECT_EQ(pages[0].find("38/2026")->box.top, -2500);
    EXPECT_EQ(pages[1].find("39/2026")->box.top, -650);
    EXPECT_EQ(pages[1].find("Receipt"), nullptr);      // movement 39 is a return
    EXPECT_TRUE(pages[0].contains("Receipt"));
    EXPECT_TRUE(pages[0].contains("Unload"));
    // 39 movements: 10 loads, 9 unloads with a price and 9 receipts, 10 returns.
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains("Movements: 39"));
        EXPECT_TRUE(pages[p].contains("Loads: € 122.00"));
        // Totals over the 39 lines: 10 loads × 12.20 = 122.00. Unloads include receipts, 9 + 9
        // lines with a total × 12.20 = 219.60. 10 returns = 122.00. The profit shown equals 219.60
        // − 122.00 − 122.00 = −24.40.
        EXPECT_TRUE(pages[p].contains("Unloads: € 219.60"));
        EXPECT_TRUE(pages[p].contains("Returns: € 122.00"));
        EXPECT_TRUE(pages[p].contains("Profit: € -24.40"));
        // The bottom band carries the page count, the same on both pages apart from the page
        // number.
        EXPECT_EQ(InBox(pages[p], {50, -2750, 1980, -2850}), QStringList{QStringLiteral("Page %1 of 2").arg(p + 1)});
        EXPECT_TRUE(pages[p].contains("Customer/Supplier"));
    }
    // Puts back the C locale and an empty profile for the tests that follow.
    QLocale::setDefault(QLocale::c());
    ClearProfile();
}
