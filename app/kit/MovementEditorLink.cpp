#include "MovementEditorLink.h"

namespace movementeditor {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}
}

void SetOpener(Opener o) { opener() = std::move(o); }

bool HasOpener() { return bool(opener()); }

bool Run(QWidget* parent, const Session& s, Draft& draft)
{
    return opener() ? opener()(parent, s, draft) : false;
}
}
