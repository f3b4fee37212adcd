/*
 * Holds one process-wide dialog opener; the setter replaces it, and the runner calls it or returns
 * false when none is set.
 */
#include "SerialCodes.h"

namespace serialcodes {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}
}

void SetSerialCodesOpener(Opener o)
{
    opener() = std::move(o);
}

bool HasSerialCodesOpener()
{
    return bool(opener());
}

bool RunSerialCodesDialog(Request& request)
{
    return opener() ? opener()(request) : false;
}
}
