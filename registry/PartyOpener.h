#pragma once
#include "RecordDialogs.h"

class CCliForAccessor;

// The registry's party dialog: the registry list's New and Open, and other
// subsystems through recorddialogs::SetPartyOpeners (the shell registers it).
namespace clifor {
// Runs the dialog and stores the party; `saved` is the stored record. False
// when cancelled or when the store failed (which is then said).
bool RunNewParty(QWidget* parent, const Session& s, bool customer, CCliForAccessor& saved);
// gone (when given): another user had deleted the party, found as it
// opened or at its Save.
bool RunEditParty(QWidget* parent, const Session& s, int id, CCliForAccessor& saved, bool* gone = nullptr);

std::optional<recorddialogs::PartySaved> NewPartyFromDialog(QWidget* parent, const Session& s, bool customer);
std::optional<recorddialogs::PartySaved> EditPartyFromDialog(QWidget* parent, const Session& s, int id);
}
