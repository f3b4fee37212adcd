// The data layer on a generated shop (tools/vorna_gendata: 100,000 items,
// 1,000,000 movement rows, 50,000 parties), each figure printed as measured
// against its goal, on each engine given:
//
//   VORNA_BENCH_SHOP_SQLITE  an SQLite shop file (a copy: indexes and
//                            statistics are added to it, totals rewritten)
//   VORNA_BENCH_SHOP_PG      the connection string of a server shop
//   VORNA_BENCH_REPEAT       repetitions per figure (default 15)
//
// Timings are medians of repeated runs; where a figure is a ratio the two
// sides run alternately. Run from an optimised build (scripts/bench.sh); the
// machine's load is printed with the figures.
#include "AnaPrint.h"
#include "AnagraficheView.h"
#include "AppWiring.h"
#include "ArticoloTotals.h"
#include "BenchDb.h"
#include "BenchUtil.h"
#include "CliForStore.h"
#include "Format.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "Maintenance.h"
#include "OpenConnection.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "QueryRecords.h"
#include "RawReplay.h"
#include "RibbonBar.h"
#include "SplashWnd.h"
#include "Upgrade.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <sys/resource.h>
#include <functional>

namespace {
using bench::scalarInt;

// Repetitions per timed figure. `main` replaces it with `VORNA_BENCH_REPEAT` when that is
// positive.
int g_repeat = 15;

using bench::Sample;
using bench::loadAverage;
using bench::ms;
using bench::summarise;

// The default argument is evaluated at each call, so it picks up the `g_repeat` that `main` set
// before any figure runs.
Sample repeat(const std::function<void()>& f, int n = g_repeat)
{
    return bench::repeat(f, n);
}

// Gives one sample per side, timed in turns, so both sides see the same machine load.
std::pair<Sample, Sample> alternate(const std::function<void()>& a, const std::function<void()>& b, int n = g_repeat)
{
    return bench::alternate(a, b, n);
}

// One figure in fixed-width columns, marked `ok` or `MISSED`. Each line is flushed, so output
// piped to a file appears as the run goes.
void row(const char* engine, const QString& what, const QString& measured, const QString& goal, bool met)
{
    std::printf("%-10s %-62s %-30s %-18s %s\n", engine, qPrintable(what), qPrintable(measured), qPrintable(goal),
                met ? "ok" : "MISSED");
    std::fflush(stdout);
}

// A figure printed for reference only, with no goal column.
void info(const char* engine, const QString& what, const QString& measured)
{
    std::printf("%-10s %-62s %-30s\n", engine, qPrintable(what), qPrintable(measured));
    std::fflush(stdout);
}

// Processor time of the whole process (every thread), in seconds.
double cpuSeconds()
{
    // User plus system time, seconds and microseconds added separately. For example, 1.5 s user
    // and 0.25 s system give 1.75.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- round trips to the server, counted by the client library's own trace ----

class ServerTrace {
public:
    // Round trips (answers "ready for query") while `work` runs; -1 when the
    // client library cannot trace.
    static int roundTrips(const Session& s, const std::function<void()>& work)
    {
        using TraceFn = void (*)(void*, FILE*);
        using UntraceFn = void (*)(void*);
        using FlagsFn = void (*)(void*, int);
        // `RTLD_NOLOAD` only finds libpq if it is already in the process, as the Qt PostgreSQL
        // driver loads it. On SQLite-only runs it is absent and the count is -1.
        void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return -1;
        auto trace = reinterpret_cast<TraceFn>(dlsym(lib, "PQtrace"));
        auto untrace = reinterpret_cast<UntraceFn>(dlsym(lib, "PQuntrace"));
        auto flags = reinterpret_cast<FlagsFn>(dlsym(lib, "PQsetTraceFlags"));
        // The Qt driver hands out the native connection as a `QVariant` holding a `PGconn`
        // pointer, unwrapped below.
        const QVariant h = s.database().driver()->handle();
        if (!trace || !untrace || !h.isValid())
            return -1;
        void* conn = *static_cast<void* const*>(h.constData());
        char* buf = nullptr;
        size_t len = 0;
        // `open_memstream` collects the trace in a growing buffer. `buf` and `len` are valid only
        // after the `fclose`, and the buffer is freed by the caller.
        FILE* f = open_memstream(&buf, &len);
        if (flags)
            flags(conn, 1);   // no timestamps
        trace(conn, f);
        work();
        untrace(conn);
        std::fclose(f);
        // Each "ready for query" message ends one exchange with the server, so its count in the
        // trace text is the number of round trips.
        const int n = QByteArray(buf, int(len)).count("\tReadyForQuery");
        std::free(buf);
        return n;
    }
};

// ---- the former forms, for the "before" figures ----

// The stock totals as five statements with the arithmetic in the program.
bool formerTotals(const Session& s, int id)
{
    // Returns false only when the item is missing. Failures of the later statements pass silently,
    // and their sums count as zero.
    Command item(s);
    if (!item.open(QStringLiteral("SELECT a.GiacInit, a.ScortaMin, u.Sigla FROM Articoli a "
                                  "LEFT JOIN UnMis u ON a.IDUM = u.IDUM WHERE a.IDArticolo = ?"), {id})
        || !item.moveFirst())
        return false;
    const double giacInit = item.doubleValue(1).value_or(0), scortaMin = item.doubleValue(2).value_or(0);
    const QString sigla = item.textValue(3).value_or(QString());
    item.close();
    double c = 0, sc = 0, r = 0;
    Command sums(s);
    sums.open(QStringLiteral("SELECT m.Tipo, SUM(s.Qt) FROM SottoMovimenti s INNER JOIN Movimenti m "
                             "ON s.IDMovimento = m.IDMovimento WHERE s.IDArticolo = ? GROUP BY m.Tipo"), {id});
    for (bool ok = sums.moveFirst(); ok; ok = sums.moveNext()) {
        const double q = sums.doubleValue(2).value_or(0);
        // Kind 0 adds to `c` (written to Carichi), kinds 1 and 3 to `sc` (Scarichi), and kind 2 to
        // `r` (Resi). Any other kind counts nowhere.
        switch (sums.intValue(1).value_or(-1)) {
        case 0: c += q; break;
        case 1: case 3: sc += q; break;
        case 2: r += q; break;
        default: break;
        }
    }
    sums.close();
    Command last(s);
    last.open(QStringLiteral("SELECT MAX(m.Data) FROM SottoMovimenti s INNER JOIN Movimenti m "
                             "ON s.IDMovimento = m.IDMovimento WHERE s.IDArticolo = ?"), {id});
    last.moveFirst();
    const DateTime lastMov = last.dateValue(1);
    last.close();
    Command ord(s);
    ord.open(QStringLiteral("SELECT SUM(r.Qt) FROM SottoOrdini r INNER JOIN Ordini o ON r.IDOrdine = o.IDOrdine "
                            "WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0"), {id});
    ord.moveFirst();
    const double o = ord.doubleValue(1).value_or(0);
    ord.close();
    // Only positive totals are stored; zero or negative ones become a typed NULL.
    auto pos = [](double v) { return v > 0 ? SqlParam(v) : SqlParam::null(schema::ColKind::Real); };
    // Stock on hand is always written, even when negative. For example, 10 initial, 5 loaded, 1
    // returned and 4 unloaded give 12. A minimum of 20 then stores a reorder of 8, while a minimum
    // of 10 gives -2 and stores NULL.
    const double g = giacInit + c + r - sc;
    Command w(s);
    return w.execute(QStringLiteral("UPDATE Articoli SET Carichi = ?, Scarichi = ?, Resi = ?, Giacenza = ?, "
                                    "Riordino = ?, Ordinato = ?, LastMov = ?, UnMis = ? WHERE IDArticolo = ?"),
                     {pos(c), pos(sc), pos(r), g, pos(scortaMin - g), pos(o),
                      lastMov.isValid() ? SqlParam(lastMov) : SqlParam::null(schema::ColKind::DateTime),
                      sigla.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(sigla), id});
}

// ---- one engine ----

void benchEngine(const char* engine, const QString& connection)
{
    DataSource ds;
    Session s;
    // An engine that cannot be opened is reported and skipped, and the remaining engines still
    // run.
    if (!ds.openFromInitializationString(connection) || !s.open(ds)) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", engine, qPrintable(connection), qPrintable(ds.lastError()));
        return;
    }
    // Decides which figures have goals on this engine and which extra measurements apply.
    const bool pg = s.dialect() == Dialect::PostgreSQL;
    std::printf("\n%s shop: %d items, %d movement rows, %d parties; load average %s\n", engine,
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM Articoli")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM CliFor")), qPrintable(loadAverage()));

    // Items by how many rows they have.
    auto itemWithRows = [&](int rows) {
        // Picks the item whose row count is closest to `rows`, breaking ties by lowest id. Asked
        // for 8 with items of 7 and 9 rows, it takes the smaller id.
        return scalarInt(s, QStringLiteral("SELECT IDArticolo FROM SottoMovimenti GROUP BY IDArticolo "
                                           "ORDER BY ABS(COUNT(*) - ?), IDArticolo LIMIT 1"), {rows});
    };
    const int busiest = scalarInt(s, QStringLiteral("SELECT IDArticolo FROM SottoMovimenti GROUP BY IDArticolo "
                                                    "ORDER BY COUNT(*) DESC, IDArticolo LIMIT 1"));
    const int thousand = itemWithRows(1000);
    const int few = itemWithRows(8);
    auto rowsOf = [&](int id) {
        return scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDArticolo = ?"), {id});
    };

    // Statistics and page cache (as the shop was given, then after the upgrade's upkeep).
    // The item history: an item's sales of the last year.
    auto itemHistory = [&](int id) {
        // Returns a runnable that captures the session by reference and the item by value, so
        // `repeat` can run the same read many times. The empty loop only walks the rows.
        return [&s, id] {
            CSottoMovIdAccessor h;
            h.m_paramTipo = 1;
            h.m_paramIDArticolo = id;
            h.m_paramFrom = DateTime(2025, 12, 1);
            h.m_paramTo = DateTime(2026, 11, 30, 23, 59, 59);
            h.OpenRowset(s);
            for (HRESULT hr = h.MoveFirst(); hr == S_OK; hr = h.MoveNext()) {
            }
        };
    };
    // Taken before the upgrade so the report can show whether statistics existed beforehand.
    const bool hadStatistics = maintenance::HasStatistics(s);
    // Only SQLite has a file to measure; its path is the connection string's `Data Source`.
    const qint64 fileAtOpen =
        pg ? 0 : QFileInfo(ConnectionString::parse(connection).value(QStringLiteral("Data Source"))).size();
    // Measured before the upkeep, with a fixed 5 runs rather than `g_repeat`.
    const Sample historyBefore = repeat(itemHistory(few), 5);
    {
        QElapsedTimer t;
        t.start();
        upgrade::Hooks none;
        // Runs the program's upgrade with no hooks. The return code is printed, not checked, and
        // the figures that follow run either way.
        const int rc = upgrade::UpgradeDatabase(s, s.dialect(), none);
        info(engine, QStringLiteral("upgrade upkeep (missing indexes, statistics)"),
             QStringLiteral("%1 ms, result %2").arg(t.elapsed()).arg(rc));
    }
    const Sample historyAfter = repeat(itemHistory(few));
    if (!pg) {
        // A negative `cache_size` means kibibytes, hence the negation. For example, -262144 gives
        // 262144 KiB, shown as 256 MB and compared in bytes with the file size.
        const int cacheKiB = -scalarInt(s, QStringLiteral("PRAGMA cache_size"));
        row(engine, QStringLiteral("page cache (file %1 MB when opened)").arg(fileAtOpen >> 20),
            QStringLiteral("%1 MB").arg(cacheKiB >> 10), QStringLiteral(">= the file"), qint64(cacheKiB) * 1024 >= fileAtOpen);
        row(engine, QStringLiteral("statistics after the upgrade (before: %1)").arg(hadStatistics ? "yes" : "no"),
            maintenance::HasStatistics(s) ? QStringLiteral("yes") : QStringLiteral("no"), QStringLiteral("yes"),
            maintenance::HasStatistics(s));
    }
    info(engine, QStringLiteral("item history, %1 rows, as given").arg(rowsOf(few)), ms(historyBefore));
    row(engine, QStringLiteral("item history, %1 rows, after the upkeep").arg(rowsOf(few)), ms(historyAfter),
        QStringLiteral("< 5 ms"), historyAfter.median < 5);

    // Stock totals: the routine against the very statement it ran, replayed raw
    // on the same connection.
    for (int id : {busiest, few}) {
        // `capture` records the exact statements `UpdateArticoloTotals` issues. `RawReplay` then
        // reruns them directly, so the ratio isolates the routine's own overhead.
        bench::RawReplay raw(s);
        const std::vector<bench::Statement> ran = bench::capture([&] { UpdateArticoloTotals(s, id); });
        // With a raw median of 2.0 ms and 2.5 ms for the routine, the ratio is 1.25x and meets the
        // 1.3x goal.
        const auto [mine, bare] = alternate([&] { UpdateArticoloTotals(s, id); }, [&] { raw.run(ran); });
        row(engine, QStringLiteral("UpdateArticoloTotals, item with %1 rows").arg(rowsOf(id)),
            QStringLiteral("%1 (%2x)").arg(ms(mine)).arg(mine.median / bare.median, 0, 'f', 2),
            QStringLiteral("<= 1.3x its statement raw"), mine.median <= 1.3 * bare.median);
        // Divided by the same raw median, so the older form's cost reads on the same scale.
        const Sample former = repeat([&] { formerTotals(s, id); });
        info(engine, QStringLiteral("  the former five statements"),
             QStringLiteral("%1 (%2x)").arg(ms(former)).arg(former.median / bare.median, 0, 'f', 2));
    }
    {
        // Has a goal only on SQLite; on the server it is reported as is.
        const Sample t = repeat([&] { UpdateArticoloTotals(s, thousand); });
        if (pg)
            info(engine, QStringLiteral("UpdateArticoloTotals, item with %1 rows").arg(rowsOf(thousand)), ms(t));
        else
            row(engine, QStringLiteral("UpdateArticoloTotals, item with %1 rows").arg(rowsOf(thousand)), ms(t),
                QStringLiteral("< 2 ms"), t.median < 2);
        // Only 3 runs, as it updates every item in one go.
        const Sample all = repeat([&] { UpdateAllArticoliTotals(s); }, 3);
        info(engine, QStringLiteral("every item's totals in one statement"), ms(all));
    }

    // One statement, repeated: how often the client waits for the server.
    if (pg) {
        const QString sql = QStringLiteral("SELECT RagSoc FROM CliFor WHERE IDCliFor = ?");
        auto read = [&] {
            Command c(s);
            c.open(sql, {1});
            c.moveFirst();
        };
        // An untraced first run comes first, so any preparation happens there and the traced run
        // counts only the repeat.
        read();
        const int trips = ServerTrace::roundTrips(s, read);
        // Looks for a server-side prepared statement with this text, where the `?` has become
        // `$1`.
        const int prepared = scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements "
                                                         "WHERE statement LIKE '%FROM CliFor WHERE IDCliFor = $1%'"));
        row(engine, QStringLiteral("round trips of a repeated read (prepared: %1)").arg(prepared),
            trips < 0 ? QStringLiteral("not traceable") : QString::number(trips), QStringLiteral("1"), trips == 1);
    }

    // Warehouse value: one item, one category, every item at once.
    const DateTime until(2026, 6, 30, 23, 59, 59);
    auto value = [&](const QString& condition) {
        return [&s, until, condition] {
            // Each run reads the value twice, once with `in` true and once false, so both
            // directions are in every timing.
            for (bool in : {true, false}) {
                CArtValoreAccessor v;
                v.m_paramData = until;
                v.OpenRowset(s, CArtValoreAccessor::sql(condition, in));
                for (HRESULT hr = v.MoveFirst(); hr == S_OK; hr = v.MoveNext()) {
                }
            }
        };
    };
    info(engine, QStringLiteral("value in and out, item with %1 rows").arg(rowsOf(busiest)),
         ms(repeat(value(QStringLiteral("Articoli.IDArticolo = %1").arg(busiest)))));
    info(engine, QStringLiteral("value in and out, one category"),
         ms(repeat(value(QStringLiteral("Articoli.IDCategoria = %1")
                             .arg(scalarInt(s, QStringLiteral("SELECT MIN(IDCategoria) FROM Categorie")))),
                   5)));
    {
        int groups = 0;
        const Sample one = repeat([&] {
            CArtValoreArticoliAccessor v;
            v.m_paramData = until;
            v.OpenAll(s);
            // Reset on every run; the count printed is that of the last run.
            groups = 0;
            for (HRESULT hr = v.MoveFirst(); hr == S_OK; hr = v.MoveNext())
                ++groups;
        }, 5);
        info(engine, QStringLiteral("value in and out of every item, one statement (%1 groups)").arg(groups), ms(one));
        std::vector<CArtValoreArticoliAccessor::Row> rows;
        // Processor time over wall time for the 5 reads. For example, 3 s of processor over 1.5 s
        // of wall gives 2.00, meaning about two threads busy. Work in a server process is not
        // counted.
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const Sample t = repeat([&] { CArtValoreArticoliAccessor::ReadAll(s, until, &rows); }, 5);
        info(engine, QStringLiteral("  processor time to wall time, read in parts"),
             QStringLiteral("%1").arg((cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9), 0, 'f', 2));
        row(engine, QStringLiteral("value in and out of every item, read in parts (%1 groups)").arg(rows.size()), ms(t),
            QStringLiteral("< 1000 ms"), t.median < 1000);
    }

    // Codes looked up without regard to case, as the party dialog does per keystroke.
    {
        Command c(s);
        // The first party after id 25000 that has a code supplies a real code. It is lowered to
        // test the case-blind lookup, with `c` as the fallback.
        c.open(QStringLiteral("SELECT Codice FROM CliFor WHERE IDCliFor > ? AND Codice IS NOT NULL ORDER BY IDCliFor"), {25000});
        c.moveFirst();
        const QString typed = c.textValue(1).value_or(QStringLiteral("C")).toLower();
        c.close();
        const Sample taken = repeat([&] { (void)clifor::IsCodeTaken(s, typed).ok(); });
        // Proposes a code from the typed one minus its last character, as while still typing.
        const Sample propose = repeat([&] { (void)clifor::ProposeCode(s, typed.left(typed.size() - 1)).ok(); });
        row(engine, QStringLiteral("code taken? (\"%1\")").arg(typed), ms(taken), QStringLiteral("< 5 ms"),
            taken.median < 5);
        row(engine, QStringLiteral("code proposal, two statements"), ms(propose), QStringLiteral("< 10 ms"),
            propose.median < 10);
    }

    // Registry situation report over every party of the last year.
    {
        CAnaPrintJob job(s);
        job.m_nPrintKind = CAnaPrintJob::Situazione;
        job.m_dtFrom = DateTime(2025, 12, 1);
        job.m_dtTo = DateTime(2026, 11, 30, 23, 59, 59);
        const Fetched<std::vector<clifor::ListRow>> parties = clifor::LoadList(s, clifor::Everybody);
        if (parties.failed())
            qFatal("the registry list cannot be read: %s", qPrintable(parties.error().reason));
        // Every party in the list goes into the report.
        for (const auto& r : *parties)
            job.m_parties.push_back(r.id);
        int pages = 0;
        const Sample prepare = repeat([&] { pages = job.preparePrinting(); }, 5);
        row(engine, QStringLiteral("situation report: pages of %1 parties (%2)").arg(job.m_parties.size()).arg(pages),
            ms(prepare), QStringLiteral("< 1000 ms"), prepare.median < 1000);
        // A page from the middle, never below 1: 120 pages give page 60, and a 1-page report gives
        // page 1.
        const int page = std::max(1, pages / 2);
        auto printPage = [&] {
            RecordingCanvas canvas;
            canvas.newPage();
            job.printPage(canvas, page, pages);
        };
        const Sample one = repeat(printPage);
        // Round trips are only counted on the server, as the trace needs libpq.
        const int trips = pg ? ServerTrace::roundTrips(s, printPage) : -1;
        row(engine, QStringLiteral("situation report: one page of rows%1")
                        .arg(trips >= 0 ? QStringLiteral(" (%1 round trips)").arg(trips) : QString()),
            ms(one), QStringLiteral("< 50 ms"), one.median < 50);
        // The same job switched to the list kind must be prepared again before a page can be
        // printed.
        job.m_nPrintKind = CAnaPrintJob::Lista;
        const int listPages = job.preparePrinting();
        auto listPage = [&] {
            RecordingCanvas canvas;
            canvas.newPage();
            job.printPage(canvas, 1, listPages);
        };
        const Sample list = repeat(listPage);
        info(engine, QStringLiteral("registry list: one page of 38 parties"), ms(list));
    }
    // The session closes before its data source.
    s.close();
    ds.close();
}

// ---- formats ----

void benchFormats()
{
    // The company number and currency formats are set before timing, so the format calls below use
    // them. They are written to the private profile that `main` set up.
    Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
    Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral(","));
    Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral("."));
    Profile::writeString(keys::Azienda, keys::SimbVal, QStringLiteral("EUR"));
    Profile::writeInt(keys::Azienda, keys::NDecVal, 2);
    Profile::writeString(keys::Azienda, keys::DecVal, QStringLiteral(","));
    Profile::writeString(keys::Azienda, keys::MigVal, QStringLiteral("."));
    constexpr int kCalls = 20000;
    // Collects output lengths so the timed calls have a used result. Only its parity is printed.
    qint64 sink = 0;
    const Sample numbers = repeat([&] {
        for (int i = 0; i < kCalls; ++i)
            sink += FormatNumber(i * 1.25).size();
    });
    const Sample amounts = repeat([&] {
        for (int i = 0; i < kCalls; ++i)
            sink += FormatCurrency(Money::fromUnits(i * 12345LL)).size();
    });
    const Sample settings = repeat([&] {
        for (int i = 0; i < 1000; ++i)
            sink += Profile::getString(keys::Azienda, keys::DecValNum).size();
    });
    // Median milliseconds per batch turned into microseconds per call: 40 ms over 20000 calls
    // gives 2 us.
    const double perNumber = numbers.median * 1000 / kCalls, perAmount = amounts.median * 1000 / kCalls;
    std::printf("\nformats (%lld); load average %s\n", sink % 2, qPrintable(loadAverage()));
    row("-", QStringLiteral("FormatNumber with the company format"), QStringLiteral("%1 us a call").arg(perNumber, 0, 'f', 2),
        QStringLiteral("< 5 us"), perNumber < 5);
    row("-", QStringLiteral("FormatCurrency with the company format"), QStringLiteral("%1 us a call").arg(perAmount, 0, 'f', 2),
        QStringLiteral("< 5 us"), perAmount < 5);
    // Projects two numbers and one amount per row over 100,000 rows. At 2 us and 3 us that is 7 us
    // a row, or 700 ms.
    info("-", QStringLiteral("  a 100,000-row print of three figures a row"),
         QStringLiteral("%1 ms").arg((perNumber * 2 + perAmount) * 100000 / 1000, 0, 'f', 0));
    // A median over 1000 reads, converted from milliseconds to microseconds per read.
    info("-", QStringLiteral("  one settings read, as each call once made three"),
         QStringLiteral("%1 us").arg(settings.median * 1000 / 1000, 0, 'f', 1));
}

// ---- start-up, in a child process of its own ----

int startupOnce(const QString& connection)
{
    // Child side of the start-up figure. The connection is saved first, so `InitInstance` opens
    // that shop.
    CSplashWnd::s_bEnabled = false;
    ConnectApplication();
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Bench shop"));
    connection::saveMyConnection(connection);
    QElapsedTimer t;
    t.start();
    if (!theApp.InitInstance())
        return 1;
    auto* frame = qobject_cast<CMainFrame*>(theApp.m_pMainWindow);
    // Waits, polling every 5 ms, until the frame's window is really exposed; a merely created
    // window does not count.
    while (!frame->windowHandle() || !frame->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    const double shown = t.nsecsElapsed() / 1e6;
    std::printf("shown\n");   // the parent times the whole start from here
    std::fflush(stdout);
    t.restart();
    // Opening the registry view is timed on its own, after the window is shown.
    frame->ribbon()->setActiveCategory(VIEW_ANAGRAFICHE);
    QApplication::processEvents();
    const double registry = t.nsecsElapsed() / 1e6;
    // The parent reads the first two numbers; the third tells whether the view loaded.
    std::printf("%.1f %.1f %d\n", shown, registry, frame->view(VIEW_ANAGRAFICHE)->isLoaded() ? 1 : 0);
    theApp.ExitInstance();
    return 0;
}

void benchStartup(const char* engine, const QString& connection, const QString& self)
{
    std::vector<double> whole, shown, registry;
    // At least 5 launches, otherwise a third of `g_repeat`: 15 gives 5 and 30 gives 10.
    for (int i = 0; i < std::max(5, g_repeat / 3); ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        // Relaunches this same executable with `--startup` and the connection, which `main` sends
        // to `startupOnce`.
        p.start(self, {QStringLiteral("--startup"), connection});
        // From launching the program to its window shown on the screen.
        while (p.state() != QProcess::NotRunning && !p.canReadLine())
            p.waitForReadyRead(100);
        // Launch time is taken when the first line, `shown`, can be read, so it includes starting
        // the process.
        whole.push_back(t.nsecsElapsed() / 1e6);
        // Waits up to 120 s for the child to finish before its remaining output is read.
        p.waitForFinished(120000);
        const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u'\n');
        const QStringList parts = lines.value(1).split(u' ');
        if (lines.value(0) != QLatin1String("shown") || parts.size() < 2) {
            std::fprintf(stderr, "start-up run failed: %s\n", p.readAllStandardError().constData());
            // The first failed launch ends this engine's start-up figure, with nothing printed for
            // it.
            return;
        }
        shown.push_back(parts[0].toDouble());
        registry.push_back(parts[1].toDouble());
    }
    const Sample w = summarise(whole), s = summarise(shown), r = summarise(registry);
    row(engine, QStringLiteral("start-up to a shown window (the whole program)"), ms(w), QStringLiteral("< 1000 ms"),
        w.median < 1000);
    info(engine, QStringLiteral("  of which opening, upgrade check, frame and showing"), ms(s));
    info(engine, QStringLiteral("  the registry view, when first shown"), ms(r));
}

}

int main(int argc, char** argv)
{
    // A private profile and data folder: nothing of the user's is touched.
    QTemporaryDir home;
    // Set before `QApplication` exists, so every settings, data, cache and lock path resolves
    // under the temporary folder.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("VORNA_LOCK_DIR", home.path().toLocal8Bit());
    qputenv("VORNA_MACHINE_INI", VORNA_BUILD_DIR "/machine.ini");
    // Offscreen only by default, so a set platform can still show a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // These names decide where Qt keeps the program's settings, so they must match what the
    // program itself uses.
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    // Start-up child mode is checked before anything else, so a child never runs the benchmarks
    // itself.
    if (argc == 3 && QByteArray(argv[1]) == "--startup")
        return startupOnce(QString::fromLocal8Bit(argv[2]));
    if (const int n = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT"); n > 0)
        g_repeat = n;

    QString sqlite = qEnvironmentVariable("VORNA_BENCH_SHOP_SQLITE");
    // A value without `=` is taken as a bare file path and turned into a connection string;
    // otherwise it is used as a full connection string.
    if (!sqlite.isEmpty() && !sqlite.contains(u'='))
        sqlite = ConnectionString::sqlite(sqlite);
    const QString server = qEnvironmentVariable("VORNA_BENCH_SHOP_PG");
    // With no engine given, it prints how to set one and exits successfully.
    if (sqlite.isEmpty() && server.isEmpty()) {
        std::printf("bench_shop: set VORNA_BENCH_SHOP_SQLITE (a copy of a generated shop file) and/or "
                    "VORNA_BENCH_SHOP_PG (a server shop's connection string).\n");
        return 0;
    }
    std::printf("%-10s %-62s %-30s %-18s\n", "engine", "figure", "measured (median)", "goal");
    // The format figures need no database and run once, before any engine.
    benchFormats();
    if (!sqlite.isEmpty())
        benchEngine("SQLite", sqlite);
    if (!server.isEmpty())
        benchEngine("PostgreSQL", server);
    std::printf("\nstart-up; load average %s\n", qPrintable(loadAverage()));
    // Start-up figures come after every engine's data figures.
    if (!sqlite.isEmpty())
        benchStartup("SQLite", sqlite, QCoreApplication::applicationFilePath());
    if (!server.isEmpty())
        benchStartup("PostgreSQL", server, QCoreApplication::applicationFilePath());
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    return 0;
}
