#pragma once
#include "Database.h"
#include "MessageBox.h"
#include "OrdineDoc.h"
#include <functional>
#include <optional>
#include <vector>

namespace docstore { enum class Restate; }

// The rows of the order being composed and the commands that write them:
// insert, save and delete, each written at once to SottoOrdini inside the
// caller's transaction (a new row with IDOrdine 0), and the change of the
// document currency. The order editor's dialog drives it; it has no window
// and says what it refuses through showMessage.
namespace ordini {

// The row editor's contents when a row command runs.
struct RowInput {
    int idArticolo = 0;
    QString descrizione;            // the product as its list shows it
    int idUM = 0;
    QString sigla;                  // the unit as its list shows it
    std::optional<double> qt;       // nothing: the quantity field is empty
    Money prezzo = Money::null();   // unit price in the base currency; null for an empty field
    std::optional<double> iva = 0.0;   // fraction; empty only for a stored row's own empty rate, kept
    QString notes;
};

enum class RowOutcome {
    Done,
    Refused,   // the input was refused with a message
    Failed,    // the database refused; a message was shown
    Nothing,   // no row to act on
    // The connection to the server was lost, and with it the transaction and
    // every row the editor wrote: nothing was shown, nothing can be written
    // any more (docstore::LostWithConnection).
    Lost,
};
// The field a refusal concerns.
enum class RowField { None, Quantity, Product, Price, Vat };

struct RowResult {
    RowOutcome outcome = RowOutcome::Nothing;
    RowField field = RowField::None;
    int id = 0;                         // the row written or deleted
    bool quantityTakenAsOne = false;    // reader mode put 1 for an empty or zero quantity
};

class OrdineEditor {
public:
    OrdineEditor(const Session& s, const DocumentCurrency& currency);

    // Messages; by default the program's message box.
    std::function<void(const QString& text, MsgIcon icon)> showMessage;
    // A value beyond its bounds: the dialog puts a balloon on the field; by
    // default a message.
    std::function<void(RowField field, const QString& title, const QString& text)> refuseField;

    const Session& session() const { return m_session; }
    DocumentCurrency& currency() { return m_currency; }
    const DocumentCurrency& currency() const { return m_currency; }

    // The stored rows listed by the caller, in its order, and how many were
    // read; a key that names no row is left out (it stays in the caller's
    // list).
    Fetched<size_t> loadRows(const std::vector<int>& ids);
    // The rows as the caller read them (ReadRows), in their order.
    void setRows(std::vector<OrdRow> rows) { m_rows = std::move(rows); }
    const std::vector<OrdRow>& rows() const { return m_rows; }
    const OrdRow* row(int id) const;

    // The commands. `righe` is the caller's list of row keys: an insert
    // appends the new key, a delete removes the key's first occurrence.
    RowResult insertRow(const RowInput& in, bool readerMode, std::vector<int>* righe);
    RowResult saveRow(int id, const RowInput& in);
    RowResult deleteRow(int id, std::vector<int>* righe);

    // The totals under the list, in the document currency.
    Totals totals() const { return DocumentTotals(m_rows, m_currency); }

    // A new document currency. Without refresh the prices shown stay as they
    // were: each stored price becomes price x old rate / new rate and is
    // written back; with refresh the stored prices stay and the shown ones
    // follow the new rate. Every price is rewritten or none: when one, a
    // row's amount or the order's totals would pass the largest amount, or
    // a price could not be written, the prices and the currency stay as
    // they were.
    docstore::Restate changeCurrency(const DocumentCurrency& next, bool refresh);

private:
    bool checkQuantity(const RowInput& in, bool readerMode, double& qt, RowResult& result) const;
    // The bounds of a row's values, and its amounts and the totals with it
    // (in place of the row `replacing`) within the money type.
    bool checkLimits(const OrdRow& row, int replacing, RowResult& result) const;
    void message(int stringId, MsgIcon icon) const;
    // A database failure, told with its text and what it met; a lost
    // connection is left to the caller (Lost).
    RowResult failed(int stringId, const DbError& why) const;
    // The row's item was deleted by another user meanwhile.
    RowResult itemGone() const;
    void say(const QString& text, MsgIcon icon) const;

    Session m_session;
    DocumentCurrency m_currency;
    std::vector<OrdRow> m_rows;
};

}
