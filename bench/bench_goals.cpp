// The operations whose goals are ratios, each measured against the very
// statements it ran, replayed raw (through sqlite3 or libpq, prepared once,
// every value of every row read) on the same connection, on one shop
// generated once (tools/vorna_gendata with --items 100000 --movement-rows
// 1000000 --customers 49900 --suppliers 100, then --upkeep):
//
//   VORNA_BENCH_SHOP_SQLITE  the SQLite shop (written to: the import's items
//                            are deleted again, totals rewritten as they were)
//   VORNA_BENCH_SHOP_PG      the connection string of the server shop
//   VORNA_BENCH_REPEAT       runs of each side (default 5; medians)
//   VORNA_BENCH_ONLY         only the rows whose name holds this text
//   VORNA_BENCH_SQLITE_CACHE_KIB  another page cache for the SQLite session
//                            (to weigh the cap the program sets)
//
// The two sides of a ratio run alternately, so that a change of the machine's
// load hits both alike. The printouts compare with a bare Qt PDF of the same
// pages: the recorded pages drawn by QPainter into a QPdfWriter.
#include "AnaPrint.h"
#include "ArticoliExport.h"
#include "ArticoliImport.h"
#include "ArticoliPrint.h"
#include "ArticoliPrintData.h"
#include "ArticoloTotals.h"
#include "BenchDb.h"
#include "BenchUtil.h"
#include "HandWritten.h"
#include "InvoicePrint.h"
#include "MessageBox.h"
#include "PrintJob.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "QueryRecords.h"
#include "RawReplay.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <cstdio>

namespace {
using bench::scalarInt;
using bench::keys;
int g_repeat = 5;
QString g_only;
QTemporaryDir* g_dir = nullptr;

bool wanted(const QString& name)
{
    return g_only.isEmpty() || name.contains(g_only, Qt::CaseInsensitive);
}

void row(const char* engine, const QString& what, const QString& measured, const QString& against, double ratio,
         double goal, bool absolute = false)
{
    const bool met = ratio <= goal;
    std::printf("%-10s %-44s %-26s %-26s %7.2f%s  goal %s%.2f%s  %s\n", engine, qPrintable(what),
                qPrintable(measured), qPrintable(against), ratio, absolute ? " s" : "x", absolute ? "< " : "<= ",
                goal, absolute ? " s" : "x", met ? "ok" : "MISSED");
    std::fflush(stdout);
}

// op and its statements replayed raw, alternately, each after `reset`.
void ratioRow(const char* engine, const Session& s, const QString& what, const std::function<void()>& op,
              double goal, const std::function<void()>& reset = {}, int runs = g_repeat)
{
    if (!wanted(what))
        return;
    bench::RawReplay raw(s);
    if (reset)
        reset();
    op();   // warm: what the first run stores (names, a cache) is there for both sides
    if (reset)
        reset();
    const std::vector<bench::Statement> list = bench::capture(op);
    std::vector<double> mine, bare;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side == 0) == (i % 2 == 0);
            if (reset)
                reset();
            if (ours)
                mine.push_back(bench::timeOnce(op));
            else
                bare.push_back(bench::timeOnce([&] { ok = raw.run(list) && ok; }));
        }
    }
    if (reset)
        reset();
    if (!ok) {
        std::printf("%-10s %-44s the raw replay failed\n", engine, qPrintable(what));
        return;
    }
    const bench::Sample a = bench::summarise(mine), b = bench::summarise(bare);
    row(engine, what, bench::ms(a), QStringLiteral("raw %1 (%2 st.)").arg(bench::ms(b)).arg(list.size()),
        a.median / b.median, goal);
}

// op and a hand-written form of the same work, alternately, each after
// `reset`; check says whether their results agree once both have run.
void handRow(const char* engine, const QString& what, const std::function<void()>& op,
             const std::function<bool()>& hand, double goal, const std::function<QString()>& check,
             const std::function<void()>& reset = {})
{
    if (!wanted(what))
        return;
    std::vector<double> mine, bare;
    bool ok = true;
    for (int i = 0; i <= g_repeat && ok; ++i)
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side == 0) == (i % 2 == 0);
            if (reset)
                reset();
            const double t = ours ? bench::timeOnce(op) : bench::timeOnce([&] { ok = hand() && ok; });
            if (i > 0)   // the first of each warms the caches
                (ours ? mine : bare).push_back(t);
        }
    if (!ok) {
        std::printf("%-10s %-44s the hand-written statements failed\n", engine, qPrintable(what));
        return;
    }
    const QString agree = check();
    if (reset)
        reset();
    const bench::Sample a = bench::summarise(mine), b = bench::summarise(bare);
    row(engine, what, bench::ms(a), QStringLiteral("by hand %1").arg(bench::ms(b)), a.median / b.median, goal);
    std::printf("%-10s   %s\n", engine, qPrintable(agree));
}

// ---- printouts against a bare Qt PDF of the same pages ----

// Draws recorded pages with QPainter alone into one PDF, page after page.
class BarePdf {
public:
    explicit BarePdf(const QString& path) : m_writer(path)
    {
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        m_writer.setResolution(254);   // one unit a tenth of a millimetre
    }
    void draw(const std::vector<RecordingCanvas::Page>& pages)
    {
        for (const auto& p : pages) {
            if (!m_painter.isActive())
                m_painter.begin(&m_writer);
            else
                m_writer.newPage();
            for (const auto& l : p.lines) {
                m_painter.setPen(QPen(l.pen.color, l.pen.width));
                m_painter.drawLine(l.x1, -l.y1, l.x2, -l.y2);
            }
            for (const auto& r : p.rects) {
                m_painter.setPen(r.outlined ? QPen(r.pen.color, r.pen.width) : QPen(Qt::NoPen));
                m_painter.setBrush(r.fill.isValid() ? QBrush(r.fill) : QBrush(Qt::NoBrush));
                m_painter.drawRect(QRect(r.box.left, -r.box.top, r.box.width(), r.box.top - r.box.bottom));
            }
            for (const auto& t : p.texts) {
                if (!(t.font == m_font)) {
                    m_font = t.font;
                    m_painter.setFont(page::qtFont(t.font));
                }
                m_painter.setPen(t.color);
                m_painter.drawText(QPointF(t.box.left, -t.box.top + m_painter.fontMetrics().ascent()), t.text);
            }
        }
    }
    void end() { m_painter.end(); }

private:
    QPdfWriter m_writer;
    QPainter m_painter;
    page::Font m_font;
};

// The job to PDF, then the same pages drawn bare: recorded a batch at a time
// (not timed), the drawing of each batch timed.
void pdfRow(const char* engine, const QString& what, PrintJob& job, double goal)
{
    if (!wanted(what))
        return;
    const QString pdf = g_dir->filePath(QStringLiteral("job.pdf"));
    std::vector<double> mine, bare;
    int pages = 0;
    for (int i = 0; i < g_repeat; ++i) {
        mine.push_back(bench::timeOnce([&] { printing::printToPdf(job, pdf); }));
        double drawn = 0;
        pages = job.preparePrinting();
        job.beginPrinting(false);
        BarePdf out(g_dir->filePath(QStringLiteral("bare.pdf")));
        constexpr int kBatch = 1000;
        for (int first = 1; first <= pages; first += kBatch) {
            RecordingCanvas canvas;
            for (int p = first; p < first + kBatch && p <= pages; ++p) {
                canvas.newPage();
                canvas.reset();
                job.printPage(canvas, p, pages);
            }
            drawn += bench::timeOnce([&] { out.draw(canvas.pages()); });
        }
        job.endPrinting(false);
        drawn += bench::timeOnce([&] { out.end(); });
        bare.push_back(drawn);
    }
    const bench::Sample a = bench::summarise(mine), b = bench::summarise(bare);
    row(engine, QStringLiteral("%1 (%2 pages)").arg(what).arg(pages), bench::ms(a),
        QStringLiteral("bare %1").arg(bench::ms(b)), a.median / b.median, goal);
}

void benchEngine(const char* engine, const QString& connection)
{
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(connection) || !s.open(ds)) {
        std::printf("%-10s cannot open the shop: %s\n", engine, qPrintable(ds.lastError()));
        return;
    }
    if (const int kib = qEnvironmentVariableIntValue("VORNA_BENCH_SQLITE_CACHE_KIB"); kib > 0 && s.dialect() == Dialect::SQLite) {
        Command pragma(s);
        pragma.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
        std::printf("%-10s page cache of the session: %d KiB\n", engine, kib);
    }
    const std::vector<int> items = keys(s, QStringLiteral("SELECT IDArticolo FROM Articoli ORDER BY Matricola"));
    std::printf("%-10s shop of %zu items, %d movement rows, %d parties; load %s\n", engine, items.size(),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti")),
                scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM CliFor")), qPrintable(bench::loadAverage()));

    // Item totals: an item of a typical number of rows and the busiest.
    const std::vector<int> byRows = keys(s, QStringLiteral("SELECT IDArticolo FROM SottoMovimenti GROUP BY IDArticolo "
                                                           "ORDER BY COUNT(*), IDArticolo"));
    if (!byRows.empty())
        for (int id : {byRows[byRows.size() / 2], byRows.back()}) {
            const int rows = scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti WHERE IDArticolo = ?"), {id});
            ratioRow(engine, s, QStringLiteral("item totals, one item (%1 rows)").arg(rows),
                     [&] { UpdateArticoloTotals(s, id); }, 1.3, {}, std::max(g_repeat, 31));
        }

    ratioRow(engine, s, QStringLiteral("budget report, 2026"), [&] {
        if (invoice::CollectBudget(s, {DateTime(2026, 1, 1), DateTime(2026, 12, 31, 23, 59, 59)}).failed())
            std::fprintf(stderr, "%s: the budget report could not be read\n", engine);
    }, 1.5, {}, std::max(g_repeat, 11));

    // The import of 100,000 new items, which are deleted again after each run.
    {
        const QString csv = g_dir->filePath(QStringLiteral("import.csv"));
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("Code;Description;Barcode;Price;Tax;Unit;Category;Ward;Init Stock\r\n");
            const char* units[] = {"pcs", "KG", "box"};
            for (int i = 0; i < 100000; ++i)
                f.write(QStringLiteral("\"IMP%1\";\"Imported item \"\"%1\"\", steel\";\"%2\";%3.50;0.22;%4;\"Cat %5\";\"WARD %6\";%7\r\n")
                            .arg(i).arg(8000000000000LL + i).arg(i % 997).arg(QLatin1String(units[i % 3]))
                            .arg(i % 40).arg(i % 7).arg(i % 13)
                            .toLatin1());
            f.close();
        }
        const int before = scalarInt(s, QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli"));
        const auto undoImport = [&] {
            Command undo(s);
            undo.execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo > ?"), {before});
            // Each run's items get the same keys again: the statements
            // captured for the raw side (the totals name the new keys) then
            // touch the rows they touched for the program.
            if (s.dialect() == Dialect::SQLite)
                undo.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'Articoli'"), {before});
            else
                undo.open(QStringLiteral("SELECT setval(pg_get_serial_sequence('articoli', 'idarticolo'), ?)"), {before});
        };
        const auto import = [&] {
            artimport::ImportWithProgress(nullptr, s, csv, {0, 1, true}, {1, 2, 3, 4, 5, 10, 7, 8, 12, 0, 0, 0, 0, 0});
        };
        ratioRow(engine, s, QStringLiteral("CSV import, 100,000 lines"), import, 2.0, undoImport);
        // Against a plain load written by hand: what each side stored, once both have run.
        bench::ItemTotals imported, loaded;
        handRow(engine, s.dialect() == Dialect::SQLite ? QStringLiteral("CSV import against a plain load")
                                                        : QStringLiteral("CSV import against COPY + INSERT ... SELECT"),
                [&] {
                    import();
                    imported = bench::itemsAbove(s, before);
                },
                [&] {
                    const bool ok = bench::plainImport(s, csv, before);
                    loaded = bench::itemsAbove(s, before);
                    return ok;
                },
                2.0,
                [&] {
                    return QStringLiteral("(%1 items, %2 stock stored by each: %3)")
                        .arg(imported.items)
                        .arg(imported.stock)
                        .arg(imported == loaded ? QStringLiteral("the same") : QStringLiteral("THEY DIFFER"));
                },
                undoImport);
    }

    const QString exported = g_dir->filePath(QStringLiteral("export.csv"));
    ratioRow(engine, s, QStringLiteral("CSV export, every item (against its read)"),
             [&] { artexport::ExportCsv(s, items, exported); }, 3.0);

    const artprint::JobItems job(items);
    ratioRow(engine, s, QStringLiteral("price-list job data"), [&] { (void)artprint::CollectPrices(s, job); }, 1.5);
    ratioRow(engine, s, QStringLiteral("warehouse value job data"), [&] { (void)artprint::CollectValues(s, job); }, 1.5);

    if (const QString what = QStringLiteral("value of every item"); wanted(what)) {
        const DateTime until(2026, 12, 31, 23, 59, 59);
        std::vector<CArtValoreArticoliAccessor::Row> rows;
        const auto read = [&] { CArtValoreArticoliAccessor::ReadAll(s, until, &rows); };
        const bench::Sample t = bench::repeat(read, g_repeat);
        row(engine, what, bench::ms(t), QStringLiteral("%1 groups").arg(rows.size()), t.median / 1000.0, 1.0, true);
        ratioRow(engine, s, QStringLiteral("value of every item (against its statements)"), read, 1.5);
        bench::ValueTotals byHand;
        handRow(engine, QStringLiteral("value of every item (against one by hand)"), read,
                [&] { return bench::valueOfEveryItem(s, until, &byHand); }, 1.3, [&] {
                    bench::ValueTotals mine;
                    for (const auto& r : rows) {
                        ++mine.groups;
                        mine.in += r.totaleIn.value_or(0);
                        mine.out += r.totaleOut.value_or(0);
                        mine.priceUnits += r.prezzo.isNull() ? 0 : r.prezzo.units();
                    }
                    return QStringLiteral("(%1 groups, %2 in, %3 out: %4)")
                        .arg(mine.groups)
                        .arg(mine.in)
                        .arg(mine.out)
                        .arg(mine == byHand ? QStringLiteral("the same by hand") : QStringLiteral("THEY DIFFER"));
                });
    }

    {
        CAnaPrintJob report(s);
        report.m_nPrintKind = CAnaPrintJob::Situazione;
        report.m_dtFrom = DateTime(2025, 12, 1);
        report.m_dtTo = DateTime(2026, 11, 30, 23, 59, 59);
        report.m_parties = keys(s, QStringLiteral("SELECT IDCliFor FROM CliFor ORDER BY RagSoc, IDCliFor"));
        pdfRow(engine, QStringLiteral("situation report, every party, a year"), report, 3.0);
    }
    {
        CArticoliPrintJob list(s);
        list.SetJob(CArticoliPrintJob::Lista, items);
        pdfRow(engine, QStringLiteral("items list to PDF"), list, 1.5);
    }
    s.close();
    ds.close();
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    for (const char* key : {keys::DecVal, keys::DecValNum})
        Profile::writeString(keys::Azienda, key, QStringLiteral("."));
    for (const char* key : {keys::MigVal, keys::MigValNum})
        Profile::writeString(keys::Azienda, key, QStringLiteral(","));
    Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Bench Shop"));
    SetMessageHandler([](const QString&, MsgIcon, MsgButtons b) { return b == MsgButtons::YesNo ? IDYES : IDOK; });
    if (const int r = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT"); r > 0)
        g_repeat = r;
    g_only = qEnvironmentVariable("VORNA_BENCH_ONLY");
    QTemporaryDir dir;
    g_dir = &dir;
    const QString lite = qEnvironmentVariable("VORNA_BENCH_SHOP_SQLITE");
    const QString server = qEnvironmentVariable("VORNA_BENCH_SHOP_PG");
    if (lite.isEmpty() && server.isEmpty()) {
        std::fprintf(stderr, "Set VORNA_BENCH_SHOP_SQLITE and/or VORNA_BENCH_SHOP_PG (see the opening comment).\n");
        return 2;
    }
    std::printf("%-10s %-44s %-26s %-26s %8s\n", "engine", "operation", "measured (median)", "against", "ratio");
    if (!lite.isEmpty())
        benchEngine("SQLite", ConnectionString::sqlite(lite));
    if (!server.isEmpty())
        benchEngine("PostgreSQL", server);
    std::printf("load at the end: %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
