/*
 * Builds the item quick-info popup's data and picks a tax label by country. readInfo reads, in
 * order, the item row, its ward and shelf names, average purchase and sale prices, the newest sale
 * price and the earliest open order, and stops at the first statement that fails. LoadArticoloInfo
 * runs readInfo through ReadAgainOnLostConnection. TaxLabelForCountry is a plain name lookup.
 */
#include "ArticoloInfo.h"
#include "Database.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "ReadAgain.h"
#include "TableRecords.h"

namespace {
// The readers below fail when a statement fails: the popup shows no figure
// of a read that failed.

// One amount from a one-row statement; null when there is none.
Fetched<Money> amount(const Session& s, const QString& sql, int idArticolo)
{
    Command c(s);
    if (!c.open(sql, {idArticolo}))
        return c.error();
    // An AVG statement always yields one row, so its value comes from here even for an item with
    // no movements; the null return below serves the LIMIT 1 statement.
    if (c.moveFirst())
        return c.moneyValue(1);
    // A false moveFirst means either no row or an error; failed() tells them apart.
    if (c.failed())
        return c.error();
    return Money::null();
}

// A name by its key; empty for no key or no such row.
Fetched<QString> name(const Session& s, const QString& sql, int key)
{
    // A key of 0 (no item row, or a null column read as 0) runs no statement.
    if (key <= 0)
        return QString();
    Command c(s);
    if (!c.open(sql, {key}))
        return c.error();
    if (c.moveFirst())
        return c.textValue(1).value_or(QString());
    if (c.failed())
        return c.error();
    return QString();
}

Fetched<ArticoloInfo> readInfo(const Session& s, int idArticolo)
{
    ArticoloInfo info;
    CArticoliAccessor item;
    item.m_keyParam = idArticolo;
    HRESULT hr = item.OpenRowset(s);
    if (SUCCEEDED(hr))
        hr = item.MoveFirst();
    // Only a failed HRESULT stops here; a MoveFirst with no row is not a failure, so a missing
    // item goes on with empty fields.
    if (FAILED(hr))
        return Fetched<ArticoloInfo>::failedNow();
    int ward = 0, shelf = 0;
    if (hr == S_OK) {
        info.codBarre = item.m_CodBarre.valueOr(QString());
        ward = item.m_IDReparto.valueOr(0);
        shelf = item.m_IDScaffale.valueOr(0);
        info.iva = item.m_Iva.valueOr(0);
        info.ricarico = item.m_Ricarico.valueOr(0);
        info.sconto = item.m_Sconto.valueOr(0);
        info.foto = item.m_Foto.valueOr(QByteArray());
    }
    // Closed before the following statements run on the same session.
    item.Close();
    // Each read after a failed one would only hide its cause.
    const Fetched<QString> wardName = name(s, QStringLiteral("SELECT Reparto FROM Reparti WHERE IDReparto = ?"), ward);
    if (wardName.failed())
        return wardName.error();
    const Fetched<QString> shelfName = name(s, QStringLiteral("SELECT Scaffale FROM Scaffali WHERE IDScaffale = ?"), shelf);
    if (shelfName.failed())
        return shelfName.error();
    info.reparto = *wardName;
    info.scaffale = *shelfName;

    // The shared text ends in "AND " so that each statement appends its own type filter, e.g. "...
    // WHERE r.IDArticolo = ? AND m.Tipo = 0".
    const QString rows = QStringLiteral(
        "FROM Movimenti m INNER JOIN SottoMovimenti r ON m.IDMovimento = r.IDMovimento WHERE r.IDArticolo = ? AND ");
    const Fetched<Money> avgPurchase =
        amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo = 0"), idArticolo);
    if (avgPurchase.failed())
        return avgPurchase.error();
    const Fetched<Money> avgSale =
        amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo IN (1, 3)"), idArticolo);
    if (avgSale.failed())
        return avgSale.error();
    const Fetched<Money> lastSale =
        amount(s,
               QStringLiteral("SELECT r.Prezzo ") + rows
                   + QStringLiteral("m.Tipo IN (1, 3) ORDER BY m.IDMovimento DESC, r.IDSottoMovimento DESC LIMIT 1"),
               idArticolo);
    if (lastSale.failed())
        return lastSale.error();
    info.avgPurchase = *avgPurchase;
    info.avgSale = *avgSale;
    info.lastSale = *lastSale;

    // The earliest open order holding the item, and what is on order in all.
    const QString open = QStringLiteral(
        "FROM Ordini o INNER JOIN SottoOrdini r ON o.IDOrdine = r.IDOrdine WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0");
    Command first(s);
    // Undated orders sort after dated ones, with ties broken by order key and then row key, so an
    // undated order is picked only when every open order holding the item is undated.
    if (!first.open(QStringLiteral("SELECT o.Data, r.IDUM ") + open
                        + QStringLiteral(" ORDER BY CASE WHEN o.Data IS NULL THEN 1 ELSE 0 END, o.Data, o.IDOrdine, "
                                         "r.IDSottoOrdine LIMIT 1"),
                    {idArticolo}))
        return first.error();
    if (first.moveFirst()) {
        const DateTime date = first.dateValue(1);
        // An undated first order leaves ordini at its default "-", and the total is not read.
        const bool dated = !first.isNull(1) && date.isValid();
        const int idum = first.intValue(2).value_or(0);
        // Closed before the unit and sum statements run on the same session.
        first.close();
        if (dated) {
            // The unit is that of the earliest order's row, while the sum below adds the
            // quantities of all open rows, whatever their unit.
            const Fetched<QString> unit = name(s, QStringLiteral("SELECT Sigla FROM UnMis WHERE IDUM = ?"), idum);
            if (unit.failed())
                return unit.error();
            Command sum(s);
            if (!sum.open(QStringLiteral("SELECT SUM(r.Qt) ") + open, {idArticolo}))
                return sum.error();
            double quantity = 0;
            if (sum.moveFirst())
                quantity = sum.doubleValue(1).value_or(0);
            else if (sum.failed())
                return sum.error();
            info.ordini = QStringLiteral("In date %1 with %2 %3")
                              .arg(LocaleProvider::current().toString(date.date(), QLocale::ShortFormat), *unit,
                                   FormatNumber(quantity));
        }
    } else if (first.failed()) {
        return first.error();
    }
    return info;
}
}

Fetched<ArticoloInfo> LoadArticoloInfo(const Session& s, int idArticolo)
{
    // No statement runs for a key of 0 or below: the result is an empty info with ordini "-".
    if (idArticolo <= 0)
        return ArticoloInfo();
    return ReadAgainOnLostConnection(s, [&] { return readInfo(s, idArticolo); });
}

QString TaxLabelForCountry(const QString& country)
{
    // The comparison ignores case only; any other spelling falls through to "V.A.T.".
    const QString c = country.toLower();
    if (c == u"australia" || c == u"new zealand")
        return QStringLiteral("G.S.T.");
    if (c == u"canada")
        return QStringLiteral("H.S.T.");
    if (c == u"united states")
        return QStringLiteral("Sales Tax");
    return QStringLiteral("V.A.T.");
}
