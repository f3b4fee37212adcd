#include "ModalHelper.h"
#include "PrintJob.h"
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

namespace {
// Three pages with a title, a long wrapped note and a footer.
class SampleJob : public PrintJob {
public:
    int pages = 3;
    int begun = 0, ended = 0;
    int preparePrinting() override { return pages; }
    void beginPrinting(bool) override { ++begun; }
    void endPrinting(bool) override { ++ended; }
    void printPage(PageCanvas& c, int page, int count) override
    {
        c.setFont(page::Font::units(70, 700));
        c.drawText(800, -100, QStringLiteral("Business Register"));
        c.setFont(page::Font::pt(10));
        c.drawTextInBox({100, -650, 440, -695}, QStringLiteral("A very long description that cannot fit here at all"),
                        page::WordWrap | page::EndEllipsis | page::VCenter);
        c.drawLine(100, -2650, 1950, -2650);
        c.setFont(page::Font::pt(12));
        c.drawText(900, -2700, QStringLiteral("Page %1 of %2").arg(page).arg(count));
    }
};

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

TEST(PageCanvas, RecordsEveryPageWithItsTextsAndBoxes)
{
    SampleJob job;
    const auto pages = printing::record(job);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(job.begun, 1);
    EXPECT_EQ(job.ended, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1)));
        ASSERT_EQ(pages[i].lines.size(), 1u);
    }
    const auto& title = pages[0].texts[0];
    EXPECT_EQ(title.text, QStringLiteral("Business Register"));
    EXPECT_EQ(title.box.left, 800);
    EXPECT_EQ(title.box.top, -100);
    EXPECT_EQ(title.font.weight, 700);
    // A 70-unit font has a line about 70 units high.
    EXPECT_NEAR(title.box.top - title.box.bottom, 70, 12);
}

TEST(PageCanvas, WrapsAtWordsAndEndsCutTextWithAnEllipsis)
{
    RecordingCanvas c;
    c.setFont(page::Font::pt(10));
    const page::Box narrow{100, -650, 440, -695};
    const QString text = QStringLiteral("A very long description that cannot fit here at all");
    struct Case { int flags; bool ellipsis; size_t maxLines; };
    const Case cases[] = {
        {page::WordWrap | page::EndEllipsis, true, 1},   // 45 units hold one 10-point line
        {page::EndEllipsis, true, 1},
        {page::WordWrap, false, 1},
    };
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
    EXPECT_EQ(joined.join(' '), text);
    // Text that fits is left alone.
    EXPECT_EQ(c.layoutLines(narrow, "Short", page::EndEllipsis).front(), QStringLiteral("Short"));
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
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    fonts.waitForFinished(30000);
    EXPECT_TRUE(fonts.readAllStandardOutput().contains("LiberationSans"));
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains("A4")) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+3")));
}

TEST(PageCanvas, PrinterAndRecordingMeasureAlike)
{
    RecordingCanvas rec;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QTemporaryDir dir;
    printer.setOutputFileName(dir.path() + "/m.pdf");
    QPainter painter(&printer);
    PainterCanvas pc(painter);
    for (const auto& f : {page::Font::pt(6), page::Font::pt(12), page::Font::units(45, 700)}) {
        rec.setFont(f);
        pc.setFont(f);
        const QString s = QStringLiteral("Situation of Rossi Mario & Figli S.p.A.");
        EXPECT_NEAR(pc.textWidth(s), rec.textWidth(s), rec.textWidth(s) * 0.02);
    }
}

TEST(PageCanvas, CancelledDialogsPrintNothingAndThePreviewRendersItsPages)
{
    SampleJob job;
    auto old = printing::setPrintDialogHandler([](QPrinter&) { return false; });
    EXPECT_FALSE(printing::print(job, nullptr));
    EXPECT_EQ(job.begun, 0);
    job.pages = 0;
    printing::setPrintDialogHandler([](QPrinter&) { return true; });
    EXPECT_FALSE(printing::print(job, nullptr));   // nothing to print starts nothing

    job.pages = 2;
    QTemporaryDir dir;
    auto oldPreview = printing::setPreviewHandler([&](QPrinter& p, const std::function<void(QPrinter&)>& render) {
        EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Portrait);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.path() + "/preview.pdf");
        render(p);
    });
    EXPECT_TRUE(printing::preview(job, nullptr));
    EXPECT_TRUE(pdfText(dir.path() + "/preview.pdf").contains("Page 2 of 2"));
    printing::setPreviewHandler(oldPreview);
    printing::setPrintDialogHandler(old);
}

TEST(PageCanvas, ThePreviewWindowFitsTheScreenAndTurnsThePages)
{
    SampleJob job;
    QStringList pagesSeen;
    bool fits = false, sawPrint = false;
    WhenModal<QDialog>([&](QDialog* w) {
        const QRect avail = w->screen()->availableGeometry();
        fits = avail.contains(w->frameGeometry());
        auto* page = w->findChild<QLabel*>(QStringLiteral("PreviewPage"));
        const auto action = [w](const char* name) { return w->findChild<QAction*>(QLatin1String(name)); };
        ASSERT_TRUE(page);
        sawPrint = action("PreviewPrint") != nullptr;
        pagesSeen << page->text();
        EXPECT_FALSE(action("PreviewPrevious")->isEnabled());
        action("PreviewNext")->trigger();
        pagesSeen << page->text();
        action("PreviewLast")->trigger();
        pagesSeen << page->text();
        EXPECT_FALSE(action("PreviewNext")->isEnabled());
        action("PreviewFirst")->trigger();
        pagesSeen << page->text();
        action("PreviewClose")->trigger();
    });
    EXPECT_TRUE(printing::preview(job, nullptr));
    EXPECT_TRUE(fits);
    EXPECT_TRUE(sawPrint);
    EXPECT_EQ(pagesSeen, (QStringList{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 1 of 3"}));
    EXPECT_EQ(job.ended, 1);
}
