#include "BilledSales.h"
#include "Format.h"
#include <QtCore/QRegularExpression>
#include <span>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace billedsales {
namespace {
const QString kPrefix = QStringLiteral("Imported from stock movement ID ");
const QString kReference = QStringLiteral("Reference to stock movement");
const QString kNumber = QStringLiteral(" number ");
const QString kOf = QStringLiteral(" of ");
// Key lists are sent a few hundred at a time: well within every engine's
// limit on parameters.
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

// The sales of a party (of any party: 0) under the numbers given; nothing
// when they cannot be read.
std::optional<std::vector<Sale>> salesNumbered(const Session& s, int party, const std::vector<QString>& numbers)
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
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            out.push_back(saleAt(c, 1));
    }
    return out;
}

// The invoices whose rows' notes name each of the sales given (0 for rows of
// no stored invoice yet); a sale no note names is not there. Nothing when
// they cannot be read.
std::optional<std::map<int, std::set<int>>> notedIn(const Session& s, const std::vector<int>& sales)
{
    std::map<int, std::set<int>> out;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        SqlParams notes;
        for (size_t i = from; i < from + n; ++i)
            notes.push_back(NoteOf(sales[i]));
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDFattura, Notes FROM SottoFatture WHERE Notes IN (%1)").arg(marks(n)), notes))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (const int sale = SaleOf(c.textValue(2).value_or(QString())); sale > 0)
                out[sale].insert(c.intValue(1).value_or(0));
    }
    return out;
}

// The rows of one party's sale invoices whose texts read as one reference:
// the invoices they are on, the sales their notes name, and the invoices
// with a row whose note names none.
struct TextGroup {
    std::set<int> invoices;
    std::set<int> noted;
    std::set<int> byText;
};
using GroupKey = std::tuple<QString, bool, std::vector<QDate>>;
GroupKey keyOf(const Reference& r)
{
    return {r.number, r.dated, r.dates};
}

// The sales a group's rows hold by their text. A sale goes into one invoice:
// a row of invoice F names none whose note is on another invoice. Of the
// dates its text may be, F's row takes the one of a sale whose note is on F
// (another row of the same sale, split by VAT rate), else this computer's
// own reading, else the other; and it holds every sale of that number and
// date, as those cannot be told apart. Rows on more invoices than the sales
// found hold every sale the text may name: never fewer than were billed.
std::set<int> heldByText(const Reference& r, const TextGroup& g, const std::vector<Sale>& sales,
                         const std::map<int, std::set<int>>& noted)
{
    const auto notedOn = [&noted](const Sale& sale, int invoice) {
        const auto it = noted.find(sale.id);
        return it != noted.end() && it->second.count(invoice) > 0;
    };
    const auto notedElsewhere = [&noted](const Sale& sale, int invoice) {
        const auto it = noted.find(sale.id);
        return it != noted.end() && std::any_of(it->second.begin(), it->second.end(), [invoice](int f) { return f != invoice; });
    };
    const std::vector<QDate> readings = readingsOf(r);
    std::set<int> found;   // a note may name a sale since deleted
    for (const Sale& sale : sales)
        if (g.noted.count(sale.id) > 0 && names(r, sale))
            found.insert(sale.id);
    std::set<int> out;
    for (int invoice : g.byText) {
        std::vector<QDate> order;
        for (const QDate& d : readings)
            if (std::any_of(sales.begin(), sales.end(),
                            [&](const Sale& sale) { return numberedAs(sale, r.number, d) && notedOn(sale, invoice); }))
                order.push_back(d);
        for (const QDate& d : readings)
            if (std::find(order.begin(), order.end(), d) == order.end())
                order.push_back(d);
        for (const QDate& d : order) {
            bool any = false;
            for (const Sale& sale : sales)
                if (numberedAs(sale, r.number, d) && !notedElsewhere(sale, invoice)) {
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

QString SaleName(const std::optional<QString>& numero, const DateTime& data)
{
    return QStringLiteral("stock movement") + kNumber + (numero ? *numero : QStringLiteral("-")) + kOf
        + (data.isValid() ? FormatShortDate(data) : QStringLiteral("-"));
}

QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data)
{
    return read ? QStringLiteral("Reference to ") + SaleName(numero, data) : kReference;
}

std::optional<bool> Held(const Session& s, int idMovimento)
{
    // Its reference is looked for on its party's invoices, as for many sales.
    Command c(s);
    if (!c.open(QStringLiteral("SELECT IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {idMovimento}))
        return std::nullopt;
    const int party = c.moveFirst() ? c.intValue(1).value_or(0) : 0;
    c.close();
    const std::optional<std::set<int>> held = HeldAmong(s, party, {idMovimento});
    if (!held)
        return std::nullopt;
    return held->count(idMovimento) > 0;
}

std::optional<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales)
{
    const std::optional<std::map<int, std::set<int>>> notes = notedIn(s, sales);
    if (!notes)
        return std::nullopt;
    std::set<int> held;
    for (const auto& [sale, invoices] : *notes)
        held.insert(sale);
    std::vector<Sale> asked;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDMovimento, IDCliFor, Numero, Data FROM Movimenti WHERE IDMovimento IN (%1)")
                        .arg(KeyList(std::span(sales).subspan(from, n)))))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            asked.push_back(saleAt(c, 1));
    }
    std::vector<QString> numbers;
    for (const Sale& sale : asked)
        if (held.count(sale.id) == 0 && std::find(numbers.begin(), numbers.end(), sale.number) == numbers.end())
            numbers.push_back(sale.number);

    // The rows of the party's sale invoices whose text begins with the
    // reference of one of those numbers, whatever date it goes on with.
    std::map<GroupKey, std::pair<Reference, TextGroup>> groups;
    for (size_t from = 0; from < numbers.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, numbers.size() - from);
        SqlParams params{idCliFor};
        QString like;
        for (size_t i = from; i < from + n; ++i) {
            params.push_back(LikePrefixPattern(kReference + kNumber + numbers[i] + kOf, false));
            like += (i == from ? QString() : QStringLiteral(" OR ")) + QStringLiteral("r.Descrizione LIKE ? ESCAPE '!'");
        }
        Command c(s);
        if (!c.open(QStringLiteral("SELECT r.IDFattura, r.Descrizione, r.Notes FROM SottoFatture r INNER JOIN Fatture f "
                                   "ON f.IDFattura = r.IDFattura WHERE f.IDCliFor = ? AND f.Tipo = 0 AND (%1)")
                        .arg(like),
                    params))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext()) {
            const std::optional<Reference> r = readReference(c.textValue(2).value_or(QString()));
            if (!r)
                continue;
            const int invoice = c.intValue(1).value_or(0);
            auto& [reference, group] = groups.try_emplace(keyOf(*r), *r, TextGroup{}).first->second;
            group.invoices.insert(invoice);
            if (const int sale = SaleOf(c.textValue(3).value_or(QString())); sale > 0)
                group.noted.insert(sale);
            else
                group.byText.insert(invoice);
        }
    }
    // Only a text that may name a sale asked about is read further.
    std::vector<QString> named;
    for (auto it = groups.begin(); it != groups.end();) {
        const Reference& r = it->second.first;
        const bool asks = !it->second.second.byText.empty()
            && std::any_of(asked.begin(), asked.end(), [&](const Sale& sale) { return names(r, sale); });
        if (!asks) {
            it = groups.erase(it);
            continue;
        }
        if (std::find(named.begin(), named.end(), r.number) == named.end())
            named.push_back(r.number);
        ++it;
    }
    if (groups.empty())
        return held;
    const std::optional<std::vector<Sale>> candidates = salesNumbered(s, idCliFor, named);
    if (!candidates)
        return std::nullopt;
    std::vector<int> keys;
    for (const Sale& sale : *candidates)
        keys.push_back(sale.id);
    const std::optional<std::map<int, std::set<int>>> noted = notedIn(s, keys);
    if (!noted)
        return std::nullopt;
    const std::set<int> askedKeys(sales.begin(), sales.end());
    for (const auto& [key, group] : groups)
        for (int sale : heldByText(group.first, group.second, *candidates, *noted))
            if (askedKeys.count(sale) > 0)
                held.insert(sale);
    return held;
}

std::optional<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows)
{
    // Every sale a text may name: Release asks each whether another row
    // still holds it.
    std::set<int> out;
    std::vector<std::pair<Reference, int>> byText;
    std::vector<QString> numbers;
    for (const HoldingRow& r : rows) {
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
    const std::optional<std::vector<Sale>> sales = salesNumbered(s, 0, numbers);
    if (!sales)
        return std::nullopt;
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
        return true;
    c.close();
    const std::optional<bool> held = Held(s, idMovimento);
    if (!held)
        return false;
    if (*held)
        return true;
    return c.execute(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ? AND Tipo = 1 "
                                    "AND NOT EXISTS (SELECT 1 FROM PrimaNota WHERE PrimaNota.IDMovimento = ?)"),
                     {idMovimento, idMovimento});
}
}
