// The registry list of a shop with 50,000 parties: one reload (read, sort,
// keep in memory) and answering every cell of the rows a screen shows.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "AnagraficheView.h"
#include "CliForStore.h"
#include "BenchShop.h"
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
constexpr int kParties = 50000;

ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = 100;
    o.movementRows = 1;
    o.customers = kParties - 2000;
    o.suppliers = 1500;
    o.workers = 500;
    return o;
}
BenchShop* g_shop = nullptr;

// The whole list; a list that cannot be read leaves nothing to measure.
std::vector<clifor::ListRow> everybody()
{
    Fetched<std::vector<clifor::ListRow>> read = clifor::LoadList(g_shop->session, clifor::Everybody);
    if (read.failed())
        qFatal("the registry list cannot be read: %s", qPrintable(read.error().reason));
    return std::move(read).value();
}

void LoadRegistryList(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        const auto list = everybody();
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(LoadRegistryList)->Unit(benchmark::kMillisecond);

void AnswerScreenCells(benchmark::State& state)
{
    CAnagraficheModel model;
    model.setRows(everybody());
    int first = 0;
    for (auto _ : state) {
        // Forty rows by eight columns, text and background, scrolling on.
        for (int r = first; r < first + 40; ++r)
            for (int c = 0; c < 8; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
        first = (first + 40) % (model.rowCount() - 40);
    }
}
BENCHMARK(AnswerScreenCells)->Unit(benchmark::kMicrosecond);

void SortByCity(benchmark::State& state)
{
    CAnagraficheModel model;
    model.setRows(everybody());
    int sort = 3;
    for (auto _ : state) {
        model.sortBy(sort);
        sort = -sort;
    }
}
BENCHMARK(SortByCity)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchShop shop(shopOptions());
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
