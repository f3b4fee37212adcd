// "Acquire" of one customer's 1,000 unbilled sales (two rows each, at two
// VAT rates) on a shop with 100,000 invoice rows, half of them made by
// earlier imports and keeping the keys of their sales (then also with 40 of
// the customer's rows made before keys were kept, with only their text).
//  - Which of the sales an invoice holds (the list "Acquire" bills), against
//    one statement written by hand for the same list.
//  - The whole import into a new invoice (each sale locked, read, checked,
//    marked and billed into one row per VAT rate), against statements
//    written by hand that bill the same sales into the same rows: the list,
//    one UPDATE and one INSERT ... SELECT. Each run is rolled back.
// Medians of runs taken alternately, with the machine's load. On a
// temporary SQLite file, or the empty database VORNA_BENCH_CONNECTION names.
#include "BenchShop.h"
#include "BenchUtil.h"
#include "HandWritten.h"
#include "InvoiceDocument.h"
#include <QtCore/QCoreApplication>
#include <cstdio>

namespace {
constexpr int kInvoices = 25000;   // four rows each
constexpr int kSales = 1000;
const invoice::Period kMarch{DateTime(2026, 3, 1), DateTime(2026, 3, 31, 23, 59, 59)};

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
            [&] { listed = invoice::UnbilledSales(s, customer, kMarch).value_or(std::vector<int>{}).size(); },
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

    // The whole import, rolled back after each run.
    int billed = 0, rows = 0, rowsByHand = 0;
    const auto [import, importByHand] = bench::alternate(
        [&] {
            std::vector<int> ids;
            s.startTransaction();
            InvoiceDocument doc(s, invoice::Sale, &ids);
            const InvoiceDocument::ImportResult r = doc.importSales(customer, kMarch);
            billed = r.sales;
            rows = r.rowsAdded;
            s.abort();
        },
        [&] {
            s.startTransaction();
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
            rowsByHand = 0;
            bench::rawRows(s, QStringLiteral("SELECT COUNT(*) FROM SottoFatture WHERE IDFattura = 0"), {},
                           [&](const bench::RawRow& r) { rowsByHand = int(r.integer(0)); });
            s.abort();
        },
        runs);
    std::printf("  whole \"Acquire\": program %s, by hand %s: %.2fx (%d sales into %d rows; by hand %d rows)\n",
                qPrintable(bench::ms(import)), qPrintable(bench::ms(importByHand)), import.median / importByHand.median,
                billed, rows, rowsByHand);
    std::printf("  load after: %s\n", qPrintable(bench::loadAverage()));
    return listed == byHand && size_t(billed) == listed && rows == rowsByHand ? 0 : 1;
}
