#include "EditorScenarios.h"
#include "ToldCause.h"

// Inside the transaction an editor holds while the user works any one
// statement refused (another program's lock past the wait, or the server's
// statement timeout) leaves the transaction usable, the user's work done
// again where it was refused, the document stored once and whole, and is
// told with its cause wherever it changed what happened. On the server every
// statement runs under a savepoint; SQLite undoes a failed statement alone.
class EditorStatementsTest : public EditorScenarioTest {
protected:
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
    // What a refusal changed for the user: steps done again, or messages
    // the run without it does not show.
    static QStringList unlike(const Outcome& clean, const Outcome& o)
    {
        QStringList extra = o.shown;
        for (const QString& m : clean.shown)
            extra.removeOne(m);
        return extra;
    }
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
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "SQLite undoes a failed statement alone by itself: no savepoint is taken there";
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

// Each statement of the editor's transaction refused in turn, busy and
// stopped, in a run of its own of the whole scenario.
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
        for (DbFailure kind : {DbFailure::Busy, DbFailure::Cancelled}) {
            const char* kindName = kind == DbFailure::Busy ? "busy" : "stopped";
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
                        kind);
                    return [] { RefuseStatementsForTest(nullptr); };
                });
                QStringList wrong = differences(clean.change, o.change);
                for (const char* loose : {"rows of no movement", "rows of no order", "rows of no invoice"})
                    if (o.after.at(QLatin1String(loose)).toDouble() != 0)
                        wrong << QStringLiteral("%1: %2 left").arg(QLatin1String(loose), o.after.at(QLatin1String(loose)).toString());
                // A refusal that made the user do a step again, or showed
                // anything, is told with its cause.
                const QStringList extra = unlike(clean, o);
                if ((o.tries > clean.tries || !extra.isEmpty())
                    && std::none_of(extra.begin(), extra.end(), [kind](const QString& m) { return TellsCause(m, kind); }))
                    wrong << QStringLiteral("not told with its cause (%1 steps, %2 without the refusal)").arg(o.tries).arg(clean.tries);
                if (!wrong.isEmpty() || !o.problems.isEmpty())
                    broken << QStringLiteral("statement %1 (%2) refused %3: %4: %5\n    %6")
                                  .arg(n)
                                  .arg(during, QLatin1String(kindName), refused, wrong.join(QStringLiteral("; ")), described(o));
            }
        }
        EXPECT_TRUE(broken.isEmpty()) << broken.size() << " of " << 2 * statements << " refusals broke the work:\n"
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
