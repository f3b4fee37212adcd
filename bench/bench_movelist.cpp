// The movements list and the save of a movement on a generated shop
// (tools/vorna_gendata: 100,000 items, 1,000,000 movement rows, seed 42),
// each figure printed as measured against its goal:
//
//   VORNA_BENCH_SHOP_SQLITE  an SQLite shop file (a copy is used; the program's
//                            upkeep adds its indexes and statistics to it)
//   VORNA_BENCH_SHOP_PG      the connection string of a server shop (the
//                            movements saved there are deleted again)
//   VORNA_BENCH_REPEAT       repetitions per figure (default 15)
//
// Without either the benchmark generates an SQLite shop of that size first.
// Run from an optimised build (scripts/bench.sh); the machine's load is
// printed with the figures.
#include "AppContext.h"
#include "ArticoloTotals.h"
#include "BenchDb.h"
#include "BenchShop.h"
#include "BenchUtil.h"
#include "ItemTotals.h"
#include "Maintenance.h"
#include "MovRowBar.h"
#include "MovimentiStore.h"
#include "MovimentiView.h"
#include "MovimentoStore.h"
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>
#include <cstdio>

using namespace movimenti;

namespace {
using bench::scalarInt;
int g_repeat = 15;

void line(const char* engine, const char* figure, const QString& measured, const char* goal)
{
    std::printf("%-10s %-58s %-28s %s\n", engine, figure, qPrintable(measured), goal);
    std::fflush(stdout);
}

void benchEngine(const char* engine, const QString& connection)
{
    DataSource ds;
    Session& s = App().m_session;
    if (!ds.openFromInitializationString(connection) || !s.open(ds)) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", engine, qPrintable(connection), qPrintable(ds.lastError()));
        return;
    }
    // As the program does after opening: indexes and statistics.
    maintenance::AfterUpgrade(s, false);
    std::printf("\n%s shop: %d items, %d movements, %d movement rows; load average %s\n", engine,
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM Articoli")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM Movimenti")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")), qPrintable(bench::loadAverage()));

    // 250 different items spread over the shop, none tracked by serial code,
    // and a customer.
    std::vector<int> items;
    {
        Command c(s);
        c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE COALESCE(Imei, 0) = 0 ORDER BY IDArticolo"));
        std::vector<int> all;
        for (bool r = c.moveFirst(); r; r = c.moveNext())
            all.push_back(c.intValue(1).value_or(0));
        for (int i = 0; i < kMaxRows && !all.empty(); ++i)
            items.push_back(all[(size_t(i) * 397 + 11) % all.size()]);
    }
    const int customer = scalarInt(s, QStringLiteral("SELECT MIN(IDCliFor) FROM CliFor WHERE CliFor <> 0"));
    const int unit = scalarInt(s, QStringLiteral("SELECT MIN(IDUM) FROM UnMis"));

    // Composes a sale of 250 rows as the editor writes them, in the view's transaction.
    const auto compose = [&](std::vector<int>& righe) {
        RowWriter w(s);
        for (int id : items) {
            MovRow r;
            r.idArticolo = id;
            r.idUM = unit;
            r.qt = 2;
            r.prezzo = Money::fromUnits(125000);
            r.iva = 0.22;
            r.sconto = 0.05;
            righe.push_back(w.insert(r));
        }
    };
    std::vector<double> saves, refreshes, deletes;
    std::vector<int> lastItems;
    int lastId = 0;
    for (int n = 0; n <= g_repeat; ++n) {
        TransactionGuard guard(s);
        std::vector<int> righe;
        compose(righe);
        Header h;
        h.tipo = Vendita;
        h.idCliFor = customer;
        h.ddt = NewDdtData(Vendita);
        const Fetched<QString> numero = ProposeNumber(s, Vendita, QDate::currentDate());
        h.proposedNumero = h.numero = numero.ok() ? *numero : QString();
        SaveResult r;
        const double t = bench::timeOnce([&] { r = SaveMovimento(s, guard, h, righe); });
        if (!r.ok()) {
            std::fprintf(stderr, "%s: the save failed: %s\n", engine, qPrintable(r.error));
            return;
        }
        // What the items view does after the commit for each touched item.
        const double refresh = bench::timeOnce([&] {
            for (int id : r.items)
                UpdateArticoloTotals(s, id);
        });
        lastId = r.id;
        lastItems = r.items;
        if (n > 0) {   // the first is the warm-up
            saves.push_back(t);
            refreshes.push_back(refresh);
        }
        if (n < g_repeat) {
            const double d = bench::timeOnce([&] { DeleteMovimenti(s, {r.id}); });
            if (n > 0)
                deletes.push_back(d);
        }
    }
    line(engine, "save a 250-row sale (totals, journal, 250 items' figures)", bench::ms(bench::summarise(saves)),
         "< 200 ms");
    line(engine, "after the commit: 250 items' rows recomputed one by one", bench::ms(bench::summarise(refreshes)),
         "(the items view's refresh)");
    line(engine, "delete a 250-row sale (codes, journal, items' figures)", bench::ms(bench::summarise(deletes)), "-");

    // The list, as the view reloads it and draws its first screen.
    CMovRowBar pane;
    CMovimentiView view;
    view.m_pPaneList = pane.ListControl();
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    const auto reload = [&] {
        view.OnUpdateList();
        view.listView()->viewport()->grab();
    };
    line(engine, "movements list reload to its first screen, by date", bench::ms(bench::repeat(reload, g_repeat)),
         "< 300 ms");
    std::printf("%-10s   (%d movements listed)\n", engine, view.rowCount());
    line(engine, "find a date text over the whole list (every line read)",
         bench::ms(bench::repeat([&] {
             view.OnUpdateList();
             view.model()->readRange(0, view.rowCount() - 1);
         }, 3)),
         "-");
    view.OnColumnClick(2);   // by customer, the date as second key
    line(engine, "the same sorted by customer (text, second key)", bench::ms(bench::repeat(reload, g_repeat)),
         "< 300 ms");
    view.OnColumnClick(0);
    view.OnColumnClick(0);
    view.selectOnly(view.FindMovimentoIndex(lastId));
    line(engine, "rows pane of a 250-row movement", bench::ms(bench::repeat([&] { view.UpdateRowsBar(); }, g_repeat)),
         "-");
    line(engine, "select on request (recompute, reload by date and customer)",
         bench::ms(bench::repeat([&] { view.SelectMovimento(lastId); }, g_repeat)), "-");
    view.hide();
    DeleteMovimenti(s, {lastId});
    s.close();
}
}

int main(int argc, char** argv)
{
    // The view writes its settings when it closes: not into the profile of
    // whoever runs the benchmark.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CAppContext context;
    App().m_bStarting = false;
    itemtotals::SetUpdater(&UpdateArticoliTotals);
    if (const int n = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT"); n > 0)
        g_repeat = n;
    std::printf("%-10s %-58s %-28s %s\n", "engine", "figure", "measured (median)", "goal");

    QString sqlite = qEnvironmentVariable("VORNA_BENCH_SHOP_SQLITE");
    const QString server = qEnvironmentVariable("VORNA_BENCH_SHOP_PG");
    QTemporaryDir copyDir;
    std::unique_ptr<BenchShop> generated;
    if (!sqlite.isEmpty()) {
        const QString copy = copyDir.path() + QStringLiteral("/shop.db");
        if (!QFile::copy(sqlite, copy)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(sqlite));
            return 1;
        }
        benchEngine("SQLite", ConnectionString::sqlite(copy));
    } else if (server.isEmpty()) {
        ShopOptions o;
        o.items = 100000;
        o.movementRows = 1000000;
        generated = std::make_unique<BenchShop>(o);
        if (!generated->ok)
            return 1;
        const QString file = generated->dir.path() + QStringLiteral("/bench.db");
        generated->session.close();
        generated->ds.close();
        benchEngine("SQLite", ConnectionString::sqlite(file));
    }
    if (!server.isEmpty())
        benchEngine("PostgreSQL", server);
    std::printf("\nload average at the end %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
