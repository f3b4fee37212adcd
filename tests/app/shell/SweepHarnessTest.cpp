#include "CommandSweep.h"
#include "CommandIds.h"

// The sweep proves itself: small commands of the test's own, one that takes
// a read that failed for a read that found nothing, one that goes on to
// write after it, one that tells the failure twice, and one that does
// everything right. Only the right one passes.
class SweepHarnessTest : public SweepTest {
protected:
    enum class Fault { None, TakenAsNothing, WritesAnyway, ToldTwice, ToldWithoutCause };
    // Counts the items of a category and stores the count as the spare
    // item's minimum stock, saying what it stored.
    static sweep::UserCommand counting(Fault fault)
    {
        return {QStringLiteral("count"), [](sweep::User& r) { r.show(VIEW_ARTICOLI); },
                [fault](sweep::User&) {
                    const Session& s = theApp.m_session;
                    Command read(s);
                    int count = 0;
                    const bool ok = read.open(QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE IDCategoria IS NOT NULL"))
                        && read.moveFirst();
                    if (ok)
                        count = read.value(1).toInt();
                    if (!ok && fault != Fault::TakenAsNothing && fault != Fault::WritesAnyway) {
                        const QString text = fault == Fault::ToldWithoutCause
                                                 ? QStringLiteral("Unable to count the items!")
                                                 : DatabaseFailureText(QStringLiteral("Unable to count the items!"));
                        ShowMessage(text, MsgIcon::Warning);
                        if (fault == Fault::ToldTwice)
                            ShowMessage(text, MsgIcon::Warning);
                        return;
                    }
                    Command write(s);
                    if (!write.execute(QStringLiteral("UPDATE Articoli SET ScortaMin = ? WHERE Matricola = 'SPARE'"), {count})) {
                        ShowMessage(DatabaseFailureText(QStringLiteral("Unable to store the count!")), MsgIcon::Warning);
                        return;
                    }
                    ShowMessage(QStringLiteral("%1 items counted.").arg(count), MsgIcon::Information);
                }};
    }
    QStringList kindsOf(const std::vector<sweep::Finding>& found)
    {
        QStringList out;
        for (const sweep::Finding& f : found)
            out << f.kind + u' ' + f.statement.left(12) + u' ' + f.what.front();
        return out;
    }
};

TEST_P(SweepHarnessTest, ACommandThatTellsEachFailureOnceAndStopsPasses)
{
    int refusals = 0;
    const auto found = findingsOf(counting(Fault::None), &refusals);
    EXPECT_TRUE(found.empty()) << kindsOf(found).join(u'\n').toStdString();
    // The read and the write, each refused busy and stopped.
    EXPECT_EQ(refusals, 4);
}

TEST_P(SweepHarnessTest, AFailedReadTakenAsNothingIsFound)
{
    const auto found = findingsOf(counting(Fault::TakenAsNothing));
    // The read refused: "0 items counted." stored and said, for each kind.
    ASSERT_EQ(found.size(), 2u) << kindsOf(found).join(u'\n').toStdString();
    for (const sweep::Finding& f : found) {
        EXPECT_TRUE(f.statement.startsWith(QLatin1String("SELECT COUNT(*)")));
        EXPECT_EQ(f.what.front(), QStringLiteral("not told"));
        EXPECT_TRUE(f.what.join(u'\n').contains(QLatin1String("data changed: Articoli")));
        EXPECT_TRUE(f.what.join(u'\n').contains(QLatin1String("also said \"0 items counted.\"")));
    }
}

TEST_P(SweepHarnessTest, AFailureToldTwiceOrWithoutItsCauseIsFound)
{
    for (Fault fault : {Fault::ToldTwice, Fault::ToldWithoutCause}) {
        const auto found = findingsOf(counting(fault));
        ASSERT_EQ(found.size(), 2u) << kindsOf(found).join(u'\n').toStdString();
        for (const sweep::Finding& f : found)
            EXPECT_EQ(f.what.front(), fault == Fault::ToldTwice ? QStringLiteral("told 2 times") : QStringLiteral("not told"));
    }
}

// What a list shows is part of what a command leaves: an Update whose read
// fails must say so, and the lists do.
TEST_P(SweepHarnessTest, AListReadAgainIsSweptThroughTheWindow)
{
    int refusals = 0;
    const auto found = findingsOf({QStringLiteral("items: Update"), [](sweep::User& r) { r.show(VIEW_ARTICOLI); },
                                   [](sweep::User& r) { r.command(ID_UPDATE); }},
                                  &refusals);
    EXPECT_GE(refusals, 2);
    EXPECT_FALSE(lastStatements.isEmpty());
    for (const sweep::Finding& f : found)
        EXPECT_NE(f.what.front(), QStringLiteral("not told")) << f.statement.toStdString();
}

VORNA_INSTANTIATE_ENGINES(SweepHarnessTest);
