// What a user of the generated shop feels (tools/vorna_gendata: 100,000
// items, 1,000,000 movement rows, 50,000 parties), each figure printed as
// measured against its goal, on each engine given:
//
//   VORNA_BENCH_SHOP_SQLITE  an SQLite shop file (copies are used)
//   VORNA_BENCH_SHOP_PG      the connection string of a server shop (the
//                            movements saved there are deleted again)
//   VORNA_BENCH_PROGRAM      the program (default: the vorna of this build)
//   VORNA_BENCH_REPEAT       runs per figure (default 7; medians are printed)
//
// The start-up is the program itself, run as a process with VORNA_TRACE
// until its first idle moment after the window was painted; its memory is
// what the program reads from /proc/self/status then, and again once the
// registry has been shown. A bare Qt window (this benchmark run with
// --bare-window) is measured the same way for scale. Run from an optimised
// build; the machine's load is printed with the figures.
#include "AppContext.h"
#include "ArticoliView.h"
#include "ArticoloTotals.h"
#include "BenchDb.h"
#include "BenchUtil.h"
#include "Format.h"
#include "ItemTotals.h"
#include "Maintenance.h"
#include "Messages.h"
#include "MovArtBar.h"
#include "MovRowBar.h"
#include "MovimentiStore.h"
#include "MovimentiView.h"
#include "MovimentoStore.h"
#include "RappMov.h"
#include "StartTrace.h"
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>
#include <cstdio>

using namespace movimenti;

namespace {
using bench::scalarInt;
int g_repeat = 7;

void line(const char* engine, const char* figure, const QString& measured, const char* goal)
{
    std::printf("%-10s %-58s %-30s %s\n", engine, figure, qPrintable(measured), goal);
    std::fflush(stdout);
}

QString mb(double v)
{
    return QStringLiteral("%1 MB").arg(v, 0, 'f', 1);
}

double median(std::vector<double> v)
{
    return v.empty() ? 0 : bench::summarise(std::move(v)).median;
}

// ---- the program as a process ------------------------------------------------------------

struct Run {
    double idleMs = -1;       // from the process's start to its first idle after paint
    double startMb = 0;       // resident memory then
    double registryMb = 0;    // after the registry was shown, when asked
};

// One run of a program until it reports its first idle after paint (and,
// with registry, until the registry view is idle after its paint too).
Run runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env, bool registry)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    Run r;
    QElapsedTimer t;
    QByteArray err;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return r;
    const auto megabytes = [](const QByteArray& l) {
        // "vorna-trace   412.3 ms   58.2 MB  what"
        const QList<QByteArray> w = l.simplified().split(' ');
        return w.size() > 4 ? w[3].toDouble() : 0.0;
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
        qsizetype nl;
        while ((nl = err.indexOf('\n')) >= 0) {
            const QByteArray l = err.left(nl);
            err.remove(0, nl + 1);
            if (l.endsWith("first idle after paint") && r.idleMs < 0) {
                r.idleMs = double(t.nsecsElapsed()) / 1e6;
                r.startMb = megabytes(l);
            } else if (l.endsWith("view idle after paint")) {
                r.registryMb = megabytes(l);
            }
        }
    }
    p.waitForFinished(60000);
    if (!registry)
        r.registryMb = 0;
    return r;
}

// The program's settings and data in a folder of its own: a company (no
// wizard), no release notes, the shop as its database.
QProcessEnvironment programHome(const QString& dir, const QString& sqliteShop, const QString& server)
{
    QDir().mkpath(dir + QStringLiteral("/config/Dorvane"));
    QDir().mkpath(dir + QStringLiteral("/data/Dorvane/Vorna"));
    QDir().mkpath(dir + QStringLiteral("/runtime"));
    QFile::setPermissions(dir + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!sqliteShop.isEmpty())
        QFile::copy(sqliteShop, dir + QStringLiteral("/data/Dorvane/Vorna/Vorna.db"));
    QFile conf(dir + QStringLiteral("/config/Dorvane/Vorna.conf"));
    if (conf.open(QIODevice::WriteOnly)) {
        QByteArray text = "[Azienda]\nRagSoc=Bench shop\n[Settings]\nLastVerRelNotes=99999\n";
        if (!server.isEmpty())
            text += "MyConnection=\"" + server.toUtf8().replace('"', "\\\"") + "\"\n";
        conf.write(text);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void benchStartUp(const char* engine, const QString& sqliteShop, const QString& server)
{
    const QString program = qEnvironmentVariable("VORNA_BENCH_PROGRAM", QStringLiteral(VORNA_BUILD_DIR "/vorna"));
    QTemporaryDir home;
    QProcessEnvironment env = programHome(home.path(), sqliteShop, server);
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit"));
    // The first start makes the shop's indexes and statistics: not timed.
    runOnce(program, {}, env, false);
    std::vector<double> idle, startMb, registryMb;
    for (int i = 0; i < g_repeat; ++i) {
        const Run r = runOnce(program, {}, env, false);
        if (r.idleMs < 0) {
            std::fprintf(stderr, "%s: the program did not reach its first idle moment\n", engine);
            return;
        }
        idle.push_back(r.idleMs);
        startMb.push_back(r.startMb);
    }
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit view=%1").arg(int(VIEW_ANAGRAFICHE)));
    for (int i = 0; i < g_repeat; ++i)
        registryMb.push_back(runOnce(program, {}, env, true).registryMb);
    line(engine, "start to first idle after paint", bench::ms(bench::summarise(idle)), "< 400 ms");
    line(engine, "resident memory after start / after opening the registry",
         mb(median(startMb)) + QStringLiteral(" / ") + mb(median(registryMb)), "< 70 / < 90 MB");
}

void benchBareWindow(const QString& self)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    runOnce(self, {QStringLiteral("--bare-window")}, env, false);
    std::vector<double> idle, rss;
    for (int i = 0; i < g_repeat; ++i) {
        const Run r = runOnce(self, {QStringLiteral("--bare-window")}, env, false);
        idle.push_back(r.idleMs);
        rss.push_back(r.startMb);
    }
    line("Qt", "a bare window: start to first idle after paint, memory",
         bench::ms(bench::summarise(idle)) + QStringLiteral(", ") + mb(median(rss)), "(for scale)");
}

// ---- the lists, the save and the report, in this process --------------------------------

// The report's sums by party as one hand-written grouped statement, drained
// through plain QtSql (every column of every row read, nothing else done).
double rawReportSums(const Session& s, const RappOptions& o)
{
    QSqlQuery q(s.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT Movimenti.IDCliFor, "
        "SUM(CASE WHEN Movimenti.Data <= ? AND (Movimenti.Tipo = 0 OR Movimenti.Tipo = 2) THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN Movimenti.Data <= ? AND (Movimenti.Tipo = 1 OR Movimenti.Tipo = 3) THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN (Movimenti.Tipo = 0 OR Movimenti.Tipo = 2) THEN SottoMovimenti.Qt END), "
        "SUM(CASE WHEN (Movimenti.Tipo = 1 OR Movimenti.Tipo = 3) THEN SottoMovimenti.Qt END), "
        "SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto "
        "FROM SottoMovimenti INNER JOIN Movimenti ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento "
        "WHERE Movimenti.Data <= ? "
        "GROUP BY Movimenti.IDCliFor, SottoMovimenti.Prezzo, SottoMovimenti.Iva, SottoMovimenti.Sconto"));
    const QString start = RappStartBound(o.start).toSqlText();
    const QString end = RappEndBound(o.end).toSqlText();
    // Dates go as text, as the program binds them.
    q.bindValue(0, start);
    q.bindValue(1, start);
    q.bindValue(2, end);
    double sum = 0;
    if (q.exec())
        while (q.next())
            for (int i = 0; i < 8; ++i)
                sum += q.value(i).toDouble();
    return sum;
}

void benchEngine(const char* engine, const QString& connection)
{
    DataSource ds;
    Session& s = App().m_session;
    if (!ds.openFromInitializationString(connection) || !s.open(ds)) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", engine, qPrintable(connection), qPrintable(ds.lastError()));
        return;
    }
    maintenance::AfterUpgrade(s, false);
    std::printf("\n%s shop: %d items, %d movements, %d movement rows, %d parties; load average %s\n", engine,
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM Articoli")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM Movimenti")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM CliFor")), qPrintable(bench::loadAverage()));

    // The movements list by date, as the view shows it.
    {
        CMovRowBar pane;
        CMovimentiView view;
        view.m_pPaneList = pane.ListControl();
        view.resize(1000, 700);
        view.show();
        QApplication::processEvents();
        view.OnUpdateList();
        // The oldest day: its movements stand at the list's end, so the
        // search passes every row before them.
        Command c(s);
        c.open(QStringLiteral("SELECT MIN(Data) FROM Movimenti WHERE Data > ?"), {DateTime(1900, 1, 1)});
        const QString oldest = c.moveFirst() ? FormatLongDate(c.dateValue(1)).toLower() : QString();
        c.close();
        int found = -1;
        line(engine, "movements list: find a date text (the oldest day)",
             bench::ms(bench::repeat([&] { found = view.FindText(0, oldest, 0); }, g_repeat)), "< 150 ms");
        std::printf("%-10s   (\"%s\": row %d of %d)\n", engine, qPrintable(oldest), found, view.rowCount());
        line(engine, "movements list: find a number text",
             bench::ms(bench::repeat([&] { found = view.FindText(1, QStringLiteral("777/"), 0); }, g_repeat)),
             "< 150 ms");
        const auto reload = [&] {
            view.OnUpdateList();
            view.listView()->viewport()->grab();
        };
        view.OnColumnClick(2);   // by customer, the date as second key
        line(engine, "movements list sorted by customer", bench::ms(bench::repeat(reload, g_repeat)), "< 300 ms");
        view.OnColumnClick(0);
        view.OnColumnClick(0);
        view.hide();
    }

    // A 250-row sale saved, then the items list's refresh after the commit.
    {
        CMovArtBar pane;
        CArticoliView items;
        items.m_pPaneList = pane.ListControl();
        items.resize(1000, 700);
        items.show();
        items.OnUpdateList();
        QApplication::processEvents();
        std::vector<int> listed;
        {
            Command c(s);
            c.open(QStringLiteral("SELECT IDArticolo FROM Articoli WHERE COALESCE(Imei, 0) = 0 ORDER BY IDArticolo"));
            for (bool r = c.moveFirst(); r; r = c.moveNext())
                listed.push_back(c.intValue(1).value_or(0));
        }
        std::vector<int> chosen;
        for (int i = 0; i < kMaxRows && !listed.empty(); ++i)
            chosen.push_back(listed[(size_t(i) * 397 + 11) % listed.size()]);
        const int customer = scalarInt(s, QStringLiteral("SELECT MIN(IDCliFor) FROM CliFor WHERE CliFor <> 0"));
        const int unit = scalarInt(s, QStringLiteral("SELECT MIN(IDUM) FROM UnMis"));
        // The selected item is one of the sale's: its pane reloads too.
        items.selectOnly(items.FindArticoloIndex(chosen.front()));
        std::vector<double> reread, recomputed;
        for (int n = 0; n <= g_repeat; ++n) {
            SaveResult saved;
            {
                TransactionGuard guard(s);
                std::vector<int> righe;
                RowWriter w(s);
                for (int id : chosen) {
                    MovRow r;
                    r.idArticolo = id;
                    r.idUM = unit;
                    r.qt = 2;
                    r.prezzo = Money::fromUnits(125000);
                    r.iva = 0.22;
                    r.sconto = 0.05;
                    righe.push_back(w.insert(r));
                }
                Header h;
                h.tipo = Vendita;
                h.idCliFor = customer;
                h.ddt = NewDdtData(Vendita);
                h.proposedNumero = h.numero = ProposeNumber(s, Vendita, QDate::currentDate());
                saved = SaveMovimento(s, guard, h, righe);
            }
            if (!saved.ok()) {
                std::fprintf(stderr, "%s: the save failed: %s\n", engine, qPrintable(saved.error));
                return;
            }
            const double a = bench::timeOnce(
                [&] { items.SendMessage(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&saved.items)); });
            const double b = bench::timeOnce(
                [&] { items.SendMessage(WM_UPDATE_ARTICOLI, 0, reinterpret_cast<LPARAM>(&saved.items)); });
            if (n > 0) {
                reread.push_back(a);
                recomputed.push_back(b);
            }
            DeleteMovimenti(s, {saved.id});
        }
        line(engine, "after a 250-row save: the items' rows read again", bench::ms(bench::summarise(reread)),
             "< 30 ms");
        line(engine, "the same with the 250 items' figures recomputed first", bench::ms(bench::summarise(recomputed)),
             "< 30 ms");
        items.hide();
    }

    // The movement report of one month by customer/supplier, against the
    // plain grouped statement of its sums.
    {
        RappOptions o;
        o.start = DateTime(2026, 10, 1);
        o.end = DateTime(2026, 10, 31);
        o.group = ByParty;
        double sum = 0;
        size_t groups = 0;
        const auto [report, raw] = bench::alternate(
            [&] {
                const std::optional<RappMov> r = ComputeRappMov(s, o);
                groups = r ? r->rows.size() : 0;
            },
            [&] { sum += rawReportSums(s, o); }, g_repeat);
        line(engine, "movement report of October by customer/supplier", bench::ms(report), "<= 1.3x the raw SQL");
        line(engine, "  its sums in one grouped statement, drained through QtSql", bench::ms(raw),
             qPrintable(QStringLiteral("(report / raw: %1x, %2 parties)").arg(report.median / raw.median, 0, 'f', 2).arg(groups)));
    }
    s.close();
}

// A window and nothing else, traced like the program.
int bareWindow(int argc, char** argv)
{
    starttrace::begin();
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("A bare Qt window"));
    window.resize(800, 600);
    window.show();
    starttrace::watchFirstPaint(&window, nullptr);
    return app.exec();
}
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--bare-window") == 0)
            return bareWindow(argc, argv);
    // The views write their settings when they close: not into the profile
    // of whoever runs the benchmark.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CAppContext context;
    App().m_bStarting = false;
    itemtotals::SetUpdater(&UpdateArticoliTotals);
    if (const int n = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT"); n > 0)
        g_repeat = n;
    const QString sqlite = qEnvironmentVariable("VORNA_BENCH_SHOP_SQLITE");
    const QString server = qEnvironmentVariable("VORNA_BENCH_SHOP_PG");
    if (sqlite.isEmpty() && server.isEmpty()) {
        std::fprintf(stderr, "Set VORNA_BENCH_SHOP_SQLITE and/or VORNA_BENCH_SHOP_PG to a shop made by "
                             "tools/vorna_gendata (--items 100000 --movement-rows 1000000 --customers 47995 "
                             "--suppliers 2000).\n");
        return 2;
    }
    std::printf("load average at the start %s; medians of %d runs\n", qPrintable(bench::loadAverage()), g_repeat);
    std::printf("%-10s %-58s %-30s %s\n", "engine", "figure", "measured (median)", "goal");
    benchBareWindow(QCoreApplication::applicationFilePath());
    QTemporaryDir copyDir;
    if (!sqlite.isEmpty()) {
        benchStartUp("SQLite", sqlite, {});
        const QString copy = copyDir.path() + QStringLiteral("/shop.db");
        if (!QFile::copy(sqlite, copy)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(sqlite));
            return 1;
        }
        benchEngine("SQLite", ConnectionString::sqlite(copy));
    }
    if (!server.isEmpty()) {
        benchStartUp("PostgreSQL", {}, server);
        benchEngine("PostgreSQL", server);
    }
    std::printf("\nload average at the end %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
