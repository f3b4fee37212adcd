#include "BilledSales.h"
#include "Format.h"
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <limits>

namespace billedsales {
namespace {
const QString kPrefix = QStringLiteral("Imported from stock movement ID ");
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

QString ReferenceText(bool read, const std::optional<QString>& numero, const DateTime& data)
{
    QString t = QStringLiteral("Reference to stock movement");
    if (!read)
        return t;
    t += QStringLiteral(" number %1").arg(numero ? *numero : QStringLiteral("-"));
    t += QStringLiteral(" of %1").arg(data.isValid() ? FormatShortDate(data) : QStringLiteral("-"));
    return t;
}

std::optional<bool> Held(const Session& s, int idMovimento)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM SottoFatture WHERE Notes = ?) THEN 1 ELSE 0 END"),
                {NoteOf(idMovimento)})
        || !c.moveFirst())
        return std::nullopt;
    if (c.intValue(1).value_or(0) != 0)
        return true;
    c.close();
    // A row imported before the note: known by its text.
    if (!c.open(QStringLiteral("SELECT Numero, Data, IDCliFor FROM Movimenti WHERE IDMovimento = ?"), {idMovimento}))
        return std::nullopt;
    if (!c.moveFirst())
        return false;
    const QString reference = ReferenceText(true, c.textValue(1), c.dateValue(2));
    const int party = c.intValue(3).value_or(0);
    c.close();
    if (!c.open(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM SottoFatture r INNER JOIN Fatture f "
                               "ON f.IDFattura = r.IDFattura WHERE r.Notes IS NULL AND r.Descrizione = ? "
                               "AND f.IDCliFor = ? AND f.Tipo = 0) THEN 1 ELSE 0 END"),
                {reference, party})
        || !c.moveFirst())
        return std::nullopt;
    return c.intValue(1).value_or(0) != 0;
}

std::optional<std::set<int>> HeldAmong(const Session& s, int idCliFor, const std::vector<int>& sales)
{
    std::set<int> held;
    if (sales.empty())
        return held;
    // Rows imported before the note: known by their text, on the party's
    // sale invoices.
    std::set<QString> unnoted;
    {
        Command c(s);
        if (!c.open(QStringLiteral("SELECT r.Descrizione FROM SottoFatture r INNER JOIN Fatture f "
                                   "ON f.IDFattura = r.IDFattura WHERE r.Notes IS NULL AND f.IDCliFor = ? AND f.Tipo = 0"),
                    {idCliFor}))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            unnoted.insert(c.textValue(1).value_or(QString()));
    }
    constexpr size_t kPerStatement = 500;
    for (size_t from = 0; from < sales.size(); from += kPerStatement) {
        const size_t n = std::min(kPerStatement, sales.size() - from);
        const QString marks = QStringLiteral("?,").repeated(qsizetype(n) - 1) + u'?';
        SqlParams keys, notes;
        for (size_t i = from; i < from + n; ++i) {
            keys.push_back(sales[i]);
            notes.push_back(NoteOf(sales[i]));
        }
        Command c(s);
        if (!c.open(QStringLiteral("SELECT Notes FROM SottoFatture WHERE Notes IN (%1)").arg(marks), notes))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (const int sale = SaleOf(c.textValue(1).value_or(QString())); sale > 0)
                held.insert(sale);
        c.close();
        if (unnoted.empty())
            continue;
        if (!c.open(QStringLiteral("SELECT IDMovimento, Numero, Data FROM Movimenti WHERE IDMovimento IN (%1)").arg(marks),
                    keys))
            return std::nullopt;
        for (bool on = c.moveFirst(); on; on = c.moveNext())
            if (unnoted.count(ReferenceText(true, c.textValue(2), c.dateValue(3))) > 0)
                held.insert(c.intValue(1).value_or(0));
    }
    return held;
}

bool Release(const Session& s, int idMovimento)
{
    Command c(s);
    return c.execute(QStringLiteral("UPDATE Movimenti SET Contabilizzato = 0 WHERE IDMovimento = ? AND Tipo = 1 "
                                    "AND NOT EXISTS (SELECT 1 FROM SottoFatture WHERE Notes = ?) "
                                    "AND NOT EXISTS (SELECT 1 FROM PrimaNota WHERE PrimaNota.IDMovimento = ?)"),
                     {idMovimento, NoteOf(idMovimento), idMovimento});
}
}
