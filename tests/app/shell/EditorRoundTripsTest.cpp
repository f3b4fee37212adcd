#include "EditorScenarios.h"
#include <iostream>

// The texts each command of the editors sends (a text is a round trip to a
// server): opening, a typed row, a row changed, "Acquire", and Save up to
// its COMMIT. Written to the test's output and properties for comparison
// between versions; none takes more than its bound.
class EditorRoundTripsTest : public EditorScenarioTest {};

namespace {
// The most texts each command may send: a typed row, a row changed, a Save
// and "Acquire" no more than they took before reads gave back their
// failures; an opening no more than one more than before every statement of
// an editor's transaction got a savepoint of its own.
struct Bound {
    const char* scenario;
    const char* command;
    int sqlite, server;
};
const Bound kBounds[] = {
    {"new sale", "open new", 17, 18},        {"new sale", "typed row", 10, 8},
    {"new sale", "row change", 22, 17},      {"new sale", "Save", 11, 13},
    {"stored sale", "open stored", 20, 26},  {"stored sale", "typed row", 10, 8},
    {"stored sale", "row change", 22, 17},   {"stored sale", "Save", 14, 15},
    {"new load", "open new", 15, 16},        {"new load", "typed row", 9, 7},
    {"new load", "Save", 11, 13},
    {"new order", "open new", 17, 24},       {"new order", "typed row", 11, 11},
    {"new order", "row change", 10, 11},     {"new order", "Save", 9, 10},
    {"stored order", "open stored", 20, 31}, {"stored order", "typed row", 11, 11},
    {"stored order", "row change", 10, 11},  {"stored order", "Save", 7, 8},
    {"new invoice", "open new", 5, 6},       {"new invoice", "typed row", 3, 2},
    {"new invoice", "row change", 4, 3},     {"new invoice", "Acquire", 8, 7},
    {"new invoice", "Save", 8, 10},
    {"stored invoice", "open stored", 11, 16}, {"stored invoice", "typed row", 3, 2},
    {"stored invoice", "row change", 4, 3},  {"stored invoice", "Save", 8, 8},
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
            bool bounded = false;
            for (const Bound& b : kBounds)
                if (QLatin1String(b.scenario) == QLatin1String(s.name) && QLatin1String(b.command) == command) {
                    bounded = true;
                    EXPECT_LE(n, GetParam() == Engine::SQLite ? b.sqlite : b.server) << command.toStdString();
                }
            EXPECT_TRUE(bounded) << command.toStdString() << " has no bound";
            if (qEnvironmentVariableIsSet("VORNA_ROUNDTRIP_TEXTS"))
                for (const auto& t : o.texts)
                    if (t.command == command)
                        std::cout << "  " << command.toStdString() << ": " << t.sql.left(140).toStdString() << "\n";
            const std::string key = std::string(s.name) + " / " + command.toStdString();
            RecordProperty(key, int(n));
            std::cout << "round trips " << (GetParam() == Engine::SQLite ? "SQLite" : "PostgreSQL") << " | " << key
                      << " | " << n << "\n";
        }
    }
}

VORNA_INSTANTIATE_ENGINES(EditorRoundTripsTest);
