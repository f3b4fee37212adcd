// The invoices list of a shop with 20,000 invoices of three rows each: one
// reload (heads with their party, rows summed), answering the cells of a
// screen, and sorting by number; the business budget of all the years
// against its raw statement, and one invoice collected for printing.
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "BenchShop.h"
#include "FattureView.h"
#include "InvoicePrint.h"
#include "InvoiceStore.h"
#include "QueryRecords.h"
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
        // Each date lies i % 1800 days after the start of 2020, plus a fraction of a day from (i %
        // 7) / 10.0. For example, i = 10 gives day 10 plus 0.3 of a day.
        const DateTime date = DateTime(2020, 1, 1).addDays(i % 1800 + (i % 7) / 10.0);
        // Numbers repeat within a year. Both i = 0 and i = 9000 fall on day 0 with number 1, so
        // both read "1/2020", and sorting by number meets equal keys.
        f->m_Numero.set(QStringLiteral("%1/%2").arg(i % 3000 + 1).arg(date.year()));
        f->m_Data.set(date);
        f->m_IDCliFor.set(1 + i % 2500);
        // Every fourth invoice gets Tipo 1 and the rest get 0. CollectAndRecordInvoice picks the
        // lowest key with Tipo 0.
        f->m_Tipo.set(std::int16_t(i % 4 == 0 ? 1 : 0));
        // The rows below take their IDFattura from m_IDFattura, which they read only after Insert
        // and GetData(0) have both succeeded.
        if (FAILED(f->Insert()) || FAILED(f->GetData(0)))
            return false;
        for (int k = 0; k < kRowsEach; ++k) {
            r->m_IDFattura.set(f->m_IDFattura.value);
            r->m_Descrizione.set(QStringLiteral("Service %1").arg(k));
            // The price in units is 100000 + 137 * ((i * 7 + k) % 9000). For i = 1 and k = 2 that
            // is 100000 + 137 * 9 = 101233.
            r->m_Prezzo.set(Money::fromUnits(100000 + 137 * ((i * 7 + k) % 9000)));
            r->m_Iva.set(0.22);
            // Only the second row of each invoice carries the 0.04 rate and only the third the 0.2
            // rate, so each invoice mixes all three kinds of row.
            r->m_Inps.set(k == 1 ? 0.04 : 0.0);
            r->m_RitAcc.set(k == 2 ? 0.2 : 0.0);
            if (FAILED(r->Insert()))
                return false;
        }
    }
    // Any earlier failure returns false before this commit, and main then exits with 1.
    return session.commit();
}
// main sets this before RunSpecifiedBenchmarks and clears it afterwards. Every benchmark
// dereferences it without a check.
BenchShop* g_shop = nullptr;

void LoadInvoiceList(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        const auto list = invoice::LoadList(g_shop->session, -1, std::nullopt);
        if (list.failed()) {
            state.SkipWithError("the list could not be read");
            break;
        }
        // The counter reports the size from the last iteration, and that list is the same on every
        // run.
        rows = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(LoadInvoiceList)->Unit(benchmark::kMillisecond);

void AnswerScreenCells(benchmark::State& state)
{
    CFattureModel model;
    const auto list = invoice::LoadList(g_shop->session, -1, std::nullopt);
    if (list.failed()) {
        state.SkipWithError("the list could not be read");
        return;
    }
    model.setRows(*list);
    int first = 0;
    for (auto _ : state) {
        // Forty rows by eight columns, scrolling on.
        for (int r = first; r < first + 40; ++r)
            for (int c = 0; c < CFattureModel::kColumns; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
        // The window moves on by 40 rows and wraps so that first + 40 stays within the model. With
        // 20000 rows, first goes 0, 40, …, 19920 and then back to 0. The model needs more than 40
        // rows.
        first = (first + 40) % (model.rowCount() - 40);
    }
}
BENCHMARK(AnswerScreenCells)->Unit(benchmark::kMicrosecond);

void SortByNumber(benchmark::State& state)
{
    CFattureModel model;
    const auto list = invoice::LoadList(g_shop->session, -1, std::nullopt);
    if (list.failed()) {
        state.SkipWithError("the list could not be read");
        return;
    }
    model.setRows(*list);
    int sort = 2;
    for (auto _ : state) {
        model.sortBy(sort);
        // Each iteration passes the negation of the last key: 2, then -2, then 2.
        sort = -sort;
    }
}
BENCHMARK(SortByNumber)->Unit(benchmark::kMillisecond);

invoice::Period allYears()
{
    return {DateTime(2020, 1, 1), DateTime(2026, 12, 31, 23, 59, 59)};
}

void CollectBudget(benchmark::State& state)
{
    for (auto _ : state) {
        const Fetched<invoice::Budget> b = invoice::CollectBudget(g_shop->session, allYears());
        if (b.failed()) {
            state.SkipWithError("budget not read");
            break;
        }
        benchmark::DoNotOptimize(b->revenue.value);
    }
}
BENCHMARK(CollectBudget)->Unit(benchmark::kMillisecond);

// The budget's two statements, read as plain values: the floor for CollectBudget.
void RawBudgetStatements(benchmark::State& state)
{
    CBilancioAccessor sql;
    // The raw side runs the accessor's own statement for the session's dialect, so both sides read
    // the same rows.
    const QString rows = sql.defaultSql(g_shop->session.dialect());
    const invoice::Period all = allYears();
    size_t n = 0;
    for (auto _ : state) {
        Command c(g_shop->session);
        c.open(rows, {all.begin, all.end});
        // Resetting n on each pass keeps the rows counter to one pass rather than a running total.
        n = 0;
        for (bool on = c.moveFirst(); on; on = c.moveNext()) {
            benchmark::DoNotOptimize(c.value(1));
            benchmark::DoNotOptimize(c.moneyValue(2));
            benchmark::DoNotOptimize(c.value(3));
            benchmark::DoNotOptimize(c.value(4));
            ++n;
        }
        Command j(g_shop->session);
        j.open(QStringLiteral("SELECT * FROM PrimaNota WHERE Data BETWEEN ? AND ?"), {all.begin, all.end});
        for (bool on = j.moveFirst(); on; on = j.moveNext())
            benchmark::DoNotOptimize(j.moneyValue(4));
    }
    state.counters["rows"] = double(n);
}
BENCHMARK(RawBudgetStatements)->Unit(benchmark::kMillisecond);

// One sale of 250 rows (the most a document holds) read for printing and drawn.
void CollectAndRecordInvoice(benchmark::State& state)
{
    // Because id is static, the setup below runs only on the first call in the process. Later runs
    // reuse the same invoice instead of adding another 247 rows.
    static int id = 0;
    if (id == 0) {
        Command c(g_shop->session);
        c.open(QStringLiteral("SELECT MIN(IDFattura) FROM Fatture WHERE Tipo = 0"));
        c.moveFirst();
        id = c.intValue(1).value_or(0);
        // Together with the kRowsEach rows that addInvoices gave this invoice, the 247 extra rows
        // make 250.
        for (int k = 0; k < 247; ++k)
            c.execute(QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva) VALUES (?, ?, ?, ?)"),
                      {id, QStringLiteral("Extra row %1").arg(k), Money::fromUnits(100000 + k), 0.22});
    }
    for (auto _ : state) {
        invoice::CollectedInvoice got = invoice::CollectInvoice(g_shop->session, id, true);
        CFatturaPrintJob job;
        job.setInvoice(std::move(got.invoice));
        benchmark::DoNotOptimize(printing::record(job).size());
    }
}
BENCHMARK(CollectAndRecordInvoice)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchShop shop(shopOptions());
    // If either the generated shop or the invoices fail, the process exits with 1 before any
    // benchmark runs.
    if (!shop.ok || !addInvoices(shop.session))
        return 1;
    g_shop = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
