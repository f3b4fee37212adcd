#pragma once
#include "Database.h"
#include "DocumentStore.h"
#include "IdTextModel.h"
#include "MovimentoDoc.h"
#include "PriceRules.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>
#include <vector>

// The movement editor's reads and writes, on the session it is given and
// inside whatever transaction is active there. Every statement passes its
// values as parameters.
namespace movimenti {

// The picking lists and the party found by its code, as every document
// editor reads them.
using docstore::FindPartyByCode;
using docstore::LoadParties;
using docstore::ReadParty;
using docstore::LoadProducts;
using docstore::LoadUnits;


// An item with its stock as it stands in the stored movements: GiacInit
// (NULL as 0) plus loads and returns minus sales of every row linked to a
// movement, leaving out the row excludeRow. Rows not yet linked (IDMovimento
// 0) match no movement and are not counted here.
struct ItemStock {
    QString descrizione;
    bool imei = false;          // one serial code per unit
    double storedStock = 0;
};
// Nothing for an item that does not exist, which is not a read that failed:
// the same for the reads below.
Fetched<std::optional<ItemStock>> ReadItemStock(const Session& s, int idArticolo, int excludeRow = 0);

// An item as the row editor is filled from it. Text columns that are NULL
// read empty.
struct ItemRecord {
    int id = 0;
    QString matricola;
    QString descrizione;
    QString codBarre;
    QString codForn;
    std::optional<int> idUM;
    ItemPricing pricing;
    QByteArray foto;   // empty when the item has no photo
};
// Without the photo when it is not needed.
Fetched<std::optional<ItemRecord>> ReadItem(const Session& s, int idArticolo, bool withPhoto = true);

// The code columns an item is looked up by.
enum class ItemCode { Matricola, CodForn, CodBarre };
// The first item in description order whose code begins with `typed`, or with
// `exact` equals it, without regard to case; the text is only a parameter.
// An item without a product code (Matricola NULL) is never found.
Fetched<std::optional<ItemRecord>> FindItemByCode(const Session& s, ItemCode column, const QString& typed, bool exact);

// Rows by key, in the order given, with the item's description and the
// unit's abbreviation; a key that names no row is left out. A row whose item
// no longer exists comes back with shown false.
inline constexpr docstore::RowTable kRows{"SottoMovimenti", "IDSottoMovimento", "IDMovimento"};
Fetched<std::vector<MovRow>> ReadRows(const Session& s, const std::vector<int>& ids);
// Nothing when no such row.
Fetched<std::optional<MovRow>> ReadRow(const Session& s, int id);

// Writes a new row with IDMovimento 0 and gives its key (0 on failure).
// The row's item is held first (docstore::HoldItem): an item another user
// deleted meanwhile fails the write, and itemGone() then tells.
class RowWriter {
public:
    explicit RowWriter(const Session& s);
    ~RowWriter();
    int insert(const MovRow& row);
    // Rewrites the edited columns of a stored row; its IDMovimento stays.
    bool update(const MovRow& row);
    QString lastError() const { return m_error; }
    bool itemGone() const { return m_itemGone; }

private:
    struct Impl;
    Session m_session;
    std::unique_ptr<Impl> m_impl;
    QString m_error;
    bool m_itemGone = false;
    bool holdItem(int idArticolo);
};

// Writes a row's price alone; false when no row was written.
bool UpdateRowPrice(const Session& s, int idSottoMovimento, const Money& prezzo);

// The serial codes of a row: IDImei and code, in key order.
struct SerialCode {
    int idImei = 0;
    QString code;
};
Fetched<std::vector<SerialCode>> CodesOfRow(const Session& s, int idSottoMovimento);
// Links each Imei record to the row; false when one cannot be linked.
bool LinkCodes(const Session& s, int idSottoMovimento, const std::vector<int>& imeiIds);
// What deleting a row does to its serial codes. A sale row (type 1 or 3)
// gives its units back to stock: its own sale records go where the unit's
// load or return record still exists, and any unit left with no such record
// gets Scaricato reset; a loaded unit's record is never deleted by it. Any
// other row takes its codes with it.
bool ReleaseRowCodes(const Session& s, int idSottoMovimento, int tipo);
// The same for every row of a movement at once.
bool ReleaseMovementCodes(const Session& s, int idMovimento, int tipo);
// Deletes a row and its serial codes (by the rule above).
bool DeleteRow(const Session& s, int idSottoMovimento, int tipo);

}
