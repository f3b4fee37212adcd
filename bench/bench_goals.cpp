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
#include "BenchUtil.h"
#include "InvoicePrint.h"
#include "MessageBox.h"
#include "PrintJob.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "QueryRecords.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtSql/QSqlDriver>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>

namespace {
int g_repeat = 5;
QString g_only;
QTemporaryDir* g_dir = nullptr;

struct Statement {
    QString sql;
    QVariantList values;
};

// The statements `op` runs, as it runs them (on every connection).
std::vector<Statement> capture(const std::function<void()>& op)
{
    std::vector<Statement> out;
    ObserveStatements([&](const QString& sql, const QVariantList& values) { out.push_back({sql, values}); });
    op();
    ObserveStatements({});
    return out;
}

// "?" to "$n" outside quoted text, for libpq.
QByteArray numbered(const QString& sql)
{
    QString out;
    int n = 0;
    bool quoted = false;
    for (QChar c : sql) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u'?' && !quoted)
            out += u'$' + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

// Runs statements through the engine's own client library on the session's
// connection, each prepared once, reading every value of every row.
class RawReplay {
public:
    explicit RawReplay(const Session& s) : m_dialect(s.dialect())
    {
        const QVariant h = s.database().driver()->handle();
        if (m_dialect == Dialect::SQLite)
            m_lite = *static_cast<sqlite3* const*>(h.constData());
        else
            m_pg = *static_cast<PGconn* const*>(h.constData());
    }
    ~RawReplay()
    {
        for (auto& [sql, st] : m_lites)
            sqlite3_finalize(st);
        for (auto& [sql, name] : m_names)
            PQclear(PQexec(m_pg, ("DEALLOCATE " + name).constData()));
    }
    bool run(const std::vector<Statement>& list)
    {
        for (const Statement& st : list)
            if (!(m_lite ? lite(st) : pg(st))) {
                std::fprintf(stderr, "raw replay failed: %s\n", qPrintable(st.sql.left(200)));
                return false;
            }
        return true;
    }
    double sink = 0;

private:
    bool lite(const Statement& st)
    {
        sqlite3_stmt*& s = m_lites[st.sql];
        if (!s) {
            const QByteArray text = st.sql.toUtf8();
            if (sqlite3_prepare_v3(m_lite, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr)
                != SQLITE_OK)
                return false;
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        for (int i = 0; i < st.values.size(); ++i) {
            const QVariant& v = st.values[i];
            if (v.isNull()) {
                sqlite3_bind_null(s, i + 1);
                continue;
            }
            switch (v.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool: sqlite3_bind_int64(s, i + 1, v.toLongLong()); break;
            case QMetaType::Double: sqlite3_bind_double(s, i + 1, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(s, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(s, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        int rc;
        const int columns = sqlite3_column_count(s);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: sink += double(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: sink += sqlite3_column_double(s, c); break;
                case SQLITE_TEXT: sink += sqlite3_column_text(s, c)[0] + sqlite3_column_bytes(s, c); break;
                case SQLITE_BLOB: sink += sqlite3_column_bytes(s, c); break;
                default: break;
                }
            }
        }
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

    bool pg(const Statement& st)
    {
        PGresult* r = nullptr;
        if (st.values.isEmpty()) {
            r = PQexec(m_pg, st.sql.toUtf8().constData());
        } else {
            std::vector<QByteArray> texts(size_t(st.values.size()));
            std::vector<const char*> values(texts.size());
            std::vector<int> lengths(texts.size()), formats(texts.size());
            for (size_t i = 0; i < texts.size(); ++i) {
                const QVariant& v = st.values[int(i)];
                if (v.isNull()) {
                    values[i] = nullptr;
                    continue;
                }
                switch (v.metaType().id()) {
                case QMetaType::QByteArray: texts[i] = v.toByteArray(); formats[i] = 1; break;
                case QMetaType::Double: texts[i] = QByteArray::number(v.toDouble(), 'g', 17); break;
                case QMetaType::Bool: texts[i] = v.toBool() ? "t" : "f"; break;
                default: texts[i] = v.toString().toUtf8();
                }
                values[i] = texts[i].constData();
                lengths[i] = int(texts[i].size());
            }
            const int n = int(values.size());
            if (IsPlannedPerRun(st.sql)) {
                // Planned for its values, as the program has it.
                r = PQexecParams(m_pg, numbered(st.sql).constData(), n, nullptr, values.data(), lengths.data(),
                                 formats.data(), 0);
            } else {
                auto it = m_names.find(st.sql);
                if (it == m_names.end()) {
                    const QByteArray name = "raw" + QByteArray::number(int(m_names.size()));
                    PGresult* p = PQprepare(m_pg, name.constData(), numbered(st.sql).constData(), n, nullptr);
                    const bool ok = PQresultStatus(p) == PGRES_COMMAND_OK;
                    PQclear(p);
                    if (!ok)
                        return false;
                    it = m_names.emplace(st.sql, name).first;
                }
                r = PQexecPrepared(m_pg, it->second.constData(), n, values.data(), lengths.data(), formats.data(), 0);
            }
        }
        const ExecStatusType status = PQresultStatus(r);
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                sink += PQgetvalue(r, i, c)[0] + PQgetlength(r, i, c);
        PQclear(r);
        return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    }

    Dialect m_dialect;
    sqlite3* m_lite = nullptr;
    PGconn* m_pg = nullptr;
    std::map<QString, sqlite3_stmt*> m_lites;
    std::map<QString, QByteArray> m_names;
};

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
    RawReplay raw(s);
    if (reset)
        reset();
    op();   // warm: what the first run stores (names, a cache) is there for both sides
    if (reset)
        reset();
    const std::vector<Statement> list = capture(op);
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

std::vector<int> keys(const Session& s, const QString& sql)
{
    std::vector<int> out;
    Command c(s);
    if (c.open(sql))
        for (bool more = c.moveFirst(); more; more = c.moveNext())
            out.push_back(c.intValue(1).value_or(0));
    return out;
}

int scalarInt(const Session& s, const QString& sql, const SqlParams& p = {})
{
    Command c(s);
    return c.open(sql, p) && c.moveFirst() ? c.intValue(1).value_or(0) : -1;
}

void benchEngine(const char* engine, const QString& connection)
{
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(connection) || !s.open(ds)) {
        std::printf("%-10s cannot open the shop: %s\n", engine, qPrintable(ds.lastError()));
        return;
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
        invoice::CollectBudget(s, {DateTime(2026, 1, 1), DateTime(2026, 12, 31, 23, 59, 59)});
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
        ratioRow(engine, s, QStringLiteral("CSV import, 100,000 lines"), [&] {
            artimport::ImportWithProgress(nullptr, s, csv, {0, 1, true}, {1, 2, 3, 4, 5, 10, 7, 8, 12, 0, 0, 0, 0, 0});
        }, 2.0, [&] {
            Command undo(s);
            undo.execute(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo > ?"), {before});
        });
    }

    const QString exported = g_dir->filePath(QStringLiteral("export.csv"));
    ratioRow(engine, s, QStringLiteral("CSV export, every item (against its read)"),
             [&] { artexport::ExportCsv(s, items, exported); }, 3.0);

    const artprint::JobItems job(items);
    ratioRow(engine, s, QStringLiteral("price-list job data"), [&] { artprint::CollectPrices(s, job); }, 1.5);
    ratioRow(engine, s, QStringLiteral("warehouse value job data"), [&] { artprint::CollectValues(s, job); }, 1.5);

    if (const QString what = QStringLiteral("value of every item"); wanted(what)) {
        std::vector<CArtValoreArticoliAccessor::Row> rows;
        const bench::Sample t = bench::repeat(
            [&] { CArtValoreArticoliAccessor::ReadAll(s, DateTime(2026, 12, 31, 23, 59, 59), &rows); }, g_repeat);
        row(engine, what, bench::ms(t), QStringLiteral("%1 groups").arg(rows.size()), t.median / 1000.0, 1.0, true);
        ratioRow(engine, s, QStringLiteral("value of every item (against its statements)"), [&] {
            CArtValoreArticoliAccessor::ReadAll(s, DateTime(2026, 12, 31, 23, 59, 59), &rows);
        }, 1.5);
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
