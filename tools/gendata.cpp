// Fills a database with a made-up shop for tests, demonstrations and benchmarks.
#include "Maintenance.h"
#include "ShopGenerator.h"
#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstdio>

// Parses the command line into a ShopOptions, opens the database named by a connection string, and
// then either runs only the post-upgrade upkeep or fills the database through ShopGenerator,
// timing the work. Arguments are all checked before anything is opened, the SQLite file is made
// before the open, and the tables are made before generation. Bad arguments end with exit code 2;
// failing to open, create or generate ends with 1; success returns 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorna_gendata"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Fills a Vorna database with a made-up shop. The same seed and sizes give the same data."));
    p.addHelpOption();
    const QCommandLineOption conn(QStringLiteral("connection"),
                                  QStringLiteral("Connection string, e.g. \"Provider=SQLite;Data Source=shop.db\"."),
                                  QStringLiteral("string"));
    const QCommandLineOption sqlite(QStringLiteral("sqlite"), QStringLiteral("Shorthand for an SQLite file."),
                                    QStringLiteral("file"));
    const QCommandLineOption create(QStringLiteral("create"),
                                    QStringLiteral("Create the SQLite file and the current tables when missing."));
    const QCommandLineOption items(QStringLiteral("items"), QStringLiteral("Number of items (default 1000)."),
                                   QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption rows(QStringLiteral("movement-rows"),
                                  QStringLiteral("Number of movement rows (default 10000)."), QStringLiteral("n"),
                                  QStringLiteral("10000"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed (default 42)."), QStringLiteral("n"),
                                  QStringLiteral("42"));
    const QCommandLineOption customers(QStringLiteral("customers"), QStringLiteral("Number of customers."),
                                       QStringLiteral("n"));
    const QCommandLineOption suppliers(QStringLiteral("suppliers"), QStringLiteral("Number of suppliers."),
                                       QStringLiteral("n"));
    const QCommandLineOption batch(QStringLiteral("batch"), QStringLiteral("Writes per transaction (default 20000)."),
                                   QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption until(QStringLiteral("until"),
                                   QStringLiteral("Last day of the history, YYYY-MM-DD (default 2026-11-30)."),
                                   QStringLiteral("date"));
    const QCommandLineOption years(QStringLiteral("years"), QStringLiteral("Years of history (default 2)."),
                                   QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption upkeep(QStringLiteral("upkeep"),
                                    QStringLiteral("Only the upkeep an upgrade ends with (missing indexes, fresh "
                                                   "statistics) on the database as it is: a shop as the program "
                                                   "meets it after an upgrade, for benchmarks."));
    p.addOptions({conn, sqlite, create, items, rows, seed, customers, suppliers, batch, until, years, upkeep});
    p.process(app);

    // Reads an option as a whole number and checks it against the inclusive range min..max. Any
    // bad value prints a message naming the option's first name and exits at once with code 2, so
    // callers only ever get an in-range value. Options with defaults always have a value; those
    // without one are checked only when set, since an empty value would fail the parse.
    auto number = [&](const QCommandLineOption& o, qint64 min, qint64 max) {
        bool ok = false;
        const qint64 v = p.value(o).toLongLong(&ok);
        if (!ok || v < min || v > max) {
            std::fprintf(stderr, "--%s: a whole number from %lld to %lld is needed\n",
                         qPrintable(o.names().constFirst()), min, max);
            std::exit(2);
        }
        return v;
    };
    QString cs = p.value(conn);
    // When both are given, --sqlite wins because it overwrites the --connection value.
    if (p.isSet(sqlite))
        cs = ConnectionString::sqlite(p.value(sqlite));
    if (cs.isEmpty()) {
        std::fprintf(stderr, "Give --connection or --sqlite.\n");
        return 2;
    }
    ShopOptions o;
    o.items = int(number(items, 0, 10000000));
    o.movementRows = int(number(rows, 0, 100000000));
    // The seed is parsed as a signed 64-bit number, so seeds above the largest qint64 cannot be
    // given here.
    o.seed = std::uint64_t(number(seed, 0, std::numeric_limits<qint64>::max()));
    o.batch = int(number(batch, 1, 10000000));
    o.years = int(number(years, 1, 50));
    // Left unset, customers and suppliers stay at -1, which ShopOptions sizes from the item count;
    // workers has no option and always stays -1.
    if (p.isSet(customers))
        o.customers = int(number(customers, 0, 10000000));
    if (p.isSet(suppliers))
        o.suppliers = int(number(suppliers, 0, 10000000));
    if (p.isSet(until)) {
        const DateTime d = DateTime::fromSqlText(p.value(until));
        if (!d.isValid()) {
            std::fprintf(stderr, "--until: a date YYYY-MM-DD is needed\n");
            return 2;
        }
        // Adding 19/24 of a day puts the end of the history 19 hours into the given day, matching
        // the default's 19:00 close. For example, --until 2025-06-30 gives 2025-06-30 19:00,
        // provided the parsed date starts at midnight.
        o.until = d.addDays(19.0 / 24.0);
    }

    // Only for SQLite, an empty file is made when it does not yet exist, so that the open below
    // finds it. Opening it WriteOnly creates a zero-length file, which is closed when f leaves
    // scope. Other engines skip this step.
    if (p.isSet(create) && DialectOf(cs) == Dialect::SQLite) {
        const QString file = ConnectionString::parse(cs).value(QStringLiteral("Data Source"));
        if (!file.isEmpty() && !QFileInfo::exists(file)) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "Cannot create %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(cs) || !s.open(ds)) {
        std::fprintf(stderr, "Cannot open the database: %s\n", qPrintable(ds.lastError()));
        return 1;
    }
    // This path reports whether statistics now exist and returns before any generation or schema
    // creation, so --create has no effect here.
    if (p.isSet(upkeep)) {
        QElapsedTimer t;
        t.start();
        maintenance::AfterUpgrade(s, true);
        std::printf("Upkeep done in %.1f s (statistics: %s).\n", t.elapsed() / 1000.0,
                    maintenance::HasStatistics(s) ? "yes" : "no");
        s.close();
        ds.close();
        return 0;
    }
    int rc = 0;
    {
        QString error;
        if (p.isSet(create) && !ShopGenerator::ensureSchema(s, &error)) {
            std::fprintf(stderr, "Cannot create the tables: %s\n", qPrintable(error));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        ShopGenerator g(s, o);
        // Each progress line goes to stderr, prefixed with the seconds elapsed since the timer
        // started, which leaves stdout for the final result line.
        g.progress = [&](const QString& line) {
            std::fprintf(stderr, "%7.1f s  %s\n", t.elapsed() / 1000.0, qPrintable(line));
        };
        if (g.run()) {
            std::printf("Generated in %.1f s.\n", t.elapsed() / 1000.0);
        } else {
            std::fprintf(stderr, "Failed: %s\n", qPrintable(g.lastError()));
            rc = 1;
        }
    }
    s.close();
    ds.close();
    return rc;
}
