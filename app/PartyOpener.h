#pragma once
#include <functional>

class QWidget;
class Session;

// The registry's record dialog as the other subsystems reach it: the shell
// registers the registry's functions once at start-up, so an editor that lets
// the user create or change a customer or supplier never includes the registry.
// Both work on the session they are given, inside whatever transaction it
// holds, and report a failed write themselves.
namespace partyopener {

struct Functions {
    // Runs the dialog for a new customer (or supplier) and inserts it on Save;
    // the new key, or 0 when cancelled or not stored.
    std::function<int(QWidget* parent, const Session& session, bool customer)> create;
    // Runs the dialog on a stored party and updates it on Save; true when stored.
    std::function<bool(QWidget* parent, const Session& session, int idCliFor)> edit;
};

// Replaces the registered functions; returns the previous ones.
Functions Register(Functions f);
bool IsRegistered();
int NewParty(QWidget* parent, const Session& session, bool customer);
bool EditParty(QWidget* parent, const Session& session, int idCliFor);

}
