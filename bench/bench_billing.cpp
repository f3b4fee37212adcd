// "Acquire" of one customer's 1,000 unbilled sales (two rows each, at two
// VAT rates) on a shop with 100,000 invoice rows, half of them made by
// earlier imports and keeping the keys of their sales (then also with 40 of
// the customer's rows made before keys were kept, with only their text).
//  - Which of the sales an invoice holds (the list "Acquire" bills), against
//    one statement written by hand for the same list.
//  - The whole import into a new invoice (the sales locked, checked, marked
//    and billed into one row per VAT rate), against statements written by
//    hand that bill the same sales into the same rows: the list, one UPDATE
//    and one INSERT ... SELECT.
//  - The Save of the invoice the import made (its 2,000 rows linked and
//    summed, its head written), against one UPDATE of the rows by their keys
//    and one sum written by hand.
// Each run is rolled back; only the operation is timed, not the
// transaction's begin and end, nor the import a Save saves. Medians of runs
// taken alternately, with the machine's load. What each run costs in
// statements is counted outside the program: on the server the round trips
// of one run, counted by a relay on the connection's way (a request and its
// answer are one); on SQLite the statements the engine ran, counted by its
// own trace. On the server the comparisons run again through a relay that
// holds back each round trip 0.5 ms, as a shop's Wi-Fi would.
// On the server, two users besides: two imports of another customer's 1,100
// sales started at the same moment, each saving its invoice and committing
// at once; and an import of those sales while 60 of them are held by another
// user's import whose invoice is still open. Then imports of 20 and of 1,000
// sales while another program holds the sales table or the invoice rows
// table in share mode, and again once it is done. Each in seconds, wall
// time, with what each import billed, named in use and waited.
// Then imports of 3,000 sales, one of them held by an open editor or one
// past the largest amount, while two other users import their own
// customers' 3,000 sales again and again: what failed, and how long each took.
// On a temporary SQLite file, or the empty database VORNA_BENCH_CONNECTION
// names.
#include "BenchDb.h"
#include "BenchShop.h"
#include "BenchUtil.h"
#include "HandWritten.h"
#include "InvoiceDocument.h"
#include "LatencyRelay.h"
#include <QtCore/QCoreApplication>
#include <cstdio>
#include <future>
#include <latch>
#include <thread>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace {
constexpr int kInvoices = 25000;   // four rows each
constexpr int kSales = 1000;
const invoice::Period kMarch{DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)};

// The Save as the invoice editor runs it: one step inside its transaction,
// whose statements then take no savepoint of their own.
invoice::SaveResult saveAsTheEditor(const Session& s, invoice::Head& h, const std::vector<int>& ids)
{
    Savepoint step(s);
    invoice::SaveResult r = invoice::SaveInvoice(s, h, ids);
    if (r.status == invoice::SaveResult::Saved && !step.release())
        r.status = invoice::SaveResult::HeadFailed;
    return r;
}

ShopOptions shopOptions()
{
    ShopOptions o;
    o.items = 200;
    o.movementRows = 1;
    o.customers = 2000;
    o.suppliers = 100;
    return o;
}

bool exec(const Session& s, const QString& sql, const SqlParams& params = {})
{
    Command c(s);
    if (c.execute(sql, params))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(c.lastError()));
    return false;
}

int lastKey(const Session& s, const char* table, const char* key)
{
    Command c(s);
    return c.open(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))) && c.moveFirst()
        ? c.intValue(1).value_or(0)
        : 0;
}

// The invoices of 2025, each billing one earlier sale in two rows (its key
// kept) and two rows typed; one invoice in a hundred is the customer's. Then
// the customer's 1,000 sales of March 2026, none billed.
int fill(Session& s)
{
    if (!exec(s, QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor) VALUES ('Benchmark customer', 1)")))
        return 0;
    const int customer = lastKey(s, "CliFor", "IDCliFor");
    const int item = lastKey(s, "Articoli", "IDArticolo");
    if (!s.startTransaction())
        return 0;
    for (int i = 0; i < kInvoices; ++i) {
        const int party = i % 100 == 0 ? customer : 1 + i % 2000;
        const DateTime date = DateTime(2025, 1, 1).addDays(i % 360);
        const QString numero = QStringLiteral("%1/2025").arg(i + 1);
        if (!exec(s, QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                                    "VALUES (?, ?, ?, 1, 1)"),
                  {numero, date, party}))
            return 0;
        const int sale = lastKey(s, "Movimenti", "IDMovimento");
        if (!exec(s, QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES (?, ?, ?, 0)"),
                  {numero, date.addDays(20), party}))
            return 0;
        const int invoice = lastKey(s, "Fatture", "IDFattura");
        const QString reference = invoice::ReferenceText(true, numero, date);
        for (int k = 0; k < 4; ++k) {
            const bool imported = k < 2;
            if (!exec(s, QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc, "
                                        "IDMovimento) VALUES (?, ?, ?, ?, 0, 0, ?)"),
                      {invoice, imported ? reference : QStringLiteral("Service %1").arg(k),
                       Money::fromUnits(100000 + 137 * ((i * 7 + k) % 9000)), k % 2 ? 0.22 : 0.10,
                       imported ? SqlParam(sale) : SqlParam::null(schema::ColKind::Int)}))
                return 0;
        }
    }
    for (int i = 0; i < kSales; ++i) {
        const DateTime date = DateTime(2026, 3, 1 + i % 31, 8 + i % 10, 0, 0);
        if (!exec(s, QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                                    "VALUES (?, ?, ?, 1, 0)"),
                  {QStringLiteral("%1/2026").arg(i + 1), date, customer}))
            return 0;
        const int sale = lastKey(s, "Movimenti", "IDMovimento");
        for (const double iva : {0.10, 0.22})
            if (!exec(s, QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Sconto, Iva) "
                                        "VALUES (?, ?, ?, ?, 0, ?)"),
                      {sale, item, double(1 + i % 5), Money::fromUnits(12345 + 10 * i), iva}))
                return 0;
    }
    if (!s.commit())
        return 0;
    exec(s, QStringLiteral("ANALYZE"));
    return customer;
}

// The unbilled sales of the customer in March that no row keeps the key
// of, oldest first: the list by hand.
const QString kListByHand = QStringLiteral(
    "SELECT m.IDMovimento FROM Movimenti m WHERE m.Tipo = 1 AND m.IDCliFor = ? AND m.Contabilizzato = 0 "
    "AND m.Data BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM SottoFatture r WHERE r.IDMovimento = m.IDMovimento) "
    "ORDER BY m.Data, m.IDMovimento");

QVariantList listValues(int customer)
{
    return {customer, kMarch.begin.toSqlText(), kMarch.end.toSqlText()};
}

// The statements that bill the listed sales by hand: one INSERT ... SELECT
// of the rows and one UPDATE of the marks (the list itself is read first).
void acquireByHand(const Session& s, int customer)
{
    const QVariantList at = listValues(customer);
    bench::rawRows(s, kListByHand, at);
    bench::rawRows(s,
                   QStringLiteral("INSERT INTO SottoFatture (IDFattura, Descrizione, Prezzo, Iva, Inps, RitAcc, "
                                  "IDMovimento) SELECT 0, 'Reference to stock movement number ' || m.Numero || "
                                  "' of ' || m.Data, SUM(r.Prezzo * r.Qt * (1 - r.Sconto)), r.Iva, 0, 0, "
                                  "m.IDMovimento FROM Movimenti m INNER JOIN SottoMovimenti r ON r.IDMovimento = "
                                  "m.IDMovimento WHERE m.Tipo = 1 AND m.IDCliFor = ? AND m.Contabilizzato = 0 "
                                  "AND m.Data BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM SottoFatture f "
                                  "WHERE f.IDMovimento = m.IDMovimento) GROUP BY m.IDMovimento, m.Numero, "
                                  "m.Data, r.Iva"),
                   at);
    bench::rawRows(s,
                   QStringLiteral("UPDATE Movimenti SET Contabilizzato = 1 WHERE Tipo = 1 AND IDCliFor = ? "
                                  "AND Contabilizzato = 0 AND Data BETWEEN ? AND ?"),
                   at);
}

// The program's "Acquire" into a new invoice's rows: their keys.
std::vector<int> acquire(const Session& s, int customer, InvoiceDocument::ImportResult* result = nullptr)
{
    std::vector<int> ids;
    InvoiceDocument doc(s, invoice::Sale, &ids);
    const InvoiceDocument::ImportResult r = doc.importSales(customer, kMarch);
    if (result)
        *result = r;
    return ids;
}

// A new invoice of the customer, its number proposed as its editor
// proposes it when it opens.
invoice::Head newHead(const Session& s, int customer)
{
    invoice::Head h;
    h.idCliFor = customer;
    h.data = DateTime(2026, 4, 2);
    const Fetched<QString> numero = invoice::ProposeNumber(s, invoice::Sale, QDate(2026, 4, 2));
    h.numero = h.proposedNumero = numero.ok() ? *numero : QString();
    return h;
}

// A new invoice's head, written by hand before its rows are linked.
int headByHand(const Session& s, int customer)
{
    exec(s, QStringLiteral("INSERT INTO Fatture (Numero, Data, IDCliFor, Tipo) VALUES ('By hand', ?, ?, 0)"),
         {DateTime(2026, 4, 2), customer});
    return lastKey(s, "Fatture", "IDFattura");
}

// The rows linked by hand to the invoice, and their count and sum. (The
// program's Save writes the head as well, whose number it checks again.)
void saveByHand(const Session& s, int invoiceId, const std::vector<int>& rows, qint64* count, Money* sum)
{
    bench::rawRows(s, QStringLiteral("UPDATE SottoFatture SET IDFattura = ? WHERE IDSottoFattura IN (%1)").arg(KeyList(rows)),
                   {invoiceId});
    bench::rawRows(s, QStringLiteral("SELECT COUNT(*), SUM(Prezzo) FROM SottoFatture WHERE IDFattura = ?"), {invoiceId},
                   [&](const bench::RawRow& r) {
                       *count = r.integer(0);
                       *sum = r.money(1);
                   });
}

// a and b in turns, each run in a transaction of its own that is rolled
// back; each returns the milliseconds of its timed part.
std::pair<bench::Sample, bench::Sample> alternateRolledBack(Session& s, const std::function<double()>& a,
                                                            const std::function<double()>& b, int n)
{
    const auto rolledBack = [&s](const std::function<double()>& f) {
        return [&s, &f] {
            s.startTransaction();
            const double ms = f();
            s.abort();
            return ms;
        };
    };
    return bench::alternateTimed(rolledBack(a), rolledBack(b), n);
}

struct Comparison {
    bench::Sample acquire, acquireByHand, save, saveByHand;
    int billed = 0, rows = 0, rowsByHand = 0;
    qint64 linked = 0, linkedByHand = 0;
    Money sum, sumByHand;
    QString loadBefore, loadAfter;
};

Comparison compare(Session& s, int customer, int runs)
{
    Comparison c;
    // The server keeps what each rolled back run wrote until it is vacuumed,
    // and vacuums a shop just filled on its own when it sees fit: each
    // comparison starts on clean tables.
    if (s.dialect() == Dialect::PostgreSQL)
        exec(s, QStringLiteral("VACUUM"));
    c.loadBefore = bench::loadAverage();
    std::tie(c.acquire, c.acquireByHand) = alternateRolledBack(
        s,
        [&] {
            InvoiceDocument::ImportResult r;
            std::vector<int> ids;
            const double ms = bench::timeOnce([&] { ids = acquire(s, customer, &r); });
            c.billed = r.sales;
            c.rows = int(ids.size());
            return ms;
        },
        [&] {
            const double ms = bench::timeOnce([&] { acquireByHand(s, customer); });
            c.rowsByHand = bench::scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = 0"));
            return ms;
        },
        runs);
    std::tie(c.save, c.saveByHand) = alternateRolledBack(
        s,
        [&] {
            const std::vector<int> ids = acquire(s, customer);
            invoice::Head h = newHead(s, customer);
            invoice::SaveResult r;
            const double ms = bench::timeOnce([&] { r = saveAsTheEditor(s, h, ids); });
            c.sum = r.status == invoice::SaveResult::Saved ? r.sums.price : Money::null();
            c.linked = r.status == invoice::SaveResult::Saved ? qint64(ids.size()) : 0;
            return ms;
        },
        [&] {
            const std::vector<int> ids = acquire(s, customer);
            const int invoiceId = headByHand(s, customer);
            return bench::timeOnce([&] { saveByHand(s, invoiceId, ids, &c.linkedByHand, &c.sumByHand); });
        },
        runs);
    c.loadAfter = bench::loadAverage();
    return c;
}

// ---- two users at once (server only) ----
constexpr int kContended = 1100;
constexpr int kHeld = 60;
const invoice::Period kMarch2{DateTime(2026, 3, 2), DateTime(2026, 3, 2, 23, 59, 59)};

// Another customer's n unbilled sales of March, one row each, the first
// `onDay2` of them on 2 March and the rest on other days.
int fillCustomer(Session& s, const QString& name, int n, int onDay2)
{
    if (!exec(s, QStringLiteral("INSERT INTO CliFor (RagSoc, CliFor) VALUES (?, 1)"), {name}))
        return 0;
    const int customer = lastKey(s, "CliFor", "IDCliFor");
    const int item = lastKey(s, "Articoli", "IDArticolo");
    if (!s.startTransaction())
        return 0;
    for (int i = 0; i < n; ++i) {
        const int day = i < onDay2 ? 2 : 3 + i % 29;
        if (!exec(s, QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                                    "VALUES (?, ?, ?, 1, 0)"),
                  {QStringLiteral("T%1-%2/2026").arg(customer).arg(i + 1), DateTime(2026, 3, day, 9, 0, 0), customer})
            || !exec(s, QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Sconto, Iva) "
                                       "VALUES (?, ?, 1, ?, 0, 0.22)"),
                     {lastKey(s, "Movimenti", "IDMovimento"), item, Money::fromUnits(10000 + i)}))
            return 0;
    }
    return s.commit() ? customer : 0;
}

// Sales billed twice: two rows of one sale at one VAT rate (a sale of
// rows at two rates rightly has a row for each), anywhere in the shop.
int billedTwice(const Session& s)
{
    return bench::scalarInt(s, QStringLiteral("SELECT COUNT(*) FROM (SELECT IDMovimento, Iva FROM SottoFatture WHERE "
                                              "IDMovimento IS NOT NULL GROUP BY IDMovimento, Iva HAVING COUNT(*) > 1) t"));
}

// The customer's sales unbilled again, for the next run.
bool unbill(const Session& s, int customer)
{
    return exec(s, QStringLiteral("DELETE FROM SottoFatture WHERE IDMovimento IN (SELECT IDMovimento FROM Movimenti "
                                  "WHERE IDCliFor = ?)"),
                {customer})
        && exec(s, QStringLiteral("DELETE FROM Fatture WHERE IDCliFor = ?"), {customer})
        && exec(s, QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDCliFor = ?"), {customer});
}

struct UserRun {
    double seconds = 0;   // the import alone, from the moment both start
    InvoiceDocument::ImportResult r;
    bool saved = false;
};

// One user's "Acquire" of the customer's sales of a period on a connection
// of its own, begun once `start` (when given) lets every user go; then the
// invoice's Save and the commit at once, or, with `release`, the transaction
// kept open until that is counted down (`imported` is counted down once the
// import is done).
UserRun importAsUser(const QString& cs, int customer, const invoice::Period& p, std::latch* start,
                     std::latch* imported = nullptr, std::latch* release = nullptr)
{
    UserRun out;
    DataSource ds;
    Session s;
    const bool open = ds.openFromInitializationString(cs) && s.open(ds) && s.startTransaction();
    if (start)
        start->arrive_and_wait();
    std::vector<int> ids;
    if (open) {
        InvoiceDocument doc(s, invoice::Sale, &ids);
        out.seconds = bench::timeOnce([&] { out.r = doc.importSales(customer, p); }) / 1000.0;
    }
    if (imported)
        imported->count_down();
    if (release) {
        release->wait();
        s.abort();
        return out;
    }
    if (!open)
        return out;
    invoice::Head h = newHead(s, customer);
    out.saved = !ids.empty() && saveAsTheEditor(s, h, ids).status == invoice::SaveResult::Saved && s.commit();
    if (!out.saved)
        s.abort();
    return out;
}

void printRun(const char* who, const UserRun& u)
{
    std::printf("    %s: %.2f s, billed %d sales, named %lld in use, %d billed meanwhile elsewhere, %d failed; "
                "waited %d time(s), %d ran out%s\n",
                who, u.seconds, u.r.sales, qlonglong(u.r.inUse.size()), u.r.billedElsewhere, u.r.failedSales,
                u.r.lockWaits, u.r.lockTimeouts, u.saved ? "; saved" : "");
}

// False when a sale was billed twice or a run went wrong.
bool twoUsers(Session& s, const QString& cs, int customer, int runs)
{
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        std::latch start(2);
        auto a = std::async(std::launch::async, [&] { return importAsUser(cs, customer, kMarch, &start); });
        auto b = std::async(std::launch::async, [&] { return importAsUser(cs, customer, kMarch, &start); });
        const UserRun ra = a.get(), rb = b.get();
        std::printf("  two imports of %d sales started together, run %d (load %s):\n", kContended, run + 1,
                    qPrintable(bench::loadAverage()));
        printRun("first", ra);
        printRun("second", rb);
        ok = ok && ra.r.sales + rb.r.sales == kContended && billedTwice(s) == 0;
        ok = unbill(s, customer) && ok;
    }
    for (int run = 0; run < runs; ++run) {
        std::latch imported(1), release(1);
        auto holder = std::async(std::launch::async, [&] {
            return importAsUser(cs, customer, kMarch2, nullptr, &imported, &release);
        });
        imported.wait();
        const UserRun other = importAsUser(cs, customer, kMarch, nullptr);
        release.count_down();
        const UserRun held = holder.get();
        std::printf("  an import of %d sales beside %d held by an open import, run %d (load %s):\n", kContended, kHeld,
                    run + 1, qPrintable(bench::loadAverage()));
        printRun("holder", held);
        printRun("other", other);
        ok = ok && held.r.sales == kHeld && other.r.sales == kContended - kHeld && other.r.inUse.size() == kHeld
            && billedTwice(s) == 0;
        ok = unbill(s, customer) && ok;
    }
    return ok;
}

// ---- a table held by another program (server only) ----

// An "Acquire" of the customer's n sales of March while another program
// holds the sales table, or the invoice rows table, in share mode (as
// CREATE INDEX and REINDEX do), in a transaction it leaves open; then again
// once that program is done. Each in seconds, with what the import reports.
// False when the first billed anything, waited more than once or longer
// than a few seconds (the connection's usual timeout is 5 s a statement),
// or the second did not bill every sale once.
bool tableHeld(Session& s, const QString& cs, int customer, int n, int runs)
{
    bool ok = true;
    const std::pair<const char*, const char*> held[] = {{"Movimenti", "SHARE"}, {"SottoFatture", "SHARE"}};
    for (const auto& [table, mode] : held) {
        for (int run = 0; run < runs; ++run) {
            DataSource ds;
            Session holder;
            if (!ds.openFromInitializationString(cs) || !holder.open(ds) || !holder.startTransaction()
                || !exec(holder, QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(QLatin1String(table), QLatin1String(mode))))
                return false;
            const UserRun beside = importAsUser(cs, customer, kMarch, nullptr);
            holder.abort();
            const UserRun after = importAsUser(cs, customer, kMarch, nullptr);
            std::printf("  an import of %d sales beside %s held in %s mode, run %d (load %s):\n", n, table,
                        qPrintable(QString::fromLatin1(mode).toLower()), run + 1, qPrintable(bench::loadAverage()));
            printRun("beside the lock", beside);
            printRun("once it is gone", after);
            ok = ok && beside.r.sales == 0 && beside.r.failedSales == n && beside.r.busy && beside.r.lockWaits <= 1
                && beside.seconds < 3 && after.r.sales == n && after.saved && billedTwice(s) == 0;
            ok = unbill(s, customer) && ok;
        }
    }
    return ok;
}

// ---- beside other users' ordinary work (server only) ----
constexpr int kBusySales = 3000;

// Two other users import their own customers' 3,000 sales of March again
// and again (each import rolled back, its rows written all the same), while
// this user's "Acquire" of a customer's 3,000 sales runs: with one of them
// held by another user's editor left open, and with one sale whose amount
// is past the largest (so the sales go one by one). False when a free sale
// failed, the held one was not named, or a sale was billed twice.
bool besideOthers(Session& s, const QString& cs, int held, int huge, int rounds)
{
    const int a = fillCustomer(s, QStringLiteral("Busy customer A"), kBusySales, 0);
    const int b = fillCustomer(s, QStringLiteral("Busy customer B"), kBusySales, 0);
    const int heldSale = bench::scalarInt(
        s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDCliFor = ? ORDER BY IDMovimento LIMIT 1 OFFSET 1500"),
        {held});
    if (a == 0 || b == 0 || heldSale <= 0)
        return false;
    std::atomic<bool> stop{false};
    std::atomic<int> othersRuns{0}, othersFailed{0};
    const auto otherUser = [&](int customer) {
        DataSource ds;
        Session o;
        if (!ds.openFromInitializationString(cs) || !o.open(ds))
            return;
        while (!stop) {
            if (!o.startTransaction())
                return;
            std::vector<int> ids;
            InvoiceDocument doc(o, invoice::Sale, &ids);
            const InvoiceDocument::ImportResult r = doc.importSales(customer, kMarch);
            o.abort();
            ++othersRuns;
            othersFailed += r.failedSales;
        }
    };
    std::thread userA(otherUser, a), userB(otherUser, b);
    bool ok = true;
    for (const bool byHeld : {true, false}) {
        const int customer = byHeld ? held : huge;
        std::vector<double> seconds;
        int failedFree = 0;
        for (int run = 0; run < rounds; ++run) {
            DataSource ds;
            Session editor;
            if (byHeld
                && (!ds.openFromInitializationString(cs) || !editor.open(ds) || !editor.startTransaction()
                    || !exec(editor, QStringLiteral("UPDATE Movimenti SET Causale = 'Editing' WHERE IDMovimento = ?"),
                             {heldSale}))) {
                ok = false;
                break;
            }
            const UserRun mine = importAsUser(cs, customer, kMarch, nullptr);
            if (byHeld)
                editor.abort();
            std::printf("  an import of %d sales %s beside two users importing %d sales each, run %d (load %s):\n",
                        kBusySales, byHeld ? "with one held by an open editor" : "with one past the largest amount",
                        kBusySales, run + 1, qPrintable(bench::loadAverage()));
            printRun("this user", mine);
            seconds.push_back(mine.seconds);
            const int free = mine.r.failedSales - (byHeld ? 0 : 1);
            failedFree += std::max(free, 0);
            ok = ok && free == 0 && !mine.r.busy && mine.saved && mine.r.sales == kBusySales - 1
                && mine.r.inUse.size() == (byHeld ? 1 : 0) && billedTwice(s) == 0;
            ok = unbill(s, customer) && ok;
        }
        std::sort(seconds.begin(), seconds.end());
        if (!seconds.empty())
            std::printf("  %s: %zu rounds, free sales failed %d; %.2f to %.2f s, median %.2f s\n",
                        byHeld ? "one sale held" : "one sale past the largest", seconds.size(), failedFree,
                        seconds.front(), seconds.back(), seconds[seconds.size() / 2]);
    }
    stop = true;
    userA.join();
    userB.join();
    std::printf("  the two other users imported %d times meanwhile, %d sales failed\n", othersRuns.load(),
                othersFailed.load());
    return ok;
}

// Prints a comparison; false when the two sides did not come to the same.
bool report(const Comparison& c, size_t listed, const QString& how)
{
    std::printf("  whole \"Acquire\"%s: program %s, by hand %s: %.2fx (%d sales into %d rows; by hand %d rows; "
                "load %s to %s)\n",
                qPrintable(how), qPrintable(bench::ms(c.acquire)), qPrintable(bench::ms(c.acquireByHand)),
                c.acquire.median / c.acquireByHand.median, c.billed, c.rows, c.rowsByHand, qPrintable(c.loadBefore),
                qPrintable(c.loadAfter));
    std::printf("  Save of its invoice%s: program %s, by hand %s: %.2fx (%lld rows summing %s; by hand %lld rows "
                "summing %s)\n",
                qPrintable(how), qPrintable(bench::ms(c.save)), qPrintable(bench::ms(c.saveByHand)),
                c.save.median / c.saveByHand.median, c.linked, qPrintable(c.sum.toInvariantString()), c.linkedByHand,
                qPrintable(c.sumByHand.toInvariantString()));
    return size_t(c.billed) == listed && c.rows == c.rowsByHand && c.linked == c.linkedByHand && c.linked == c.rows
        && c.sum == c.sumByHand;
}

// What one run of each side costs, by the counter given (round trips or
// statements): the second run on the connection, once the statements the
// program keeps prepared are prepared (the first run is counted too).
struct Counts {
    long long acquire = 0, acquireByHand = 0, save = 0, saveByHand = 0, firstAcquire = 0, firstSave = 0;
};
Counts roundTrips(Session& s, int customer, const std::function<long long()>& counter)
{
    const auto counted = [&counter](const std::function<void()>& f) {
        const long long before = counter();
        f();
        return counter() - before;
    };
    Counts c;
    for (int run = 0; run < 2; ++run) {
        s.startTransaction();
        std::vector<int> ids;
        c.acquire = counted([&] { ids = acquire(s, customer); });
        invoice::Head h = newHead(s, customer);
        c.save = counted([&] { saveAsTheEditor(s, h, ids); });
        s.abort();
        if (run == 0) {
            c.firstAcquire = c.acquire;
            c.firstSave = c.save;
        }
        s.startTransaction();
        c.acquireByHand = counted([&] { acquireByHand(s, customer); });
        s.abort();
        s.startTransaction();
        ids = acquire(s, customer);
        const int invoiceId = headByHand(s, customer);
        qint64 n = 0;
        Money sum;
        c.saveByHand = counted([&] { saveByHand(s, invoiceId, ids, &n, &sum); });
        s.abort();
    }
    return c;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchShop shop(shopOptions());
    if (!shop.ok)
        return 1;
    Session& s = shop.session;
    const int customer = fill(s);
    if (customer == 0)
        return 1;
    const int runs = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT") > 0 ? qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT") : 15;
    const char* engine = s.dialect() == Dialect::SQLite ? "SQLite" : "PostgreSQL";
    std::printf("%s, %d invoice rows, %d sales of one customer to bill; load before: %s\n", engine, kInvoices * 4, kSales,
                qPrintable(bench::loadAverage()));

    // Which sales are held: on rows that all keep their sale's key, then
    // with twenty of the customer's invoices made before keys were kept
    // (their imported rows' notes since replaced: their texts alone).
    size_t listed = 0, byHand = 0;
    QStringList oldInvoices;   // the customer's first twenty
    for (int k = 0; k < 20; ++k)
        oldInvoices << QStringLiteral("'%1/2025'").arg(k * 100 + 1);
    for (const bool old : {false, true}) {
        if (old && !exec(s, QStringLiteral("UPDATE SottoFatture SET IDMovimento = NULL, Notes = 'Delivered by hand' "
                                           "WHERE IDMovimento IS NOT NULL AND IDFattura IN (SELECT IDFattura FROM Fatture "
                                           "WHERE IDCliFor = ? AND Numero IN (%1))")
                                .arg(oldInvoices.join(u',')),
                           {customer}))
            return 1;
        const auto [program, hand] = bench::alternate(
            [&] {
                const Fetched<std::vector<int>> sales = invoice::UnbilledSales(s, customer, kMarch);
                listed = sales.ok() ? sales->size() : 0;
            },
            [&] {
                byHand = 0;
                bench::rawRows(s, kListByHand, listValues(customer), [&](const bench::RawRow&) { ++byHand; });
            },
            runs);
        std::printf("  sales to bill%s: program %s, by hand %s: %.2fx (%zu and %zu sales)\n",
                    old ? ", 40 old rows" : " (all keyed)", qPrintable(bench::ms(program)), qPrintable(bench::ms(hand)),
                    program.median / hand.median, listed, byHand);
    }
    if (qEnvironmentVariable("VORNA_BENCH_ONLY") == QLatin1String("list"))
        return listed == byHand ? 0 : 1;

    // The whole import and the Save, on a connection of their own as each
    // comparison through a relay has (the one that filled the shop made
    // both sides slower on the server); then on the server through the relays.
    bool same = true;
    // VORNA_BENCH_ONLY=others: only the imports beside other users' work.
    const bool othersOnly = qEnvironmentVariable("VORNA_BENCH_ONLY") == QLatin1String("others");
    if (!othersOnly) {
        DataSource ds;
        Session fresh;
        if (!ds.openFromInitializationString(s.connectionString()) || !fresh.open(ds)) {
            std::fprintf(stderr, "no second connection: %s\n", qPrintable(ds.lastError()));
            return 1;
        }
        const Comparison direct = compare(fresh, customer, runs);
        same = same && report(direct, listed, QString());
        fresh.close();
        ds.close();
    }
    if (s.dialect() == Dialect::PostgreSQL && !othersOnly) {
        const ConnectionString cs = ConnectionString::parse(qEnvironmentVariable("VORNA_BENCH_CONNECTION"));
        const int port = cs.value(QStringLiteral("Port")).toInt();
        for (const int delay : {0, 500}) {
            bench::LatencyRelay relay(port, std::chrono::microseconds(delay));
            DataSource ds;
            Session through;
            if (!relay.ok() || !ds.openFromInitializationString(relay.through(cs.toString())) || !through.open(ds)) {
                std::fprintf(stderr, "no connection through the relay\n");
                return 1;
            }
            if (delay == 0) {
                const Counts c = roundTrips(through, customer, [&relay] { return relay.roundTrips(); });
                std::printf("  round trips counted at the server's door, for %d sales: \"Acquire\" %lld (by hand %lld), "
                            "Save %lld (by hand %lld); on a new connection %lld and %lld\n",
                            kSales, c.acquire, c.acquireByHand, c.save, c.saveByHand, c.firstAcquire, c.firstSave);
                const Comparison slow = compare(through, customer, runs);
                same = same && report(slow, listed, QStringLiteral(" through a relay adding nothing"));
            } else {
                const Comparison slow = compare(through, customer, runs);
                same = same && report(slow, listed, QStringLiteral(" through a relay adding %1 ms a round trip").arg(delay / 1000.0));
            }
            through.close();
            ds.close();
        }
    } else if (!othersOnly) {
        long long ran = 0;
        sqlite3* db = SqliteHandleOf(s.database());
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* count, void*, void*) {
                ++*static_cast<long long*>(count);
                return 0;
            },
            &ran);
        const Counts c = roundTrips(s, customer, [&ran] { return ran; });
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        std::printf("  statements the engine ran, for %d sales: \"Acquire\" %lld (by hand %lld), Save %lld (by hand %lld)\n",
                    kSales, c.acquire, c.acquireByHand, c.save, c.saveByHand);
    }
    if (s.dialect() == Dialect::PostgreSQL && qEnvironmentVariable("VORNA_BENCH_ONLY") != QLatin1String("compare")) {
        const int contended = fillCustomer(s, QStringLiteral("Two users customer"), kContended, kHeld);
        const int twenty = fillCustomer(s, QStringLiteral("Twenty sales customer"), 20, 0);
        const int thousand = fillCustomer(s, QStringLiteral("Thousand sales customer"), 1000, 0);
        if (contended == 0 || twenty == 0 || thousand == 0)
            return 1;
        if (!othersOnly) {
            same = twoUsers(s, s.connectionString(), contended, 3) && same;
            same = tableHeld(s, s.connectionString(), twenty, 20, 3) && same;
            same = tableHeld(s, s.connectionString(), thousand, 1000, 3) && same;
        }
        const int held = fillCustomer(s, QStringLiteral("Held sale customer"), kBusySales, 0);
        const int huge = fillCustomer(s, QStringLiteral("Huge sale customer"), kBusySales - 1, 0);
        if (held == 0 || huge == 0
            || !exec(s, QStringLiteral("INSERT INTO Movimenti (Numero, Data, IDCliFor, Tipo, Contabilizzato) "
                                       "VALUES ('HUGE/2026', ?, ?, 1, 0)"),
                     {DateTime(2026, 3, 15, 9, 0, 0), huge})
            || !exec(s, QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt, Prezzo, Sconto, Iva) "
                                       "VALUES (?, ?, 2, ?, 0, 0.22)"),
                     {lastKey(s, "Movimenti", "IDMovimento"), lastKey(s, "Articoli", "IDArticolo"),
                      Money::fromDouble(900000000000.0)}))
            return 1;
        const int rounds = qEnvironmentVariableIntValue("VORNA_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("VORNA_BENCH_ROUNDS") : 10;
        same = besideOthers(s, s.connectionString(), held, huge, rounds) && same;
    }
    std::printf("  load after: %s\n", qPrintable(bench::loadAverage()));
    return listed == byHand && same ? 0 : 1;
}
