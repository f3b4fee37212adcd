/*
 * Holds the registered pair of party functions in a file-local object and forwards each call to
 * it; an unset function makes NewParty return 0 and EditParty false.
 */
#include "PartyOpener.h"
#include <utility>

namespace partyopener {
namespace {
Functions g_functions;
}

Functions Register(Functions f)
{
    std::swap(g_functions, f);
    return f;
}

bool IsRegistered()
{
    return g_functions.create && g_functions.edit;
}

int NewParty(QWidget* parent, const Session& session, bool customer)
{
    return g_functions.create ? g_functions.create(parent, session, customer) : 0;
}

bool EditParty(QWidget* parent, const Session& session, int idCliFor)
{
    return g_functions.edit ? g_functions.edit(parent, session, idCliFor) : false;
}

}
