#include "ArticoloInfo.h"
#include "Database.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "ReadAgain.h"
#include "TableRecords.h"

namespace {
// The readers below give nothing when a statement fails: the popup shows no
// figure of a read that failed.

// One amount from a one-row statement; null when there is none.
std::optional<Money> amount(const Session& s, const QString& sql, int idArticolo)
{
    Command c(s);
    if (!c.open(sql, {idArticolo}))
        return std::nullopt;
    return c.moveFirst() ? c.moneyValue(1) : Money::null();
}

// A name by its key; empty for no key or no such row.
std::optional<QString> name(const Session& s, const QString& sql, int key)
{
    if (key <= 0)
        return QString();
    Command c(s);
    if (!c.open(sql, {key}))
        return std::nullopt;
    return c.moveFirst() ? c.textValue(1).value_or(QString()) : QString();
}

std::optional<ArticoloInfo> readInfo(const Session& s, int idArticolo)
{
    ArticoloInfo info;
    CArticoliAccessor item;
    item.m_keyParam = idArticolo;
    HRESULT hr = item.OpenRowset(s);
    if (SUCCEEDED(hr))
        hr = item.MoveFirst();
    if (FAILED(hr))
        return std::nullopt;
    std::optional<QString> ward = QString(), shelf = QString();
    if (hr == S_OK) {
        info.codBarre = item.m_CodBarre.valueOr(QString());
        ward = name(s, QStringLiteral("SELECT Reparto FROM Reparti WHERE IDReparto = ?"), item.m_IDReparto.valueOr(0));
        // Not after a failed one: its cause is what the popup tells.
        if (ward)
            shelf = name(s, QStringLiteral("SELECT Scaffale FROM Scaffali WHERE IDScaffale = ?"),
                         item.m_IDScaffale.valueOr(0));
        info.iva = item.m_Iva.valueOr(0);
        info.ricarico = item.m_Ricarico.valueOr(0);
        info.sconto = item.m_Sconto.valueOr(0);
        info.foto = item.m_Foto.valueOr(QByteArray());
    }
    item.Close();
    if (!ward || !shelf)
        return std::nullopt;
    info.reparto = *ward;
    info.scaffale = *shelf;

    const QString rows = QStringLiteral(
        "FROM Movimenti m INNER JOIN SottoMovimenti r ON m.IDMovimento = r.IDMovimento WHERE r.IDArticolo = ? AND ");
    const std::optional<Money> avgPurchase =
        amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo = 0"), idArticolo);
    if (!avgPurchase)
        return std::nullopt;
    const std::optional<Money> avgSale =
        amount(s, QStringLiteral("SELECT AVG(r.Prezzo) ") + rows + QStringLiteral("m.Tipo IN (1, 3)"), idArticolo);
    if (!avgSale)
        return std::nullopt;
    const std::optional<Money> lastSale =
        amount(s,
               QStringLiteral("SELECT r.Prezzo ") + rows
                   + QStringLiteral("m.Tipo IN (1, 3) ORDER BY m.IDMovimento DESC, r.IDSottoMovimento DESC LIMIT 1"),
               idArticolo);
    if (!lastSale)
        return std::nullopt;
    info.avgPurchase = *avgPurchase;
    info.avgSale = *avgSale;
    info.lastSale = *lastSale;

    // The earliest open order holding the item, and what is on order in all.
    const QString open = QStringLiteral(
        "FROM Ordini o INNER JOIN SottoOrdini r ON o.IDOrdine = r.IDOrdine WHERE r.IDArticolo = ? AND COALESCE(o.Evaso, 0) = 0");
    Command first(s);
    if (!first.open(QStringLiteral("SELECT o.Data, r.IDUM ") + open
                        + QStringLiteral(" ORDER BY CASE WHEN o.Data IS NULL THEN 1 ELSE 0 END, o.Data, o.IDOrdine, "
                                         "r.IDSottoOrdine LIMIT 1"),
                    {idArticolo}))
        return std::nullopt;
    if (first.moveFirst()) {
        const DateTime date = first.dateValue(1);
        if (!first.isNull(1) && date.isValid()) {
            const std::optional<QString> unit =
                name(s, QStringLiteral("SELECT Sigla FROM UnMis WHERE IDUM = ?"), first.intValue(2).value_or(0));
            Command sum(s);
            if (!unit || !sum.open(QStringLiteral("SELECT SUM(r.Qt) ") + open, {idArticolo}))
                return std::nullopt;
            const double quantity = sum.moveFirst() ? sum.doubleValue(1).value_or(0) : 0;
            info.ordini = QStringLiteral("In date %1 with %2 %3")
                              .arg(LocaleProvider::current().toString(date.date(), QLocale::ShortFormat), *unit,
                                   FormatNumber(quantity));
        }
    }
    return info;
}
}

ArticoloInfo LoadArticoloInfo(const Session& s, int idArticolo)
{
    if (idArticolo <= 0)
        return {};
    if (std::optional<ArticoloInfo> info = ReadAgainOnLostConnection(s, [&] { return readInfo(s, idArticolo); }))
        return *info;
    ArticoloInfo unread;
    unread.failure = LastFailure();
    return unread;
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
