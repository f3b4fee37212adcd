// The items list on a generated shop: a reload to the first painted screen,
// a screen of cells, the list's memory, one item's stored totals against the
// same statement run raw, and quick moves through the list with the
// movements pane following. Run from an optimised build.
//
// VORNA_BENCH_SHOP names a shop made by vorna_gendata (100,000 items,
// 1,000,000 movement rows, seed 42); without it the same shop is generated
// first (into VORNA_BENCH_CONNECTION, else a temporary SQLite file).
#include "AppContext.h"
#include "ArticoliListModel.h"
#include "ArticoliStore.h"
#include "ArticoliView.h"
#include "ArticoloTotals.h"
#include "BenchShop.h"
#include "RawReplay.h"
#include "MovArtBar.h"
#include "MovArtLoader.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cstdio>
#include <memory>

namespace {
struct Shop {
    std::unique_ptr<BenchShop> generated;
    DataSource ds;
    Session session;
    std::vector<int> items;   // a spread of item keys
    bool ok = false;
    Shop()
    {
        const QString cs = qEnvironmentVariable("VORNA_BENCH_SHOP");
        if (cs.isEmpty()) {
            ShopOptions o;
            o.items = 100000;
            o.movementRows = 1000000;
            o.seed = 42;
            generated = std::make_unique<BenchShop>(o);
            if (!generated->ok)
                return;
            session = generated->session;
        } else if (!ds.openFromInitializationString(cs) || !session.open(ds)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(cs), qPrintable(ds.lastError()));
            return;
        }
        Command c(session);
        c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE IDArticolo % 997 = 1 ORDER BY IDArticolo"));
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            items.push_back(c.intValue(1).value_or(0));
        ok = !items.empty();
    }
};
Shop* g_shop = nullptr;

// Every row of the shop, as the list reads them; none when they cannot be read.
artlist::List allRows()
{
    Fetched<artlist::List> read = artlist::LoadRows(g_shop->session, {});
    if (read.failed()) {
        std::fprintf(stderr, "the list could not be read: %s\n", qPrintable(read.error().reason));
        return {};
    }
    return std::move(read).value();
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void ReloadToFirstPaint(benchmark::State& state)
{
    CMovArtBar pane;
    CArticoliView view;
    view.m_pPaneList = pane.ListControl();
    view.resize(1024, 600);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.OnUpdateList();
        view.listView()->viewport()->repaint();
    }
    state.counters["rows"] = double(view.rowCount());
    QApplication::processEvents();
}
BENCHMARK(ReloadToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(3);

void ReadRows(benchmark::State& state)
{
    for (auto _ : state) {
        auto list = artlist::LoadRows(g_shop->session, {});
        if (list.failed())
            state.SkipWithError("the list could not be read");
        else
            benchmark::DoNotOptimize(list->rows.data());
    }
}
BENCHMARK(ReadRows)->Unit(benchmark::kMillisecond)->MinTime(3);

void SortByDescriptionThenStock(benchmark::State& state)
{
    const artlist::List loaded = allRows();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = loaded;
        state.ResumeTiming();
        artlist::SortRows(list, {{artlist::ColDescrizione, true}, artlist::SortKey{artlist::ColGiacenza, false}});
        benchmark::DoNotOptimize(list.rows.data());
    }
}
BENCHMARK(SortByDescriptionThenStock)->Unit(benchmark::kMillisecond)->MinTime(3);

void AnswerScreenCells(benchmark::State& state)
{
    CArticoliListModel model;
    model.setList(allRows());
    int first = 0;
    for (auto _ : state) {
        // Forty rows by nine columns: text, picture and background.
        for (int r = first; r < first + 40; ++r)
            for (int c = 0; c < artlist::ColumnCount; ++c) {
                const QModelIndex i = model.index(r, c);
                benchmark::DoNotOptimize(model.data(i, Qt::DisplayRole));
                benchmark::DoNotOptimize(model.data(i, Qt::DecorationRole));
                benchmark::DoNotOptimize(model.data(i, Qt::BackgroundRole));
            }
        first = (first + 40) % (model.rowCount() - 40);
    }
}
BENCHMARK(AnswerScreenCells)->Unit(benchmark::kMicrosecond);

void ListMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto model = std::make_unique<CArticoliListModel>();
        auto view = std::make_unique<QTreeView>();
        view->setUniformRowHeights(true);
        view->setModel(model.get());
        model->setList(allRows());
        view->resize(1024, 600);
        view->show();
        QApplication::processEvents();
        const size_t after = heapInUse();
        state.counters["MB"] = double(after - before) / (1024.0 * 1024.0);
        state.counters["bytes/row"] = double(after - before) / double(model->rowCount());
    }
}
BENCHMARK(ListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void UpdateArticoloTotals_Routine(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        if (!UpdateArticoloTotals(g_shop->session, g_shop->items[i++ % g_shop->items.size()]))
            state.SkipWithError("UpdateArticoloTotals failed");
    }
}
BENCHMARK(UpdateArticoloTotals_Routine)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The very statement the routine runs, replayed raw through the engine's own
// library on the same connection: the base of the routine's ratio.
void UpdateArticoloTotals_SameStatementRaw(benchmark::State& state)
{
    bench::RawReplay raw(g_shop->session);
    std::vector<bench::Statement> ran =
        bench::capture([] { UpdateArticoloTotals(g_shop->session, g_shop->items.front()); });
    size_t i = 0;
    for (auto _ : state) {
        const int id = g_shop->items[i++ % g_shop->items.size()];
        for (auto& st : ran)
            for (auto& v : st.values)
                v = id;
        if (!raw.run(ran))
            state.SkipWithError("the raw statement failed");
    }
}
BENCHMARK(UpdateArticoloTotals_SameStatementRaw)->Unit(benchmark::kMicrosecond)->MinTime(2);

// Other shapes, for reference only (not the same work): the rows summed by
// one statement written by hand, the figures read back.
void UpdateArticoloTotals_HandAggregate(benchmark::State& state)
{
    size_t i = 0;
    Command c(g_shop->session);
    const QString sql = QStringLiteral(
        "SELECT SUM(CASE WHEN m.Tipo = 0 THEN s.Qt END), SUM(CASE WHEN m.Tipo IN (1, 3) THEN s.Qt END), "
        "SUM(CASE WHEN m.Tipo = 2 THEN s.Qt END), MAX(m.Data) FROM SottoMovimenti s "
        "INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento WHERE s.IDArticolo = ?");
    for (auto _ : state) {
        if (!c.open(sql, {g_shop->items[i++ % g_shop->items.size()]}) || !c.moveFirst())
            state.SkipWithError("aggregate failed");
        benchmark::DoNotOptimize(c.doubleValue(1));
        c.close();
    }
}
BENCHMARK(UpdateArticoloTotals_HandAggregate)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The least an update of the stock can be: the same rows summed and the
// stock alone written, in one statement.
void UpdateArticoloTotals_HandAggregateWrite(benchmark::State& state)
{
    size_t i = 0;
    Command c(g_shop->session);
    const QString sql = QStringLiteral(
        "UPDATE Articoli SET Giacenza = COALESCE(GiacInit, 0) + COALESCE((SELECT SUM(CASE WHEN m.Tipo IN (1, 3) "
        "THEN -s.Qt ELSE s.Qt END) FROM SottoMovimenti s INNER JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
        "WHERE s.IDArticolo = ?), 0) WHERE IDArticolo = ?");
    for (auto _ : state) {
        const int id = g_shop->items[i++ % g_shop->items.size()];
        if (!c.execute(sql, {id, id}))
            state.SkipWithError("update failed");
    }
}
BENCHMARK(UpdateArticoloTotals_HandAggregateWrite)->Unit(benchmark::kMicrosecond)->MinTime(2);

// A hundred selections as fast as the keyboard repeats them, then the pane
// settles: every fill it got belonged to the item selected at that moment,
// and the last one shows the last item's movements.
void QuickSelections(benchmark::State& state)
{
    CMovArtBar pane;
    CArticoliView view;
    view.m_pPaneList = pane.ListControl();
    auto* list = static_cast<QTreeWidget*>(pane.ListControl());
    view.show();   // a view reads its rows when first shown
    int wrong = 0, fills = 0;
    QObject::connect(view.loader(), &CMovArtLoader::loaded, [&](int id, const Fetched<artlist::ItemMovements>&) {
        ++fills;
        if (id != App().m_nCurArticolo)
            ++wrong;
    });
    int start = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            view.selectOnly(start + k);
            QApplication::processEvents();
        }
        while (view.loader()->pending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const int last = view.GetArticoloID(start + 99);
        const auto read = artlist::LastMovements(g_shop->session, last);
        bool same = read && read->ok() && int((*read)->rows.size()) == list->topLevelItemCount();
        for (int r = 0; same && r < list->topLevelItemCount(); ++r)
            same = list->topLevelItem(r)->data(0, Qt::UserRole).toInt() == (*read)->rows[size_t(r)].id;
        if (!same)
            ++wrong;
        start = (start + 1000) % (view.rowCount() - 100);
    }
    state.counters["fills"] = fills;
    state.counters["wrong"] = wrong;
}
BENCHMARK(QuickSelections)->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintPlans()
{
    const bool pg = g_shop->session.dialect() == Dialect::PostgreSQL;
    const int id = g_shop->items[g_shop->items.size() / 2];
    Command c(g_shop->session);
    const auto show = [&](const char* what, const QString& sql) {
        std::printf("-- plan of %s\n", what);
        if (!c.open((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql))
            return;
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            std::printf("   %s\n", qPrintable(c.value(c.columnCount()).toString()));
        c.close();
    };
    show("the item's movement sums",
         QStringLiteral("SELECT SUM(s.Qt), MAX(m.Data) FROM SottoMovimenti s INNER JOIN Movimenti m "
                        "ON m.IDMovimento = s.IDMovimento WHERE s.IDArticolo = %1").arg(id));
    show("the pane's movements",
         QStringLiteral("SELECT m.IDMovimento, SUM(s.Qt) FROM SottoMovimenti s INNER JOIN Movimenti m "
                        "ON m.IDMovimento = s.IDMovimento WHERE s.IDArticolo = %1 GROUP BY m.IDMovimento, m.Data "
                        "ORDER BY m.Data DESC, m.IDMovimento DESC LIMIT 50").arg(id));
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The view keeps its settings in a profile of its own here.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CAppContext context;
    Shop shop;
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    App().m_session = shop.session;
    App().m_bStarting = false;
    PrintPlans();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    App().m_session = Session();
    g_shop = nullptr;
    return 0;
}
