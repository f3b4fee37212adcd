/*
 * Reads the event clock from a replaceable source, falling back to steady_clock milliseconds, and
 * marks a key as fast when it follows the previous key by under kReaderKeyGapMs.
 */
#include "ReaderBurst.h"
#include <chrono>

namespace eventclock {
namespace {
Source& source()
{
    static Source s;
    return s;
}
}

qint64 now()
{
    if (const Source& s = source())
        return s();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Source setSource(Source s)
{
    Source previous = std::move(source());
    source() = std::move(s);
    return previous;
}
}

bool ReaderBurst::key()
{
    const qint64 t = eventclock::now();
    // The first key has no previous one, so it is never fast; a gap of exactly 30 ms is not fast
    // either.
    const bool fast = m_lastKey && t - *m_lastKey < kReaderKeyGapMs;
    m_lastKey = t;
    return fast;
}
