#pragma once
#include "MovementEditorLink.h"

// The movement editor and the movements list's numbering and saving as the
// kit offers them to other subsystems (processing an order): registered by
// the shell through movementeditor::SetOpener, SetNumberer and SetWriter.
namespace movimenti {
// The movement editor on the draft: the edited values back after Save.
bool RunDraftEditor(QWidget* parent, const Session& s, movementeditor::Draft& draft);
Fetched<QString> ProposeDraftNumber(const Session& s, int tipo, const QDate& today);
// Saves the draft as a new movement with WriteMovimento, inside the session's
// active transaction.
movementeditor::WriteResult WriteDraft(const Session& s, const movementeditor::Draft& draft,
                                       const std::vector<int>& itemsBefore);
}
