#pragma once
#include "Database.h"
#include "DocumentStore.h"
#include "MessageBox.h"
#include "MovimentoDoc.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace docstore { enum class Restate; }

class CMsgTarget;
class QWidget;
namespace serialcodes { struct Request; }

// The rows of the movement being composed and the commands that write them:
// insert, save and delete, each written at once to SottoMovimenti inside the
// caller's transaction (a new row with IDMovimento 0), with the stock check
// before a sale row and the serial codes of items tracked unit by unit. The
// movement editor's dialog drives it; it has no window of its own and asks
// its questions through the hooks below.
namespace movimenti {

class RowWriter;

// The row editor's contents when a row command runs.
struct RowInput {
    int idArticolo = 0;
    int idUM = 0;
    QString unitText;        // the unit as its list shows it (for the stock question)
    QString qtText;
    // Base currency; invalid when the price cannot be read, null for a
    // stored row's own empty price kept behind its field.
    Money prezzo;
    QString prezzoText;      // the price as typed (for a refusal)
    QString ivaText;
    QString scontoText;
    QString notes;
    // The stored or proposed values behind fields the user has not edited
    // (KeptValue): taken whole, never read back from the rounded text, and
    // held to the same rules as a typed value. A stored row's own empty VAT
    // or discount, kept, is stored empty again.
    std::optional<double> keptQt;
    std::optional<std::optional<double>> keptIva, keptSconto;
};

enum class RowOutcome {
    Done,
    Refused,    // the input was refused with a message
    Declined,   // the user answered No, or left the serial codes
    Failed,     // the database refused; a message was shown
    Nothing,    // no row to act on
    // The connection to the server was lost, and with it the transaction and
    // every row the editor wrote: nothing was shown, nothing can be written
    // any more (docstore::LostWithConnection).
    Lost,
};
// The control a refusal concerns.
enum class RowField { None, Quantity, Product, Price, Vat, Discount };

// What the editor shows as it opens, besides the rows: the parties of the
// movement's side, the units, the products and the party it opens on (its
// code and discount; none when none was given or it is gone).
struct Opening {
    std::vector<IdText> parties;
    std::vector<IdText> units;
    std::vector<IdText> products;
    std::optional<docstore::PartyMatch> party;
};

struct RowResult {
    RowOutcome outcome = RowOutcome::Nothing;
    RowField field = RowField::None;
    int id = 0;                    // the row written or deleted
    bool quantityTakenAsOne = false;
    bool codesLeft = false;        // Declined: the serial codes dialog was left; nothing changed
    // Done by an insert: the item's stock with the new row, as GetGiacenza
    // gives it, from the read the insert made.
    std::optional<double> stock;
};

class MovimentoEditor {
public:
    MovimentoEditor(const Session& s, int tipo, const DocumentCurrency& currency = {});
    ~MovimentoEditor();
    MovimentoEditor(const MovimentoEditor&) = delete;
    MovimentoEditor& operator=(const MovimentoEditor&) = delete;

    // Messages and the Yes/No question; by default the program's message box.
    std::function<void(const QString& text, MsgIcon icon)> showMessage;
    // A field whose text the document's formats cannot read: the dialog puts
    // a balloon on it; by default a message.
    std::function<void(RowField field, const QString& title, const QString& text)> refuseField;
    std::function<bool(const QString& question)> askYesNo;
    // The serial codes dialog; when empty, the one the item tools registered.
    std::function<bool(serialcodes::Request& request)> runSerialCodes;
    // Given to the serial codes dialog: its parent and the reader's lender.
    QWidget* m_parentWindow = nullptr;
    CMsgTarget* m_lender = nullptr;

    const Session& session() const { return m_session; }
    int tipo() const { return m_tipo; }
    // A sale and a sale with receipt turn into each other while composing.
    void setTipo(int tipo) { m_tipo = tipo; }
    DocumentCurrency& currency() { return m_currency; }
    const DocumentCurrency& currency() const { return m_currency; }

    // Everything the editor shows as it opens, and the stored rows listed by
    // the caller (rows() then holds them, in its order): all of it, read as
    // one step, or the failure of the read that failed, with the part it
    // could not read named in `unread` ("the customers"). An editor that
    // opened on a list it could not read would show it empty, and its Save
    // would store the emptied value. The party it opens on is held from now
    // on, as a party chosen is: its Save need not hold it again.
    Fetched<Opening> readOpening(int idCliFor, const std::vector<int>& rowIds, QString* unread = nullptr);
    // The stored rows alone, how many were read; a key that names no row is
    // left out.
    Fetched<size_t> loadRows(const std::vector<int>& ids);
    // Every row, shown or not (a row whose item is gone is not shown).
    const std::vector<MovRow>& rows() const { return m_rows; }
    const MovRow* row(int id) const;
    int shownCount() const;

    // The commands. `righe` is the caller's list of row keys: an insert
    // appends the new key, a delete removes the key's first occurrence.
    RowResult insertRow(const RowInput& in, bool readerMode, std::vector<int>* righe);
    RowResult saveRow(int id, const RowInput& in);
    RowResult deleteRow(int id, std::vector<int>* righe);

    // A change of the exchange rate that keeps the figures shown: the stored
    // price of every priced row re-stated (RestatePrice) and written at once.
    // All rows or none: nothing changes when a restated price, a row's
    // amount or the movement's totals would pass the largest amount (Beyond)
    // or a price cannot be written (Failed; a rate not above 0 too).
    docstore::Restate restatePrices(double oldRate, double newRate);

    // The item's stock as the editor sees it: the stored movements (the row
    // left out excluded) plus the rows composed here and not yet linked to a
    // header, which come from memory.
    Fetched<double> GetGiacenza(int idArticolo, int excludeRow = 0) const;
    // The totals the header will store, in the base currency.
    MovTotals totals() const { return ComputeTotals(m_rows); }

private:
    // The row editor's values once read.
    struct Values {
        double qt = 0;
        std::optional<double> iva = 0.0;      // empty: a stored row's own empty VAT, kept
        std::optional<double> sconto = 0.0;   // empty: a stored row's own empty discount, kept
    };
    double pendingQuantity(int idArticolo, int excludeRow) const;
    bool checkCommon(const RowInput& in, bool readerMode, Values& v, RowResult& result);
    // A database failure, said with the text given and what it met, or Lost.
    RowResult failure(int textId, const DbError& why) const;
    // The row's item was deleted by another user meanwhile.
    RowResult itemGone() const;
    bool refuse(RowField field, const QString& title, const QString& text, RowResult& result) const;
    // Refuses a row whose amounts, or the totals with it (in place of the
    // row `replacing`), leave the money type.
    bool checkAmounts(const MovRow& row, int replacing, RowResult& result) const;
    bool askStock(const RowInput& in, double qt, double stock);
    bool collectCodes(serialcodes::Request& request);
    MovRow rowFrom(const RowInput& in, const Values& v) const;
    void message(const QString& text, MsgIcon icon) const;

    Session m_session;
    int m_tipo;
    DocumentCurrency m_currency;
    std::vector<MovRow> m_rows;
    std::unique_ptr<RowWriter> m_writer;
};

}
