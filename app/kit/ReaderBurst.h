#pragma once
#include <QtCore/QtGlobal>
#include <functional>
#include <optional>

// The clock read where behaviour depends on the time between two events, in
// milliseconds on a steady clock. Tests put their own in place, so they state
// the timings they mean instead of depending on how fast the machine runs.
namespace eventclock {
using Source = std::function<qint64()>;
qint64 now();
// Puts a clock in place of the steady one (an empty source brings the steady
// one back); returns the one it replaced.
Source setSource(Source source);
}

// Tells a keyboard-wedge reader's burst from a person's typing: a reader sends
// the keys of a code faster than anyone types.
class ReaderBurst {
public:
    static constexpr qint64 kReaderKeyGapMs = 30;
    // Takes a key as it arrives; true when it followed the previous one within
    // kReaderKeyGapMs.
    bool key();

private:
    std::optional<qint64> m_lastKey;
};
