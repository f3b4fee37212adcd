// The registry list of a shop with 50,000 parties: one reload (read, sort,
// keep in memory) and answering every cell of the rows a screen shows.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "AnagraficheView.h"
#include "CliForStore.h"
#include "ShopGenerator.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
constexpr int kParties = 50000;

struct Shop {
    QTemporaryDir dir;
    DataSource ds;
    Session session;
    bool ok = false;
    Shop()
    {
        QString cs = qEnvironmentVariable("VORNA_BENCH_CONNECTION");
        if (cs.isEmpty()) {
            const QString file = dir.path() + QStringLiteral("/bench.db");
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.close();
            cs = ConnectionString::sqlite(file);
        }
        QString error;
        if (!ds.openFromInitializationString(cs) || !session.open(ds) || !ShopGenerator::ensureSchema(session, &error)) {
            std::fprintf(stderr, "cannot open %s: %s %s\n", qPrintable(cs), qPrintable(ds.lastError()), qPrintable(error));
            return;
        }
        ShopOptions o;
        o.items = 100;
        o.movementRows = 1;
        o.customers = kParties - 2000;
        o.suppliers = 1500;
        o.workers = 500;
        ShopGenerator g(session, o);
        ok = g.run();
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(g.lastError()));
    }
};
Shop* g_shop = nullptr;

void LoadRegistryList(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        const auto list = clifor::LoadList(g_shop->session, clifor::Everybody);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(LoadRegistryList)->Unit(benchmark::kMillisecond);

void AnswerScreenCells(benchmark::State& state)
{
    CAnagraficheModel model;
    model.setRows(clifor::LoadList(g_shop->session, clifor::Everybody));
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
    model.setRows(clifor::LoadList(g_shop->session, clifor::Everybody));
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
    Shop shop;
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    shop.session.close();
    shop.ds.close();
    return 0;
}
