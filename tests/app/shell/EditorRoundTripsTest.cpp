#include "EditorScenarios.h"
#include <iostream>

// The texts each command of the editors sends (a text is a round trip to a
// server): opening, a typed row, a row changed, "Acquire", and Save up to
// its COMMIT. Written to the test's output and properties for comparison
// between versions; a typed row, a Save and "Acquire" take no more than
// they did before.
class EditorRoundTripsTest : public EditorScenarioTest {};

namespace {
// The texts a typed row, a Save and "Acquire" sent in these scenarios
// before every statement of an editor's transaction got a savepoint of its
// own: none may take more.
struct Before {
    const char* scenario;
    const char* command;
    int sqlite, server;
};
const Before kBefore[] = {
    {"new sale", "typed row", 11, 11},      {"new sale", "Save", 12, 15},
    {"stored sale", "typed row", 11, 11},   {"stored sale", "Save", 14, 16},
    {"new load", "typed row", 10, 10},      {"new load", "Save", 12, 15},
    {"new order", "typed row", 11, 14},     {"new order", "Save", 9, 11},
    {"stored order", "typed row", 11, 14},  {"stored order", "Save", 7, 9},
    {"new invoice", "typed row", 3, 3},     {"new invoice", "Acquire", 8, 8},
    {"new invoice", "Save", 8, 10},         {"stored invoice", "typed row", 3, 3},
    {"stored invoice", "Save", 8, 9},
};
}

TEST_P(EditorRoundTripsTest, EachCommandOfTheEditorsIsCounted)
{
    const QStringList commands{QStringLiteral("open new"), QStringLiteral("open stored"), QStringLiteral("typed row"),
                               QStringLiteral("row change"), QStringLiteral("Acquire"), QStringLiteral("Save")};
    int pass = 0;
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Outcome o = runScenario(s, ++pass);
        EXPECT_TRUE(o.problems.isEmpty()) << o.problems.join(QStringLiteral("; ")).toStdString() << "\n"
                                          << o.shown.join(QStringLiteral(" | ")).toStdString();
        for (const QString& command : commands) {
            const bool save = command == QLatin1String("Save");
            const auto n = std::count_if(o.texts.begin(), o.texts.end(), [&](const editorscenarios::SentText& t) {
                return t.command == command && (!save || t.inTransaction);
            });
            const bool offered = std::any_of(o.texts.begin(), o.texts.end(),
                                             [&](const editorscenarios::SentText& t) { return t.command == command; });
            if (!offered)
                continue;
            EXPECT_GT(n, 0) << command.toStdString();
            for (const Before& b : kBefore)
                if (QLatin1String(b.scenario) == QLatin1String(s.name) && QLatin1String(b.command) == command)
                    EXPECT_LE(n, GetParam() == Engine::SQLite ? b.sqlite : b.server) << command.toStdString();
            const std::string key = std::string(s.name) + " / " + command.toStdString();
            RecordProperty(key, int(n));
            std::cout << "round trips " << (GetParam() == Engine::SQLite ? "SQLite" : "PostgreSQL") << " | " << key
                      << " | " << n << "\n";
        }
    }
}

VORNA_INSTANTIATE_ENGINES(EditorRoundTripsTest);
