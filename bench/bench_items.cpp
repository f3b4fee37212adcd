// The item dialog on a shop of 100,000 items: opening it (the item count,
// the units, the four lookup lists and the suppliers) and saving it (the
// uniqueness checks are off above 2,500 items, so the lookups and the row
// write remain), and the deletion of unused lookup values.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "ArticoloStore.h"
#include "BenchShop.h"
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
constexpr int kItems = 100000;

ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = kItems;
    o.movementRows = 1000;
    return o;
}
BenchShop* g_shop = nullptr;

void OpenItemDialog(benchmark::State& state)
{
    for (auto _ : state) {
        CArticoloDialog dlg;
        articoli::PrepareDialog(dlg, g_shop->session, 1234);
        dlg.show();
        dlg.reject();
    }
}
BENCHMARK(OpenItemDialog)->Unit(benchmark::kMillisecond);

void SaveItemDialog(benchmark::State& state)
{
    CArticoloDialog dlg;
    articoli::PrepareDialog(dlg, g_shop->session, 1234);
    dlg.show();
    for (auto _ : state) {
        if (!dlg.DoDataExchange(true) || articoli::Save(g_shop->session, 1234, dlg) != 1234)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(SaveItemDialog)->Unit(benchmark::kMillisecond);

void DeleteUnusedCategories(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Session s = g_shop->session;
        s.startTransaction();
        state.ResumeTiming();
        articoli::DeleteUnusedLookups(s, articoli::Lookup::Categorie);
        state.PauseTiming();
        s.abort();
        state.ResumeTiming();
    }
}
BENCHMARK(DeleteUnusedCategories)->Unit(benchmark::kMillisecond);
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
    const Fetched<int> items = articoli::CountItems(shop.session);
    std::printf("items: %d\n", items.ok() ? *items : -1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
