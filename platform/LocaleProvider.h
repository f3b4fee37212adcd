#pragma once
#include <QtCore/QLocale>

// The user's locale for display and entry of numbers, amounts and dates.
// Everything that formats for the user asks here, so tests can pin a locale.
namespace LocaleProvider {
QLocale current();               // the pinned locale, else QLocale::system()
void pin(const QLocale& locale); // from now on current() returns this one
void unpin();

// Pins a locale for the lifetime of the object and restores the previous state.
class Pinned {
public:
    explicit Pinned(const QLocale& locale);
    ~Pinned();
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    bool m_wasPinned;
    QLocale m_previous;
};
}
