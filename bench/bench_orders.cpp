// The orders on a shop of 100,000 items and 1,000,000 movement rows: the
// under-stock list (one statement over every product, its movements and its
// open orders), the stock information of one product, the editor's product
// list and the orders list.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "BenchShop.h"
#include "OrdineStore.h"
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace {
ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = 100000;
    o.movementRows = 1000000;
    return o;
}

BenchShop* g_shop = nullptr;

void UnderStockList(benchmark::State& state)
{
    size_t n = 0;
    for (auto _ : state) {
        const auto list = ordini::UnderStockProducts(g_shop->session);
        n = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["products"] = double(n);
}
BENCHMARK(UnderStockList)->Unit(benchmark::kMillisecond);

void StockInformation(benchmark::State& state)
{
    int id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ordini::ReadStockInfo(g_shop->session, id));
        id = id % 100000 + 7919;
    }
}
BENCHMARK(StockInformation)->Unit(benchmark::kMillisecond);

void ProductList(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ordini::LoadProducts(g_shop->session));
}
BENCHMARK(ProductList)->Unit(benchmark::kMillisecond);

void OrdersList(benchmark::State& state)
{
    size_t n = 0;
    for (auto _ : state) {
        const auto list = ordini::LoadList(g_shop->session);
        n = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["orders"] = double(n);
}
BENCHMARK(OrdersList)->Unit(benchmark::kMillisecond);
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
