// The record classes against plain QtSql: reading the 100,000-item list and
// inserting 10,000 movement rows. Run from an optimised build (scripts/bench.sh).
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "BenchShop.h"
#include "TableRecords.h"
#include <QtCore/QCoreApplication>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int kItems = 100000;
constexpr int kRows = 10000;

ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = kItems;
    o.movementRows = 1;
    return o;
}

// The shop with the movement and the item the inserted rows refer to.
struct Shop : BenchShop {
    int movement = 0;
    int item = 0;

    Shop() : BenchShop(shopOptions())
    {
        if (!ok)
            return;
        Command c(session);
        c.open(QStringLiteral("SELECT MAX(IDMovimento), MAX(IDArticolo) FROM SottoMovimenti"));
        c.moveFirst();
        movement = c.intValue(1).value_or(0);
        item = c.intValue(2).value_or(0);
    }
};

Shop* g_shop = nullptr;

// The list as the items view reads it: every column but the photo.
const QString& listSql()
{
    static const QString sql = [] {
        CArticoliAccessor a;
        a.setBindFoto(false);
        return QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > ? ORDER BY Descrizione").arg(a.selectList());
    }();
    return sql;
}

void ReadItemList_Records(benchmark::State& state)
{
    for (auto _ : state) {
        auto a = std::make_unique<CArticoliAccessor>();
        a->setBindFoto(false);
        a->m_keyParam = 0;
        if (FAILED(a->OpenRowset(g_shop->session, listSql()))) {
            state.SkipWithError(qPrintable(a->lastError()));
            return;
        }
        qint64 sink = 0;
        int rows = 0;
        for (HRESULT hr = a->MoveFirst(); hr == S_OK; hr = a->MoveNext()) {
            sink += a->m_Descrizione.length + a->m_Prezzo.value.units() + qint64(a->m_Giacenza.valueOr(0))
                    + a->m_IDCategoria.valueOr(0) + qint64(a->m_LastMov.value.value());
            ++rows;
        }
        benchmark::DoNotOptimize(sink);
        if (rows != kItems)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void ReadItemList_QtSql(benchmark::State& state)
{
    const bool sqlite = g_shop->session.dialect() == Dialect::SQLite;
    for (auto _ : state) {
        QSqlQuery q(g_shop->session.database());
        q.setForwardOnly(sqlite);
        q.prepare(listSql());
        q.addBindValue(0);
        if (!q.exec()) {
            state.SkipWithError("query failed");
            return;
        }
        // The same columns read into the natural Qt types.
        const QSqlRecord rec = q.record();
        const int n = rec.count();
        std::vector<int> kinds(size_t(n), 0);   // 0 int, 1 double, 2 text, 3 date
        CArticoliAccessor layout;
        for (int i = 0; i < n; ++i) {
            const auto* c = layout.table().column(rec.fieldName(i));
            switch (c->kind) {
            case schema::ColKind::Real: case schema::ColKind::Currency: kinds[size_t(i)] = 1; break;
            case schema::ColKind::Text: case schema::ColKind::Memo: kinds[size_t(i)] = 2; break;
            case schema::ColKind::DateTime: kinds[size_t(i)] = 3; break;
            default: break;
            }
        }
        qint64 sink = 0;
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                const QVariant v = q.value(i);
                if (v.isNull())
                    continue;
                switch (kinds[size_t(i)]) {
                case 0: sink += v.toInt(); break;
                case 1: sink += qint64(v.toDouble()); break;
                case 2: sink += v.toString().size(); break;
                case 3: sink += v.toDateTime().date().day(); break;
                }
            }
            ++rows;
        }
        benchmark::DoNotOptimize(sink);
        if (rows != kItems)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void InsertRows_Records(benchmark::State& state)
{
    for (auto _ : state) {
        TransactionGuard g(g_shop->session);
        auto r = std::make_unique<CSottoMovimentiAccessor>();
        if (FAILED(r->OpenRowset(g_shop->session))) {
            state.SkipWithError(qPrintable(r->lastError()));
            return;
        }
        qint64 keys = 0;
        for (int i = 0; i < kRows; ++i) {
            r->m_IDMovimento.set(g_shop->movement);
            r->m_Qt.set(1 + i % 7);
            r->m_IDArticolo.set(1 + i % g_shop->item);
            r->m_IDUM.set(1);
            r->m_Prezzo.set(Money::fromUnits(12500 + i));
            r->m_Iva.set(0.22);
            if (i % 5) r->m_Sconto.setNull(); else r->m_Sconto.set(0.1);
            r->m_Notes.setNull();
            if (r->Insert() != S_OK) {
                state.SkipWithError(qPrintable(r->lastError()));
                return;
            }
            keys += r->m_IDSottoMovimento.value;
        }
        benchmark::DoNotOptimize(keys);
        r->Close();
        g.abort();   // every run starts from the same table
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void InsertRows_QtSql(benchmark::State& state)
{
    const bool pg = g_shop->session.dialect() == Dialect::PostgreSQL;
    for (auto _ : state) {
        TransactionGuard g(g_shop->session);
        QSqlQuery q(g_shop->session.database());
        q.prepare(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, IDUM, Prezzo, Iva, Sconto, Notes) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                  + (pg ? QStringLiteral(" RETURNING IDSottoMovimento") : QString()));
        qint64 keys = 0;
        for (int i = 0; i < kRows; ++i) {
            q.bindValue(0, g_shop->movement);
            q.bindValue(1, double(1 + i % 7));
            q.bindValue(2, 1 + i % g_shop->item);
            q.bindValue(3, 1);
            const Money price = Money::fromUnits(12500 + i);
            q.bindValue(4, pg ? QVariant(price.toInvariantString()) : QVariant(price.toDouble()));
            q.bindValue(5, 0.22);
            q.bindValue(6, i % 5 ? QVariant(QMetaType::fromType<double>()) : QVariant(0.1));
            q.bindValue(7, QVariant(QMetaType::fromType<QString>()));
            if (!q.exec()) {
                state.SkipWithError("insert failed");
                return;
            }
            if (pg) {
                q.next();
                keys += q.value(0).toInt();
            } else {
                keys += q.lastInsertId().toInt();
            }
            q.finish();
        }
        benchmark::DoNotOptimize(keys);
        g.abort();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(ReadItemList_Records)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(ReadItemList_QtSql)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(InsertRows_Records)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(InsertRows_QtSql)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

// Keeps each benchmark's best time per iteration over its repetitions (the
// least disturbed by other work on the machine) for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const double t = r.GetAdjustedRealTime();
            auto [it, added] = times.emplace(r.run_name.function_name, t);
            if (!added && t < it->second)
                it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shop shop;
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        if (x != reporter.times.end() && y != reporter.times.end() && y->second > 0)
            std::printf("%-22s %8.1f ms  %-20s %8.1f ms  ratio %.3f\n", a, x->second, b, y->second,
                        x->second / y->second);
    };
    std::printf("\nEngine: %s\n", shop.session.dialect() == Dialect::SQLite ? "SQLite" : "PostgreSQL");
    ratio("ReadItemList_Records", "ReadItemList_QtSql");
    ratio("InsertRows_Records", "InsertRows_QtSql");
    benchmark::Shutdown();
    g_shop = nullptr;
    shop.session.close();
    shop.ds.close();
    return 0;
}
