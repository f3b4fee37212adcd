#include "BilledSales.h"
#include "Format.h"
#include <QtCore/QRegularExpression>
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

// The number a reference text names as ReferenceText writes it ("-" for
// none); nothing when the text is no sale's reference.
std::optional<QString> numberNamed(const QString& text)
{
    const QString head = kReference + kNumber;
    if (!text.startsWith(head))
        return std::nullopt;
    // The date comes last and holds no " of ": the number may.
    const qsizetype of = text.lastIndexOf(kOf);
    if (of < head.size())
        return std::nullopt;
    return text.mid(head.size(), of - head.size());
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
    std::set<int> held;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        SqlParams keys, notes;
        for (size_t i = from; i < from + n; ++i) {
            keys.push_back(sales[i]);
            notes.push_back(NoteOf(sales[i]));
        }
        Command c(s);
        if (!c.open(QStringLiteral("SELECT Notes FROM SottoFatture WHERE Notes IN (%1)").arg(marks(n)), notes))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (const int sale = SaleOf(c.textValue(1).value_or(QString())); sale > 0)
                held.insert(sale);
        c.close();
        // By their texts, on the party's sale invoices' rows whose notes
        // name no sale.
        if (!c.open(QStringLiteral("SELECT IDMovimento, Numero, Data FROM Movimenti WHERE IDMovimento IN (%1)").arg(marks(n)),
                    keys))
            return std::nullopt;
        std::map<QString, std::vector<int>> byText;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            byText[ReferenceText(true, c.textValue(2), c.dateValue(3))].push_back(c.intValue(1).value_or(0));
        c.close();
        if (byText.empty())
            continue;
        SqlParams texts{idCliFor};
        for (const auto& entry : byText)
            texts.push_back(entry.first);
        if (!c.open(QStringLiteral("SELECT r.Descrizione, r.Notes FROM SottoFatture r INNER JOIN Fatture f "
                                   "ON f.IDFattura = r.IDFattura WHERE f.IDCliFor = ? AND f.Tipo = 0 "
                                   "AND r.Descrizione IN (%1)")
                        .arg(marks(byText.size())),
                    texts))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (SaleOf(c.textValue(2).value_or(QString())) == 0)
                if (const auto it = byText.find(c.textValue(1).value_or(QString())); it != byText.end())
                    held.insert(it->second.begin(), it->second.end());
    }
    return held;
}

std::optional<std::set<int>> SalesHeldBy(const Session& s, const std::vector<HoldingRow>& rows)
{
    std::set<int> out;
    // The rows held by their texts, and the numbers those name: a text is
    // matched against the reference of each sale of its number.
    std::vector<const HoldingRow*> byText;
    std::vector<QString> numbers;
    bool unnumbered = false;
    for (const HoldingRow& r : rows) {
        if (const int sale = SaleOf(r.notes); sale > 0) {
            out.insert(sale);
            continue;
        }
        const std::optional<QString> n = r.party < 0 ? std::nullopt : numberNamed(r.text);
        if (!n)
            continue;
        byText.push_back(&r);
        unnumbered = unnumbered || *n == QStringLiteral("-");
        if (std::find(numbers.begin(), numbers.end(), *n) == numbers.end())
            numbers.push_back(*n);
    }
    const auto match = [&](int sale, int party, const QString& reference) {
        for (const HoldingRow* r : byText)
            if ((r->party == 0 || r->party == party) && r->text == reference) {
                out.insert(sale);
                return;
            }
    };
    for (size_t from = 0; from < numbers.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, numbers.size() - from);
        SqlParams params;
        for (size_t i = from; i < from + n; ++i)
            params.push_back(numbers[i]);
        Command c(s);
        if (!c.open(QStringLiteral("SELECT IDMovimento, IDCliFor, Numero, Data FROM Movimenti WHERE Tipo = 1 "
                                   "AND (Numero IN (%1)%2)")
                        .arg(marks(n), unnumbered && from == 0 ? QStringLiteral(" OR Numero IS NULL") : QString()),
                    params))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            match(c.intValue(1).value_or(0), c.intValue(2).value_or(0),
                  ReferenceText(true, c.textValue(3), c.dateValue(4)));
    }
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
