#pragma once
#include <vector>

// The ribbon, declared once: its categories in order, each command with its
// group, id, text and shortcut. The main frame builds its ribbon from this.
namespace ribbon {

enum Flags : int {
    Plain = 0,
    Check = 1,     // a check button (filters, pane toggles, modes)
    SubItem = 2,   // listed in the menu of the button before it
};

struct Command {
    int category;          // index into categories()
    const char* group;
    int id;
    const char* symbol;
    const char* text;
    const char* shortcut;  // QKeySequence text; "Return" is left to the views
    int flags;
};

struct MenuItem {
    int id;               // 0: a separator
    const char* symbol;
    const char* text;
};

// "Warehouse", "Movements / Invoices", "Other Invoices", "Orders", "Registry", "Diary".
const std::vector<const char*>& categories();
const std::vector<Command>& commands();
// The application ("File") button's menu.
const std::vector<MenuItem>& applicationMenu();
// The style menu: the visual styles 215 to 219.
const std::vector<MenuItem>& styleMenu();

}
