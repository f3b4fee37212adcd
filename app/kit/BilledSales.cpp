#include "BilledSales.h"
#include <QtCore/QRegularExpression>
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

std::optional<bool> Held(const Session& s, int idMovimento)
{
    Command c(s);
    if (!c.open(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM SottoFatture WHERE Notes = ?) THEN 1 ELSE 0 END"),
                {NoteOf(idMovimento)})
        || !c.moveFirst())
        return std::nullopt;
    return c.intValue(1).value_or(0) != 0;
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
