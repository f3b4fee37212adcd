#pragma once
#include "DateTime.h"
#include "Fetched.h"
#include "Records.h"
#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <optional>
#include <vector>

class Session;

// The promotions of items (table Offerte) as the promotions dialog reads and
// writes them, apart from its windows. Every function runs on the session it
// is given, inside the session's transaction when one is active.
namespace offerte {

// One promotion: always or in a period, active or not, and one kind: a
// discount (a fraction), three for two or two for one. A promotion without
// a discount and without either flag is "No promotion".
struct Offerta {
    int id = 0;
    int idArticolo = 0;
    bool sempre = false;
    DateTime dataInit = DateTime::null();   // NULL when always
    DateTime dataEnd = DateTime::null();
    bool attivo = true;
    bool treXDue = false;
    bool dueXUno = false;
    std::optional<double> sconto;
};

// Every promotion of an existing item, active ones first, then the newest
// period (promotions valid always after the dated ones).
Fetched<std::vector<Offerta>> LoadAll(const Session& s);
// Nothing when the promotion is gone.
Fetched<std::optional<Offerta>> Read(const Session& s, int id);
// Each write runs under a savepoint of its own inside the session's
// transaction: refused (another program's lock, a statement the server
// stopped), it is undone alone and the transaction stays whole, so the same
// write can be made again.
// The new key, or 0 when the insert fails.
int Insert(const Session& s, const Offerta& o);
enum class Updated { Done, Missing, Failed };
Updated Update(const Session& s, const Offerta& o);
bool Delete(const Session& s, int id);

// The period of a promotion picked as two days: from the first day's
// 00:00:00 to the last day's 23:59:59. Nothing when the last day lies
// before the first; one day is a period.
std::optional<std::pair<DateTime, DateTime>> Period(const QDate& first, const QDate& last);

// The texts of a promotion's row besides its product.
struct RowTexts {
    QString begin;
    QString end;
    QString promotion;
    QString active;
};
RowTexts Texts(const Offerta& o);

// ---- the items a promotion can belong to ----
struct ItemEntry {
    int id = 0;
    QString descrizione;
};
// Every item, in description order without regard to case.
Fetched<std::vector<ItemEntry>> LoadItems(const Session& s);
// What the dialog shows of the chosen item.
struct ItemInfo {
    QString matricola;
    QString codBarre;
    Column<QByteArray> foto;
};
// Nothing when no item has the key.
Fetched<std::optional<ItemInfo>> ReadItem(const Session& s, int id);
// The first item, in description order, whose internal code (or barcode)
// begins with the typed text, in any letter case; only items with a code.
struct ItemMatch {
    int id = 0;
    std::optional<QString> matricola;
    std::optional<QString> codBarre;
};
Fetched<std::optional<ItemMatch>> FindByPrefix(const Session& s, bool barcode, const QString& typed);
}
