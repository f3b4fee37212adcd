#pragma once
#include "DateTime.h"
#include "DocCurrency.h"
#include "Money.h"
#include "PrintKit.h"
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <optional>
#include <vector>

// An order as the editor, the list and the processing see it, without a
// window: its rows with their amounts, its totals, its head record, its
// number, the stock information of a product and the document texts of the
// movement an order becomes. Amounts are kept in the base currency with the
// money type's four decimals; the document currency is how they are shown.
namespace ordini {

// An order holds at most this many rows.
inline constexpr int kMaxRows = 250;

// One row of table SottoOrdini; nullable columns are optional, a NULL price
// is a null amount.
struct OrdRow {
    int id = 0;             // IDSottoOrdine
    int idOrdine = 0;       // 0 until the order is saved
    int idArticolo = 0;
    int idUM = 0;
    std::optional<double> qt;
    Money prezzo = Money::null();   // unit price, base currency
    std::optional<double> iva;      // fraction
    QString notes;
    // What the list shows of the product and the unit; shown is false for a
    // row whose product no longer exists: it gets no line, but it is still
    // saved and counted, as the orders list counts it.
    QString descrizione;
    QString sigla;
    bool shown = true;
};

// A row in the document currency as the editor lists it: unit price
// U = Prezzo x rate, amount A = U x Qt, tax T = A x Iva, total A + T. A row
// without price shows none of them.
struct RowAmounts {
    bool priced = false;
    Money unit, amount, tax, total;
};
RowAmounts DocumentAmounts(const OrdRow& row, const DocumentCurrency& c);

// The three totals under the editor's list, in the document currency.
struct Totals {
    Money taxable, tax, total;
};
Totals DocumentTotals(const std::vector<OrdRow>& rows, const DocumentCurrency& c);

// The six texts of a row's line: product, unit and quantity, unit price,
// amount, tax, total.
std::array<QString, 6> GridTexts(const OrdRow& row, const DocumentCurrency& c);
// "Taxable: ", the tax word and "Total: " with their amounts.
std::array<QString, 3> TotalsTexts(const Totals& t, const DocumentCurrency& c, const QString& country);

// The tax word and label of the company's country (the kit's).
using doctax::TaxLabel;
using doctax::TaxWord;

// An order's amounts in the base currency, as the orders list, the save and
// the printed order sum them: Price = sum of Prezzo x Qt, Tax = sum of
// (Prezzo x Qt) x Iva. A row without price or quantity adds nothing, a row
// without rate no tax.
struct Sums {
    Money price, tax;
    Money total() const { return price + tax; }
    void add(const Money& prezzo, const std::optional<double>& qt, const std::optional<double>& iva);
};

// The head of an order (table Ordini).
struct OrderHead {
    int id = 0;
    QString numero;
    // A new order: the number proposed when its editor opened. Kept as it is
    // and taken by another order of its kind meanwhile, it gives way to the
    // next free number when the order is saved.
    QString proposedNumero;
    DateTime data = DateTime::currentDateTime();
    int idCliFor = 0;
    bool customer = false;   // an order from a customer; false: to a supplier
    bool evaso = false;      // processed
    DocumentCurrency currency;
};

// What the editor shows of the product picked: its stock computed afresh
// from the movements, its minimum, the quantity on open orders, and the
// supplier of its last load and of its cheapest load.
struct StockInfo {
    QString unit;
    double stock = 0;
    double minimum = 0;
    double onOrder = 0;
    bool lastLoad = false;       // the product was loaded at least once
    QString lastSupplier;        // empty: unknown
    DateTime lastDate;
    bool bestLoad = false;
    QString bestSupplier;
    Money bestPrice;             // base currency
};
// The five lines of the stock list.
QStringList StockInfoLines(const StockInfo& info, const DocumentCurrency& c);

// The 21 document texts of the movement an order becomes: for an order from
// a customer the saved invoice foot lines (Settings RowsSaved 1), else
// "THANK YOU FOR YOUR BUSINESS" as the first foot line; for an order to a
// supplier all empty.
inline constexpr int kDdtCount = 21;
inline constexpr int kDdtRiga1SX = 10;
QStringList ProcessingDdtData(bool customer);

}
