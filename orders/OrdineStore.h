#pragma once
#include "Database.h"
#include "DocumentStore.h"
#include "IdTextModel.h"
#include "MessageBox.h"
#include "MovementEditorLink.h"
#include "OrdineDoc.h"
#include <QtCore/QByteArray>
#include <functional>
#include <optional>
#include <vector>

// The orders' reads and writes, on the session they are given and inside
// whatever transaction is active there. Every value a user typed travels as a
// statement parameter.
namespace ordini {

// ---- the editor's lists ----
// As every document editor reads them.
using docstore::FindPartyByCode;
using docstore::LoadParties;
using docstore::LoadProducts;
using docstore::LoadUnits;
// A party's code (empty when it has none); nothing when the party is gone.
// Held (docstore::ReadParty) only when asked: the party an editor opens on,
// not one shown as the user passes over the list.
Fetched<std::optional<QString>> PartyCode(const Session& s, int idCliFor, bool hold = false);

// ---- products ----
struct Product {
    int id = 0;
    std::optional<QString> matricola;
    QString descrizione;
    std::optional<QString> codBarre;
    std::optional<int> idUM;
    Money prezzo = Money::null();
    std::optional<double> iva;
    QByteArray foto;   // JPEG bytes; empty when none
};
// Nothing for no such product, which is not a read that failed: the same
// for the two lookups below.
Fetched<std::optional<Product>> ReadProduct(const Session& s, int idArticolo);
// The first product, in description order, whose code begins with the text.
Fetched<std::optional<Product>> FindProductByCode(const Session& s, const QString& prefix);
// The first product, in description order, whose barcode equals the text
// (exact) or begins with it.
Fetched<std::optional<Product>> FindProductByBarcode(const Session& s, const QString& text, bool exact);

// ---- rows ----
// Rows by key in the order given, with the product's description and the
// unit's abbreviation; a key that names no row is left out.
inline constexpr docstore::RowTable kRows{"SottoOrdini", "IDSottoOrdine", "IDOrdine"};
Fetched<std::vector<OrdRow>> ReadRows(const Session& s, const std::vector<int>& ids);
// Nothing when no such row.
Fetched<std::optional<OrdRow>> ReadRow(const Session& s, int id);
// The keys of an order's rows in key order.
Fetched<std::vector<int>> RowIdsOfOrder(const Session& s, int idOrdine);
// Writes a new row with IDOrdine 0 and gives its key (0 on failure). The
// row's item is held first (docstore::HoldItem): one another user deleted
// meanwhile fails the write with itemGone set.
int InsertRow(const Session& s, const OrdRow& row, bool* itemGone = nullptr);
// Rewrites the edited columns of a stored row; its IDOrdine stays. False
// when the statement fails, the row is gone or the item is (as above).
bool UpdateRow(const Session& s, const OrdRow& row, bool* itemGone = nullptr);
bool DeleteRow(const Session& s, int id);

// ---- stock ----
// The product's stock information computed afresh, by reads run as one step.
Fetched<StockInfo> ReadStockInfo(const Session& s, int idArticolo);
// The products whose available quantity (initial stock, plus loads,
// returns and open orders to suppliers, less sales and open orders from
// customers) is at or below their minimum stock, in description order. Rows
// not yet part of an order or a movement are not counted.
Fetched<std::vector<IdText>> UnderStockProducts(const Session& s);

// ---- the editor's opening ----
// What the order editor shows as it opens, read whole before it shows: the
// parties of the order's kind, the units and the products, the listed rows
// of a stored order in their order, the party the head shows (the one asked
// for when listed, else for an order without rows the first) with its code,
// and the product the row editor shows (that of the first row listed, else
// the one asked for when listed, else the first), read as one step; the
// party shown is held from now on, as a party chosen is. A read that fails
// fails it: the editor then does not open, rather than open blank and store
// what its empty lists give.
struct EditorStart {
    std::vector<IdText> parties;
    std::vector<IdText> units;
    std::vector<IdText> products;
    std::vector<OrdRow> rows;
    int idCliFor = 0;           // the party shown, 0 for none
    QString partyCode;
    std::optional<Product> product;
};
Fetched<EditorStart> ReadEditorStart(const Session& s, bool customers, int idCliFor, int idArticolo,
                                     const std::vector<int>& rowIds);

// ---- the head ----
// Nothing when the order is gone.
Fetched<std::optional<OrderHead>> ReadHead(const Session& s, int idOrdine);
// Before the editor of a stored order opens, inside its transaction: the
// head locked to the end of it (docstore::LockAtOnce), so that a delete,
// processing or another editor of the order is told at once that this user
// is working on it. Held: another user holds it; Missing: it was deleted.
docstore::RowLock LockForEditor(const Session& s, int idOrdine);
// Inserts a new head (Evaso 0) and gives its key, or 0.
int InsertHead(const Session& s, const OrderHead& head);
// Rewrites an existing head; Evaso stays as stored. False when the statement
// fails or the order is gone; `gone`, when given, tells the second.
bool UpdateHead(const Session& s, const OrderHead& head, bool* gone = nullptr);

// ---- the orders list and its pane ----
struct ListRow {
    int id = 0;
    DateTime data = DateTime::null();
    QString dateText;
    QString numero;
    QString party;       // empty when the party cannot be read
    bool customer = false;
    bool evaso = false;
    Sums sums;           // shown in the company's currency format
};
// Every order, newest first, with its party and its sums.
Fetched<std::vector<ListRow>> LoadList(const Session& s);
// One order's line; nothing when it is gone.
Fetched<std::optional<ListRow>> ReadListRow(const Session& s, int idOrdine);
// The pane's rows of one order (rows whose product or unit is gone are not
// listed); quantities and prices that are NULL count as 0.
struct PaneRow {
    int id = 0;
    QString descrizione;
    QString sigla;
    double qt = 0;
    Money prezzo;
    double iva = 0;
};
Fetched<std::vector<PaneRow>> PaneRows(const Session& s, int idOrdine);

// ---- new orders ----
enum class NewOrderCheck { Ok, NoItems, NoUnits, NoParties };
Fetched<NewOrderCheck> CheckNewOrder(const Session& s, bool customers);
// The next number of the kind in the year of `today`: one more than the
// greater of the year's count and the highest "n/year" of the year, so never
// one proposed before.
Fetched<QString> ProposeNumber(const Session& s, bool customers, const DateTime& today);

// What a command tells the user.
struct Notice {
    QString text;     // empty: nothing to tell
    MsgIcon icon = MsgIcon::Warning;
};

// ---- saving an order ----
// Recomputes the stored totals of the items listed, inside the caller's
// transaction; false when that fails.
using ItemsUpdater = std::function<bool(const std::vector<int>& idArticoli)>;

struct SaveResult {
    bool saved = false;
    // Refused for a reason that passes (LastFailurePasses): nothing of the
    // save stays, the caller's transaction goes on whole with the editor's
    // rows and the head as given, so the same order may be saved again.
    bool passing = false;
    DbError failure{};        // what the save met when it was refused
    int id = 0;
    bool renumbered = false;  // the proposed number was taken meanwhile: head.numero is the next free one
    bool gone = false;        // an edit of an order another user deleted meanwhile: nothing saved
    bool partyGone = false;   // its party was deleted by another user meanwhile: nothing saved
    Sums sums;
    std::vector<int> items;   // every item whose quantity on order may have changed
    Notice notice;
};
// Writes the head (a new one when head.id is 0), links every listed row to
// it, has the items of the rows listed now and of `itemsBefore` recomputed
// (each once) and commits the caller's transaction. A failure that passes
// undoes the save alone (passing); any other aborts the transaction and says
// so. head.id holds the key afterwards.
SaveResult SaveOrder(TransactionGuard& tx, const Session& s, OrderHead& head, const std::vector<int>& righe,
                     const std::vector<int>& itemsBefore, const ItemsUpdater& updateItems);
// The distinct items of an order's rows, in row order.
Fetched<std::vector<int>> ItemsOfOrder(const Session& s, int idOrdine);

// ---- deleting orders ----
struct DeleteResult {
    std::vector<int> deleted;   // the orders deleted
    std::vector<int> items;     // their items, recomputed
    Notice notice;
};
// Deletes the orders with their rows in one transaction and has their items
// recomputed in it; nothing is deleted when any step fails.
DeleteResult DeleteOrders(const Session& s, const std::vector<int>& ids, const ItemsUpdater& updateItems);

// ---- processing an order into a stock movement ----
enum class ProcessOutcome {
    Done,
    Cancelled,          // the user left the movement editor
    AlreadyProcessed,   // another user processed it first
    InUse,              // another user has it open in the editor, or is processing it
    Gone,               // another user deleted it
    NoRows,             // an order without rows makes no movement
    Failed,
};
struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::Failed;
    int idMovimento = 0;
    int tipo = 0;
    // 10 plus the editor's print choice for a sale, 13 for a receipt, 10 for a
    // load (nothing to print), 0 when cancelled.
    int printKind = 0;
    std::vector<int> items;   // the items whose stored totals were recomputed
    QString proposedNumero;   // the movement number proposed
    QString numero;           // the number stored
    bool renumbered = false;  // the proposed number was taken meanwhile: another was given
    Notice notice;
};
// What processing uses of the movements subsystem (movementeditor in the kit).
struct ProcessHooks {
    // The movement number proposed for a type.
    std::function<Fetched<QString>(int tipo)> proposeNumber;
    // The movement editor on the draft; true after Save.
    std::function<bool(movementeditor::Draft&)> runEditor;
    // Stores the saved draft as the movements list stores a new movement.
    std::function<movementeditor::WriteResult(const movementeditor::Draft&, const std::vector<int>& itemsBefore)>
        writeMovement;
    // Asked when the movement's store was refused for a reason that passes
    // (why): true stores it again, false gives it up. Without it the
    // refusal is told as a failure.
    std::function<bool(const DbError& why)> saveAgain;
};
// Turns the open order into a movement in one transaction: marks it
// processed only when it is still open (so two users never make two
// movements of it), copies its rows into movement rows, lets the user
// complete the movement in the editor, stores it as the movements list
// stores a new movement (header, rows, party name and totals, journal entry
// when paid, the stored totals of its items and of the order's) and
// commits. A store refused for a reason that passes keeps the movement as
// the user composed it and asks (saveAgain) whether to store it again.
// Cancel, giving up or any failure leaves the order open and no movement. A
// transaction already active on the session is left to its owner.
ProcessResult ProcessOrder(const Session& s, int idOrdine, const ProcessHooks& hooks);

}
