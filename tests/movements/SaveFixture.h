#pragma once
#include "ArticoloTotals.h"
#include "ItemTotals.h"
#include "MovementsFixture.h"
#include "MovimentiStore.h"
#include "MovimentoStore.h"

// The items' stored totals routine, registered as the shell registers it.
inline void RegisterItemTotals()
{
    itemtotals::SetUpdater(&UpdateArticoliTotals);
}

// The items whose stored figures differ from those their rows give (stock,
// loads, unloads, returns), one line each; empty when every item agrees.
inline QString TotalsMismatches(const Session& s)
{
    Command c(s);
    const bool ok = c.open(QStringLiteral(
        "SELECT a.IDArticolo, a.Giacenza, a.Carichi, a.Scarichi, a.Resi, COALESCE(a.GiacInit, 0), "
        "SUM(CASE WHEN m.Tipo = 0 THEN s.Qt END), SUM(CASE WHEN m.Tipo = 1 OR m.Tipo = 3 THEN s.Qt END), "
        "SUM(CASE WHEN m.Tipo = 2 THEN s.Qt END) "
        "FROM Articoli a LEFT JOIN SottoMovimenti s ON s.IDArticolo = a.IDArticolo "
        "LEFT JOIN Movimenti m ON m.IDMovimento = s.IDMovimento "
        "GROUP BY a.IDArticolo, a.Giacenza, a.Carichi, a.Scarichi, a.Resi, a.GiacInit ORDER BY a.IDArticolo"));
    if (!ok)
        return QStringLiteral("cannot read: ") + c.lastError();
    QString out;
    const auto same = [](std::optional<double> stored, double fromRows) {
        return std::abs(stored.value_or(0) - fromRows) < 1e-6;
    };
    for (bool r = c.moveFirst(); r; r = c.moveNext()) {
        const double loads = c.doubleValue(7).value_or(0), sales = c.doubleValue(8).value_or(0),
                     returns = c.doubleValue(9).value_or(0);
        const double stock = c.doubleValue(6).value_or(0) + loads + returns - sales;
        if (!same(c.doubleValue(2), stock) || !same(c.doubleValue(3), loads) || !same(c.doubleValue(4), sales)
            || !same(c.doubleValue(5), returns))
            out += QStringLiteral("item %1: stored %2, from rows %3\n")
                       .arg(c.intValue(1).value_or(0))
                       .arg(c.doubleValue(2).value_or(0))
                       .arg(stock);
    }
    return out;
}

// The movements whose stored totals (net, tax, total) or journal entry
// (amount, tax) differ from what their rows give, one line each; empty when
// every header agrees with its rows. NULL reads 0.
inline QString HeaderMismatches(const Session& s)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT m.IDMovimento, m.Prezzo, m.Imposta, m.Totale, p.Importo, p.Iva, "
                               "CASE WHEN p.IDPrimaNota IS NULL THEN 0 ELSE 1 END FROM Movimenti m "
                               "LEFT JOIN PrimaNota p ON p.IDMovimento = m.IDMovimento ORDER BY m.IDMovimento")))
        return QStringLiteral("cannot read: ") + c.lastError();
    const auto orZero = [](const Money& m) { return m.isValid() ? m : Money(); };
    QString out;
    for (bool r = c.moveFirst(); r; r = c.moveNext()) {
        const int id = c.intValue(1).value_or(0);
        const Fetched<std::vector<int>> keys = movimenti::RowIdsOf(s, id);
        const Fetched<std::vector<movimenti::MovRow>> rows =
            keys.ok() ? movimenti::ReadRows(s, *keys) : Fetched<std::vector<movimenti::MovRow>>(keys.error());
        if (rows.failed())
            return QStringLiteral("cannot read the rows of movement %1").arg(id);
        const movimenti::MovTotals t = movimenti::ComputeTotals(*rows);
        const bool journal = c.intValue(7).value_or(0) != 0;
        if (orZero(c.moneyValue(2)) != orZero(t.net) || orZero(c.moneyValue(3)) != orZero(t.tax)
            || orZero(c.moneyValue(4)) != orZero(t.total)
            || (journal && (orZero(c.moneyValue(5)) != orZero(t.net) || orZero(c.moneyValue(6)) != orZero(t.tax))))
            out += QStringLiteral("movement %1: stored %2 + %3, journal %4, from rows %5 + %6\n")
                       .arg(id)
                       .arg(orZero(c.moneyValue(2)).toInvariantString(), orZero(c.moneyValue(3)).toInvariantString(),
                            journal ? orZero(c.moneyValue(5)).toInvariantString() : QStringLiteral("none"),
                            t.net.toInvariantString(), t.tax.toInvariantString());
    }
    return out;
}

// A database with the items' totals routine registered; the rows written as
// the editor writes them, inside the test's transaction.
class SaveTest : public MovementsTest {
protected:
    void SetUp() override
    {
        MovementsTest::SetUp();
        RegisterItemTotals();
    }
    void TearDown() override
    {
        itemtotals::SetUpdater({});
        MovementsTest::TearDown();
    }
    // An item with its stored figures in step with its (lack of) rows.
    int stockItem(const QString& description, double giacInit = 100, const char* price = "10")
    {
        const int id = item(description, price, giacInit);
        EXPECT_TRUE(UpdateArticoloTotals(m_session, id));
        return id;
    }
    // A row as the editor writes it: no movement yet.
    int newRow(int idArticolo, std::optional<double> qt, const char* price = "10", std::optional<double> iva = 0.22,
               std::optional<double> sconto = 0.0)
    {
        movimenti::MovRow r;
        r.idArticolo = idArticolo;
        r.idUM = m_pcs;
        r.qt = qt;
        r.prezzo = price ? Money::fromInvariantString(QString::fromLatin1(price)) : Money::null();
        r.iva = iva;
        r.sconto = sconto;
        movimenti::RowWriter w(m_session);
        const int id = w.insert(r);
        EXPECT_GT(id, 0) << w.lastError().toStdString();
        return id;
    }
    // What no save, kill or race may leave behind: a row or journal entry
    // outside its movement, a movement without rows, a paid movement without
    // its one journal entry, a header or an item whose stored totals differ
    // from its rows.
    void expectWhole(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SottoMovimenti s WHERE NOT EXISTS "
                                       "(SELECT 1 FROM Movimenti m WHERE m.IDMovimento = s.IDMovimento)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti m WHERE NOT EXISTS "
                                       "(SELECT 1 FROM SottoMovimenti s WHERE s.IDMovimento = m.IDMovimento)")),
                  0);
        // A paid movement has its one journal entry, an unpaid one none.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Movimenti m WHERE (SELECT COUNT(*) FROM PrimaNota p "
                                       "WHERE p.IDMovimento = m.IDMovimento) <> CASE WHEN m.Contabilizzato <> 0 THEN 1 ELSE 0 END")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PrimaNota p WHERE NOT EXISTS "
                                       "(SELECT 1 FROM Movimenti m WHERE m.IDMovimento = p.IDMovimento)")),
                  0);
        EXPECT_EQ(HeaderMismatches(m_session), QString());
        EXPECT_EQ(TotalsMismatches(m_session), QString());
    }
    movimenti::Header header(int tipo, int idCliFor, const char* date = "2026-03-02 10:00:00")
    {
        movimenti::Header h;
        h.numero = QStringLiteral("1/2026");
        h.data = DateTime::fromSqlText(QString::fromLatin1(date));
        h.idCliFor = idCliFor;
        h.tipo = tipo;
        h.ddt = movimenti::NewDdtData(tipo);
        return h;
    }
    // A movement saved and committed as the view saves a new one.
    int saved(int tipo, int idCliFor, const std::vector<int>& items, double qt = 1, const char* date = "2026-03-02 10:00:00")
    {
        TransactionGuard guard(m_session);
        std::vector<int> righe;
        for (int i : items)
            righe.push_back(newRow(i, qt));
        movimenti::Header h = header(tipo, idCliFor, date);
        const movimenti::SaveResult r = movimenti::SaveMovimento(m_session, guard, h, righe);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.id;
    }
};
