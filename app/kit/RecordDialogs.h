#pragma once
#include <QtCore/QString>
#include <functional>
#include <optional>

class QWidget;
class Session;
struct DbError;

// The record dialogs one subsystem opens for another's records: the party
// dialog (customers and suppliers) and the item dialog. The shell registers
// what the registry and the items supply; editors call the functions below
// and never include another subsystem's headers. Each opener runs its dialog
// modally and, after Save, stores the record on the session (inside the
// session's transaction when one is active) and tells the user when that
// fails. Nothing comes back when the dialog was cancelled, the store failed
// or no opener is registered.
namespace recorddialogs {

// A stored party: its key, name and code (empty when it has none).
struct PartySaved {
    int id = 0;
    QString ragSoc;
    QString codice;
};
struct PartyOpeners {
    std::function<std::optional<PartySaved>(QWidget* parent, const Session& s, bool customer)> create;
    std::function<std::optional<PartySaved>(QWidget* parent, const Session& s, int id)> edit;
};
void SetPartyOpeners(PartyOpeners openers);
// A new customer (customer true) or supplier, with the duplicate-code check on.
std::optional<PartySaved> NewParty(QWidget* parent, const Session& s, bool customer);
// An existing party; it keeps its kind.
std::optional<PartySaved> EditParty(QWidget* parent, const Session& s, int id);

// A stored item, with what product lists show of it.
struct ItemSaved {
    int id = 0;
    QString matricola;
    QString descrizione;
    QString codBarre;
};
struct ItemOpeners {
    std::function<std::optional<ItemSaved>(QWidget* parent, const Session& s, const QString& barcode)> create;
    std::function<std::optional<ItemSaved>(QWidget* parent, const Session& s, int id)> edit;
};
void SetItemOpeners(ItemOpeners openers);
// A new item; a barcode not empty (one just read and found in no item) is
// put into its barcode field.
std::optional<ItemSaved> NewItem(QWidget* parent, const Session& s, const QString& barcode = {});
// An existing item; its stored totals are recomputed after the store.
std::optional<ItemSaved> EditItem(QWidget* parent, const Session& s, int id);

// A caller that tells the user itself, once, when its transaction went with
// a lost connection (a document editor, which then closes) holds one of
// these while it runs a record dialog: an opener whose store meets that lost
// connection then shows no message, and a dialog inside it that meets it
// closes, so that the user reads one message, the caller's.
class CallerTellsCutOff {
public:
    CallerTellsCutOff();
    ~CallerTellsCutOff();
    CallerTellsCutOff(const CallerTellsCutOff&) = delete;
    CallerTellsCutOff& operator=(const CallerTellsCutOff&) = delete;
};
// After a failure on s: true when such a caller is running and the
// connection of its transaction is lost; the caller then tells.
bool CutOffToldByCaller(const Session& s);

// What a record dialog's Save came to while the dialog is still up (the
// item, party and diary dialogs): stored (it closes), to be tried again (it
// stays open with what was typed), or not stored (it closes).
enum class Stored { Yes, TryAgain, No };
// A Save that stored nothing because of `why`: told once with its cause
// (`usual`, or the busy text, the server's reason...), and to be tried
// again when the refusal passes (another program's lock, a statement the
// server stopped); not stored otherwise. Not told when such a caller tells
// its lost connection itself.
Stored Unstored(QWidget* parent, const Session& s, const DbError& why, const QString& usual);
}
