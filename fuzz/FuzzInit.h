#pragma once
#include <QtCore/QString>
#include <cstdio>
#include <cstdlib>

// What every harness shares: a QCoreApplication, the settings in a private
// folder and held in memory (one profile batch open for the whole run, so a
// company format set per input never reaches a disk), set up once from
// LLVMFuzzerInitialize.

// A property that does not hold: says which and with what, then aborts so
// libFuzzer keeps the input.
[[noreturn]] inline void FuzzFail(const char* property, const QString& detail = {})
{
    // Long enough to tell, short enough for a log line.
    const QString shown = detail.size() > 600 ? detail.left(600) + QStringLiteral("...") : detail;
    std::fprintf(stderr, "\nPROPERTY FAILED: %s\n%s\n", property, shown.toUtf8().constData());
    std::abort();
}
#define FUZZ_CHECK(cond, detail) \
    do { if (!(cond)) FuzzFail(#cond, (detail)); } while (0)
