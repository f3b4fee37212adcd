// The invoices list of a shop with 20,000 invoices of three rows each: one
// reload (heads with their party, rows summed), answering the cells of a
// screen, and sorting by number.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "BenchShop.h"
#include "FattureView.h"
#include "InvoiceStore.h"
#include "TableRecords.h"
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace {
constexpr int kInvoices = 20000;
constexpr int kRowsEach = 3;

ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = 100;
    o.movementRows = 1;
    o.customers = 2000;
    o.suppliers = 500;
    return o;
}

// The invoices on top of the generated shop, in one transaction.
bool addInvoices(Session& session)
{
    if (!session.startTransaction())
        return false;
    auto f = std::make_unique<CFattureAccessor>();
    auto r = std::make_unique<CSottoFattureAccessor>();
    if (FAILED(f->OpenRowset(session)) || FAILED(r->OpenRowset(session)))
        return false;
    for (int i = 0; i < kInvoices; ++i) {
        const DateTime date = DateTime(2020, 1, 1).addDays(i % 1800 + (i % 7) / 10.0);
        f->m_Numero.set(QStringLiteral("%1/%2").arg(i % 3000 + 1).arg(date.year()));
        f->m_Data.set(date);
        f->m_IDCliFor.set(1 + i % 2500);
        f->m_Tipo.set(std::int16_t(i % 4 == 0 ? 1 : 0));
        if (FAILED(f->Insert()) || FAILED(f->GetData(0)))
            return false;
        for (int k = 0; k < kRowsEach; ++k) {
            r->m_IDFattura.set(f->m_IDFattura.value);
            r->m_Descrizione.set(QStringLiteral("Service %1").arg(k));
            r->m_Prezzo.set(Money::fromUnits(100000 + 137 * ((i * 7 + k) % 9000)));
            r->m_Iva.set(0.22);
            r->m_Inps.set(k == 1 ? 0.04 : 0.0);
            r->m_RitAcc.set(k == 2 ? 0.2 : 0.0);
            if (FAILED(r->Insert()))
                return false;
        }
    }
    return session.commit();
}
BenchShop* g_shop = nullptr;

void LoadInvoiceList(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        const auto list = invoice::LoadList(g_shop->session, -1, std::nullopt);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(LoadInvoiceList)->Unit(benchmark::kMillisecond);

void AnswerScreenCells(benchmark::State& state)
{
    CFattureModel model;
    model.setRows(invoice::LoadList(g_shop->session, -1, std::nullopt));
    int first = 0;
    for (auto _ : state) {
        // Forty rows by eight columns, scrolling on.
        for (int r = first; r < first + 40; ++r)
            for (int c = 0; c < CFattureModel::kColumns; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
        first = (first + 40) % (model.rowCount() - 40);
    }
}
BENCHMARK(AnswerScreenCells)->Unit(benchmark::kMicrosecond);

void SortByNumber(benchmark::State& state)
{
    CFattureModel model;
    model.setRows(invoice::LoadList(g_shop->session, -1, std::nullopt));
    int sort = 2;
    for (auto _ : state) {
        model.sortBy(sort);
        sort = -sort;
    }
}
BENCHMARK(SortByNumber)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchShop shop(shopOptions());
    if (!shop.ok || !addInvoices(shop.session))
        return 1;
    g_shop = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
