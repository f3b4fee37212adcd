/*
 * Tests the printing helpers on a RecordingCanvas, which keeps each page's texts, images and rects
 * with their boxes, clips and fonts for the checks to read. The tests cover line cutting and page
 * counts, the tax wording chosen by country, the report and document letterheads, fitted text, the
 * row pager and a whole rows job, the document box, and print currency. Company values reach the
 * letterheads through Profile writes, and the logo file at CompanyLogo::path() decides whether a
 * logo prints.
 */
#include "CompanyLogo.h"
#include "DbFixture.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "PrintKit.h"
#include "Profile.h"
#include "ProfileKeys.h"

namespace {
// Clears the profile and removes the logo file both before and after each test, so no test sees
// another's company values or logo.
class PrintKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        QFile::remove(CompanyLogo::path());
    }
    void TearDown() override
    {
        ClearProfile();
        QFile::remove(CompanyLogo::path());
    }
    // Writes one company value under the keys::Azienda section, where the letterheads and
    // CompanyData::Load read it.
    static void company(const char* key, const QString& value) { Profile::writeString(keys::Azienda, key, value); }
};

// A list of rows where some rows carry a note on a second line.
class NotesJob : public RowsPrintJob {
public:
    // One flag per row: true gives that row a second line for its note.
    std::vector<bool> notes;
    // The checks below bear out four lines to a page, the first row at top -805 and 50 units a
    // line: Row 2 sits at -805 - 3 * 50 after a row of two lines.
    Layout layout() const override { return {4, -805, 50}; }
    int collectRows() override { return int(notes.size()); }
    // A noted row asks the pager for two lines, so it is never split from its note across pages.
    int rowLines(int row) const override { return notes[size_t(row)] ? 2 : 1; }
    void printHeader(PageCanvas& c, int, int) override { c.drawText(50, -100, QStringLiteral("Header")); }
    // The note goes one line (50 units) below its row, in the second line the row reserved.
    void printRow(PageCanvas& c, int row, int top) override
    {
        c.drawText(60, top, QStringLiteral("Row %1").arg(row));
        if (notes[size_t(row)])
            c.drawText(60, top - 50, QStringLiteral("Note %1").arg(row));
    }
    // The page is 1-based and the count is the total, giving "Page 1 of 2".
    void printFooter(PageCanvas& c, int page, int count) override { c.drawText(900, -2700, PageOfText(page, count)); }
};
}

TEST_F(PrintKitTest, LinesAreCutToTheirLimitAndRowsCountWholePages)
{
    // Input length, limit, expected printed length, and whether the result ends in "...".
    struct Cut { int length, limit, printed; bool ellipsis; };
    // A line at its limit passes unchanged; one character over is cut to exactly the limit with
    // "..." as its last three characters; an empty line stays empty.
    for (const Cut& k : {Cut{45, 45, 45, false}, Cut{46, 45, 45, true}, Cut{75, 75, 75, false}, Cut{76, 75, 75, true},
                         Cut{0, 45, 0, false}}) {
        const QString out = CutPrintLine(QString(k.length, u'N'), k.limit);
        EXPECT_EQ(out.size(), k.printed) << k.length;
        EXPECT_EQ(out.endsWith("..."), k.ellipsis) << k.length;
    }
    // 46 characters at limit 45: 42 kept plus "..." makes 45.
    EXPECT_EQ(CutPrintLine(QString(46, u'N'), 45), QString(42, u'N') + "...");
    struct Count { int rows, perPage, pages; };
    // PageCount rounds up, so 39 rows at 38 a page give 2 pages, and 0 rows give 0 pages rather
    // than one empty page.
    for (const Count& k : {Count{0, 38, 0}, Count{1, 38, 1}, Count{38, 38, 1}, Count{39, 38, 2}, Count{42, 42, 1},
                           Count{43, 42, 2}, Count{76, 38, 2}}) {
        EXPECT_EQ(PageCount(k.rows, k.perPage), k.pages) << k.rows << "/" << k.perPage;
    }
    EXPECT_EQ(PageOfText(2, 3), QStringLiteral("Page 2 of 3"));
}

TEST_F(PrintKitTest, TaxWordsAndTheTaxLineFollowTheCountry)
{
    struct Case { const char* country; bool web; const char* rows; const char* rate; const char* amount; const char* total; };
    // The country is matched without regard to case but as a whole name, so "USA" and an empty
    // country fall back to the VAT words. Only the United States, New Zealand and South Africa
    // print the web site instead of the tax number.
    const Case cases[] = {
        {"Australia", false, "GST", "GST", "GST Amount", "Total GST"},
        {"CANADA", false, "HST", "HST", "HST Amount", "Total HST"},
        {"new zealand", true, "GST", "GST", "GST Amount", "Total GST"},
        {"United States", true, "Sales Tax", "Tax", "Tax Amount", "Total Tax"},
        {"united states", true, "Sales Tax", "Tax", "Tax Amount", "Total Tax"},
        {"United Kingdom", false, "VAT", "VAT", "VAT Amount", "Total VAT"},
        {"South Africa", true, "VAT", "VAT", "VAT Amount", "Total VAT"},
        {"USA", false, "VAT", "VAT", "VAT Amount", "Total VAT"},   // an abbreviation is another country
        {"", false, "VAT", "VAT", "VAT Amount", "Total VAT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.country);
        const CountryTaxLabels l = GetCountryTaxLabels(QString::fromLatin1(k.country));
        EXPECT_EQ(l.webSiteLine, k.web);
        EXPECT_EQ(l.rowsColumn, QLatin1String(k.rows));
        EXPECT_EQ(l.rateColumn, QLatin1String(k.rate));
        EXPECT_EQ(l.amountColumn, QLatin1String(k.amount));
        EXPECT_EQ(l.total, QLatin1String(k.total));
        // CompanyTaxLine chooses by webSiteLine between "Web Site" plus the web address and the
        // tax label plus the tax number.
        CompanyData d;
        d.country = QString::fromLatin1(k.country);
        d.web = "shop.example";
        d.taxLabel = "VAT Reg No";
        d.taxNumber = "IT0123";
        EXPECT_EQ(CompanyTaxLine(d), k.web ? QStringLiteral("Web Site shop.example") : QStringLiteral("VAT Reg No IT0123"));
    }
}

TEST_F(PrintKitTest, TheReportLetterheadPlacesTitleAndCompanyLines)
{
    // An 80-character name is cut to the report's limit of 75: 72 characters plus "...".
    company(keys::RagSoc, QString(80, u'N'));
    company(keys::Indirizzo, "Main Street 12");
    company(keys::Comune, "Springfield");
    company(keys::EMail, "shop@example.com");
    company(keys::Telefono, "555 123");
    // Canada keeps the tax line, so the fifth company line reads the PIVA label and the PartIva
    // number, "BN 123".
    company(keys::Paese, "Canada");
    company(keys::PIVA, "BN");
    company(keys::PartIva, "123");
    RecordingCanvas c;
    PrintReportLetterhead(c, "Movements List");
    const auto& p = c.pages().at(0);
    // The title plus six company lines make seven texts.
    ASSERT_EQ(p.texts.size(), 7u);
    EXPECT_EQ(p.texts[0].text, "Movements List");
    EXPECT_EQ(p.texts[0].box.left, 800);
    EXPECT_EQ(p.texts[0].box.top, -100);
    EXPECT_EQ(p.texts[0].font, page::Font::bold(70));
    // Company lines in order: name, address, town, e-mail, tax line, phone, each at x 150,
    // stepping down 50 from -200, in bold 45.
    const QStringList lines{QString(72, u'N') + "...", "Main Street 12", "Springfield", "E-Mail shop@example.com",
                            "BN 123", "Tel. 555 123"};
    for (int i = 0; i < lines.size(); ++i) {
        const auto& t = p.texts[size_t(i + 1)];
        EXPECT_EQ(t.text, lines[i]);
        EXPECT_EQ(t.box.left, 150);
        EXPECT_EQ(t.box.top, -200 - 50 * i);
        EXPECT_EQ(t.font, page::Font::bold(45));
    }
    // A report may always name the web site instead.
    EXPECT_EQ(ReportLetterheadLines(CompanyData::Load(), TaxLineKind::WebSite).at(4), QStringLiteral("Web Site "));
}

TEST_F(PrintKitTest, TheDocumentLetterheadMovesTheCompanyLinesBesideTheLogo)
{
    // The document letterhead cuts at 45, not 75: 46 characters print as 42 plus "...".
    company(keys::RagSoc, QString(46, u'R'));
    company(keys::Indirizzo, "Main Street 12");
    // The United States takes the web-site line in place of the tax number.
    company(keys::Paese, "United States");
    company(keys::Web, "shop.example");
    company(keys::Altro, "Registered in Springfield");
    // Draws on a fresh canvas each call, so the logo file as it stands at that moment decides;
    // gives back whether a logo printed and the first page.
    const auto draw = [] {
        RecordingCanvas c;
        const bool logo = PrintDocumentLetterhead(c);
        return std::make_pair(logo, c.pages().at(0));
    };
    // SetUp removed the logo file, so no image prints and the name starts at x 50.
    auto [logo, p] = draw();
    EXPECT_FALSE(logo);
    EXPECT_TRUE(p.images.empty());
    const auto* name = p.find(QString(42, u'R') + "...");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->box.left, 50);
    EXPECT_EQ(name->box.top, -50);
    EXPECT_EQ(name->font, page::Font::bold(40));
    // Empty values still print the fixed words of their line.
    ASSERT_TRUE(p.find("Tel.  - Cell. "));
    // The phone line sits at -180 in plain 9 pt.
    EXPECT_EQ(p.find("Tel.  - Cell. ")->box.top, -180);
    EXPECT_EQ(p.find("Tel.  - Cell. ")->font, page::Font::pt(9));

    // Once a 60 by 30 logo is saved, the next draw prints it in the box 50,-50 to 430,-270 and
    // moves the name and address to x 450.
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(CompanyLogo::save(image));
    std::tie(logo, p) = draw();
    EXPECT_TRUE(logo);
    ASSERT_EQ(p.images.size(), 1u);
    EXPECT_EQ(p.images[0].box, (page::Box{50, -50, 430, -270}));
    EXPECT_EQ(p.find(QString(42, u'R') + "...")->box.left, 450);
    EXPECT_EQ(p.find("Main Street 12")->box.left, 450);
    EXPECT_EQ(p.find("Main Street 12")->box.top, -100);
    // The tax line (the web site here) and the free line stay at x 50.
    for (const char* s : {"Web Site shop.example", "Registered in Springfield"})
        EXPECT_EQ(p.find(s)->box.left, 50) << s;
    // The free line prints at -340, below the bottom of the logo box at -270.
    EXPECT_EQ(p.find("Registered in Springfield")->box.top, -340);

    // A file that is no image prints no logo.
    QFile f(CompanyLogo::path());
    // Non-image bytes at the logo path make the draw report no logo.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    EXPECT_FALSE(draw().first);
}

TEST_F(PrintKitTest, FittedTextDropsToTheSmallerWrappedFontOnlyWhenTooWide)
{
    RecordingCanvas c;
    c.setFont(page::Font::pt(7.5));
    const page::Box cell{310, -805, 780, -845};
    // "Green tea" fits in 450 at 7.5 pt, so DrawFitted returns false and draws it in the current
    // font.
    EXPECT_FALSE(DrawFitted(c, cell, "Green tea", 450, page::LeftLine, page::Font::pt(6)));
    const QString long1 = "Green tea in bags of fifty, from the hills above the lake, packed by hand";
    // Without this the next check could pass without ever wrapping.
    ASSERT_GT(c.textWidth(long1), 450);
    EXPECT_TRUE(DrawFitted(c, cell, long1, 450, page::LeftLine, page::Font::pt(6)));
    EXPECT_EQ(c.font(), page::Font::pt(7.5));   // the caller's font is kept
    const auto& texts = c.pages().at(0).texts;
    // texts[0] is the short text at 7.5 pt; from texts[1] on comes the long text wrapped at 6 pt,
    // starting at the cell's top, each line ending within one unit of the cell's right edge.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].font, page::Font::pt(7.5));
    EXPECT_EQ(texts[1].font, page::Font::pt(6));
    EXPECT_EQ(texts[1].box.top, cell.top);   // wrapped from the top of the cell
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_LE(texts[i].box.right, cell.right + 1);
}

TEST_F(PrintKitTest, RowsWithNotesKeepTheirNoteOnTheirPageUnderARepeatedHeaderAndFooter)
{
    // Lines per row, and for each page the expected (row, line) pairs, line being where the row
    // starts on that page.
    struct Case { std::vector<int> lines; std::vector<std::vector<std::pair<int, int>>> pages; };
    const Case cases[] = {
        {{}, {}},
        {{1, 1, 1, 1}, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}},   // exactly full: no blank page after
        {{1, 1, 1, 1, 1}, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{4, 0}}}},
        {{1, 2, 1}, {{{0, 0}, {1, 1}, {2, 3}}}},
        {{1, 1, 1, 2}, {{{0, 0}, {1, 1}, {2, 2}}, {{3, 0}}}},   // a note does not fit in the last line
        {{2, 2, 2}, {{{0, 0}, {1, 2}}, {{2, 0}}}},
        {{9}, {{{0, 0}}}},   // taller than a page: alone on its page
    };
    for (const Case& k : cases) {
        RowPager pager(4);
        for (int l : k.lines)
            pager.add(l);
        ASSERT_EQ(pager.pageCount(), int(k.pages.size()));
        for (int p = 1; p <= pager.pageCount(); ++p) {
            std::vector<std::pair<int, int>> got;
            for (const auto& placed : pager.page(p))
                got.emplace_back(placed.row, placed.line);
            EXPECT_EQ(got, k.pages[size_t(p - 1)]) << "page " << p;
        }
        // A page past the last one is empty.
        EXPECT_TRUE(pager.page(pager.pageCount() + 1).empty());
    }

    NotesJob job;
    job.notes = {false, true, false, true, false};
    // Each recorded page gets the header, its rows with their notes, and the footer with its
    // number and the count.
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].strings(), QStringList({"Header", "Row 0", "Row 1", "Note 1", "Row 2", "Page 1 of 2"}));
    EXPECT_EQ(pages[1].strings(), QStringList({"Header", "Row 3", "Note 3", "Row 4", "Page 2 of 2"}));
    EXPECT_EQ(pages[0].find("Row 2")->box.top, -805 - 3 * 50);
    EXPECT_EQ(pages[1].find("Row 4")->box.top, -805 - 2 * 50);
    job.notes.clear();
    // With no rows nothing is recorded, not even a header or footer.
    EXPECT_TRUE(printing::record(job).empty());
}

TEST_F(PrintKitTest, TheDocumentBoxSplitsLongCustomerNamesAtBlanks)
{
    using page::Box;
    // Three name boxes of 50 units each, the first two from x 1200 and the last from x 1250.
    const Box first{1200, -280, 1970, -330}, second{1200, -330, 1970, -380}, last{1250, -380, 1970, -430};
    struct Drawn { QString text; Box box; };
    struct Case { const char* what; QString name; std::vector<Drawn> drawn; };
    const QString a20(20, u'A'), b20(20, u'B');
    const QString words = "Northern Hardware and Garden Supplies Ltd of the Upper Valley Trading Estate Unit 7";
    // A name of up to 40 characters fills the last box alone. A longer name breaks at a blank
    // within its first 40 characters, filling boxes upwards: "Northern Hardware and Garden
    // Supplies" is 37 characters because adding " Ltd" would make 41, and its second part is 38. A
    // blank only at index 40 leaves the name whole.
    const Case cases[] = {
        {"40 characters: one line", QString(40, u'l'), {{QString(40, u'l'), last}}},
        {"41 with its only blank at 20", a20 + ' ' + b20, {{a20, second}, {b20, last}}},
        {"blank at index 40 is out of reach", QString(40, u'l') + " tail", {{QString(40, u'l') + " tail", last}}},
        {"three parts", words,
         {{"Northern Hardware and Garden Supplies", first}, {"Ltd of the Upper Valley Trading Estate", second},
          {"Unit 7", last}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingCanvas c;
        DocumentBoxData d;
        d.read = true;
        d.party = DocumentParty{k.name, "Via Roma 1", "Milano", "C001", "IT0123", "RSSMRA80"};
        PrintDocumentBox(c, d);
        const auto& p = c.pages().at(0);
        for (const Drawn& w : k.drawn) {
            const auto* t = p.find(w.text);
            ASSERT_TRUE(t) << w.text.toStdString();
            EXPECT_EQ(t->clip, w.box) << w.text.toStdString();
            EXPECT_EQ(t->font, page::Font::bold(40));
        }
        // The address and last party field keep their boxes however the name splits.
        EXPECT_EQ(p.find("Via Roma 1")->clip, (Box{1250, -440, 1970, -490}));
        EXPECT_EQ(p.find("RSSMRA80")->clip, (Box{855, -545, 1245, -595}));
    }
    // A name without a blank that does not fit ends with "..." in the last box.
    RecordingCanvas c;
    DocumentBoxData d;
    d.read = true;
    // 60 characters with no blank to break at.
    d.party = DocumentParty{QString(60, u'W'), {}, {}, {}, {}, {}};
    PrintDocumentBox(c, d);
    const auto& texts = c.pages().at(0).texts;
    const auto name = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text.startsWith("WWW"); });
    ASSERT_NE(name, texts.end());
    EXPECT_TRUE(name->text.endsWith("..."));
    EXPECT_EQ(name->clip, last);
    // Orders break their names at 38.
    const PartyNameLines order = SplitPartyName(QString(19, u'A') + ' ' + QString(19, u'B'), 38);
    EXPECT_EQ(order.first, QString(19, u'A'));
    EXPECT_EQ(order.rest, QString(19, u'B'));
}

TEST_F(PrintKitTest, TheDocumentBoxPrintsItsValuesOnlyForADocumentRead)
{
    // Pins the locale so the date prints in the US short form, "3/6/2026".
    LocaleProvider::Pinned locale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList labels{"Number", "Date", "Page", "Customer Code", "Customer VAT", "Customer Company"};
    DocumentBoxData d;
    d.number = "7/2026";
    d.date = DateTime(2026, 3, 6, 15, 30, 0);
    d.page = 2;
    d.pageCount = 3;
    // While read is false only the six labels and the single rect print, with no values.
    RecordingCanvas unread;
    PrintDocumentBox(unread, d);
    EXPECT_EQ(unread.pages().at(0).strings(), labels);
    EXPECT_EQ(unread.pages().at(0).rects.size(), 1u);

    d.read = true;
    RecordingCanvas c;
    PrintDocumentBox(c, d);
    const auto& p = c.pages().at(0);
    // With read set but no party, only the number, date and "page of count" follow the labels.
    EXPECT_EQ(p.strings(), labels + QStringList({"7/2026", "3/6/2026", "2 of 3"}));   // no party: no party fields
    EXPECT_EQ(p.find("2 of 3")->clip, (page::Box{855, -435, 1245, -495}));
    EXPECT_EQ(p.find("Customer Company")->box.left, 870);
    EXPECT_EQ(p.find("Customer Company")->font, page::Font::bold(30));
    EXPECT_EQ(p.find("7/2026")->font, page::Font::pt(9));
}

TEST_F(PrintKitTest, APrintCurrencyConvertsStoredAmountsAndFormatsThemItsWay)
{
    // The base currency settings the default PrintCurrency is compared against.
    company(keys::SimbVal, "€");
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    company(keys::DecVal, ".");
    company(keys::MigVal, ",");
    const PrintCurrency base;
    // A default PrintCurrency prints the converted amount as FormatCurrency prints the stored one.
    EXPECT_EQ(base.money(base.convert(Money::fromDouble(1234.5))), FormatCurrency(Money::fromDouble(1234.5)));
    PrintCurrency doc;
    doc.symbol = "CHF";
    doc.decimalSep = ",";
    doc.groupSep = "'";
    doc.decimals = 3;
    // 1234.5 times 2.0 is 2469, printed with 3 decimals, "'" between groups and "," before
    // decimals as "2'469,000", beside "CHF"; the symbol's place is left unchecked.
    doc.rate = 2.0;
    const QString printed = doc.money(doc.convert(Money::fromDouble(1234.5)));
    EXPECT_TRUE(printed.contains("2'469,000")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("CHF")) << printed.toStdString();
}
