// The items view's printouts and import on the generated shop (100,000
// items, 1,000,000 movement rows, seed 42): the job data of the price list,
// the warehouse value and the item list over every item, every item exported
// to CSV and to XML, and the CSV import
// of 100,000 lines with its progress dialog, with how much the process grew
// while importing (it should not: one line is held at a time). Each figure is
// taken several times: read the median (the machine may be shared).
#include "ArticoliExport.h"
#include "ArticoliImport.h"
#include "ArticoliPrintData.h"
#include "BenchShop.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {
BenchShop* g_shop = nullptr;
std::vector<int> g_ids;   // every item, in code order as the list shows them
QString g_csv;
constexpr int kImportLines = 100000;

// What a job's gathering gave: its rows, or none when it failed (the
// benchmark then says so).
template <class T>
T gathered(benchmark::State& state, Fetched<T> read)
{
    if (read.failed()) {
        state.SkipWithError("the read failed");
        return T{};
    }
    return std::move(read).value();
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void PriceListJobData(benchmark::State& state)
{
    const artprint::JobItems items(g_ids);
    size_t rows = 0;
    for (auto _ : state)
        rows = gathered(state, artprint::CollectPrices(g_shop->session, items)).size();
    state.counters["items"] = double(rows);
}
BENCHMARK(PriceListJobData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

void WarehouseValueJobData(benchmark::State& state)
{
    const artprint::JobItems items(g_ids);
    size_t rows = 0;
    for (auto _ : state)
        rows = gathered(state, artprint::CollectValues(g_shop->session, items)).rows.size();
    state.counters["items"] = double(rows);
}
BENCHMARK(WarehouseValueJobData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

void ItemListJobData(benchmark::State& state)
{
    const artprint::JobItems items(g_ids);
    size_t rows = 0;
    for (auto _ : state)
        rows = gathered(state, artprint::CollectList(g_shop->session, items)).size();
    state.counters["items"] = double(rows);
}
BENCHMARK(ItemListJobData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

// Every item exported, as the command writes the file after its dialogs.
void Export(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool xml = state.range(0) == 1;
    const QString path = dir.filePath(xml ? QStringLiteral("items.xml") : QStringLiteral("items.csv"));
    const long rss = maxRssKb();
    for (auto _ : state) {
        const artexport::Result r = xml ? artexport::ExportXml(g_shop->session, g_ids, path)
                                        : artexport::ExportCsv(g_shop->session, g_ids, path);
        if (r.status != artexport::Result::Done)
            state.SkipWithError("the export failed");
    }
    state.counters["items"] = double(g_ids.size());
    state.counters["bytes"] = double(QFile(path).size());
    state.counters["rss_growth_kb"] = double(maxRssKb() - rss);
}
BENCHMARK(Export)->ArgName("xml")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// The import as the command runs it after its dialogs: one transaction, the
// progress dialog, the new items' totals, the commit.
void CsvImport(benchmark::State& state)
{
    const Session& s = g_shop->session;
    Command top(s);
    top.open(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli"));
    const int before = top.moveFirst() ? top.intValue(1).value_or(0) : 0;
    top.close();
    const long rss = maxRssKb();
    for (auto _ : state) {
        const bool ok = artimport::ImportWithProgress(nullptr, s, g_csv, {0, 1, true},
                                                      {1, 2, 3, 4, 5, 10, 7, 8, 12, 0, 0, 0, 0, 0});
        state.PauseTiming();
        Command count(s);
        if (!ok || !count.open(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDArticolo > ?"), {before})
            || !count.moveFirst() || count.intValue(1).value_or(0) != kImportLines)
            state.SkipWithError("the lines were not all imported");
        count.close();
        Command undo(s);
        undo.execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo > ?"), {before});
        state.ResumeTiming();
    }
    state.counters["lines"] = kImportLines;
    state.counters["rss_growth_kb"] = double(maxRssKb() - rss);
}
BENCHMARK(CsvImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
    // A private profile with the company's formats: amounts as "3.50".
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    for (const char* key : {keys::DecVal, keys::DecValNum})
        Profile::writeString(keys::Azienda, key, QStringLiteral("."));
    for (const char* key : {keys::MigVal, keys::MigValNum})
        Profile::writeString(keys::Azienda, key, QStringLiteral(","));
    benchmark::Initialize(&argc, argv);
    // Every message is answered at once, as Yes or OK.
    SetMessageHandler([](const QString&, MsgIcon, MsgButtons b) { return b == MsgButtons::YesNo ? IDYES : IDOK; });
    ShopOptions o;
    o.items = 100000;
    o.movementRows = 1000000;
    BenchShop shop(o);
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    Command c(shop.session);
    if (c.open(QStringLiteral("SELECT IDArticolo FROM Articoli ORDER BY Matricola")))
        for (bool more = c.moveFirst(); more; more = c.moveNext())
            g_ids.push_back(c.intValue(1).value_or(0));
    c.close();

    // 100,000 lines of new items: quoted texts, an amount, a rate, a unit and
    // a few categories and wards, some named in another letter case.
    g_csv = shop.dir.filePath(QStringLiteral("import.csv"));
    QFile f(g_csv);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("Code;Description;Barcode;Price;Tax;Unit;Category;Ward;Init Stock\r\n");
    const char* units[] = {"pcs", "KG", "box"};
    for (int i = 0; i < kImportLines; ++i)
        f.write(QStringLiteral("\"IMP%1\";\"Imported item \"\"%1\"\", steel\";\"%2\";%3.50;0.22;%4;\"Cat %5\";\"WARD %6\";%7\r\n")
                    .arg(i).arg(8000000000000LL + i).arg(i % 997).arg(QLatin1String(units[i % 3]))
                    .arg(i % 40).arg(i % 7).arg(i % 13)
                    .toLatin1());
    f.close();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
