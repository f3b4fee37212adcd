#include "EditorScenarios.h"
#include <QtCore/QScopeGuard>

// Inside the transaction an editor holds while the user works, on the
// server: every statement runs under a savepoint, and any one of them
// refused (as a statement timeout stops it) leaves the transaction usable,
// the user's work done again where it was refused, and the document stored
// once and whole.
class EditorStatementsTest : public EditorScenarioTest {
protected:
    void SetUp() override
    {
        if (GetParam() != Engine::PostgreSQL)
            GTEST_SKIP() << "SQLite undoes a failed statement alone by itself: no savepoint is taken there";
        EditorScenarioTest::SetUp();
    }
    static QString described(const Outcome& o)
    {
        QStringList parts;
        if (!o.problems.isEmpty())
            parts << QStringLiteral("the user's work: ") + o.problems.join(QStringLiteral("; "));
        if (!o.shown.isEmpty())
            parts << QStringLiteral("messages: ") + o.shown.join(QStringLiteral(" | "));
        return parts.join(QStringLiteral("\n    "));
    }
};

TEST_P(EditorStatementsTest, NoStatementOfAnEditorRunsWithoutASavepoint)
{
    int pass = 0;
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Outcome o = runScenario(s, ++pass);
        EXPECT_TRUE(o.problems.isEmpty()) << described(o).toStdString();
        EXPECT_TRUE(o.faults.isEmpty()) << o.faults.join(QLatin1Char('\n')).toStdString();
        const int inside = int(std::count_if(o.texts.begin(), o.texts.end(), [](const auto& t) { return t.inTransaction; }));
        EXPECT_GT(inside, 10) << "the editor's statements were not heard";
    }
}

TEST_P(EditorStatementsTest, AnyStatementRefusedLeavesTheEditorUsableAndTheDocumentStoredOnceAndWhole)
{
    int pass = 0;
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        // The user's work as it goes when nothing is refused, and how many
        // statements it runs inside the editor's transaction.
        int statements = 0;
        const Outcome clean = runScenario(s, ++pass, [&](editorscenarios::StatementLog& log) {
            RefuseStatementsForTest([&log, &statements](const QString&) {
                if (log.onOwnThread() && log.inTransaction())
                    ++statements;
                return false;
            });
            return [] { RefuseStatementsForTest(nullptr); };
        });
        ASSERT_TRUE(clean.problems.isEmpty()) << described(clean).toStdString();
        ASSERT_GT(statements, 10);
        QStringList broken;
        for (int n = 1; n <= statements; ++n) {
            int seen = 0;
            QString refused, during;
            const Outcome o = runScenario(s, ++pass, [&](editorscenarios::StatementLog& log) {
                RefuseStatementsForTest(
                    [&log, &seen, &refused, &during, n](const QString& sql) {
                        if (!log.onOwnThread() || !log.inTransaction() || ++seen != n)
                            return false;
                        refused = sql;
                        during = log.command();
                        return true;
                    },
                    DbFailure::Cancelled);
                return [] { RefuseStatementsForTest(nullptr); };
            });
            QStringList wrong = differences(clean.change, o.change);
            for (const char* loose : {"rows of no movement", "rows of no order", "rows of no invoice"})
                if (o.after.at(QLatin1String(loose)).toDouble() != 0)
                    wrong << QStringLiteral("%1: %2 left").arg(QLatin1String(loose), o.after.at(QLatin1String(loose)).toString());
            if (!wrong.isEmpty() || !o.problems.isEmpty())
                broken << QStringLiteral("statement %1 (%2) refused: %3\n    %4\n    %5")
                              .arg(n)
                              .arg(during, refused, wrong.join(QStringLiteral("; ")), described(o));
        }
        EXPECT_TRUE(broken.isEmpty()) << broken.size() << " of " << statements << " refusals broke the work:\n"
                                      << broken.join(QLatin1Char('\n')).toStdString();
    }
}

VORNA_INSTANTIATE_ENGINES(EditorStatementsTest);
