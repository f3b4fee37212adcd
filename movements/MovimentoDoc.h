#pragma once
#include "DocCurrency.h"
#include "KeptValue.h"
#include "Money.h"
#include "PrintKit.h"
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <optional>
#include <vector>

// The movement as the editor composes it, without a window: the document
// currency, the rows with their amounts, the totals, the row editor's two
// prices and the document texts. Amounts are kept in the base currency with
// the money type's four decimals; the document currency is only how they are
// shown and typed.
namespace movimenti {

// Movement types (column Tipo).
enum Tipo : int { Carico = 0, Vendita = 1, Reso = 2, Ricevuta = 3 };
inline bool IsSale(int tipo) { return tipo == Vendita || tipo == Ricevuta; }

// A document holds at most this many rows.
inline constexpr int kMaxRows = 250;

// The kit's document currency snapshot, under the name the movement code
// has always used.
using DocCurrency = DocumentCurrency;

// One row of table SottoMovimenti as the editor holds it. Nullable columns
// are optional; a NULL price is a null Money.
struct MovRow {
    int id = 0;             // IDSottoMovimento
    int idMovimento = 0;    // 0 until the caller links the row to its header
    int idArticolo = 0;
    int idUM = 0;
    std::optional<double> qt;
    Money prezzo = Money::null();   // unit price, base currency
    std::optional<double> iva;      // fraction
    std::optional<double> sconto;   // fraction
    QString notes;
    // What the grid shows of the item and the unit.
    QString descrizione;
    QString sigla;
    // False for a stored row whose item no longer exists: it is not shown,
    // but it still counts in the totals, as the save counts it.
    bool shown = true;
};

// A row's amounts in the base currency: the arithmetic of the save.
struct RowAmounts {
    bool priced = false;    // price and quantity are both present
    Money amount;           // price x quantity
    Money discount;         // amount x Sconto
    Money net;              // amount - discount
    Money tax;              // net x Iva
    Money total;            // net + tax
};
RowAmounts ComputeRow(const MovRow& row);

// The movement's totals in the base currency. The header stores net as
// Prezzo, tax as Imposta and total as Totale; the editor shows each of them
// converted to the document currency. One computation for both.
struct MovTotals {
    Money amount;
    Money discount;
    Money net;
    Money tax;
    Money total;
};
MovTotals ComputeTotals(const std::vector<MovRow>& rows);

// The seven grid texts of a row, in the document currency: product, quantity
// and unit, unit price, amount, discount, tax, total. A row without price
// shows only the first two.
std::array<QString, 7> GridTexts(const MovRow& row, const DocumentCurrency& c);

// The four texts under the grid: taxable, discount, tax, total.
std::array<QString, 4> TotalsTexts(const MovTotals& t, const DocumentCurrency& c, const QString& country);

// The tax word and label of the company's country (the kit's).
using doctax::TaxLabel;
using doctax::TaxWord;

// The stock question before a sale row takes more than the stock.
QString StockQuestion(double quantity, double stock, const QString& unit, const DocumentCurrency& c);
// A sale row asks when it takes more than the stock.
bool ExceedsStock(double quantity, double stock);

// The row editor's net and gross unit prices, in the document currency, kept
// consistent with the VAT. A net price the editor writes (a stored row's, a
// proposal, the one a gross price gives with the money type's four decimals)
// shows rounded and stands whole behind the net edit until the user edits it.
class RowPrices {
public:
    // The net edit, written through here; the user's edit of it drops what
    // was kept (without one, netTyped says so).
    void watch(QLineEdit* netEdit) { m_net.watch(netEdit); }
    // A stored row loaded into the editor: its base price and VAT. Sets the
    // texts to show; a row stored without a price shows none and keeps none.
    void load(const Money& base, double vat, const DocumentCurrency& c);
    // A proposal in the document currency.
    void propose(const Money& net, double vat, const DocumentCurrency& c);
    // A proposal in the base currency (an item's price, a price source): the
    // row stores it whole until the user edits the net price. No price
    // proposes 0.
    void proposeBase(const Money& base, double vat, const DocumentCurrency& c);
    // The user edited the net price: the gross text to show ("-" for an
    // unreadable net).
    QString netTyped(const QString& netText, double vat, const DocumentCurrency& c);
    // The user edited the gross price: the net text to show ("-" when unreadable).
    QString grossTyped(const QString& grossText, double vat, const DocumentCurrency& c);
    // The VAT changed: the gross text to show from the net price.
    QString vatChanged(const QString& netText, double vat, const DocumentCurrency& c);

    // The price a row stores, in the base currency: the kept one until the
    // user edits the net price (null for a stored row's own empty price),
    // else `netText` read as typed. Invalid for text that holds no amount;
    // an empty text is 0.
    Money baseForRow(const QString& netText, const DocumentCurrency& c) const;

    QString netText() const { return m_netText; }
    QString grossText() const { return m_grossText; }

private:
    struct Kept {
        Money net;                  // document currency; null for a stored row without a price
        std::optional<Money> base;  // the exact stored price, when loaded from a row
    };
    // Writes a net price the editor computed or was given: kept whole behind its text.
    void writeNet(const Money& net, std::optional<Money> base, double vat, const DocumentCurrency& c);
    // The net price the edit holds: the kept one, else the text read.
    std::optional<Money> net(const QString& netText, const DocumentCurrency& c) const;

    QString m_netText;              // what the net edit shows
    QString m_grossText;
    KeptValue<Kept> m_net;
};

// The 21 document texts of a movement (DdtDataArray), in the order of the
// header columns.
enum DdtIndex : int {
    DdtCausale, DdtVettore, DdtAspetto, DdtPorto, DdtColli, DdtPeso, DdtBanca, DdtIBAN, DdtCondPag,
    DdtTitolo, DdtRiga1SX, DdtRiga1DX, DdtRiga2, DdtRiga3, DdtRiga4, DdtRiga1Min, DdtRiga2Min,
    DdtRiga3Min, DdtRagSocDiv, DdtIndirizzoDiv, DdtComuneDiv, DdtCount
};
// The header column of each text.
const char* DdtColumn(int index);
// The longest text the dialog accepts for each (0: no control shows it).
int DdtMaxLength(int index);

// The texts a new movement starts with: 21 empty texts for a load and a
// return; for a sale the saved invoice foot lines (Settings RowsSaved 1), or
// "THANK YOU FOR YOUR BUSINESS" as the first foot line.
QStringList NewDdtData(int tipo);
// Stores texts 10 to 17 as the foot lines of every later sale.
void SaveInvoiceFootLines(const QStringList& texts);

}
