#pragma once
#include "RecordDialogs.h"

// The registry's party dialog as other subsystems open it (registered by the
// shell through recorddialogs::SetPartyOpeners).
namespace clifor {
std::optional<recorddialogs::PartySaved> NewPartyFromDialog(QWidget* parent, const Session& s, bool customer);
std::optional<recorddialogs::PartySaved> EditPartyFromDialog(QWidget* parent, const Session& s, int id);
}
