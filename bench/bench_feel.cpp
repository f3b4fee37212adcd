// What a user of the generated shop feels (tools/vorna_gendata: 100,000
// items, 1,000,000 movement rows, 50,000 parties), each figure printed as
// measured against its goal, on each engine given:
//
//   VORNA_BENCH_SHOP_SQLITE  an SQLite shop file (copies are used)
//   VORNA_BENCH_SHOP_PG      the connection string of a server shop (the
//                            movements saved there are deleted again)
//   VORNA_BENCH_PROGRAM      the program (default: the vorna of this build)
//   VORNA_BENCH_REPEAT       runs per figure (default 7; medians are printed)
//   VORNA_BENCH_ONLY         only the parts it names: start-up, lists, save, report
//
// The start-up is the program itself, run as a process with VORNA_TRACE and
// timed from outside, from its start until it reports its first idle moment
// after the window was painted (and until its items list is filled); its
// memory is what the program reads from /proc/self/status then, and again
// once the registry has been shown. Its floor is a bare Qt window of the
// same Qt (bench/bare_window), started alternately with it and timed alike.
// The report, the refresh after a save and the value of every item are
// compared with statements written by hand for the same figures
// (HandWritten.h), whose totals are checked against the program's. Run from
// an optimised build; the machine's load is printed with the figures.
#include "AppContext.h"
#include "ArticoliListModel.h"
#include "ArticoliView.h"
#include "ArticoloTotals.h"
#include "BenchDb.h"
#include "BenchUtil.h"
#include "HandWritten.h"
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
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>
#include <cstdio>

using namespace movimenti;

namespace {
using bench::scalarInt;
int g_repeat = 7;
QString g_only;

// The parts VORNA_BENCH_ONLY names (start-up, lists, save, report), or all.
bool wanted(const char* part)
{
    return g_only.isEmpty() || g_only.contains(QLatin1String(part), Qt::CaseInsensitive);
}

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
    double filledMs = -1;     // to the items list filled with its rows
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
    // The trace comes on stderr: waiting on stdout would wake only at each
    // timeout, and time every line to the next 100 ms.
    p.setReadChannel(QProcess::StandardError);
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
                r.startMb = std::max(r.startMb, megabytes(l));
            } else if (l.endsWith("items list filled")) {
                // Memory once the list is in: the program as started.
                r.filledMs = double(t.nsecsElapsed()) / 1e6;
                r.startMb = std::max(r.startMb, megabytes(l));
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

// The bare Qt window of this build (bench/bare_window), the floor of the
// start-up: a window of Qt Widgets alone, timed the same way.
const QString& bareWindow()
{
    static const QString path = QStringLiteral(VORNA_BUILD_DIR "/bench/bare_window");
    return path;
}

QProcessEnvironment bareEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The program and the bare window started alternately, so that the load
// weighs on both alike.
void benchStartUp(const char* engine, const QString& sqliteShop, const QString& server)
{
    const QString program = qEnvironmentVariable("VORNA_BENCH_PROGRAM", QStringLiteral(VORNA_BUILD_DIR "/vorna"));
    QTemporaryDir home;
    QProcessEnvironment env = programHome(home.path(), sqliteShop, server);
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit"));
    const QProcessEnvironment bare = bareEnvironment();
    // The first start makes the shop's indexes and statistics: not timed.
    runOnce(program, {}, env, false);
    runOnce(bareWindow(), {}, bare, false);
    std::vector<double> idle, filled, floor, startMb, registryMb;
    for (int i = 0; i < g_repeat; ++i) {
        const Run w = runOnce(bareWindow(), {}, bare, false);
        const Run r = runOnce(program, {}, env, false);
        if (r.idleMs < 0 || w.idleMs < 0) {
            std::fprintf(stderr, "%s: the program or the bare window did not reach its first idle moment\n", engine);
            return;
        }
        idle.push_back(r.idleMs);
        // A list filled before the first paint is full at the first idle moment.
        filled.push_back(std::max(r.idleMs, r.filledMs));
        floor.push_back(w.idleMs);
        startMb.push_back(r.startMb);
    }
    env.insert(QStringLiteral("VORNA_TRACE"), QStringLiteral("quit view=%1").arg(int(VIEW_ANAGRAFICHE)));
    for (int i = 0; i < g_repeat; ++i)
        registryMb.push_back(runOnce(program, {}, env, true).registryMb);
    const bench::Sample a = bench::summarise(idle), b = bench::summarise(floor);
    line(engine, "start to first idle after paint", bench::ms(a), "< 400 ms");
    line(engine, "  a bare Qt window, timed alike (alternately)", bench::ms(b),
         qPrintable(QStringLiteral("(program / bare: %1x)").arg(a.median / b.median, 0, 'f', 2)));
    line(engine, "start to the items list filled", bench::ms(bench::summarise(filled)), "(its rows come after the paint)");
    line(engine, "resident memory after start / after opening the registry",
         mb(median(startMb)) + QStringLiteral(" / ") + mb(median(registryMb)), "< 70 / < 90 MB");
}

void benchBareWindow()
{
    const QProcessEnvironment env = bareEnvironment();
    runOnce(bareWindow(), {}, env, false);
    std::vector<double> idle, rss;
    for (int i = 0; i < g_repeat; ++i) {
        const Run r = runOnce(bareWindow(), {}, env, false);
        idle.push_back(r.idleMs);
        rss.push_back(r.startMb);
    }
    line("Qt", "a bare window: start to first idle after paint, memory",
         bench::ms(bench::summarise(idle)) + QStringLiteral(", ") + mb(median(rss)), "(for scale)");
}

// ---- the lists, the save and the report, in this process --------------------------------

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
    if (wanted("lists")) {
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
        // A search whose read failed is no row: -2.
        const auto foundRow = [](const Fetched<int>& row) { return row.ok() ? *row : -2; };
        line(engine, "movements list: find a date text (the oldest day)",
             bench::ms(bench::repeat([&] { found = foundRow(view.FindText(0, oldest, 0)); }, g_repeat)), "< 150 ms");
        std::printf("%-10s   (\"%s\": row %d of %d)\n", engine, qPrintable(oldest), found, view.rowCount());
        line(engine, "movements list: find a number text",
             bench::ms(bench::repeat([&] { found = foundRow(view.FindText(1, QStringLiteral("777/"), 0)); }, g_repeat)),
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
    if (wanted("save")) {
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
        std::vector<double> reread, recomputed, byHand;
        double stock = 0;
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
                const Fetched<QString> numero = ProposeNumber(s, Vendita, QDate::currentDate());
                h.proposedNumero = h.numero = numero.ok() ? *numero : QString();
                saved = SaveMovimento(s, guard, h, righe);
            }
            if (!saved.ok()) {
                std::fprintf(stderr, "%s: the save failed: %s\n", engine, qPrintable(saved.error));
                return;
            }
            const double a = bench::timeOnce(
                [&] { items.SendMessage(WM_UPDATE_ARTICOLI, 1, reinterpret_cast<LPARAM>(&saved.items)); });
            // The program's refresh and the hand-written one in turns: the
            // first after the save writes figures that changed.
            const auto program = [&] { items.SendMessage(WM_UPDATE_ARTICOLI, 0, reinterpret_cast<LPARAM>(&saved.items)); };
            const auto hand = [&] { bench::refreshedItems(s, saved.items, &stock); };
            double b, c;
            if (n % 2) {
                c = bench::timeOnce(hand);
                b = bench::timeOnce(program);
            } else {
                b = bench::timeOnce(program);
                c = bench::timeOnce(hand);
            }
            if (n > 0) {
                reread.push_back(a);
                recomputed.push_back(b);
                byHand.push_back(c);
            }
            DeleteMovimenti(s, {saved.id});
        }
        // The list shows the figures the hand-written statements stored.
        double shown = 0;
        for (int id : chosen)
            shown += items.model()->row(items.FindArticoloIndex(id)).figure(artlist::ColGiacenza);
        const bench::Sample rb = bench::summarise(recomputed), hb = bench::summarise(byHand);
        line(engine, "after a 250-row save: the items' rows read again", bench::ms(bench::summarise(reread)),
             "< 30 ms");
        line(engine, "the same with the 250 items' figures recomputed first", bench::ms(rb), "< 30 ms");
        line(engine, "  hand-written: the figures written, the rows read", bench::ms(hb),
             qPrintable(QStringLiteral("(program / it: %1x; stock %2)")
                            .arg(rb.median / hb.median, 0, 'f', 2)
                            .arg(shown == stock ? QStringLiteral("equal") : QStringLiteral("DIFFERS"))));
        items.hide();
    }

    // The movement report of one month by customer/supplier, against
    // statements written by hand for its sums.
    if (wanted("report")) {
        RappOptions o;
        o.start = DateTime(2026, 10, 1);
        o.end = DateTime(2026, 10, 31);
        o.group = ByParty;
        std::optional<RappMov> report;
        bench::PartyReport level, grouped;
        bool ok = true;
        const std::vector<bench::Sample> t = bench::rotate(
            {[&] {
                 Fetched<RappMov> computed = ComputeRappMov(s, o);
                 report = computed.ok() ? std::optional<RappMov>(std::move(*computed)) : std::nullopt;
             },
             [&] { ok = bench::partyLevelReport(s, o, &level) && ok; },
             [&] { ok = bench::groupedReport(s, o, &grouped) && ok; }},
            g_repeat);
        if (!report || !ok) {
            std::fprintf(stderr, "%s: the report or a hand-written statement failed\n", engine);
            return;
        }
        // The same parties on each side: those the report lists.
        Money program, rowRounded;
        double roughly = 0;
        int equal = 0;
        for (const RappRow& r : report->rows) {
            program += r.valueEnd;
            roughly += level[r.id].endValue;
            const bench::PartyFigures& g = grouped[r.id];
            equal += g.start == r.valueStart && g.end == r.valueEnd && g.qtyStart == r.qtyStart && g.qtyEnd == r.qtyEnd;
        }
        rowRounded = Money::fromDouble(roughly);
        line(engine, "movement report of October by customer/supplier", bench::ms(t[0]),
             "<= 1.3x the hand-written statement");
        line(engine, "  hand-written: by party, each row valued (floating point)", bench::ms(t[1]),
             qPrintable(QStringLiteral("(report / it: %1x; its total %2 the report's by %3)")
                            .arg(t[0].median / t[1].median, 0, 'f', 2)
                            .arg(rowRounded == program ? QStringLiteral("is") : QStringLiteral("differs from"))
                            .arg((rowRounded - program).toInvariantString())));
        line(engine, "  hand-written: grouped by price, VAT, discount, valued alike", bench::ms(t[2]),
             qPrintable(QStringLiteral("(report / it: %1x; %2 of %3 parties equal to the unit)")
                            .arg(t[0].median / t[2].median, 0, 'f', 2)
                            .arg(equal)
                            .arg(report->rows.size())));
    }
    s.close();
}

}

int main(int argc, char** argv)
{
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
    g_only = qEnvironmentVariable("VORNA_BENCH_ONLY");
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
    if (wanted("start-up"))
        benchBareWindow();
    QTemporaryDir copyDir;
    if (!sqlite.isEmpty()) {
        if (wanted("start-up"))
            benchStartUp("SQLite", sqlite, {});
        const QString copy = copyDir.path() + QStringLiteral("/shop.db");
        if (!QFile::copy(sqlite, copy)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(sqlite));
            return 1;
        }
        benchEngine("SQLite", ConnectionString::sqlite(copy));
    }
    if (!server.isEmpty()) {
        if (wanted("start-up"))
            benchStartUp("PostgreSQL", {}, server);
        benchEngine("PostgreSQL", server);
    }
    std::printf("\nload average at the end %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
