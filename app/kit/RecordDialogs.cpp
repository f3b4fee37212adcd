/*
 * Keeps the party and item openers the shell registers in function-local statics and forwards each
 * request to them, answering nullopt when none is set. A thread-local count of live
 * CallerTellsCutOff objects lets Unstored stay silent when an enclosing caller will report a lost
 * connection itself.
 */
#include "RecordDialogs.h"
#include "MessageBox.h"
#include "Database.h"
#include "DocumentStore.h"

namespace recorddialogs {
namespace {
PartyOpeners& parties()
{
    static PartyOpeners openers;
    return openers;
}
ItemOpeners& items()
{
    static ItemOpeners openers;
    return openers;
}
// Nested holders each add one, so the silence lasts until the outermost one ends; being
// thread_local, a holder on one thread never silences another.
thread_local int t_callersThatTell = 0;
}

CallerTellsCutOff::CallerTellsCutOff() { ++t_callersThatTell; }
CallerTellsCutOff::~CallerTellsCutOff() { --t_callersThatTell; }

bool CutOffToldByCaller(const Session& s)
{
    return t_callersThatTell > 0 && docstore::LostWithConnection(s);
}

Stored Unstored(QWidget* parent, const Session& s, const DbError& why, const QString& usual)
{
    // The caller reports this failure itself, so no message here and nothing to retry.
    if (CutOffToldByCaller(s))
        return Stored::No;
    ShowMessage(why.text(usual), MsgIcon::Warning, MsgButtons::Ok, parent);
    // Only a failure that passes keeps the dialog open to try again; any other closes it unstored.
    return why.passes() ? Stored::TryAgain : Stored::No;
}

void SetPartyOpeners(PartyOpeners openers) { parties() = std::move(openers); }
void SetItemOpeners(ItemOpeners openers) { items() = std::move(openers); }

std::optional<PartySaved> NewParty(QWidget* parent, const Session& s, bool customer)
{
    return parties().create ? parties().create(parent, s, customer) : std::nullopt;
}

std::optional<PartySaved> EditParty(QWidget* parent, const Session& s, int id)
{
    // An id of 0 or less never reaches the opener.
    return parties().edit && id > 0 ? parties().edit(parent, s, id) : std::nullopt;
}

std::optional<ItemSaved> NewItem(QWidget* parent, const Session& s, const QString& barcode)
{
    return items().create ? items().create(parent, s, barcode) : std::nullopt;
}

std::optional<ItemSaved> EditItem(QWidget* parent, const Session& s, int id)
{
    return items().edit && id > 0 ? items().edit(parent, s, id) : std::nullopt;
}
}
