#pragma once
#include <functional>

// State of one command as the window that handles it sees it. A command that
// no window handles stays disabled.
struct CCmdUI {
    int id = 0;
    bool handled = false;
    bool enabled = false;
    bool checked = false;
    bool checkable = false;
    void Enable(bool on = true) { handled = true; enabled = on; }
    void SetCheck(bool on) { checkable = true; checked = on; }
};

// A command handled by the application object (company data, connection
// data, about box, ...). update may be empty: then the command is enabled.
struct AppCommand {
    std::function<void()> run;
    std::function<void(CCmdUI&)> update;
};
