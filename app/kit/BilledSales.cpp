#include "BilledSales.h"
#include "Format.h"
#include <QtCore/QRegularExpression>
#include <span>
#include <algorithm>
#include <limits>
#include <map>

namespace billedsales {
namespace {
const QString kPrefix = QStringLiteral("Imported from stock movement ID ");
const QString kReference = QStringLiteral("Reference to stock movement");
const QString kNumber = QStringLiteral(" number ");
const QString kOf = QStringLiteral(" of ");
// Key lists are sent a few hundred at a time: well within every engine's
// limit on parameters and statement length.
constexpr size_t kPerStatement = 500;

QString marks(size_t n)
{
    return QStringLiteral("?,").repeated(qsizetype(n) - 1) + u'?';
}

// A reference text read back: the number it names as ReferenceText writes
// it ("-" for none) and the dates its date may be, in whatever format the
// computer that imported the sale writes dates (none when it has no date).
struct Reference {
    QString number;
    bool dated = false;
    std::vector<QDate> dates;
};
std::optional<Reference> readReference(const QString& text)
{
    const QString head = kReference + kNumber;
    if (!text.startsWith(head))
        return std::nullopt;
    // The date comes last and holds no " of ": the number may.
    const qsizetype of = text.lastIndexOf(kOf);
    if (of < head.size())
        return std::nullopt;
    Reference r;
    r.number = text.mid(head.size(), of - head.size());
    const QString date = text.mid(of + kOf.size());
    r.dated = date != QStringLiteral("-");
    if (r.dated) {
        r.dates = ShortDateReadings(date);
        if (r.dates.empty())
            return std::nullopt;
    }
    return r;
}

// A sale as its reference names it.
struct Sale {
    int id = 0;
    int party = 0;
    QString number;   // "-" for none
    QDate date;       // null for none
};
Sale saleAt(const Command& c, int first)
{
    const DateTime data = c.dateValue(first + 3);
    return {c.intValue(first).value_or(0), c.intValue(first + 1).value_or(0),
            c.textValue(first + 2).value_or(QStringLiteral("-")), data.isValid() ? data.date() : QDate()};
}
// The dates a reference's date may be, this computer's reading first; one
// null date for a sale without a date.
std::vector<QDate> readingsOf(const Reference& r)
{
    return r.dated ? r.dates : std::vector<QDate>{QDate()};
}

bool numberedAs(const Sale& sale, const QString& number, const QDate& date)
{
    return sale.number == number && sale.date == date;
}

bool names(const Reference& r, const Sale& sale)
{
    const std::vector<QDate> readings = readingsOf(r);
    return std::any_of(readings.begin(), readings.end(), [&](const QDate& d) { return numberedAs(sale, r.number, d); });
}

// The sales given (several statements' worth), read by `sql` with "%1" for
// their keys; each row handed to `row`. What a statement that failed met.
template <class Fn>
std::optional<DbError> forEachBatch(const Session& s, const std::vector<int>& keys, const QString& sql, Fn&& row)
{
    for (size_t from = 0; from < keys.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, keys.size() - from);
        Command c(s);
        if (!c.open(sql.arg(KeyList(std::span(keys).subspan(from, n)))))
            return c.error();
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            row(c);
        if (c.failed())
            return c.error();
    }
    return std::nullopt;
}

// The sales of a party (of any party: 0) under the numbers given.
Fetched<std::vector<Sale>> salesNumbered(const Session& s, int party, const std::vector<QString>& numbers)
{
    const bool unnumbered = std::find(numbers.begin(), numbers.end(), QStringLiteral("-")) != numbers.end();
    std::vector<Sale> out;
    for (size_t from = 0; from < numbers.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, numbers.size() - from);
        SqlParams params;
        if (party != 0)
            params.push_back(party);
        for (size_t i = from; i < from + n; ++i)
            params.push_back(numbers[i]);
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDMovimento, IDCliFor, Numero, Data FROM Movimenti WHERE Tipo = 1 %1"
                                   "AND (Numero IN (%2)%3)")
                        .arg(party != 0 ? QStringLiteral("AND IDCliFor = ? ") : QString(), marks(n),
                             unnumbered && from == 0 ? QStringLiteral(" OR Numero IS NULL") : QString()),
                    params))
            return c.error();
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            out.push_back(saleAt(c, 1));
        if (c.failed())
            return c.error();
    }
    return out;
}

// A row that names a sale: by the key it keeps or, made before keys were
// kept, by its note. Its invoice (0: none stored yet) and text.
struct Naming {
    int invoice = 0;
    QString text;
};
using Named = std::map<int, std::vector<Naming>>;

// The rows that keep the keys of the sales given, through the key's index.
std::optional<DbError> keyedRows(const Session& s, const std::vector<int>& sales, Named& out)
{
    return forEachBatch(s, sales,
                        QStringLiteral("SELECT IDMovimento, IDFattura, Descrizione FROM SottoFatture "
                                       "WHERE IDMovimento IN (%1)"),
                        [&out](const Command& c) {
                            out[c.intValue(1).value_or(0)].push_back(
                                {c.intValue(2).value_or(0), c.textValue(3).value_or(QString())});
                        });
}

// The rows of a party's sale invoices made before keys were kept, that
// name a sale by their note or may by their text: one statement that reads
// the few such rows of the shop through their own index (it repeats the
// index's condition), each then looked up in its invoice.
struct OldRow {
    int invoice = 0;
    QString text;
    int noted = 0;   // the sale the note names
};
Fetched<std::vector<OldRow>> oldRowsOf(const Session& s, int party)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDFattura, Descrizione, Notes FROM SottoFatture WHERE %1 AND EXISTS (SELECT 1 "
                               "FROM Fatture f WHERE f.IDFattura = SottoFatture.IDFattura AND f.IDCliFor = ? AND f.Tipo = 0)")
                    .arg(QLatin1String(schema::kOldImports)),
                {party}))
        return c.error();
    std::vector<OldRow> out;
    for (bool on = c.moveFirst(); on; on = c.moveNext())
        out.push_back({c.intValue(1).value_or(0), c.textValue(2).value_or(QString()),
                       SaleOf(c.textValue(3).value_or(QString()))});
    if (c.failed())
        return c.error();
    return out;
}

// The rows of one text on the party's sale invoices: the invoices they are
// on, and those with a row that names no sale.
struct TextGroup {
    Reference reference;
    std::set<int> invoices;
    std::set<int> byText;
};

// The sales a group's rows hold by their text. A sale goes into one invoice,
// all its rows made at once with one text: a row of text T on invoice F
// names no sale that a row of another invoice names, nor one that rows of
// F name under another text. Of the dates T may be, F's row takes the one
// of a sale that another row of T names on F (another row of the same sale,
// split by VAT rate), else this computer's own reading, else the other; and
// it holds every sale of that number and date, as those cannot be told
// apart. Rows on more invoices than the sales found hold every sale the
// text may name: never fewer than were billed.
std::set<int> heldByText(const QString& text, const TextGroup& g, const std::vector<Sale>& sales, const Named& named)
{
    const Reference& r = g.reference;
    const auto rowsOf = [&named](const Sale& sale) -> const std::vector<Naming>* {
        const auto it = named.find(sale.id);
        return it == named.end() ? nullptr : &it->second;
    };
    const auto namedWithText = [&](const Sale& sale, int invoice) {
        const std::vector<Naming>* rows = rowsOf(sale);
        return rows && std::any_of(rows->begin(), rows->end(), [&](const Naming& n) {
                   return n.text == text && (invoice < 0 || n.invoice == invoice);
               });
    };
    const auto takenElsewhere = [&](const Sale& sale, int invoice) {
        const std::vector<Naming>* rows = rowsOf(sale);
        return rows && !rows->empty()
            && (std::any_of(rows->begin(), rows->end(), [invoice](const Naming& n) { return n.invoice != invoice; })
                || !namedWithText(sale, invoice));
    };
    const std::vector<QDate> readings = readingsOf(r);
    std::set<int> found;   // a row may name a sale since deleted
    for (const Sale& sale : sales)
        if (names(r, sale) && namedWithText(sale, -1))
            found.insert(sale.id);
    std::set<int> out;
    for (int invoice : g.byText) {
        std::vector<QDate> order;
        for (const QDate& d : readings)
            if (std::any_of(sales.begin(), sales.end(), [&](const Sale& sale) {
                    return numberedAs(sale, r.number, d) && namedWithText(sale, invoice);
                }))
                order.push_back(d);
        for (const QDate& d : readings)
            if (std::find(order.begin(), order.end(), d) == order.end())
                order.push_back(d);
        for (const QDate& d : order) {
            bool any = false;
            for (const Sale& sale : sales)
                if (numberedAs(sale, r.number, d) && !takenElsewhere(sale, invoice)) {
                    out.insert(sale.id);
                    found.insert(sale.id);
                    any = true;
                }
            if (any)
                break;
        }
    }
    if (g.invoices.size() > found.size())
        for (const Sale& sale : sales)
            if (names(r, sale))
                out.insert(sale.id);
    return out;
}
}

QString NoteOf(int idMovimento)
{
    return kPrefix + QString::number(idMovimento);
}

int SaleOf(const QString& note)
{
    static const QRegularExpression form(QStringLiteral("^Imported from stock movement ID ([1-9][0-9]{0,9})$"));
    const QRegularExpressionMatch m = form.match(note);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong id = m.captured(1).toLongLong(&ok);
    return ok && id <= std::numeric_limits<int>::max() ? int(id) : 0;
}

namespace {
QString nameWith(const std::optional<QString>& numero, const QString& date)
{
    return QStringLiteral("stock movement") + kNumber + (numero ? *numero : QStringLiteral("-")) + kOf + date;
}
}

QString SaleName(const std::optional<QString>& numero, const DateTime& data)
{
    return nameWith(numero, data.isValid() ? FormatShortDate(data) : QStringLiteral("-"));
}

QString SaleNames::operator()(const std::optional<QString>& numero, const DateTime& data)
{
    if (!data.isValid())
        return nameWith(numero, QStringLiteral("-"));
    const qint64 day = data.date().toJulianDay();
    auto it = m_dates.find(day);
    if (it == m_dates.end())
        it = m_dates.emplace(day, FormatShortDate(data)).first;
    return nameWith(numero, it->second);
}

QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data)
{
    return read ? ReferenceTo(SaleName(numero, data)) : kReference;
}

QString ReferenceTo(const QString& saleName)
{
    return QStringLiteral("Reference to ") + saleName;
}

Fetched<bool> Held(const Session& s, int idMovimento)
{
    // Rows made before keys were kept are looked for on its party's invoices.
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {idMovimento}))
        return c.error();
    const int party = c.moveFirst() ? c.intValue(1).value_or(0) : 0;
    if (c.failed())
        return c.error();
    c.close();
    const Fetched<std::set<int>> held = HeldAmong(s, party, {idMovimento});
    if (held.failed())
        return held.error();
    return held->count(idMovimento) > 0;
}

Fetched<bool> HeldByKey(const Session& s, int idMovimento)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT 1 FROM SottoFatture WHERE IDMovimento = ?"), {idMovimento}))
        return c.error();
    const bool found = c.moveFirst();
    if (c.failed())
        return c.error();
    return found;
}

Fetched<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales)
{
    // A row that keeps a sale's key holds it.
    Named named;
    if (const auto failed = keyedRows(s, sales, named))
        return *failed;
    std::set<int> held;
    for (const auto& [sale, rows] : named)
        held.insert(sale);
    std::vector<int> rest;
    for (int sale : sales)
        if (held.count(sale) == 0)
            rest.push_back(sale);
    const Fetched<std::set<int>> old = HeldByOldRows(s, idCliFor, rest);
    if (old.failed())
        return old.error();
    held.insert(old->begin(), old->end());
    return held;
}

Fetched<std::set<int>> HeldByOldRows(const Session& s, int idCliFor, const std::vector<int>& sales)
{
    std::set<int> held;
    if (sales.empty())
        return held;
    const Fetched<std::vector<OldRow>> old = oldRowsOf(s, idCliFor);
    if (old.failed())
        return old.error();
    if (old->empty())
        return held;
    const std::set<int> askedKeys(sales.begin(), sales.end());
    // The numbers the texts name: only a sale under one of them is read.
    const QString head = kReference + kNumber;
    std::set<QString> textNumbers;
    for (const OldRow& row : *old) {
        if (row.noted > 0) {
            if (askedKeys.count(row.noted) > 0)
                held.insert(row.noted);
            continue;
        }
        const qsizetype of = row.text.lastIndexOf(kOf);
        if (row.text.startsWith(head) && of >= head.size())
            textNumbers.insert(row.text.mid(head.size(), of - head.size()));
    }
    if (textNumbers.empty())
        return held;
    // The party's sales under those numbers; the texts are read against the
    // sales asked about among them.
    const Fetched<std::vector<Sale>> candidates =
        salesNumbered(s, idCliFor, std::vector<QString>(textNumbers.begin(), textNumbers.end()));
    if (candidates.failed())
        return candidates.error();
    std::vector<Sale> asked;
    for (const Sale& sale : *candidates)
        if (askedKeys.count(sale.id) > 0)
            asked.push_back(sale);
    if (asked.empty())
        return held;
    std::map<QString, TextGroup> groups;
    for (const OldRow& row : *old) {
        if (row.noted > 0)
            continue;
        const std::optional<Reference> r = readReference(row.text);
        if (!r || std::none_of(asked.begin(), asked.end(), [&](const Sale& sale) { return names(*r, sale); }))
            continue;
        TextGroup& g = groups.try_emplace(row.text, TextGroup{*r, {}, {}}).first->second;
        g.invoices.insert(row.invoice);
        g.byText.insert(row.invoice);
    }
    if (groups.empty())
        return held;
    // What names each candidate: the rows that keep its key, and the old
    // rows whose note names it, with their invoices and texts.
    std::vector<int> keys;
    for (const Sale& sale : *candidates)
        keys.push_back(sale.id);
    Named named;
    if (const auto failed = keyedRows(s, keys, named))
        return *failed;
    for (const OldRow& row : *old)
        if (row.noted > 0)
            named[row.noted].push_back({row.invoice, row.text});
    // A text's invoices are also those of the named rows of that text.
    for (auto& [text, g] : groups)
        for (const auto& [sale, rows] : named)
            for (const Naming& n : rows)
                if (n.text == text)
                    g.invoices.insert(n.invoice);
    for (const auto& [text, g] : groups)
        for (int sale : heldByText(text, g, *candidates, named))
            if (askedKeys.count(sale) > 0)
                held.insert(sale);
    return held;
}

Fetched<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows)
{
    // Every sale a text may name: Release asks each whether another row
    // still holds it.
    std::set<int> out;
    std::vector<std::pair<Reference, int>> byText;
    std::vector<QString> numbers;
    for (const HoldingRow& r : rows) {
        if (r.sale > 0) {
            out.insert(r.sale);
            continue;
        }
        if (const int sale = SaleOf(r.notes); sale > 0) {
            out.insert(sale);
            continue;
        }
        if (r.party < 0)
            continue;
        if (const std::optional<Reference> reference = readReference(r.text)) {
            byText.emplace_back(*reference, r.party);
            if (std::find(numbers.begin(), numbers.end(), reference->number) == numbers.end())
                numbers.push_back(reference->number);
        }
    }
    if (byText.empty())
        return out;
    const Fetched<std::vector<Sale>> sales = salesNumbered(s, 0, numbers);
    if (sales.failed())
        return sales.error();
    for (const auto& [reference, party] : byText)
        for (const Sale& sale : *sales)
            if ((party == 0 || party == sale.party) && names(reference, sale))
                out.insert(sale.id);
    return out;
}

bool Release(const Session& s, int idMovimento)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE IDMovimento = ?")
                    + (s.dialect() == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString()),
                {idMovimento}))
        return false;
    if (!c.moveFirst())   // gone: nothing to give back
        return !c.failed();
    c.close();
    const Fetched<bool> held = Held(s, idMovimento);
    if (held.failed()) {
        held.error().restore();
        return false;
    }
    if (*held)
        return true;
    return c.execute(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ? AND Tipo = 1 "
                                    "AND NOT EXISTS (SELECT 1 FROM PrimaNota WHERE PrimaNota.IDMovimento = ?)"),
                     {idMovimento, idMovimento});
}
}
