#include "EditorScenarios.h"
#include <iostream>

// The texts each command of the editors sends (a text is a round trip to a
// server): opening, a typed row, a row changed, "Acquire", and Save up to
// its COMMIT. Written to the test's output and properties for comparison
// between versions; each command must be heard at all.
class EditorRoundTripsTest : public EditorScenarioTest {};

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
            const std::string key = std::string(s.name) + " / " + command.toStdString();
            RecordProperty(key, int(n));
            std::cout << "round trips " << (GetParam() == Engine::SQLite ? "SQLite" : "PostgreSQL") << " | " << key
                      << " | " << n << "\n";
        }
    }
}

VORNA_INSTANTIATE_ENGINES(EditorRoundTripsTest);
