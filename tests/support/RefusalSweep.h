#pragma once
#include "Database.h"
#include <QtCore/QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

// One command run as it is, then again with each statement it sends refused
// in turn, busy and then stopped by the server. A refused run that ends
// otherwise than the plain one tells the cause once (a message, or in place
// of what it could not read), shows no message the plain run does not, and
// passes `more` (what it stored or printed). Outcome has the lists
// `messages` and `shown`, and ==.
template <class Outcome>
void SweepRefusals(const char* name,
                   const std::function<Outcome(const std::function<bool(const QString&)>&, DbFailure)>& run,
                   const std::function<void(const Outcome& plain, const Outcome& refused)>& more)
{
    std::atomic<int> statements = 0;
    const Outcome plain = run([&](const QString&) { ++statements; return false; }, DbFailure::Busy);
    ASSERT_GT(statements, 0) << name;
    for (const DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
        const QString cause = kind == DbFailure::Busy ? QStringLiteral("in use by another user or program")
                                                      : QStringLiteral("canceling statement due to statement timeout");
        for (int nth = 1; nth <= statements; ++nth) {
            SCOPED_TRACE(testing::Message() << name << ", statement " << nth << " of " << int(statements)
                                            << (kind == DbFailure::Busy ? ", busy" : ", stopped"));
            const Outcome o = run([nth, seen = 0](const QString&) mutable { return ++seen == nth; }, kind);
            if (o == plain)
                continue;
            const auto mentions = [&](const QStringList& l) { return int(l.filter(cause).size()); };
            const int toldByMessage = mentions(o.messages);
            EXPECT_LE(toldByMessage, 1) << o.messages.join(u'\n').toStdString();
            EXPECT_GE(toldByMessage + mentions(o.shown), 1)
                << "a different outcome, not told:\n" << o.messages.join(u'\n').toStdString() << "\n"
                << o.shown.join(u'\n').toStdString();
            // No other message than those of the plain run: no "not found", no "nothing to print".
            for (const QString& m : o.messages)
                EXPECT_TRUE(m.contains(cause) || plain.messages.contains(m)) << m.toStdString();
            more(plain, o);
        }
    }
}
