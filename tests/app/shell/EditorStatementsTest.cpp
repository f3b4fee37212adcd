#include "EditorScenarios.h"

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
    void sweep(const char* editor);
};

// The tracer itself: the savepoints open are followed from the texts sent,
// as the server follows them.
TEST(EditorStatementTracer, FollowsTheSavepointsFromTheTextsAlone)
{
    struct Case {
        const char* name;
        QStringList texts;   // the last is the statement looked at
        bool covered;
    };
    const Case cases[] = {
        {"no savepoint", {"BEGIN", "SELECT 1"}, false},
        {"one open", {"BEGIN", "SAVEPOINT a", "SELECT 1"}, true},
        {"released", {"BEGIN", "SAVEPOINT a", "RELEASE SAVEPOINT a", "SELECT 1"}, false},
        {"a release ends those made after it", {"BEGIN", "SAVEPOINT a", "SAVEPOINT b", "RELEASE SAVEPOINT a", "SELECT 1"}, false},
        {"released and made in one text", {"BEGIN", "SAVEPOINT a", "RELEASE SAVEPOINT a; SAVEPOINT b", "SELECT 1"}, true},
        {"undone and released", {"BEGIN", "SAVEPOINT a", "ROLLBACK TO SAVEPOINT a; RELEASE SAVEPOINT a", "SELECT 1"}, false},
        {"undone, kept", {"BEGIN", "SAVEPOINT a", "ROLLBACK TO SAVEPOINT a", "SELECT 1"}, true},
        {"the same name twice", {"BEGIN", "SAVEPOINT a", "SAVEPOINT a", "RELEASE SAVEPOINT a", "SELECT 1"}, true},
        {"a commit ends them all", {"BEGIN", "SAVEPOINT a", "COMMIT", "BEGIN", "SELECT 1"}, false},
        {"outside a transaction", {"BEGIN", "COMMIT", "SELECT 1"}, true},
    };
    for (const Case& c : cases) {
        editorscenarios::StatementLog log;
        for (const QString& t : c.texts)
            NoteStatement(t);
        EXPECT_EQ(log.faults.isEmpty(), c.covered) << c.name << ": " << log.faults.join(QLatin1Char('\n')).toStdString();
    }
    editorscenarios::StatementLog log;
    for (const char* t : {"BEGIN", "RELEASE SAVEPOINT x"})
        NoteStatement(QString::fromLatin1(t));
    EXPECT_EQ(log.faults, QStringList{QStringLiteral(": names no open savepoint: RELEASE SAVEPOINT x")});
}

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

// Each statement of the editor's transaction refused in turn, in a run of
// its own of the whole scenario.
void EditorStatementsTest::sweep(const char* editor)
{
    int pass = 0;
    for (const Scenario& s : scenarios()) {
        if (qstrcmp(s.editor, editor) != 0)
            continue;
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

TEST_P(EditorStatementsTest, AnyStatementOfTheMovementEditorRefusedLeavesItsWorkStoredOnceAndWhole)
{
    sweep("movement");
}

TEST_P(EditorStatementsTest, AnyStatementOfTheOrderEditorRefusedLeavesItsWorkStoredOnceAndWhole)
{
    sweep("order");
}

TEST_P(EditorStatementsTest, AnyStatementOfTheInvoiceEditorRefusedLeavesItsWorkStoredOnceAndWhole)
{
    sweep("invoice");
}

VORNA_INSTANTIATE_ENGINES(EditorStatementsTest);
