// The orders on a shop of 100,000 items and 1,000,000 movement rows: the
// under-stock list (one statement over every product, its movements and its
// open orders), the stock information of one product, the editor's product
// list and the orders list; an order of 250 rows collected and drawn.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "BenchShop.h"
#include "OrdinePrint.h"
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
        if (list.failed()) {
            state.SkipWithError("the list could not be read");
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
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
        if (list.failed()) {
            state.SkipWithError("the list could not be read");
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    state.counters["orders"] = double(n);
}
BENCHMARK(OrdersList)->Unit(benchmark::kMillisecond);

// The most rows an order takes, each a different item, for its printout.
int g_bigOrder = 0;
int makeBigOrder(const Session& s)
{
    Command c(s);
    if (!c.execute(QStringLiteral("INSERT INTO Ordini (Numero, Data, IDCliFor, CliFor, Evaso) "
                                  "SELECT '999/2026', ?, MIN(IDCliFor), 1, 0 FROM CliFor"),
                   {DateTime(2026, 3, 4)}))
        return 0;
    Command id(s);
    if (!id.open(QStringLiteral("SELECT MAX(IDOrdine) FROM Ordini")) || !id.moveFirst())
        return 0;
    const int order = id.intValue(1).value_or(0);
    for (int k = 1; k <= ordini::kMaxRows; ++k)
        if (!c.execute(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, IDUM, Qt, Prezzo, Iva) "
                                      "SELECT ?, IDArticolo, IDUM, 3, Prezzo, Iva FROM Articoli WHERE IDArticolo = ?"),
                       {order, k * 37}))
            return 0;
    return order;
}

// The order with prices: collected, then every page drawn.
void OrderPrint(benchmark::State& state)
{
    size_t pages = 0;
    for (auto _ : state) {
        COrdinePrintJob job;
        job.setOrder(ordini::CollectOrder(g_shop->session, g_bigOrder, true).order, true);
        pages = printing::record(job).size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(OrderPrint)->Unit(benchmark::kMillisecond)->Iterations(20);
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
    g_bigOrder = makeBigOrder(shop.session);
    if (g_bigOrder <= 0)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
