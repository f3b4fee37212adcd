#include "ArticoloTotals.h"
#include "Database.h"

namespace {
SqlParam positiveOrNull(double v)
{
    return v > 0 ? SqlParam(v) : SqlParam::null(schema::ColKind::Real);
}
}

bool UpdateArticoloTotals(const Session& session, int idArticolo)
{
    if (idArticolo <= 0 || !session.isOpen())
        return false;

    Command item(session);
    if (!item.open(QStringLiteral("SELECT a.GiacInit, a.ScortaMin, u.Sigla FROM Articoli a "
                                  "LEFT JOIN UnMis u ON a.IDUM = u.IDUM WHERE a.IDArticolo = ?"),
                   {idArticolo})
        || !item.moveFirst())
        return false;
    const double giacInit = item.doubleValue(1).value_or(0.0);
    const double scortaMin = item.doubleValue(2).value_or(0.0);
    const QString sigla = item.textValue(3).value_or(QString());
    item.close();

    // Movement types: 0 load, 1 sale, 2 return, 3 sale with receipt.
    double carichi = 0, scarichi = 0, resi = 0;
    Command sums(session);
    if (!sums.open(QStringLiteral("SELECT m.Tipo, SUM(s.Qt) FROM SottoMovimenti s "
                                  "INNER JOIN Movimenti m ON s.IDMovimento = m.IDMovimento "
                                  "WHERE s.IDArticolo = ? GROUP BY m.Tipo"),
                   {idArticolo}))
        return false;
    for (bool row = sums.moveFirst(); row; row = sums.moveNext()) {
        const double qt = sums.doubleValue(2).value_or(0.0);
        switch (sums.intValue(1).value_or(-1)) {
        case 0: carichi += qt; break;
        case 1:
        case 3: scarichi += qt; break;
        case 2: resi += qt; break;
        default: break;
        }
    }
    sums.close();

    Command last(session);
    if (!last.open(QStringLiteral("SELECT MAX(m.Data) FROM SottoMovimenti s "
                                  "INNER JOIN Movimenti m ON s.IDMovimento = m.IDMovimento "
                                  "WHERE s.IDArticolo = ?"),
                   {idArticolo})
        || !last.moveFirst())
        return false;
    const DateTime lastMov = last.dateValue(1);
    last.close();

    Command ordered(session);
    if (!ordered.open(QStringLiteral("SELECT SUM(r.Qt) FROM SottoOrdini r "
                                     "INNER JOIN Ordini o ON r.IDOrdine = o.IDOrdine "
                                     "WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0"),
                      {idArticolo})
        || !ordered.moveFirst())
        return false;
    const double ordinato = ordered.doubleValue(1).value_or(0.0);
    ordered.close();

    const double giacenza = giacInit + carichi + resi - scarichi;
    const double riordino = scortaMin - giacenza;
    Command write(session);
    if (!write.execute(QStringLiteral("UPDATE Articoli SET Carichi = ?, Scarichi = ?, Resi = ?, Giacenza = ?, "
                                      "Riordino = ?, Ordinato = ?, LastMov = ?, UnMis = ? WHERE IDArticolo = ?"),
                       {positiveOrNull(carichi), positiveOrNull(scarichi), positiveOrNull(resi), giacenza,
                        positiveOrNull(riordino), positiveOrNull(ordinato),
                        lastMov.isValid() ? SqlParam(lastMov) : SqlParam::null(schema::ColKind::DateTime),
                        sigla.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(sigla), idArticolo}))
        return false;
    return write.rowsAffected() == 1;
}
