/*
 * Keeps the registered editor, numberer and writer, each in a function-local static made on first
 * use, and forwards each call to it. With none registered, Run returns false, ProposeNumber an
 * empty number and Write an error.
 */
#include "MovementEditorLink.h"

namespace movementeditor {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}
Numberer& numberer()
{
    static Numberer n;
    return n;
}
Writer& writer()
{
    static Writer w;
    return w;
}
}

void SetOpener(Opener o) { opener() = std::move(o); }

bool HasOpener() { return bool(opener()); }

bool Run(QWidget* parent, const Session& s, Draft& draft)
{
    return opener() ? opener()(parent, s, draft) : false;
}

void SetNumberer(Numberer n) { numberer() = std::move(n); }

Fetched<QString> ProposeNumber(const Session& s, int tipo, const QDate& today)
{
    return numberer() ? numberer()(s, tipo, today) : Fetched<QString>(QString());
}

void SetWriter(Writer w) { writer() = std::move(w); }

bool HasWriter() { return bool(writer()); }

WriteResult Write(const Session& s, const Draft& draft, const std::vector<int>& itemsBefore)
{
    if (!writer()) {
        // The default result keeps ok, busy and stopped false, so passes() is false as well.
        WriteResult r;
        r.error = QStringLiteral("No movement store is registered.");
        return r;
    }
    return writer()(s, draft, itemsBefore);
}
}
