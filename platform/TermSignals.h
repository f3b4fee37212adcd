#pragma once
#include <functional>

// The end of a session (a desktop log-out sends SIGTERM, Ctrl+C in a terminal
// SIGINT) reaches the program as an ordinary event: the signal handler only
// writes to a pipe, and the event loop then calls onSignal with the signal's
// number. A second signal of the same kind ends the program at once, in case
// the clean shutdown itself hangs. Call once, after the application object
// exists; false when the signals could not be caught.
namespace termsignals {
bool watch(std::function<void(int signal)> onSignal);
}
