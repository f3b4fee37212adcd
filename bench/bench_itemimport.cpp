// The item import of 10,000 lines that each name a category not stored yet,
// on a small generated shop (1,000 items, seed 42), as the command runs it
// after its dialogs: one transaction, the progress dialog, the new items'
// totals, the commit. Each name costs a look-up and an insert. The new items
// and categories are deleted again after each run. A temporary SQLite file,
// or the empty server database VORNA_BENCH_CONNECTION names. Each figure is
// taken several times: read the median (the machine may be shared).
#include "ArticoliImport.h"
#include "BenchShop.h"
#include "MessageBox.h"
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace {
BenchShop* g_shop = nullptr;
QString g_csv;
constexpr int kLines = 10000;

int largest(const Session& s, const char* key, const char* table)
{
    Command c(s);
    c.open(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table)));
    return c.moveFirst() ? c.intValue(1).value_or(0) : 0;
}

int countAbove(const Session& s, const char* key, const char* table, int above)
{
    Command c(s);
    c.open(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ?").arg(QLatin1String(table), QLatin1String(key)), {above});
    return c.moveFirst() ? c.intValue(1).value_or(0) : 0;
}

void ImportNewCategories(benchmark::State& state)
{
    const Session& s = g_shop->session;
    const int items = largest(s, "IDArticolo", "Articoli");
    const int categories = largest(s, "IDCategoria", "Categorie");
    for (auto _ : state) {
        const bool ok = artimport::ImportWithProgress(nullptr, s, g_csv, {0, 0, true},
                                                      {1, 2, 10, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        state.PauseTiming();
        const bool all = ok && countAbove(s, "IDArticolo", "Articoli", items) == kLines
            && countAbove(s, "IDCategoria", "Categorie", categories) == kLines;
        Command(s).execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo > ?"), {items});
        Command(s).execute(QStringLiteral("DELETE FROM Categorie WHERE IDCategoria > ?"), {categories});
        if (!all) {
            state.SkipWithError("the lines or their categories were not all imported");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(ImportNewCategories)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    benchmark::Initialize(&argc, argv);
    // Every message is answered at once, as Yes or OK.
    SetMessageHandler([](const QString& text, MsgIcon, MsgButtons b) {
        if (qEnvironmentVariableIsSet("VORNA_BENCH_MESSAGES"))
            std::fprintf(stderr, "%s\n", qPrintable(text));
        return b == MsgButtons::YesNo ? IDYES : IDOK;
    });
    BenchShop shop(ShopOptions{});
    if (!shop.ok)
        return 1;
    g_shop = &shop;

    g_csv = shop.dir.filePath(QStringLiteral("new-categories.csv"));
    QFile f(g_csv);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("Code;Description;Unit;Category\r\n");
    for (int i = 0; i < kLines; ++i)
        f.write(QStringLiteral("NEW%1;New item %1;pcs;New category %1\r\n").arg(i).toLatin1());
    f.close();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
