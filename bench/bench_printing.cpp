// The page-drawing layer on a dense printout: pages of 38 rows of seven cells,
// each measured and drawn as the invoice rows are (fitted, else smaller and
// wrapped), onto the recording canvas and into a PDF file.
#include "PrintKit.h"
#include "PrintPreview.h"
#include <QtGui/QPainter>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace {
// A printout of m_rows rows, each drawn as seven cells of numbers and one long description, used
// by every benchmark here.
class DenseJob : public RowsPrintJob {
public:
    explicit DenseJob(int rows) : m_rows(rows) {}
    Layout layout() const override { return {38, -650, 50}; }
    int collectRows() override { return m_rows; }
    void printHeader(PageCanvas& c, int, int) override { PrintReportLetterhead(c, QStringLiteral("Items List")); }
    void printRow(PageCanvas& c, int row, int top) override
    {
        // Eight column edges bound seven cells: cell k runs from edges[k]+10 to edges[k+1]-10, so
        // cell 0 spans 70 to 290.
        static const int edges[] = {60, 300, 800, 1000, 1247, 1450, 1800, 1967};
        c.setFont(page::Font::pt(7.5));
        for (int k = 0; k < 7; ++k) {
            // Only column 1 carries a long text that must be fitted; the others are short, e.g.
            // row 3, column 2 gives "23.22".
            const QString text = k == 1 ? QStringLiteral("Product %1 with a description long enough to wrap").arg(row)
                                        : QStringLiteral("%1.%2").arg(row * 7 + k).arg(k * 11);
            const page::Box box{edges[k] + 10, top, edges[k + 1] - 10, top - 40};
            // The text is fitted to the box width, with the 6 pt font as the smaller fallback, as
            // the invoice rows are.
            DrawFitted(c, box, text, box.width(), page::CentredLine, page::Font::pt(6));
        }
        // The separator sits 5 units under the cell boxes, whose bottom is top - 40.
        c.drawLine(50, top - 45, 1980, top - 45);
    }
    void printFooter(PageCanvas& c, int page, int count) override
    {
        c.setFont(page::Font::pt(10));
        c.drawTextInBox({50, -2750, 1980, -2800}, PageOfText(page, count), page::Caption);
    }

private:
    int m_rows;
};

void Record(benchmark::State& state)
{
    // The argument counts pages, so 38 rows per page gives, e.g., 380 rows for 10 pages.
    DenseJob job(int(state.range(0)) * 38);
    for (auto _ : state)
        benchmark::DoNotOptimize(printing::record(job));
    state.counters["pages"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Record)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void Pdf(benchmark::State& state)
{
    // Each run writes the same file, and the temporary folder is removed when the benchmark ends.
    QTemporaryDir dir;
    DenseJob job(int(state.range(0)) * 38);
    for (auto _ : state)
        printing::printToPdf(job, dir.filePath(QStringLiteral("dense.pdf")));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Pdf)->Arg(10)->Unit(benchmark::kMillisecond);

// The preview window opened on a printout of so many pages, until it can show.
void Preview(benchmark::State& state)
{
    const int pages = int(state.range(0));
    DenseJob job(pages * 38);
    for (auto _ : state) {
        // The job is prepared on every pass because the window's callback calls printPage
        // directly.
        job.preparePrinting();
        PrintPreviewDialog window(
            pages,
            [&](QPainter& painter, int n) {
                // The window hands in a painter for each page, and the canvas is reset before page
                // n is drawn.
                PainterCanvas canvas(painter);
                canvas.reset();
                job.printPage(canvas, n, pages);
            },
            {});
        // Only building the window is measured; no event loop runs.
        benchmark::DoNotOptimize(window.pageCount());
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(Preview)->Arg(10)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; otherwise offscreen lets it run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
