/*
 * Computes a movement row's amounts and the movement's totals, formats them for the grid and the
 * totals line, asks about stock, and keeps the row editor's net, gross and base prices consistent.
 * It also describes the transport document's text fields and their default footer lines. Amounts
 * are computed in base currency and converted to the document currency only for display. RowPrices
 * keeps a loaded net and base price until the user types, so that an untouched price is saved
 * unchanged.
 */
#include "MovimentoDoc.h"
#include "Format.h"
#include "PrintKit.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include <cmath>

namespace movimenti {

// ---- amounts ----------------------------------------------------------------------

RowAmounts ComputeRow(const MovRow& row)
{
    RowAmounts a;
    // A row with no price or no quantity stays unpriced, and every amount is left at its default.
    if (row.prezzo.isNull() || !row.qt)
        return a;
    a.priced = true;
    // For example, price 10, quantity 3, discount 0.1 and VAT 0.22 give amount 30, discount 3, net
    // 27, tax 5.94 and total 32.94.
    a.amount = MultiplyCurrency(row.prezzo, *row.qt);
    a.discount = row.sconto ? MultiplyCurrency(a.amount, *row.sconto) : Money();
    a.net = a.amount - a.discount;
    a.tax = row.iva ? MultiplyCurrency(a.net, *row.iva) : Money();
    a.total = a.net + a.tax;
    return a;
}

MovTotals ComputeTotals(const std::vector<MovRow>& rows)
{
    MovTotals t;
    for (const MovRow& r : rows) {
        const RowAmounts a = ComputeRow(r);
        // Unpriced rows add nothing.
        if (!a.priced)
            continue;
        t.amount += a.amount;
        t.discount += a.discount;
        t.net += a.net;
        t.tax += a.tax;
    }
    // The total comes from the summed net and tax, not from a sum of row totals.
    t.total = t.net + t.tax;
    return t;
}

// Gives seven cells: description, quantity with unit, price, amount, discount, tax and total.
std::array<QString, 7> GridTexts(const MovRow& row, const DocumentCurrency& c)
{
    std::array<QString, 7> t;
    t[0] = row.descrizione;
    t[1] = row.qt ? QStringLiteral("%1 %2").arg(c.number(*row.qt), row.sigla) : row.sigla;
    // A row without a price shows only its description and quantity.
    if (row.prezzo.isNull())
        return t;
    t[2] = c.money(c.toDocument(row.prezzo));
    const RowAmounts a = ComputeRow(row);
    // A row with a price but no quantity shows its price and leaves cells 3 to 6 empty.
    if (!a.priced)
        return t;
    t[3] = c.money(c.toDocument(a.amount));
    t[4] = c.money(c.toDocument(a.discount));
    t[5] = c.money(c.toDocument(a.tax));
    t[6] = c.money(c.toDocument(a.total));
    return t;
}

std::array<QString, 4> TotalsTexts(const MovTotals& t, const DocumentCurrency& c, const QString& country)
{
    // The tax label depends on the country.
    return {QStringLiteral("Taxable: ") + c.money(c.toDocument(t.net)),
            QStringLiteral("Discount: ") + c.money(c.toDocument(t.discount)),
            TaxWord(country) + QStringLiteral(": ") + c.money(c.toDocument(t.tax)),
            QStringLiteral("Total: ") + c.money(c.toDocument(t.total))};
}

// ---- stock ------------------------------------------------------------------------

QString StockQuestion(double quantity, double stock, const QString& unit, const DocumentCurrency& c)
{
    // Only a quantity of exactly 1 takes the singular verb.
    const QString verb = quantity == 1 ? QStringLiteral("there is") : QStringLiteral("there are");
    return LoadString(IDS_MOV_STOCK_QUESTION).arg(verb, unit, c.number(stock), unit, c.number(quantity));
}

bool ExceedsStock(double quantity, double stock)
{
    // Stock is a sum of real quantities: 0.1 + 0.2 must still cover 0.3.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(stock));
    // The tolerance scales with the stock: 1e-9 up to a stock of 1, and 1e-6 for a stock of 1000.
    return quantity > stock + tolerance;
}

// ---- row editor prices ------------------------------------------------------------

void RowPrices::writeNet(const Money& net, std::optional<Money> base, double vat, const DocumentCurrency& c)
{
    // No price shows empty, gross and net alike.
    m_netText = net.isNull() ? QString() : c.unitPrice(net);
    m_grossText = net.isNull() ? QString() : c.money(net + MultiplyCurrency(net, vat));
    m_net.show({net, base}, m_netText);
}

// A null base clears both prices. Any other base is converted and kept as the proposal.
void RowPrices::load(const Money& base, double vat, const DocumentCurrency& c)
{
    if (base.isNull())
        writeNet(Money::null(), Money::null(), vat, c);
    else
        proposeBase(base, vat, c);
}

void RowPrices::proposeBase(const Money& base, double vat, const DocumentCurrency& c)
{
    // An invalid base and a failed conversion both fall back to Money().
    const Money stored = base.isValid() ? base : Money();
    Money net = c.toDocument(stored);
    if (!net.isValid())
        net = Money();
    writeNet(net, stored, vat, c);
}

void RowPrices::propose(const Money& net, double vat, const DocumentCurrency& c)
{
    writeNet(net.isValid() ? net : Money(), std::nullopt, vat, c);
}

std::optional<Money> RowPrices::net(const QString& netText, const DocumentCurrency& c) const
{
    // A kept price takes precedence over the field's text, so an untouched loaded price is
    // returned exactly.
    if (const std::optional<Kept> k = m_net.kept())
        return k->net;
    const Money p = c.parseMoney(netText);
    // Text that does not parse gives no net. Empty text gives Money().
    if (!p.isValid() && !p.isNull())
        return std::nullopt;
    return p.isNull() ? Money() : p;
}

QString RowPrices::netTyped(const QString& netText, double vat, const DocumentCurrency& c)
{
    m_net.forget();
    return vatChanged(netText, vat, c);
}

QString RowPrices::vatChanged(const QString& netText, double vat, const DocumentCurrency& c)
{
    // While a price is kept, the net field's text is left as written.
    if (!m_net.kept())
        m_netText = netText;
    const std::optional<Money> n = net(netText, c);
    // A kept empty price has no gross price either.
    m_grossText = !n ? QStringLiteral("-") : n->isNull() ? QString() : c.money(*n + MultiplyCurrency(*n, vat));
    return m_grossText;
}

QString RowPrices::grossTyped(const QString& grossText, double vat, const DocumentCurrency& c)
{
    m_net.forget();
    m_grossText = grossText;
    const Money g = c.parseMoney(grossText);
    // Gross is divided by 1 + VAT, so 12.20 at 0.22 gives a net of 10.00. Empty gross is treated
    // as Money(), and unparseable gross gives an invalid net.
    const Money net = g.isValid() || g.isNull() ? DivideCurrency(g.isNull() ? Money() : g, 1 + vat) : Money::invalid();
    // An unusable gross shows "-" as the net and keeps nothing.
    if (!net.isValid()) {
        m_netText = QStringLiteral("-");
        m_net.showText(m_netText);
        return m_netText;
    }
    m_netText = c.unitPrice(net);
    m_net.show({net, std::nullopt}, m_netText);
    return m_netText;
}

Money RowPrices::baseForRow(const QString& netText, const DocumentCurrency& c) const
{
    // A kept base is saved as loaded, with no round trip through the document currency. Otherwise
    // the net is converted to base, and a failure gives invalid.
    if (const std::optional<Kept> k = m_net.kept(); k && k->base)
        return *k->base;
    const std::optional<Money> n = net(netText, c);
    if (!n)
        return Money::invalid();
    const Money b = c.toBase(*n);
    return b.isValid() ? b : Money::invalid();
}

// ---- document texts ---------------------------------------------------------------

namespace {
// Each document text has its column name and its maximum length. The "Min" footer lines have 0.
struct DdtDef { const char* column; int max; };
constexpr DdtDef kDdt[DdtCount] = {
    {"Causale", 20},  {"Vettore", 100}, {"Aspetto", 20},  {"Porto", 20},   {"Colli", 10},
    {"Peso", 10},     {"Banca", 200},   {"IBAN", 50},     {"CondPag", 30}, {"Titolo", 30},
    {"Riga1SX", 50},  {"Riga1DX", 50},  {"Riga2", 200},   {"Riga3", 200},  {"Riga4", 200},
    {"Riga1Min", 0},  {"Riga2Min", 0},  {"Riga3Min", 0},  {"RagSocDiv", 100},
    {"IndirizzoDiv", 100}, {"ComuneDiv", 100},
};
// The Settings values of texts 10 to 17.
constexpr const char* kFootKeys[8] = {keys::Riga1SX, keys::Riga1DX, keys::Riga2, keys::Riga3,
                                      keys::Riga4, keys::Riga1Min, keys::Riga2Min, keys::Riga3Min};
}

const char* DdtColumn(int index)
{
    // An index outside the table gives an empty column name and a maximum length of 0.
    return index >= 0 && index < DdtCount ? kDdt[index].column : "";
}

int DdtMaxLength(int index)
{
    return index >= 0 && index < DdtCount ? kDdt[index].max : 0;
}

QStringList NewDdtData(int tipo)
{
    QStringList texts;
    for (int i = 0; i < DdtCount; ++i)
        texts << QString();
    // Only sales get footer lines. Other types get DdtCount empty texts.
    if (!IsSale(tipo))
        return texts;
    // After SaveInvoiceFootLines has run once, the eight stored footer lines are used. Before
    // that, only the first footer line gets the default text.
    if (Profile::getInt(keys::Settings, keys::RowsSaved, 0) == 1) {
        for (int i = 0; i < 8; ++i)
            texts[DdtRiga1SX + i] = Profile::getString(keys::Settings, kFootKeys[i]);
    } else {
        texts[DdtRiga1SX] = LoadString(IDS_MOV_DEFAULT_FOOT);
    }
    return texts;
}

void SaveInvoiceFootLines(const QStringList& texts)
{
    Profile::Batch batch;
    // Missing entries are written as empty strings. The flag written next makes NewDdtData use
    // these lines from then on.
    for (int i = 0; i < 8; ++i)
        Profile::writeString(keys::Settings, kFootKeys[i], texts.value(DdtRiga1SX + i));
    Profile::writeInt(keys::Settings, keys::RowsSaved, 1);
}

}
