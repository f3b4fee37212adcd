#pragma once

class QWidget;

// Where the start-up time goes. With VORNA_TRACE set, each step prints to
// stderr the milliseconds since main() began and the resident memory:
//
//   vorna-trace   412.3 ms   58.2 MB  items list: 100000 rows read
//
// VORNA_TRACE=1 traces; "quit" also ends the program at its first idle
// moment after the window was painted; "view=N" (with or without quit)
// shows view N at that moment and traces its own first idle after paint.
// Work that goes on after the first paint (the items list filled once read)
// holds both until it is done.
namespace starttrace {

bool enabled();
// Marks the start of main(); the first step also does.
void begin();
void step(const char* what);
void step(const char* what, long long count);
// The resident set size from /proc/self/status, in kB (0 when unreadable).
long long residentKb();

// Traces the window's first paint and the first idle moment after it, then
// does what VORNA_TRACE asks; showView switches the frame to a view.
void watchFirstPaint(QWidget* window, void (*showView)(int view));
// Start-up work left for after the first paint begins and ends.
void hold();
void release();

}
