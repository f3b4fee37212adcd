#pragma once
// Statements written by hand for the figures the program computes, the
// floors of bench_feel and bench_goals: run through the engine's own client
// library on the session's connection (the server sending the rows one at a
// time), without the program's classes. Each comes with what its result sums
// to, for the benchmark to check against the program's figures.
#include "Database.h"
#include "Money.h"
#include "RappMov.h"
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtSql/QSqlDriver>
#include <charconv>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <tuple>

namespace bench {

// One row of a raw read: numbers as the engine gives them.
class RawRow {
public:
    RawRow(sqlite3_stmt* st, PGresult* res) : m_st(st), m_res(res) {}
    bool isNull(int c) const
    {
        return m_st ? sqlite3_column_type(m_st, c) == SQLITE_NULL : PQgetisnull(m_res, 0, c) != 0;
    }
    double real(int c) const { return m_st ? sqlite3_column_double(m_st, c) : parsed<double>(c); }
    qint64 integer(int c) const { return m_st ? sqlite3_column_int64(m_st, c) : parsed<qint64>(c); }
    // An amount: SQLite's REAL, the server's exact NUMERIC text.
    Money money(int c) const
    {
        if (isNull(c))
            return Money::null();
        if (m_st)
            return Money::fromDouble(sqlite3_column_double(m_st, c));
        return Money::fromInvariantString(QString::fromLatin1(PQgetvalue(m_res, 0, c), PQgetlength(m_res, 0, c)));
    }

private:
    template <class T>
    T parsed(int c) const
    {
        T v = 0;
        const char* p = PQgetvalue(m_res, 0, c);
        std::from_chars(p, p + PQgetlength(m_res, 0, c), v);
        return v;
    }
    sqlite3_stmt* m_st;
    PGresult* m_res;
};

// The statement ("?" markers) with its values, each row handed to fn; false
// when the engine refuses it. Dates and texts go as text, numbers as numbers.
inline bool rawRows(const Session& s, const QString& sql, const QVariantList& values,
                    const std::function<void(const RawRow&)>& fn = {})
{
    const QVariant h = s.database().driver()->handle();
    if (s.dialect() == Dialect::SQLite) {
        sqlite3* db = *static_cast<sqlite3* const*>(h.constData());
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "hand-written statement refused: %s\n", sqlite3_errmsg(db));
            return false;
        }
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (fn)
                fn(RawRow(st, nullptr));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            std::fprintf(stderr, "hand-written statement failed: %s\n", sqlite3_errmsg(db));
        return rc == SQLITE_DONE;
    }
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    QByteArray numbered;
    int n = 0;
    for (const QChar ch : sql)
        numbered += ch == u'?' ? "$" + QByteArray::number(++n) : QString(ch).toUtf8();
    std::vector<QByteArray> texts;
    std::vector<const char*> ptrs;
    texts.reserve(size_t(values.size()));
    for (const QVariant& v : values) {
        texts.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
        ptrs.push_back(v.isNull() ? nullptr : texts.back().constData());
    }
    if (!PQsendQueryParams(conn, numbered.constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0))
        return false;
    PQsetSingleRowMode(conn);
    bool ok = true;
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_SINGLE_TUPLE && fn)
            fn(RawRow(nullptr, r));
        else if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "hand-written statement failed: %s\n", PQresultErrorMessage(r));
            ok = false;
        }
        PQclear(r);
    }
    return ok;
}

// ---- the movement report by party ----

// A party's figures at both ends of the report's period.
struct PartyFigures {
    double qtyStart = 0, qtyEnd = 0;
    double startValue = 0, endValue = 0;   // floating point, as a statement sums them
    Money start, end;                      // the program's amounts
};
using PartyReport = std::map<qint64, PartyFigures>;

// The sums of the four movement kinds of the report, up to the start and
// the end bound (loads and returns in, sales out).
inline QString reportSums(const QString& of)
{
    return QStringLiteral("SUM(CASE WHEN m.Data <= ? AND m.Tipo IN (0, 2) THEN %1 END), "
                          "SUM(CASE WHEN m.Data <= ? AND m.Tipo IN (1, 3) THEN %1 END), "
                          "SUM(CASE WHEN m.Tipo IN (0, 2) THEN %1 END), "
                          "SUM(CASE WHEN m.Tipo IN (1, 3) THEN %1 END)")
        .arg(of);
}

// By party in one grouped statement, each row valued by the database in
// floating point (price x quantity, less the discount, plus the VAT): the
// plain statement of the report's sums, whose rounding is a row's, not a
// group's, so that its totals come only within cents of the program's.
inline bool partyLevelReport(const Session& s, const movimenti::RappOptions& o, PartyReport* out)
{
    const bool server = s.dialect() == Dialect::PostgreSQL;
    const QString value = QStringLiteral("s.Qt * s.Prezzo%1 * (1 - COALESCE(s.Sconto, 0)) * (1 + COALESCE(s.Iva, 0))")
                              .arg(server ? QStringLiteral("::float8") : QString());
    const QString sql = QStringLiteral("SELECT m.IDCliFor, %1, %2 FROM Movimenti m INNER JOIN SottoMovimenti s "
                                       "ON s.IDMovimento = m.IDMovimento WHERE m.Data <= ? "
                                       "AND m.IDCliFor IS NOT NULL AND s.Prezzo IS NOT NULL GROUP BY m.IDCliFor")
                            .arg(reportSums(QStringLiteral("s.Qt")), reportSums(value));
    const QString start = movimenti::RappStartBound(o.start).toSqlText();
    const QString end = movimenti::RappEndBound(o.end).toSqlText();
    out->clear();
    return rawRows(s, sql, {start, start, start, start, end}, [&](const RawRow& r) {
        PartyFigures& f = (*out)[r.integer(0)];
        f.qtyStart = r.real(1) - r.real(2);
        f.qtyEnd = r.real(3) - r.real(4);
        f.startValue = r.real(6) - r.real(5);
        f.endValue = r.real(8) - r.real(7);
    });
}

// The same figures exactly: grouped by party, price, VAT and discount by the
// database, each group valued once here as the report values it.
inline bool groupedReport(const Session& s, const movimenti::RappOptions& o, PartyReport* out)
{
    const QString sql = QStringLiteral("SELECT m.IDCliFor, %1, s.Prezzo, s.Iva, s.Sconto FROM Movimenti m "
                                       "INNER JOIN SottoMovimenti s ON s.IDMovimento = m.IDMovimento "
                                       "WHERE m.Data <= ? AND m.IDCliFor IS NOT NULL AND s.Prezzo IS NOT NULL "
                                       "GROUP BY m.IDCliFor, s.Prezzo, s.Iva, s.Sconto")
                            .arg(reportSums(QStringLiteral("s.Qt")));
    const QString start = movimenti::RappStartBound(o.start).toSqlText();
    const QString end = movimenti::RappEndBound(o.end).toSqlText();
    out->clear();
    return rawRows(s, sql, {start, start, end}, [&](const RawRow& r) {
        const Money price = r.money(5);
        const double sconto = r.isNull(7) ? 0 : r.real(7), iva = r.isNull(6) ? 0 : r.real(6);
        const auto qty = [&](int c) { return r.isNull(c) ? 0.0 : r.real(c); };
        const auto worth = [&](int c) {
            if (qty(c) == 0)
                return Money::fromUnits(0);
            Money v = MultiplyCurrency(price, qty(c));
            v -= MultiplyCurrency(v, sconto);
            return v + MultiplyCurrency(v, iva);
        };
        PartyFigures& f = (*out)[r.integer(0)];
        f.qtyStart += qty(1) - qty(2);
        f.qtyEnd += qty(3) - qty(4);
        f.start += worth(2) - worth(1);
        f.end += worth(4) - worth(3);
    });
}

// ---- the items' figures after a save ----

// The stored figures of the items a sale named (the movement sums by kind,
// the stock and what to reorder, the last movement's date), then their list
// rows read: the refresh of the items list after a save. stock: the sum of
// the stock read.
inline bool refreshedItems(const Session& s, const std::vector<int>& ids, double* stock)
{
    QStringList keys;
    for (int id : ids)
        keys << QString::number(id);
    const QString in = keys.join(u',');
    const QString giacenza = QStringLiteral("(COALESCE(Articoli.GiacInit, 0) + COALESCE(t.C, 0) + COALESCE(t.R, 0) - COALESCE(t.S, 0))");
    const QString update =
        QStringLiteral("UPDATE Articoli SET Carichi = CASE WHEN t.C > 0 THEN t.C END, "
                       "Scarichi = CASE WHEN t.S > 0 THEN t.S END, Resi = CASE WHEN t.R > 0 THEN t.R END, "
                       "Giacenza = %1, Riordino = CASE WHEN COALESCE(Articoli.ScortaMin, 0) - %1 > 0 "
                       "THEN COALESCE(Articoli.ScortaMin, 0) - %1 END, LastMov = t.D "
                       "FROM (SELECT s.IDArticolo AS ID, SUM(CASE WHEN v.Tipo = 0 THEN s.Qt END) AS C, "
                       "SUM(CASE WHEN v.Tipo IN (1, 3) THEN s.Qt END) AS S, SUM(CASE WHEN v.Tipo = 2 THEN s.Qt END) AS R, "
                       "MAX(v.Data) AS D FROM SottoMovimenti s INNER JOIN Movimenti v ON v.IDMovimento = s.IDMovimento "
                       "WHERE s.IDArticolo IN (%2) GROUP BY s.IDArticolo) t WHERE Articoli.IDArticolo = t.ID")
            .arg(giacenza, in);
    *stock = 0;
    return rawRows(s, update, {})
        && rawRows(s, QStringLiteral("SELECT IDArticolo, Matricola, Descrizione, IDCategoria, Carichi, Scarichi, Resi, "
                                     "Giacenza, Riordino, Ordinato, UnMis, Imei FROM Articoli WHERE IDArticolo IN (%1)")
                          .arg(in),
                   {}, [&](const RawRow& r) { *stock += r.real(7); });
}

// ---- the value of every item ----

// What the rows of the value of every item sum to.
struct ValueTotals {
    qint64 groups = 0;
    double in = 0, out = 0;
    qint64 priceUnits = 0;
    bool operator==(const ValueTotals&) const = default;
};

// Every item's quantities in and out up to a date by price, VAT and discount
// in one statement (SQLite reading each movement's date and type from its
// narrow index).
inline bool valueOfEveryItem(const Session& s, const DateTime& until, ValueTotals* t)
{
    const bool lite = s.dialect() == Dialect::SQLite;
    const QString sql =
        QStringLiteral("SELECT s.IDArticolo, SUM(CASE WHEN m.Tipo IN (0, 2) THEN s.Qt END), "
                       "SUM(CASE WHEN m.Tipo IN (1, 3) THEN s.Qt END), s.Prezzo, s.Iva, s.Sconto "
                       "FROM SottoMovimenti s INNER JOIN Movimenti m%1 ON m.IDMovimento = s.IDMovimento "
                       "WHERE m.Data <= ? GROUP BY s.IDArticolo, s.Prezzo, s.Iva, s.Sconto")
            .arg(lite ? QStringLiteral(" INDEXED BY IX_Movimenti_IDMovimento_Data_Tipo") : QString());
    *t = {};
    return rawRows(s, sql, {until.toSqlText()}, [&](const RawRow& r) {
        ++t->groups;
        t->in += r.isNull(1) ? 0 : r.real(1);
        t->out += r.isNull(2) ? 0 : r.real(2);
        t->priceUnits += r.isNull(3) ? 0 : r.money(3).units();
    });
}

// ---- a CSV import of new items ----

// What the items above a key sum to.
struct ItemTotals {
    qint64 items = 0, priced = 0, categories = 0, wards = 0;
    double price = 0, initial = 0, stock = 0;
    bool operator==(const ItemTotals&) const = default;
};

inline ItemTotals itemsAbove(const Session& s, int before)
{
    ItemTotals t;
    rawRows(s, QStringLiteral("SELECT COUNT(*), COUNT(Prezzo), COUNT(IDCategoria), COUNT(IDReparto), SUM(Prezzo), "
                              "SUM(GiacInit), SUM(Giacenza) FROM Articoli WHERE IDArticolo > ?"),
            {before}, [&](const RawRow& r) {
                t = {r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.real(4), r.real(5), r.real(6)};
            });
    return t;
}

// The fields of one line of a CSV file of ';' and '"' (a quote doubled
// inside quotes).
inline QStringList csvFields(const QByteArray& line)
{
    QStringList out;
    QByteArray f;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"')
                f += line[++i];
            else if (ch == '"')
                quoted = false;
            else
                f += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ';') {
            out << QString::fromUtf8(f);
            f.clear();
        } else if (ch != '\r' && ch != '\n') {
            f += ch;
        }
    }
    out << QString::fromUtf8(f);
    return out;
}

// The file's items (code, description, barcode, price, tax, unit, category,
// ward, initial stock) loaded plainly: the lines into a table of their own
// (the server's COPY; on SQLite one prepared insert a line), the missing
// units, categories and wards, the items by one INSERT ... SELECT, and their
// stored figures by one statement (new items have no movements).
inline bool plainImport(const Session& s, const QString& csv, int before)
{
    const bool server = s.dialect() == Dialect::PostgreSQL;
    if (!rawRows(s, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS imp (code TEXT, descr TEXT, bar TEXT, price %1, "
                                   "tax %2, unit TEXT, cat TEXT, ward TEXT, stock %2)")
                        .arg(server ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("REAL"),
                             server ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL")),
                 {})
        || !rawRows(s, QStringLiteral("DELETE FROM imp"), {}))
        return false;
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (server) {
        PGconn* conn = *static_cast<PGconn* const*>(s.database().driver()->handle().constData());
        PGresult* r = PQexec(conn, "COPY imp FROM STDIN WITH (FORMAT csv, DELIMITER ';', HEADER true)");
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!copying)
            return false;
        const QByteArray data = file.readAll();
        PQputCopyData(conn, data.constData(), int(data.size()));
        PQputCopyEnd(conn, nullptr);
        bool ok = true;
        while (PGresult* e = PQgetResult(conn)) {
            ok = ok && PQresultStatus(e) == PGRES_COMMAND_OK;
            PQclear(e);
        }
        if (!ok)
            return false;
    } else {
        sqlite3* db = *static_cast<sqlite3* const*>(s.database().driver()->handle().constData());
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO imp VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
        sqlite3_exec(db, "SAVEPOINT imp", nullptr, nullptr, nullptr);
        file.readLine();   // the heading
        while (!file.atEnd()) {
            const QStringList f = csvFields(file.readLine());
            for (int i = 0; i < 9; ++i) {
                const QByteArray v = f.value(i).toUtf8();
                if (i == 3 || i == 4 || i == 8)
                    sqlite3_bind_double(st, i + 1, v.toDouble());
                else
                    sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "RELEASE imp", nullptr, nullptr, nullptr);
    }
    const auto missing = [&](const char* table, const char* column, const char* field) {
        return rawRows(s, QStringLiteral("INSERT INTO %1 (%2) SELECT MIN(i.%3) FROM imp i WHERE i.%3 <> '' AND NOT EXISTS "
                                         "(SELECT 1 FROM %1 t WHERE lower(t.%2) = lower(i.%3)) GROUP BY lower(i.%3)")
                              .arg(QLatin1String(table), QLatin1String(column), QLatin1String(field)),
                       {});
    };
    return missing("UnMis", "Sigla", "unit") && missing("Categorie", "Categoria", "cat")
        && missing("Reparti", "Reparto", "ward")
        && rawRows(s, QStringLiteral(
                          "INSERT INTO Articoli (Matricola, Descrizione, IDUM, CodBarre, Prezzo, Iva, IncIva, Imei, GiacInit, "
                          "IDCategoria, IDReparto) SELECT i.code, i.descr, u.id, NULLIF(i.bar, ''), i.price, i.tax, 0, 0, "
                          "i.stock, c.id, r.id FROM imp i "
                          "LEFT JOIN (SELECT lower(Sigla) AS k, MIN(IDUM) AS id FROM UnMis GROUP BY lower(Sigla)) u "
                          "ON u.k = lower(i.unit) "
                          "LEFT JOIN (SELECT lower(Categoria) AS k, MIN(IDCategoria) AS id FROM Categorie GROUP BY "
                          "lower(Categoria)) c ON c.k = lower(i.cat) "
                          "LEFT JOIN (SELECT lower(Reparto) AS k, MIN(IDReparto) AS id FROM Reparti GROUP BY "
                          "lower(Reparto)) r ON r.k = lower(i.ward)"),
                   {})
        && rawRows(s, QStringLiteral("UPDATE Articoli SET Giacenza = COALESCE(GiacInit, 0), "
                                     "Riordino = CASE WHEN COALESCE(ScortaMin, 0) - COALESCE(GiacInit, 0) > 0 "
                                     "THEN COALESCE(ScortaMin, 0) - COALESCE(GiacInit, 0) END, "
                                     "UnMis = (SELECT CASE WHEN u.Sigla <> '' THEN u.Sigla END FROM UnMis u "
                                     "WHERE u.IDUM = Articoli.IDUM) WHERE IDArticolo > ?"),
                   {before});
}

}
