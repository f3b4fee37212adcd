/*
 * Keeps the locale that formatting asks for: the pinned one while a pin holds, else the system
 * locale. One mutex guards the flag and the stored locale; Pinned saves both, pins, and on
 * destruction restores the earlier pin or unpins.
 */
#include "LocaleProvider.h"
#include <mutex>

namespace {
std::mutex g_mutex;
bool g_pinned = false;
QLocale& pinnedLocale()
{
    static QLocale locale = QLocale::c();
    return locale;
}
}

namespace LocaleProvider {
QLocale current()
{
    std::lock_guard lock(g_mutex);
    return g_pinned ? pinnedLocale() : QLocale::system();
}

void pin(const QLocale& locale)
{
    std::lock_guard lock(g_mutex);
    pinnedLocale() = locale;
    g_pinned = true;
}

void unpin()
{
    std::lock_guard lock(g_mutex);
    g_pinned = false;
}

Pinned::Pinned(const QLocale& locale)
{
    {
        std::lock_guard lock(g_mutex);
        m_wasPinned = g_pinned;
        m_previous = pinnedLocale();
    }
    pin(locale);
}

Pinned::~Pinned()
{
    if (m_wasPinned)
        pin(m_previous);
    else
        unpin();
}
}
