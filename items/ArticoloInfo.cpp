#include "ArticoloInfo.h"
#include "Database.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "QueryRecords.h"
#include "TableRecords.h"

namespace {
// One amount from a one-row statement; null when there is none.
Money amount(const Session& s, const QString& sql, int idArticolo)
{
    Command c(s);
    if (!c.open(sql, {idArticolo}) || !c.moveFirst())
        return Money::null();
    return c.moneyValue(1);
}

// GetNameById kinds
constexpr int kUnit = 0, kWard = 2, kShelf = 3;
}

ArticoloInfo LoadArticoloInfo(const Session& s, int idArticolo)
{
    ArticoloInfo info;
    if (idArticolo <= 0)
        return info;
    CArticoliAccessor item;
    item.m_keyParam = idArticolo;
    if (SUCCEEDED(item.OpenRowset(s)) && item.MoveFirst() == S_OK) {
        info.codBarre = item.m_CodBarre.valueOr(QString());
        info.reparto = GetNameById(item.m_IDReparto.valueOr(0), kWard, s);
        info.scaffale = GetNameById(item.m_IDScaffale.valueOr(0), kShelf, s);
        info.iva = item.m_Iva.valueOr(0);
        info.ricarico = item.m_Ricarico.valueOr(0);
        info.sconto = item.m_Sconto.valueOr(0);
        info.foto = item.m_Foto.valueOr(QByteArray());
    }
    item.Close();

    const QString rows = QStringLiteral(
        "FROM Movimenti m INNER JOIN SottoMovimenti r ON m.IDMovimento = r.IDMovimento WHERE r.IDArticolo = ? AND ");
    info.avgPurchase = amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo = 0"), idArticolo);
    info.avgSale = amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo IN (1, 3)"), idArticolo);
    info.lastSale = amount(s,
                           QStringLiteral("SELECT r.Prezzo ") + rows
                               + QStringLiteral("m.Tipo IN (1, 3) ORDER BY m.IDMovimento DESC, r.IDSottoMovimento DESC LIMIT 1"),
                           idArticolo);

    // The earliest open order holding the item, and what is on order in all.
    const QString open = QStringLiteral(
        "FROM Ordini o INNER JOIN SottoOrdini r ON o.IDOrdine = r.IDOrdine WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0");
    Command first(s);
    if (first.open(QStringLiteral("SELECT o.Data, r.IDUM ") + open
                       + QStringLiteral(" ORDER BY CASE WHEN o.Data IS NULL THEN 1 ELSE 0 END, o.Data, o.IDOrdine, "
                                        "r.IDSottoOrdine LIMIT 1"),
                   {idArticolo})
        && first.moveFirst()) {
        const DateTime date = first.dateValue(1);
        if (!first.isNull(1) && date.isValid()) {
            const QString unit = GetNameById(first.intValue(2).value_or(0), kUnit, s);
            double quantity = 0;
            Command sum(s);
            if (sum.open(QStringLiteral("SELECT SUM(r.Qt) ") + open, {idArticolo}) && sum.moveFirst())
                quantity = sum.doubleValue(1).value_or(0);
            info.ordini = QStringLiteral("In date %1 with %2 %3")
                              .arg(LocaleProvider::current().toString(date.date(), QLocale::ShortFormat), unit,
                                   FormatNumber(quantity));
        }
    }
    return info;
}

QString TaxLabelForCountry(const QString& country)
{
    const QString c = country.toLower();
    if (c == u"australia" || c == u"new zealand")
        return QStringLiteral("G.S.T.");
    if (c == u"canada")
        return QStringLiteral("H.S.T.");
    if (c == u"united states")
        return QStringLiteral("Sales Tax");
    return QStringLiteral("V.A.T.");
}
