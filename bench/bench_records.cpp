// The record classes against plain QtSql: reading the 100,000-item list and
// inserting 10,000 movement rows (rolled back), on a small shop made here
// (100,000 items, no history) and on the generated shops given:
//
//   VORNA_BENCH_CONNECTION   an empty database for the small shop instead of
//                            a temporary SQLite file
//   VORNA_BENCH_SHOP_SQLITE  a generated shop file (tools/vorna_gendata)
//   VORNA_BENCH_SHOP_PG      a generated server shop's connection string
//   VORNA_BENCH_REPEAT       runs of each side (default 15)
//
// The two sides run alternately and each figure is the median of its runs,
// with the fastest run beside it. Run from an optimised build (scripts/bench.sh).
#include "BenchShop.h"
#include "BenchUtil.h"
#include "TableRecords.h"
#include <QtCore/QCoreApplication>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <cstdio>

namespace {

// Each insert run adds this many rows on either side, then rolls them back.
constexpr int kRows = 10000;

// A shop to measure on: its session, the movement the inserted rows join and
// how many items it lists.
struct Shop {
    // This is the copy of the session both sides run on.
    Session session;
    // This is the highest movement key; every inserted row joins that movement.
    int movement = 0;
    // This bounds the item keys the inserted rows cycle through.
    int maxItem = 0;
    // Each read run must return exactly this many rows, or the run counts as failed.
    int items = 0;
    // This stays false unless the shop has at least one movement and one item; the small shop is
    // made with one movement row for this.
    bool ok = false;

    explicit Shop(const Session& s) : session(s) { measureSize(); }
    void measureSize()
    {
        Command c(session);
        c.open(QStringLiteral("SELECT MAX(IDMovimento) FROM Movimenti"));
        c.moveFirst();
        movement = c.intValue(1).value_or(0);
        c.open(QStringLiteral("SELECT MAX(IDArticolo), COUNT(*) FROM Articoli"));
        c.moveFirst();
        maxItem = c.intValue(1).value_or(0);
        items = c.intValue(2).value_or(0);
        ok = movement > 0 && items > 0;
    }
};

// The list as the items view reads it: every column but the photo.
const QString& listSql()
{
    // The statement is built once, on the first call, and both readers share it, so they read the
    // same columns in the same order.
    static const QString sql = [] {
        CArticoliAccessor a;
        a.setBindFoto(false);
        // Binding 0 for the placeholder makes the statement list every item with a positive key.
        return QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > ? ORDER BY Descrizione").arg(a.selectList());
    }();
    return sql;
}

int readRecords(const Session& s)
{
    auto a = std::make_unique<CArticoliAccessor>();
    a->setBindFoto(false);
    a->m_keyParam = 0;
    if (FAILED(a->OpenRowset(s, listSql())))
        return -1;
    qint64 sink = 0;
    int rows = 0;
    for (HRESULT hr = a->MoveFirst(); hr == S_OK; hr = a->MoveNext()) {
        // The columns are summed into sink so their reads count as used.
        sink += a->m_Descrizione.length + a->m_Prezzo.value.units() + qint64(a->m_Giacenza.valueOr(0))
                + a->m_IDCategoria.valueOr(0) + qint64(a->m_LastMov.value.value());
        ++rows;
    }
    // The comparison with 42 keeps sink in use; the caller compares the row count with shop.items.
    return sink == 42 ? rows + 1 : rows;
}

int readQtSql(const Session& s)
{
    QSqlQuery q(s.database());
    // The query is forward-only only on SQLite.
    q.setForwardOnly(s.dialect() == Dialect::SQLite);
    q.prepare(listSql());
    q.addBindValue(0);
    if (!q.exec())
        return -1;
    // The same columns read into the natural Qt types.
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    std::vector<int> kinds(size_t(n), 0);   // 0 int, 1 double, 2 text, 3 date
    CArticoliAccessor layout;
    for (int i = 0; i < n; ++i) {
        // Each result column is matched to the items table's schema by name to choose how its
        // value is read.
        const auto* c = layout.table().column(rec.fieldName(i));
        // Real and currency columns read as double, text and memo as strings, and dates as
        // date-times; every other kind keeps 0 and reads as an int.
        switch (c->kind) {
        case schema::ColKind::Real: case schema::ColKind::Currency: kinds[size_t(i)] = 1; break;
        case schema::ColKind::Text: case schema::ColKind::Memo: kinds[size_t(i)] = 2; break;
        case schema::ColKind::DateTime: kinds[size_t(i)] = 3; break;
        default: break;
        }
    }
    qint64 sink = 0;
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            // Null values add nothing, as valueOr(0) does on the records side.
            if (v.isNull())
                continue;
            switch (kinds[size_t(i)]) {
            case 0: sink += v.toInt(); break;
            case 1: sink += qint64(v.toDouble()); break;
            case 2: sink += v.toString().size(); break;
            case 3: sink += v.toDateTime().date().day(); break;
            }
        }
        ++rows;
    }
    return sink == 42 ? rows + 1 : rows;
}

bool insertRecords(Shop& shop)
{
    // The guard's transaction holds every inserted row until abort discards them.
    TransactionGuard g(shop.session);
    auto r = std::make_unique<CSottoMovimentiAccessor>();
    if (FAILED(r->OpenRowset(shop.session)))
        return false;
    for (int i = 0; i < kRows; ++i) {
        r->m_IDMovimento.set(shop.movement);
        r->m_Qt.set(1 + i % 7);
        // Item keys cycle from 1 to maxItem: with maxItem 100000, row 100000 goes back to item 1.
        r->m_IDArticolo.set(1 + i % shop.maxItem);
        r->m_IDUM.set(1);
        r->m_Prezzo.set(Money::fromUnits(12500 + i));
        r->m_Iva.set(0.22);
        // Rows with i a multiple of 5 get a 0.1 discount; the other four in five store null.
        if (i % 5) r->m_Sconto.setNull(); else r->m_Sconto.set(0.1);
        r->m_Notes.setNull();
        if (r->Insert() != S_OK)
            return false;
    }
    r->Close();
    g.abort();   // every run starts from the same table
    return true;
}

bool insertQtSql(Shop& shop)
{
    // On PostgreSQL each new key comes back through RETURNING; otherwise lastInsertId supplies it.
    const bool pg = shop.session.dialect() == Dialect::PostgreSQL;
    TransactionGuard g(shop.session);
    QSqlQuery q(shop.session.database());
    q.prepare(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, Qt, IDArticolo, IDUM, Prezzo, Iva, Sconto, Notes) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
              + (pg ? QStringLiteral(" RETURNING IDSottoMovimento") : QString()));
    qint64 keys = 0;
    for (int i = 0; i < kRows; ++i) {
        q.bindValue(0, shop.movement);
        q.bindValue(1, double(1 + i % 7));
        q.bindValue(2, 1 + i % shop.maxItem);
        q.bindValue(3, 1);
        const Money price = Money::fromUnits(12500 + i);
        // The price is bound as its invariant string on PostgreSQL and as a double otherwise.
        q.bindValue(4, pg ? QVariant(price.toInvariantString()) : QVariant(price.toDouble()));
        q.bindValue(5, 0.22);
        // Typed null variants store null discount and notes, as setNull does on the records side.
        q.bindValue(6, i % 5 ? QVariant(QMetaType::fromType<double>()) : QVariant(0.1));
        q.bindValue(7, QVariant(QMetaType::fromType<QString>()));
        if (!q.exec())
            return false;
        if (pg) {
            q.next();
            keys += q.value(0).toInt();
        } else {
            keys += q.lastInsertId().toInt();
        }
        // finish releases the statement's result before the next exec reuses it.
        q.finish();
    }
    g.abort();
    // A non-zero sum of keys shows that the inserts returned keys.
    return keys != 0;
}

void measure(const char* name, Shop& shop, int repeat)
{
    std::printf("\n%s (%s, %d items); load average %s\n", name,
                shop.session.dialect() == Dialect::SQLite ? "SQLite" : "PostgreSQL", shop.items,
                qPrintable(bench::loadAverage()));
    bool ok = true;
    auto check = [&](bool b) { ok = ok && b; };
    // bench::alternate interleaves the two sides for repeat runs each, and check folds every run's
    // success into ok.
    const auto [readR, readQ] = bench::alternate([&] { check(readRecords(shop.session) == shop.items); },
                                                 [&] { check(readQtSql(shop.session) == shop.items); }, repeat);
    const auto [insR, insQ] = bench::alternate([&] { check(insertRecords(shop)); },
                                               [&] { check(insertQtSql(shop)); }, repeat);
    auto line = [](const char* what, const bench::Sample& r, const bench::Sample& q) {
        // Above 1, a ratio means the record classes took longer than QtSql, by median and by
        // fastest run.
        std::printf("  %-34s records %-26s QtSql %-26s ratio %.3f (min %.3f)\n", what, qPrintable(bench::ms(r)),
                    qPrintable(bench::ms(q)), r.median / q.median, r.min / q.min);
    };
    line("read the item list", readR, readQ);
    line("insert 10,000 movement rows", insR, insQ);
    if (!ok)
        std::printf("  (a run failed: the figures above are not to be trusted)\n");
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repeat = 15;
    // Only a positive value replaces the default of 15 runs.
    if (const int n = qEnvironmentVariableIntValue("VORNA_BENCH_REPEAT"); n > 0)
        repeat = n;

    {
        // The small shop: 100,000 items and one movement row.
        ShopOptions o;
        o.items = 100000;
        o.movementRows = 1;
        BenchShop small(o);
        if (!small.ok)
            return 1;
        Shop shop(small.session);
        measure("small shop", shop, repeat);
    }
    QString sqlite = qEnvironmentVariable("VORNA_BENCH_SHOP_SQLITE");
    // A value without '=' is taken as a file path and wrapped into a SQLite connection string; one
    // with '=' is used as given.
    if (!sqlite.isEmpty() && !sqlite.contains(u'='))
        sqlite = ConnectionString::sqlite(sqlite);
    for (const QString& cs : {sqlite, qEnvironmentVariable("VORNA_BENCH_SHOP_PG")}) {
        if (cs.isEmpty())
            continue;
        DataSource ds;
        Session s;
        // A shop that cannot be opened ends the program with 1.
        if (!ds.openFromInitializationString(cs) || !s.open(ds)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(cs), qPrintable(ds.lastError()));
            return 1;
        }
        Shop shop(s);
        // A shop with no movement or no items is passed over without a message.
        if (shop.ok)
            measure("generated shop", shop, repeat);
        s.close();
        ds.close();
    }
    if (sqlite.isEmpty() && qEnvironmentVariableIsEmpty("VORNA_BENCH_SHOP_PG"))
        std::printf("\n(set VORNA_BENCH_SHOP_SQLITE and/or VORNA_BENCH_SHOP_PG for the generated shops)\n");
    std::printf("\nload average at the end %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
