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
bool names(const Reference& r, const Sale& sale)
{
    if (sale.number != r.number)
        return false;
    return r.dated ? std::find(r.dates.begin(), r.dates.end(), sale.date) != r.dates.end() : sale.date.isNull();
}

// A row that holds a sale by its text: its reference, and the party of its
// invoice (0: any party).
struct TextRow {
    Reference reference;
    int party = 0;
};

// The sales that invoice rows' notes name, among those given; nothing when
// they cannot be read.
std::optional<std::set<int>> heldByNotes(const Session& s, const std::vector<int>& sales)
{
    std::set<int> held;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        SqlParams notes;
        for (size_t i = from; i < from + n; ++i)
            notes.push_back(NoteOf(sales[i]));
        Command c(s);
        if (!c.open(QStringLiteral("SELECT Notes FROM SottoFatture WHERE Notes IN (%1)").arg(marks(n)), notes))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (const int sale = SaleOf(c.textValue(1).value_or(QString())); sale > 0)
                held.insert(sale);
    }
    return held;
}

// The one sale each row's text names: of the row's party, with the number
// and one of the dates of its text. Where a text could name more than one
// (a number given twice, a date read either way round), it names one alone,
// the same on every computer: a sale no note holds before one a note does,
// then the first made. Nothing when the sales cannot be read.
std::optional<std::set<int>> salesNamed(const Session& s, const std::vector<TextRow>& rows)
{
    std::vector<QString> numbers;
    for (const TextRow& r : rows)
        if (std::find(numbers.begin(), numbers.end(), r.reference.number) == numbers.end())
            numbers.push_back(r.reference.number);
    const bool unnumbered = std::find(numbers.begin(), numbers.end(), QStringLiteral("-")) != numbers.end();
    std::vector<Sale> candidates;
    for (size_t from = 0; from < numbers.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, numbers.size() - from);
        SqlParams params;
        for (size_t i = from; i < from + n; ++i)
            params.push_back(numbers[i]);
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDMovimento, IDCliFor, Numero, Data FROM Movimenti WHERE Tipo = 1 "
                                   "AND (Numero IN (%1)%2) ORDER BY IDMovimento")
                        .arg(marks(n), unnumbered && from == 0 ? QStringLiteral(" OR Numero IS NULL") : QString()),
                    params))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext()) {
            const Sale sale = saleAt(c, 1);
            if (std::any_of(rows.begin(), rows.end(), [&](const TextRow& r) {
                    return (r.party == 0 || r.party == sale.party) && names(r.reference, sale);
                }))
                candidates.push_back(sale);
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Sale& a, const Sale& b) { return a.id < b.id; });
    std::vector<int> keys;
    for (const Sale& sale : candidates)
        keys.push_back(sale.id);
    const std::optional<std::set<int>> noted = heldByNotes(s, keys);
    if (!noted)
        return std::nullopt;
    std::set<int> out;
    for (const TextRow& r : rows) {
        const Sale* best = nullptr;
        for (const Sale& sale : candidates)
            if ((r.party == 0 || r.party == sale.party) && names(r.reference, sale)
                && (!best || (noted->count(best->id) > 0 && noted->count(sale.id) == 0)))
                best = &sale;
        if (best)
            out.insert(best->id);
    }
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
    std::optional<std::set<int>> held = heldByNotes(s, sales);
    if (!held)
        return std::nullopt;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDMovimento, IDCliFor, Numero, Data FROM Movimenti WHERE IDMovimento IN (%1)")
                        .arg(KeyList(std::span(sales).subspan(from, n)))))
            return std::nullopt;
        std::vector<Sale> asked;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            asked.push_back(saleAt(c, 1));
        c.close();
        // The rows of the party's sale invoices whose text begins with the
        // reference of one of their numbers, whatever date it goes on with.
        SqlParams params{idCliFor};
        std::vector<QString> numbers;
        for (const Sale& sale : asked)
            if (std::find(numbers.begin(), numbers.end(), sale.number) == numbers.end()) {
                numbers.push_back(sale.number);
                params.push_back(LikePrefixPattern(kReference + kNumber + sale.number + kOf, false));
            }
        if (numbers.empty())
            continue;
        QString like = QStringLiteral("r.Descrizione LIKE ? ESCAPE '!'");
        for (size_t i = 1; i < numbers.size(); ++i)
            like += QStringLiteral(" OR r.Descrizione LIKE ? ESCAPE '!'");
        if (!c.open(QStringLiteral("SELECT r.Descrizione, r.Notes FROM SottoFatture r INNER JOIN Fatture f "
                                   "ON f.IDFattura = r.IDFattura WHERE f.IDCliFor = ? AND f.Tipo = 0 AND (%1)")
                        .arg(like),
                    params))
            return std::nullopt;
        std::vector<TextRow> rows;
        for (bool on = c.moveFirst(); on; on = c.moveNext()) {
            if (SaleOf(c.textValue(2).value_or(QString())) > 0)
                continue;
            const std::optional<Reference> r = readReference(c.textValue(1).value_or(QString()));
            if (r && std::any_of(asked.begin(), asked.end(), [&](const Sale& sale) { return names(*r, sale); }))
                rows.push_back({*r, idCliFor});
        }
        c.close();
        if (rows.empty())
            continue;
        const std::optional<std::set<int>> named = salesNamed(s, rows);
        if (!named)
            return std::nullopt;
        for (const Sale& sale : asked)
            if (named->count(sale.id) > 0)
                held->insert(sale.id);
    }
    return held;
}

std::optional<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows)
{
    std::set<int> out;
    std::vector<TextRow> byText;
    for (const HoldingRow& r : rows) {
        if (const int sale = SaleOf(r.notes); sale > 0) {
            out.insert(sale);
            continue;
        }
        if (r.party < 0)
            continue;
        if (const std::optional<Reference> reference = readReference(r.text))
            byText.push_back({*reference, r.party});
    }
    if (byText.empty())
        return out;
    const std::optional<std::set<int>> named = salesNamed(s, byText);
    if (!named)
        return std::nullopt;
    out.insert(named->begin(), named->end());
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
