/*
 * Tests a page-drawing canvas that works in units of a tenth of a millimetre, with y growing
 * upward so that positions down the page are negative, and boxes given as left, top, right,
 * bottom. A RecordingCanvas and printing::record keep each page's texts, lines, rects and images
 * with their pens, fonts and drawing order, and the layout tests read these directly. The paper
 * tests print jobs to PDF and inspect the file with the pdftotext, pdfinfo, pdffonts and pdftoppm
 * tools, comparing pixels and word boxes with the recorded metrics. The dialog tests swap the
 * print and preview handlers for lambdas, put the previous one back afterwards, and drive the
 * preview window through WhenModal.
 */
#include "DbFixture.h"
#include "ModalHelper.h"
#include "PdfText.h"
#include "PrintJob.h"
#include "PrintPreview.h"
#include <QtWidgets/QLabel>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <cmath>
#include <thread>

namespace {
// Pages with a title, a long wrapped note and a footer.
class SampleJob : public PrintJob {
public:
    // Page count that preparePrinting reports; tests change it between runs to get empty or long
    // jobs.
    int pages = 3;
    // Counters for each callback, so tests can tell how often the job was prepared, begun and
    // ended, and how many pages were actually drawn.
    int prepared = 0, begun = 0, ended = 0, drawn = 0;
    int preparePrinting() override { ++prepared; return pages; }
    void beginPrinting(bool) override { ++begun; }
    void endPrinting(bool) override { ++ended; }
    // The rule at -2650 runs 1850 units (185 mm) across, and the footer shows the page number
    // against the count passed in; the preview tests look for both.
    void printPage(PageCanvas& c, int page, int count) override
    {
        ++drawn;
        c.setFont(page::Font::bold(70));
        c.drawText(800, -100, QStringLiteral("Business Register"));
        c.setFont(page::Font::pt(10));
        // The box is 340 units wide and 45 high, too small for this sentence, so the ellipsis flag
        // takes effect.
        c.drawTextInBox({100, -650, 440, -695}, QStringLiteral("A very long description that cannot fit here at all"),
                        page::WordWrap | page::EndEllipsis | page::VCenter);
        c.drawLine(100, -2650, 1950, -2650);
        c.setFont(page::Font::pt(12));
        c.drawText(900, -2700, QStringLiteral("Page %1 of %2").arg(page).arg(count));
    }
};

// One page drawn by a function, for the PDF checks.
class DrawJob : public PrintJob {
public:
    // A DrawJob has one page, drawn by the stored function.
    explicit DrawJob(std::function<void(PageCanvas&)> draw) : m_draw(std::move(draw)) {}
    int preparePrinting() override { return 1; }
    void printPage(PageCanvas& c, int, int) override { m_draw(c); }

private:
    std::function<void(PageCanvas&)> m_draw;
};

// pdftotext's points in page units (tenths of a millimetre).
constexpr double kUnitsPerPoint = 254.0 / 72.0;

// Runs a command-line tool, waits up to 60 seconds and returns whatever it wrote to standard
// output by then.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QString pdfText(const QString& pdf)
{
    // -layout keeps words in their page positions, and - sends the text to standard output.
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

int pdfPages(const QString& pdf)
{
    // pdfinfo prints a Pages: line whose number is the page count; -1 means no such line appeared.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first page in grey, at dpi, cut to the given pixels (the whole page when w is 0).
QImage render(const QString& pdf, int dpi, int x = 0, int y = 0, int w = 0, int h = 0)
{
    // The PNG lives in a temporary folder that is removed on return, so the image is loaded into
    // memory before the folder goes.
    QTemporaryDir dir;
    QStringList args{QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     QStringLiteral("-r"), QString::number(dpi)};
    // Crop coordinates are pixels at the given dpi, not page units.
    if (w > 0)
        args << "-x" << QString::number(x) << "-y" << QString::number(y) << "-W" << QString::number(w) << "-H"
             << QString::number(h);
    // With -singlefile, pdftoppm writes exactly the prefix plus .png, so the file name is known in
    // advance.
    args << pdf << dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), args);
    return QImage(dir.filePath(QStringLiteral("page.png")));
}

bool dark(const QImage& img, int x, int y)
{
    // A pixel counts as ink when its grey level is below the midpoint, 128.
    return qGray(img.pixel(x, y)) < 128;
}

// Where page unit (0, 0) lands on a 254 dpi rendering (one pixel a unit): the
// pages carry a filled 100-unit square at (100, -100).
QPoint origin254(const QImage& page)
{
    // At 254 dpi one pixel is one unit. With nothing drawn above the mark, the first dark pixel in
    // a top-down, left-to-right scan is the mark's top-left corner at unit (100, -100), so 100 off
    // each coordinate gives where (0, 0) lands. A page with no ink gives (0, 0).
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (dark(page, x, y))
                return {x - 100, y - 100};
    return {};
}

void drawMark(PageCanvas& c)
{
    // The square runs from 100 to 200 across and from -100 to -200 down.
    c.fillRect({100, -100, 200, -200}, Qt::black);
}
}

TEST(PageCanvas, RecordsEveryPageWithItsTextsAndBoxes)
{
    SampleJob job;
    // record runs the whole job and returns one recorded page for each page the job reports.
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 3u);
    // beginPrinting and endPrinting wrap the whole job once, not once per page.
    EXPECT_EQ(job.begun, 1);
    EXPECT_EQ(job.ended, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1)));
        // Each page draws one rule, so exactly one line is recorded.
        ASSERT_EQ(pages[i].lines.size(), 1u);
    }
    const auto& title = pages[0].texts[0];
    EXPECT_EQ(title.text, QStringLiteral("Business Register"));
    EXPECT_EQ(title.box.left, 800);
    EXPECT_EQ(title.box.top, -100);
    // bold gives weight 700.
    EXPECT_EQ(title.font.weight, 700);
    EXPECT_FALSE(title.clipped);
    // A font given by a 70-unit cell is 70 units high.
    EXPECT_NEAR(title.box.top - title.box.bottom, 70, 1);
}

TEST(PageCanvas, EveryPageStartsWithTheSameState)
{
    // Page 1 leaves a grey pen, no brush, red text and a small font behind.
    struct LeakyJob : PrintJob {
        // Two pages: the second draws with whatever state the first left behind, unless the canvas
        // resets it between pages.
        int preparePrinting() override { return 2; }
        void printPage(PageCanvas& c, int page, int) override
        {
            if (page == 1) {
                c.setPen(Qt::gray, 3, page::Cap::Flat);
                c.setBrush(QColor());
                c.setTextColor(Qt::red);
                c.setFont(page::Font::pt(5));
            }
            c.drawBox({50, -50, 950, -480});
            c.drawText(100, -100, QStringLiteral("Text"));
        }
    } job;
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 2u);
    // The second page's box and text must carry the canvas defaults: the default pen, a white
    // fill, black text and the default font.
    const auto& box = pages[1].rects.at(0);
    EXPECT_EQ(box.pen, page::Pen());
    EXPECT_EQ(box.fill, QColor(Qt::white));
    EXPECT_EQ(pages[1].texts.at(0).color, QColor(Qt::black));
    EXPECT_EQ(pages[1].texts.at(0).font, page::Font());
}

TEST(PageCanvas, WrapsAtWordsAndEndsCutTextWithAnEllipsis)
{
    RecordingCanvas c;
    c.setFont(page::Font::pt(10));
    // 340 units wide and 45 high.
    const page::Box narrow{100, -650, 440, -695};
    const QString text = QStringLiteral("A very long description that cannot fit here at all");
    struct Case { int flags; bool ellipsis; size_t maxLines; };
    const Case cases[] = {
        {page::WordWrap | page::EndEllipsis, true, 1},   // 45 units hold one 10-point line
        {page::EndEllipsis, true, 1},
        {page::WordWrap, false, 1},
    };
    // Every case must give at least one line and no more than maxLines, an ellipsis only when
    // asked for, and no line wider than the box, with 0.01 allowed for rounding.
    for (const auto& k : cases) {
        const auto lines = c.layoutLines(narrow, text, k.flags);
        ASSERT_GE(lines.size(), 1u);
        EXPECT_LE(lines.size(), k.maxLines);
        EXPECT_EQ(lines.back().endsWith("..."), k.ellipsis) << lines.back().toStdString();
        for (const auto& l : lines)
            EXPECT_LE(c.textWidth(l), narrow.width() + 0.01) << l.toStdString();
    }
    // A tall box shows every word, wrapped, and no ellipsis.
    const auto lines = c.layoutLines({100, -650, 440, -1200}, text, page::WordWrap | page::EndEllipsis);
    EXPECT_GT(lines.size(), 1u);
    QStringList joined;
    for (const auto& l : lines)
        joined << l;
    // Joining the wrapped lines with single spaces gives back the text, so wrapping breaks only at
    // spaces and drops no word.
    EXPECT_EQ(joined.join(' '), text);
    // Text that fits is left alone.
    EXPECT_EQ(c.layoutLines(narrow, "Short", page::EndEllipsis).front(), QStringLiteral("Short"));
}

// The quick answer to whether a text fits never differs from measuring it:
// texts of wide, narrow and kerned letters, at widths on either side of
// their own, in the sizes the printouts use.
TEST(PageCanvas, FitsWithinAgreesWithTheMeasuredWidth)
{
    // fitsWithin must agree with comparing textWidth against the width even at the boundary: 0.01
    // either side of the text's own width, zero for the empty text, and far above it.
    RecordingCanvas c;
    const QStringList texts = {"1,234.00 pcs", "WWWWWWWW", "AVAVAVAV To.Ty", "iiiiiiii", "ART-000123",
                               "Caff\u00e8 \u20ac", "tab\there", "", "M", "LTAWAYVAT.,;"};
    for (const page::Font& f : {page::Font::pt(6), page::Font::pt(8), page::Font::pt(10, 700), page::Font::pt(12)}) {
        c.setFont(f);
        for (const QString& t : texts) {
            const double w = c.textWidth(t);
            for (const double width : {0.0, w - 1, w - 0.01, w, w + 0.01, w * 1.05, w * 1.2, w * 2 + 10})
                EXPECT_EQ(c.fitsWithin(t, width), w <= width) << t.toStdString() << " at " << width;
        }
    }
}

TEST(PageCanvas, EachTextModePlacesItsLinesInTheBox)
{
    RecordingCanvas c;
    c.setFont(page::Font::pt(9));
    // Line height of the 9-point font, the step from one line of a block to the next.
    const double lh = c.lineHeight();
    const page::Box box{100, -100, 900, -300};   // 800 wide, 200 high
    // 200 W's, far wider than the 800-unit box.
    const QString tooWide = QString(200, u'W');
    enum H { Left, Centre, Right };
    enum V { Top, Middle, Low };
    struct Case {
        const char* name;
        int flags;
        QString text;
        QStringList lines;   // as drawn; empty: the text itself, one line
        H h;
        V v;
    };
    // What a centred line should show for the too-wide text, taken from the layout itself and
    // checked to end in an ellipsis.
    const QString ellipsed = c.layoutLines(box, tooWide, page::CentredLine).front();
    ASSERT_TRUE(ellipsed.endsWith("...")) << ellipsed.toStdString();
    const Case cases[] = {
        {"centred line", page::CentredLine, "Number", {}, Centre, Middle},
        {"left line", page::LeftLine, "Number", {}, Left, Middle},
        {"right line", page::RightLine, "12.50", {}, Right, Middle},
        {"centred top line", page::CentredTopLine, "Via Roma", {}, Centre, Top},
        {"left top line", page::LeftTopLine, "Bank", {}, Left, Top},
        {"right top line", page::RightTopLine, "Riga", {}, Right, Top},
        {"centred bottom line", page::CentredBottomLine, "T1", {}, Centre, Low},
        {"caption", page::Caption, "Amount", {}, Centre, Middle},
        {"centred plain line", page::CentredPlainLine, "Name", {}, Centre, Top},
        {"plain line", page::PlainLine, "BUYER", {}, Left, Top},
        {"free text", page::FreeText, "Line one\r\nLine two", {"Line one", "Line two"}, Left, Top},
        {"centred lines", page::CentredLines, "Green tea\nin bags of fifty", {"Green tea", "in bags of fifty"}, Centre, Top},
        {"wrapped centred starts at the top", page::WrappedCentred, "one two\nthree", {"one two", "three"}, Centre, Top},
        {"wrapped left starts at the top", page::WrappedLeft, "one two\nthree", {"one two", "three"}, Left, Top},
        {"a single line joins its lines", page::CentredLine, "A\nB", {"A B"}, Centre, Middle},
        {"the centred line ends too long a text", page::CentredLine, tooWide, {ellipsed}, Centre, Middle},
        {"a caption never ends it", page::Caption, tooWide, {tooWide}, Centre, Middle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh canvas for each case, so it holds one page with only that case's texts.
        RecordingCanvas r;
        r.setFont(page::Font::pt(9));
        r.drawTextInBox(box, k.text, k.flags);
        ASSERT_EQ(r.pages().size(), 1u);
        const auto& texts = r.pages()[0].texts;
        const QStringList expected = k.lines.isEmpty() ? QStringList{k.text} : k.lines;
        ASSERT_EQ(texts.size(), size_t(expected.size()));
        // The first line's expected top depends on the mode. Top puts it at box.top. Middle
        // centres the whole block, so one line of height lh starts at -100 - (200 - lh) / 2. Low
        // puts the block's bottom on box.bottom, so its top is one block height above. Each later
        // line sits lh lower.
        const double block = lh * expected.size();
        const double firstTop = k.v == Top ? box.top : k.v == Middle ? box.top - (box.height() - block) / 2
                                                                    : box.bottom + block;
        for (int i = 0; i < expected.size(); ++i) {
            const auto& t = texts[size_t(i)];
            EXPECT_EQ(t.text, expected[i]);
            // Every mode clips its lines to the box.
            EXPECT_TRUE(t.clipped);
            EXPECT_EQ(t.clip, box);
            EXPECT_NEAR(t.box.top, firstTop - i * lh, 1.0) << i;
            const double w = r.textWidth(t.text);
            // Each line is placed by its own width: at box.left, at box.right - w, or centred at
            // box.left + (800 - w) / 2.
            const double left = k.h == Left ? box.left : k.h == Right ? box.right - w : box.left + (box.width() - w) / 2;
            EXPECT_NEAR(t.box.left, left, 1.0) << i;
        }
    }
}

TEST(PageCanvas, RecordsShapesWithTheirPensFillsAndOrder)
{
    RecordingCanvas c;
    // A 3-unit black pen with flat caps, for the line.
    c.setPen(Qt::black, 3, page::Cap::Flat);
    c.drawLine(350, -205, 350, -340);
    c.setPen(QColor(196, 196, 196));
    c.drawRoundBox({50, -50, 950, -480}, 100, 100);
    c.setPen(Qt::black);
    c.drawBox({50, -400, 1247, -747});
    // An invalid colour as the brush means no fill, so the next box is hollow.
    c.setBrush(QColor());
    c.drawBox({60, -410, 70, -420});
    // fillRect records a filled rect with no outline, whatever the pen.
    c.fillRect({1100, -100, 1103, -200}, Qt::black);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    c.drawImage({50, -50, 430, -270}, logo);
    c.drawImage({0, 0, 10, -10}, QImage());   // nothing to draw

    const auto& p = c.pages().at(0);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0].pen, (page::Pen{Qt::black, 3, page::Cap::Flat}));
    // Four rects, in order: the round box, the white box, the hollow box and the filled bar.
    ASSERT_EQ(p.rects.size(), 4u);
    EXPECT_EQ(p.rects[0].box, (page::Box{50, -50, 950, -480}));
    EXPECT_EQ(p.rects[0].pen.color, QColor(196, 196, 196));
    EXPECT_EQ(p.rects[0].ellipseWidth, 100);
    EXPECT_EQ(p.rects[0].fill, QColor(Qt::white));
    EXPECT_EQ(p.rects[1].fill, QColor(Qt::white));
    EXPECT_TRUE(p.rects[1].outlined);
    EXPECT_EQ(p.rects[1].ellipseWidth, 0);
    EXPECT_FALSE(p.rects[2].fill.isValid());   // a hollow box
    EXPECT_FALSE(p.rects[3].outlined);
    EXPECT_EQ(p.rects[3].fill, QColor(Qt::black));
    ASSERT_EQ(p.images.size(), 1u);
    EXPECT_EQ(p.images[0].box, (page::Box{50, -50, 430, -270}));
    EXPECT_EQ(p.images[0].size, QSize(40, 20));
    // Drawing order: the line first, the image last.
    EXPECT_LT(p.lines[0].order, p.rects[0].order);
    EXPECT_LT(p.rects[1].order, p.rects[2].order);
    EXPECT_LT(p.rects[3].order, p.images[0].order);
}

TEST(PageCanvas, OnPaperAWhiteBoxHidesWhatItCoversAndBarsHaveTheirExactWidth)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("shapes.pdf");
    DrawJob job([](PageCanvas& c) {
        drawMark(c);
        // A 5-unit horizontal line from 300 to 1000 at y -500, crossed by a box from 500 to 800
        // that is drawn after it.
        c.setPen(Qt::black, 5);
        c.drawLine(300, -500, 1000, -500);
        c.setPen(Qt::black, 1);
        c.drawBox({500, -400, 800, -600});            // drawn later: hides the middle of the line
        c.setPen(Qt::black, 3, page::Cap::Flat);
        c.drawLine(1200, -400, 1200, -600);           // a 3-unit bar, flat ends
        // A filled bar 3 units wide, from 1300 to 1303, to set beside the line-drawn one.
        c.fillRect({1300, -400, 1303, -600}, Qt::black);
    });
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    const QImage page = render(pdf, 254);
    ASSERT_FALSE(page.isNull());
    const QPoint o = origin254(page);
    // Ink shows left and right of the box and not under it at x 650, since the box's white fill is
    // painted over the line.
    EXPECT_TRUE(dark(page, o.x() + 400, o.y() + 500));
    EXPECT_FALSE(dark(page, o.x() + 650, o.y() + 500));   // under the box
    EXPECT_TRUE(dark(page, o.x() + 900, o.y() + 500));

    // At 2540 dpi a unit is ten pixels: the bars are 30 pixels wide, and the
    // flat-capped one is exactly 200 units long.
    for (int x : {1200, 1300}) {
        SCOPED_TRACE(x);
        // The crop starts 10 units left of the bar and 10 units above its top at -400, at ten
        // pixels a unit, and spans 20 by 220 units; row 1100 is y -500, the middle of the bar.
        const QImage bar = render(pdf, 2540, (o.x() + x - 10) * 10, (o.y() + 390) * 10, 200, 2200);
        ASSERT_FALSE(bar.isNull());
        int wide = 0, tall = 0;
        for (int px = 0; px < bar.width(); ++px)
            wide += dark(bar, px, 1100);
        // Column 100 is x 1200, the line's centre; column 115 is x 1301.5, the middle of the
        // filled bar.
        const int column = x == 1200 ? 100 : 115;
        for (int py = 0; py < bar.height(); ++py)
            tall += dark(bar, column, py);
        EXPECT_NEAR(wide, 30, 1);
        // 2000 pixels is 200 units, the distance from -400 to -600, so the flat caps add nothing
        // past the ends.
        EXPECT_NEAR(tall, 2000, 2);
    }
}

TEST(PageCanvas, MetricsOfTheRecordingAgreeWithThePdf)
{
    const QStringList words{"Situation", "Quantity", "WWWW", "illicit"};
    const page::Font fonts[] = {page::Font::pt(9), page::Font::pt(12), page::Font::bold(40), page::Font::bold(70)};
    QTemporaryDir dir;
    const QString pdf = dir.filePath("metrics.pdf");
    // Words sit 450 units apart across and 200 units lower for each font; the checks below read
    // the PDF's words in that same order, font by font.
    DrawJob job([&](PageCanvas& c) {
        for (int f = 0; f < 4; ++f) {
            c.setFont(fonts[f]);
            for (int w = 0; w < words.size(); ++w)
                c.drawText(100 + 450 * w, -200 - 200 * f, words[w]);
        }
    });
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    // pdftotext gives each word's box in points.
    const std::vector<PdfWord> found = PdfWords(pdf);
    ASSERT_EQ(found.size(), size_t(4 * words.size()));
    RecordingCanvas rec;
    for (int f = 0; f < 4; ++f) {
        rec.setFont(fonts[f]);
        for (int w = 0; w < words.size(); ++w) {
            const PdfWord& m = found[size_t(f * words.size() + w)];
            SCOPED_TRACE(m.text.toStdString());
            ASSERT_EQ(m.text, words[w]);
            // Word box sizes come in points and are converted to units. Width must match within 1
            // unit plus 1 %, and height within 1 unit plus 3 %.
            const double width = (m.xMax - m.xMin) * kUnitsPerPoint;
            const double height = (m.yMax - m.yMin) * kUnitsPerPoint;
            EXPECT_NEAR(width, rec.textWidth(words[w]), 1 + rec.textWidth(words[w]) * 0.01);
            EXPECT_NEAR(height, rec.lineHeight(), 1 + rec.lineHeight() * 0.03);
            // Each word starts where it was put: 450 units after the one before.
            if (w > 0)
                EXPECT_NEAR((m.xMin - found[size_t(f * words.size() + w - 1)].xMin) * kUnitsPerPoint, 450, 0.5);
        }
        // The recorded line height is exactly ascent plus descent.
        EXPECT_NEAR(rec.ascent() + rec.descent(), rec.lineHeight(), 1e-9);
    }
    // Cell-height fonts have that cell; point fonts have the em they name plus the face's leading.
    rec.setFont(page::Font::bold(40));
    EXPECT_NEAR(rec.lineHeight(), 40, 0.3);
    rec.setFont(page::Font::pt(72));
    // 72 points is one inch, or 254 units, and the face's leading multiplies it by about 1.117.
    EXPECT_NEAR(rec.lineHeight(), 254 * 1.117, 3);
}

// On paper too, each line of a centred text is centred on its own, not as a block.
TEST(PageCanvas, EachLineOfACentredTextIsCentredOnItsOwnInThePdf)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("centred.pdf");
    // 1200 units wide, with its centre at x 900.
    const page::Box box{300, -300, 1500, -600};
    DrawJob job([&](PageCanvas& c) {
        c.setFont(page::Font::pt(12));
        // This marker is the PDF's first word; its left edge shows how far PDF coordinates are
        // shifted from page units.
        c.drawText(box.left, -100, QStringLiteral("Mark"));   // where the box's left edge lands
        c.drawBox(box);
        c.drawTextInBox(box, QStringLiteral("Green tea\nin bags of fifty"), page::CentredLines);
    });
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    const std::vector<PdfWord> words = PdfWords(pdf);
    ASSERT_FALSE(words.empty());
    ASSERT_EQ(words.front().text, QStringLiteral("Mark"));
    // The words of each line of the box, from the first word's left to the last one's right.
    struct Line {
        QStringList words;
        double left, right, top;
    };
    std::vector<Line> lines;
    // Words after the marker join the current line when their top lies within one point of that
    // line's; each line keeps its first word's left edge and its last word's right edge.
    for (size_t i = 1; i < words.size(); ++i) {
        const PdfWord& w = words[i];
        if (lines.empty() || std::abs(w.yMin - lines.back().top) > 1)
            lines.push_back({{}, w.xMin, w.xMax, w.yMin});
        lines.back().words << w.text;
        lines.back().right = w.xMax;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].words.join(u' '), QStringLiteral("Green tea"));
    EXPECT_EQ(lines[1].words.join(u' '), QStringLiteral("in bags of fifty"));
    // Offset in units between the marker's PDF position and box.left; subtracting it from each
    // line's measured centre puts that centre in page units.
    const double leftEdge = words.front().xMin * kUnitsPerPoint - box.left;
    for (const Line& l : lines) {
        SCOPED_TRACE(l.words.join(u' ').toStdString());
        const double centre = (l.left + l.right) / 2 * kUnitsPerPoint - leftEdge;
        // Each line's own centre must lie within 3 units of 900, whatever its width.
        EXPECT_NEAR(centre, (box.left + box.right) / 2.0, 3);
    }
}

TEST(PageCanvas, PdfCarriesTheTextInLiberationSansOnA4)
{
    QTemporaryDir dir;
    const QString pdf = dir.path() + "/sample.pdf";
    SampleJob job;
    ASSERT_TRUE(printing::printToPdf(job, pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Business Register"));
    EXPECT_TRUE(text.contains("Page 3 of 3"));
    // pdffonts lists the fonts used in the file, and this face must be among them.
    EXPECT_TRUE(run("pdffonts", {pdf}).contains("LiberationSans"));
    const QString info = QString::fromUtf8(run("pdfinfo", {pdf}));
    EXPECT_TRUE(info.contains("A4")) << info.toStdString();
    EXPECT_EQ(pdfPages(pdf), 3);
}

TEST(PageCanvas, ThePrintDialogsPageRangeIsHonoured)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("range.pdf");
    SampleJob job;
    // setPrintDialogHandler returns the previous handler, which is put back after the print. This
    // one acts as a user choosing page 2 only, printed to a PDF file.
    auto old = printing::setPrintDialogHandler([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(2, 2);
        return true;
    });
    const auto outcome = printing::print(job, nullptr);
    printing::setPrintDialogHandler(old);
    EXPECT_EQ(outcome.status, printing::Outcome::Printed);
    // Only the chosen page is printed, yet the count passed to printPage stays the job's 3.
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Page 2 of 3")) << text.toStdString();
    EXPECT_FALSE(text.contains("Page 1 of 3"));
}

TEST(PageCanvas, AFileThatCannotBeWrittenIsAFailureWithItsReason)
{
    QTemporaryDir dir;
    // The folder does not exist, so the PDF cannot be opened for writing.
    const QString missing = dir.filePath("no such folder/out.pdf");
    SampleJob job;
    auto outcome = printing::printToPdf(job, missing);
    EXPECT_EQ(outcome.status, printing::Outcome::Failed);
    EXPECT_FALSE(outcome);
    // The error names both the path and the system's reason.
    EXPECT_TRUE(outcome.error.contains(missing)) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains("No such file or directory")) << outcome.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    // The same through the print dialog, told to print to that file; the caller says so.
    auto old = printing::setPrintDialogHandler([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(missing);
        return true;
    });
    outcome = printing::print(job, nullptr);
    printing::setPrintDialogHandler(old);
    EXPECT_TRUE(outcome.failed());
    MessageRecorder messages;
    printing::reportFailure(outcome, nullptr);
    // A cancelled outcome is not reported, so only the failure leaves a message.
    printing::reportFailure({printing::Outcome::Cancelled, {}}, nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("Printing failed: cannot write ")) << messages.messages[0].text.toStdString();
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
}

TEST(PageCanvas, CancelledDialogsPrintNothingAndThePreviewRendersItsPages)
{
    SampleJob job;
    // A dialog that returns false counts as a cancel, and the job never begins.
    auto old = printing::setPrintDialogHandler([](QPrinter&) { return false; });
    EXPECT_EQ(printing::print(job, nullptr).status, printing::Outcome::Cancelled);
    EXPECT_EQ(job.begun, 0);
    // With the dialog accepted, a job of zero pages gives NothingToPrint.
    job.pages = 0;
    printing::setPrintDialogHandler([](QPrinter&) { return true; });
    EXPECT_EQ(printing::print(job, nullptr).status, printing::Outcome::NothingToPrint);

    job.pages = 2;
    QTemporaryDir dir;
    // The preview handler receives the printer, set to A4 portrait, and a function that renders
    // the job onto it. Here it renders into a PDF and returns false, and the outcome is Previewed.
    auto oldPreview = printing::setPreviewHandler([&](QPrinter& p, const std::function<void(QPrinter&)>& render) {
        EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Portrait);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.path() + "/preview.pdf");
        render(p);
        return false;
    });
    EXPECT_EQ(printing::preview(job, nullptr).status, printing::Outcome::Previewed);
    EXPECT_TRUE(pdfText(dir.path() + "/preview.pdf").contains("Page 2 of 2"));
    printing::setPreviewHandler(oldPreview);
    printing::setPrintDialogHandler(old);
}

TEST(PageCanvas, OnAScreenTooShortForAReadablePageThePreviewOpensAtThePageWidth)
{
    // The test screen is 600 pixels high: a whole page there draws list rows
    // a few pixels high.
    SampleJob job;
    double opened = 0, whole = 0;
    auto armed = WhenModal<PrintPreviewDialog>([&](PrintPreviewDialog* w) {
        // The window fits the short test screen and opens in fit-width mode.
        EXPECT_LT(w->height(), 1000);
        EXPECT_EQ(w->zoomMode(), PrintPreviewDialog::Zoom::FitWidth);
        opened = w->zoomFactor();
        w->action(PrintPreviewDialog::FitPage)->trigger();
        whole = w->zoomFactor();
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    EXPECT_EQ(printing::preview(job, nullptr).status, printing::Outcome::Previewed);
    // Fitting the width enlarges the page by more than 30 % over fitting the whole page.
    EXPECT_GT(opened, whole * 1.3);
}

TEST(PageCanvas, ThePreviewDrawsOnlyThePageOnShowWhereThePrinterWouldDrawIt)
{
    // Thousands of pages open at once: none is drawn before it is shown.
    SampleJob job;
    // 5000 pages, so drawing them all up front would show in the drawn counter.
    job.pages = 5000;
    QPrinter printer(QPrinter::HighResolution);
    // A4 portrait, as the preview's printer is, so the top of the printable area can be read in
    // millimetres.
    printing::forceA4Portrait(printer);
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    QStringList seen;
    int drawnAtOpen = 0;
    int lineRow = -1, expectedRow = 0;
    auto armed = WhenModal<PrintPreviewDialog>([&](PrintPreviewDialog* w) {
        drawnAtOpen = job.drawn;
        seen << w->pageText();
        w->action(PrintPreviewDialog::LastPage)->trigger();
        seen << w->pageText();
        // The sheet on show: the rule across the page at 265 mm below the
        // printable area's top, as on paper.
        QImage sheet;
        // The sheet is the pixmap of whichever label shows one.
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->pixmap().isNull())
                sheet = l->pixmap().toImage();
        ASSERT_FALSE(sheet.isNull());
        // When the environment variable is set, the sheet is saved to the path it names, for
        // inspection.
        if (const QByteArray out = qgetenv("VORNA_PREVIEW_SHEET"); !out.isEmpty())
            sheet.save(QString::fromLocal8Bit(out));
        // The sheet's pixel width stands for the 210 mm width of A4.
        const double perMm = sheet.width() / 210.0;
        // The rule at -2650 units is 265 mm below the printable area's top, which itself lies
        // printable.top() mm below the paper's edge.
        expectedRow = int(std::lround((printable.top() + 265.0) * perMm));
        // Finds the row with the longest run of pixels darker than grey 224; that row is the rule,
        // 1850 units or 185 mm long.
        int longest = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            int run = 0, best = 0;
            for (int x = 0; x < sheet.width(); ++x) {
                run = qGray(sheet.pixel(x, y)) < 224 ? run + 1 : 0;
                best = std::max(best, run);
            }
            if (best > longest) {
                longest = best;
                lineRow = y;
            }
        }
        EXPECT_NEAR(longest, 185.0 * perMm, 3);
        w->action(PrintPreviewDialog::Close)->trigger();
    });
    EXPECT_EQ(printing::preview(job, nullptr).status, printing::Outcome::Previewed);
    // Opening draws at most two pages, and the whole session at most four, out of 5000.
    EXPECT_LE(drawnAtOpen, 2);
    EXPECT_LE(job.drawn, 4);
    EXPECT_EQ(seen, QStringList({"Page 1 of 5000", "Page 5000 of 5000"}));
    EXPECT_NEAR(lineRow, expectedRow, 2);
}

TEST(PageCanvas, ThePreviewWindowTurnsPagesZoomsAndPrintsThroughThePrintDialog)
{
    SampleJob job;
    QTemporaryDir dir;
    int dialogs = 0;
    // Counts the print dialogs that the preview's Print action leads to, and sends that print to a
    // PDF.
    auto old = printing::setPrintDialogHandler([&](QPrinter& p) {
        ++dialogs;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath("printed.pdf"));
        return true;
    });
    QStringList seen;
    bool zoomed = false;
    auto armed = WhenModal<PrintPreviewDialog>([&](PrintPreviewDialog* w) {
        seen << w->pageText();
        // Previous is disabled on the first page, and Next on the last.
        EXPECT_FALSE(w->action(PrintPreviewDialog::PreviousPage)->isEnabled());
        w->action(PrintPreviewDialog::NextPage)->trigger();
        seen << w->pageText();
        w->action(PrintPreviewDialog::LastPage)->trigger();
        seen << w->pageText();
        EXPECT_FALSE(w->action(PrintPreviewDialog::NextPage)->isEnabled());
        w->action(PrintPreviewDialog::FirstPage)->trigger();
        seen << w->pageText();
        const double before = w->zoomFactor();
        w->action(PrintPreviewDialog::ZoomIn)->trigger();
        zoomed = w->zoomFactor() > before;
        // Saves a screenshot of the window when the environment variable names a file.
        if (const QByteArray shot = qgetenv("VORNA_PREVIEW_PNG"); !shot.isEmpty())
            w->grab().save(QString::fromLocal8Bit(shot));
        w->action(PrintPreviewDialog::Print)->trigger();
    });
    const auto outcome = printing::preview(job, nullptr);
    printing::setPrintDialogHandler(old);
    EXPECT_EQ(seen, QStringList({"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 1 of 3"}));
    EXPECT_TRUE(zoomed);
    // Print closed the preview, ended its job, then ran a print with its dialog.
    EXPECT_EQ(outcome.status, printing::Outcome::Printed);
    EXPECT_EQ(dialogs, 1);
    // The job was prepared and ended twice: once for the preview and once for the print.
    EXPECT_EQ(job.prepared, 2);
    EXPECT_EQ(job.ended, 2);
    EXPECT_EQ(pdfPages(dir.filePath("printed.pdf")), 3);

    // A caller's own reprint runs instead, and its outcome is the preview's.
    auto armed2 =
        WhenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) { w->action(PrintPreviewDialog::Print)->trigger(); });
    int reprints = 0;
    // A reprint function passed to preview runs in place of the print dialog, and its outcome
    // becomes preview's result.
    const auto own = printing::preview(job, nullptr, [&] {
        ++reprints;
        return printing::Outcome{printing::Outcome::Failed, QStringLiteral("out of paper")};
    });
    EXPECT_EQ(reprints, 1);
    EXPECT_EQ(own.error, QStringLiteral("out of paper"));
    // Close prints nothing.
    auto armed3 =
        WhenModal<PrintPreviewDialog>([](PrintPreviewDialog* w) { w->action(PrintPreviewDialog::Close)->trigger(); });
    EXPECT_EQ(printing::preview(job, nullptr).status, printing::Outcome::Previewed);
    // Close runs no print dialog, so the count stays at one.
    EXPECT_EQ(dialogs, 1);
}

// Widths are kept per font once measured: measured again and again in fonts
// set by turns, each text has its own font's width, as a canvas that never
// met another font measures it.
TEST(PageCanvas, KeptWidthsBelongToTheirFont)
{
    // Point, cell-height and unit fonts, plus two fonts that differ only in weight, so a width
    // kept under the wrong font would show.
    const page::Font fonts[] = {page::Font::pt(10), page::Font::pt(8), page::Font::bold(45), page::Font::units(70),
                                page::Font::pt(10, 700)};
    const QStringList texts = {"Quantity", "WWW", "iii", "", "12,345.67"};
    // Each font alone on a thread of its own, where nothing was kept before.
    std::vector<std::vector<double>> alone;
    for (const page::Font& f : fonts) {
        std::vector<double> w;
        // The thread captures w and f by reference and is joined at once, so both outlive it.
        std::thread([&] {
            RecordingCanvas c;
            c.setFont(f);
            for (const QString& t : texts)
                w.push_back(c.textWidth(t));
        }).join();
        alone.push_back(w);
    }
    RecordingCanvas c;
    // The font changes before every measurement, three rounds over, so kept widths are reused
    // across font changes and must still match exactly.
    for (int round = 0; round < 3; ++round)
        for (int t = 0; t < texts.size(); ++t)
            for (size_t f = 0; f < std::size(fonts); ++f) {
                c.setFont(fonts[f]);
                EXPECT_EQ(c.textWidth(texts[t]), alone[f][size_t(t)]) << f << " " << texts[t].toStdString();
            }
    EXPECT_GT(alone[0][1], alone[1][1]);   // 10 points are wider than 8
    EXPECT_GT(alone[4][0], alone[0][0]);   // and bold wider than regular
}
