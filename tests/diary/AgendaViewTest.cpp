#include "AgendaView.h"
#include "AppDialog.h"
#include "CalAppBar.h"
#include "CommandIds.h"
#include "DbFixture.h"
#include "AppContext.h"
#include "ModalHelper.h"
#include "Typing.h"
#include "RefusalSweep.h"
#include <QtCore/QScopeGuard>
#include <QtGui/QTextCharFormat>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTime(y, mo, d, h, mi, s); }
}

// The day page on an open database, driven with the mouse and the keys.
class AgendaViewTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(App().m_dataSource.openFromInitializationString(m_db->connectionString()));
        ASSERT_TRUE(App().m_session.open(App().m_dataSource));
        // "Now" is another day, so the page does not scroll to the current hour.
        CAgendaView::s_now = [] { return QDateTime(QDate(2015, 4, 20), QTime(12, 0)); };
        CAgendaView::s_runDialog = [this](CAppDialog& d) {
            proposed.push_back({d.m_dtStart.toSqlText(), d.m_dtEnd.toSqlText()});
            d.m_strOggetto = QStringLiteral("Visit");
            d.m_strDescrizione = QStringLiteral("Bring the samples");
            return answer;
        };
        view = std::make_unique<CAgendaView>();
        view->resize(800, 600);
        view->show();
        view->LoadDay(QDate(2015, 4, 7));
        view->setScrollPos(0);
    }
    void TearDown() override
    {
        view.reset();
        CAgendaView::s_runDialog = nullptr;
        CAgendaView::s_now = nullptr;
        App().ReleaseConnection();
        EngineTest::TearDown();
    }
    // The middle of a row, in page coordinates.
    QPoint row(int r) const { return QPoint(200, 80 + 20 * r + 10 - view->scrollPos()); }
    int entries() { return scalar("SELECT COUNT(*) FROM Scadenze").toInt(); }

    std::unique_ptr<CAgendaView> view;
    std::vector<std::pair<QString, QString>> proposed;
    bool answer = true;
};

TEST_P(AgendaViewTest, DraggedRowsProposeTheirSpanAndTheEntryIsSaved)
{
    QTest::mousePress(view->page(), Qt::LeftButton, {}, row(4));
    QTest::mouseMove(view->page(), row(2));
    QTest::mouseRelease(view->page(), Qt::LeftButton, {}, row(2));
    view->OnCommand(ID_NEW_SCADENZA);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].first, QStringLiteral("2015-04-07 01:00:00"));
    EXPECT_EQ(proposed[0].second, QStringLiteral("2015-04-07 02:30:00"));
    EXPECT_EQ(scalar("SELECT Oggetto FROM Scadenze WHERE DataInit = ?", {dt(2015, 4, 7, 1)}).toString(),
              QStringLiteral("Visit"));
    ASSERT_EQ(view->day().entries().size(), 1u);
    EXPECT_GT(view->day().entries()[0].key, 0);

    // Cancelled: nothing is written.
    answer = false;
    view->OnCommand(ID_NEW_SCADENZA);
    EXPECT_EQ(entries(), 1);
}

TEST_P(AgendaViewTest, ANewEntryOutsideTheVisibleHoursScrollsIntoSight)
{
    DateTime start = dt(2015, 4, 7, 20, 0);
    CAgendaView::s_runDialog = [&](CAppDialog& d) {
        // The user moves the proposed time to the evening, below the part in sight.
        d.m_dtStart = start;
        d.m_dtEnd = start.addDays(30.0 / 1440.0);
        d.m_strOggetto = QStringLiteral("Late");
        d.m_strDescrizione = QStringLiteral("Closing");
        return true;
    };
    ASSERT_EQ(view->scrollPos(), 0);
    ASSERT_LT(view->page()->height(), 80 + 40 * 20);   // 20:00 is out of sight
    view->OnCommand(ID_NEW_SCADENZA);
    const int top = 80 + 40 * 20;
    EXPECT_GE(top, view->scrollPos() + 80);
    EXPECT_LE(top + 20, view->scrollPos() + view->page()->height());

    // Early in the morning again, from the evening.
    start = dt(2015, 4, 7, 0, 30);
    view->OnCommand(ID_NEW_SCADENZA);
    EXPECT_LE(view->scrollPos(), 80 + 20);
    // An entry of another day has no place on this page: the page stays.
    const int before = view->scrollPos();
    start = dt(2015, 4, 8, 20, 0);
    view->OnCommand(ID_NEW_SCADENZA);
    EXPECT_EQ(view->scrollPos(), before);
}

// Another program holds the diary while the user types an entry: Save is
// told busy once and the dialog stays on what was typed; Save again, once
// the program has let go, stores the entry once; Cancel stores nothing.
TEST_P(AgendaViewTest, ASaveAnotherProgramRefusesKeepsTheDialogToSaveAgain)
{
    CAgendaView::s_runDialog = nullptr;   // the dialog itself, driven as a user
    struct Case { const char* name; bool edit; bool saveAgain; };
    const Case cases[] = {
        {"new entry, saved again", false, true},
        {"new entry, given up", false, false},
        {"entry opened, saved again", true, true},
        {"entry opened, given up", true, false},
    };
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM Scadenze");
        if (c.edit)
            exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
                 {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
        view->OnCommand(ID_UPDATE);
        if (c.edit) {
            QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
            ASSERT_GT(view->day().selectedKey, 0);
        }
        // Another program: on SQLite a write transaction on the file, on the server the table held.
        DataSource ds;
        Session other;
        ASSERT_TRUE(ds.openFromInitializationString(cs) && other.open(ds));
        MessageRecorder messages;
        messages.whileShown([&](const MessageRecorder::Entry&) {
            if (c.saveAgain)
                other.abort();
        });
        bool stayed = false;
        auto armed = WhenModal<CAppDialog>([&](CAppDialog* d) {
            TypeOver(d->subjectEdit(), QStringLiteral("Visit"));
            TypeOver(d->descriptionEdit(), QStringLiteral("Bring the samples"));
            if (GetParam() == Engine::PostgreSQL) {
                EXPECT_TRUE(HoldServerTable(App().m_session, other, "scadenze"));
            } else {
                EXPECT_TRUE(Command(App().m_session).execute(QStringLiteral("PRAGMA busy_timeout = 300")));
                EXPECT_TRUE(other.startTransaction());
            }
            const auto button = [d](const char* text) {
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String(text))
                        return b;
                return static_cast<QPushButton*>(nullptr);
            };
            QTest::mouseClick(button("Save"), Qt::LeftButton);
            stayed = d->isVisible() && d->subjectEdit()->text() == QStringLiteral("Visit")
                     && d->descriptionEdit()->text() == QStringLiteral("Bring the samples");
            if (stayed)
                QTest::mouseClick(button(c.saveAgain ? "Save" : "Cancel"), Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        view->OnCommand(c.edit ? ID_OPEN_SCADENZA : ID_NEW_SCADENZA);
        other.abort();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(messages.texts(), QStringList{"The database is in use by another user or program; try again"});
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Scadenze WHERE Oggetto = 'Visit' AND "
                                                "Descrizione = 'Bring the samples'")),
                  c.saveAgain ? 1 : 0);
        EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Scadenze")), c.edit || c.saveAgain ? 1 : 0);
        // The page shows what is stored.
        ASSERT_EQ(view->day().entries().size(), c.edit || c.saveAgain ? 1u : 0u);
        if (!view->day().entries().empty())
            EXPECT_EQ(view->day().entries()[0].subject, c.saveAgain ? QStringLiteral("Visit") : QStringLiteral("Call"));
    }
}

// While another program holds the diary, deleting the selected entry is
// told busy once and leaves it in place (no read of the day meets the same
// lock to say so again); opening it, which the server refuses to read, says
// so rather than nothing. Once the program is done, the delete goes through.
TEST_P(AgendaViewTest, AnEntryAnotherProgramHoldsIsToldOnceOnDeleteAndOpen)
{
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    ASSERT_GT(view->day().selectedKey, 0);
    const QString cs = m_db->connectionString();
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(cs) && other.open(ds));
    if (GetParam() == Engine::PostgreSQL) {
        ASSERT_TRUE(HoldServerTable(App().m_session, other, "scadenze"));
    } else {
        ASSERT_TRUE(Command(App().m_session).execute(QStringLiteral("PRAGMA busy_timeout = 300")));
        ASSERT_TRUE(other.startTransaction());
    }
    const QString busy = QStringLiteral("The database is in use by another user or program; try again");
    {
        MessageRecorder messages;
        messages.answer(IDYES);
        view->OnCommand(ID_DEL_SCADENZA);
        EXPECT_EQ(messages.texts(), QStringList({"Do you want to permanently delete selected deadline?", busy}));
        EXPECT_EQ(view->day().entries().size(), 1u);
    }
    if (GetParam() == Engine::PostgreSQL) {
        // A file's write lock never stops a read.
        MessageRecorder messages;
        CAgendaView::s_runDialog = [](CAppDialog&) {
            ADD_FAILURE() << "no dialog for an entry that could not be read";
            return false;
        };
        view->OnCommand(ID_OPEN_SCADENZA);
        EXPECT_EQ(messages.texts(),
                  QStringList{"Unable to read the diary entry: the database is in use by another user or program"});
    }
    other.abort();
    MessageRecorder messages;
    messages.answer(IDYES);
    view->OnCommand(ID_DEL_SCADENZA);
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(view->day().entries().empty());
    EXPECT_EQ(entries(), 0);
}

// Another program holds the diary as the user saves an edited entry: told
// busy once, the dialog stays. The program then lets go, having deleted the
// entry: the next Save says the entry is gone, once, and the dialog closes
// with nothing stored under the deleted key; the page no longer shows it.
TEST_P(AgendaViewTest, AnEntryDeletedWhileItsSaveWaitedIsToldGoneOnce)
{
    CAgendaView::s_runDialog = nullptr;   // the dialog itself, driven as a user
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    const int key = view->day().selectedKey;
    ASSERT_GT(key, 0);
    const QString cs = m_db->connectionString();
    const QString busy = QStringLiteral("The database is in use by another user or program; try again");
    DataSource ds;
    Session other;
    ASSERT_TRUE(ds.openFromInitializationString(cs) && other.open(ds));
    MessageRecorder messages;
    messages.whileShown([&](const MessageRecorder::Entry& e) {
        if (e.text != busy)
            return;
        EXPECT_TRUE(Command(other).execute(QStringLiteral("DELETE FROM Scadenze WHERE IDScadenza = ?"), {key}));
        EXPECT_TRUE(other.commit());
    });
    int saves = 0;
    bool closed = false;
    auto armed = WhenModal<CAppDialog>([&](CAppDialog* d) {
        TypeOver(d->subjectEdit(), QStringLiteral("Visit"));
        if (GetParam() == Engine::PostgreSQL) {
            EXPECT_TRUE(HoldServerTable(App().m_session, other, "scadenze"));
        } else {
            EXPECT_TRUE(Command(App().m_session).execute(QStringLiteral("PRAGMA busy_timeout = 300")));
            EXPECT_TRUE(other.startTransaction());
        }
        QPushButton* save = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Save"))
                save = b;
        for (; saves < 4 && d->isVisible(); ++saves)
            QTest::mouseClick(save, Qt::LeftButton);
        closed = !d->isVisible();
        if (d->isVisible())
            d->reject();
    });
    view->OnCommand(ID_OPEN_SCADENZA);
    other.abort();
    EXPECT_TRUE(closed);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(messages.texts(),
              QStringList({busy, "Another user deleted this diary entry while it was being edited: the changes were "
                                 "not saved."}));
    EXPECT_EQ(CountApart(cs, QStringLiteral("SELECT COUNT(*) FROM Scadenze")), 0);
    EXPECT_TRUE(view->day().entries().empty());
}

// An entry another user deleted since the page was read: opening it says
// so, no dialog opens, and the page is read again without it.
TEST_P(AgendaViewTest, OpeningAnEntryAnotherUserDeletedSaysSoAndReadsTheDayAgain)
{
    CAgendaView::s_runDialog = [](CAppDialog&) {
        ADD_FAILURE() << "no dialog for an entry that is gone";
        return false;
    };
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    ASSERT_GT(view->day().selectedKey, 0);
    ASSERT_TRUE(Elsewhere(m_db->connectionString(), [](Session& s) {
                    return Command(s).execute(QStringLiteral("DELETE FROM Scadenze"));
                }).get());
    MessageRecorder messages;
    view->OnCommand(ID_OPEN_SCADENZA);
    EXPECT_EQ(messages.texts(), QStringList{"Another user deleted this diary entry meanwhile."});
    EXPECT_TRUE(view->day().entries().empty());
    EXPECT_EQ(view->day().selectedKey, -1);
}

// The day's read refused (the server stopped it) is told as such, although
// the calendar pane's read of the month ran after it and went through.
TEST_P(AgendaViewTest, AFailedDayIsToldByItsOwnFailure)
{
    CCalAppBar pane;
    view->m_pPaneList = pane.ListControl();
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("DataInit <= ?")); },
                            DbFailure::Cancelled);
    auto stop = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    MessageRecorder messages;
    view->OnCommand(ID_UPDATE);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(
        QStringLiteral("Unable to read the diary: the database server stopped the read")))
        << messages.texts()[0].toStdString();
    view->m_pPaneList = nullptr;
}

TEST_P(AgendaViewTest, TheLastRowMakesAnEntryVisibleOnBothDays)
{
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->day().anchorRow, 47);
    EXPECT_EQ(view->scrollPos(), view->scrollLimit());
    view->OnCommand(ID_NEW_SCADENZA);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].first, QStringLiteral("2015-04-07 23:30:00"));
    EXPECT_EQ(proposed[0].second, QStringLiteral("2015-04-08 00:00:00"));
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(view->day().entries().size(), 1u);
    view->LoadDay(QDate(2015, 4, 8));
    ASSERT_EQ(view->day().entries().size(), 1u);
    // It can be selected there too.
    view->setScrollPos(0);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, QPoint(100, 85));
    EXPECT_EQ(view->day().selectedKey, view->day().entries()[0].key);

    QTest::keyClick(view.get(), Qt::Key_PageUp);
    QTest::keyClick(view.get(), Qt::Key_Down);
    view->OnCommand(ID_NEW_SCADENZA);
    EXPECT_EQ(proposed.back().first, QStringLiteral("2015-04-08 00:30:00"));
}

TEST_P(AgendaViewTest, DoubleClickingTheBandMakesAnAllDayEntry)
{
    QTest::mouseDClick(view->page(), Qt::LeftButton, {}, QPoint(300, 60));
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].first, QStringLiteral("2015-04-07 00:00:00"));
    EXPECT_EQ(proposed[0].second, QStringLiteral("2015-04-07 23:59:59"));
    ASSERT_EQ(view->day().entries().size(), 1u);
    const auto& e = view->day().entries()[0];
    EXPECT_TRUE(view->day().GetAppuntamentoRect(e.key, e.start, e.end, 800, 0).allDay);
}

TEST_P(AgendaViewTest, OpenAndDeleteNeedASelectedEntry)
{
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    CCmdUI open{ID_OPEN_SCADENZA}, del{ID_DEL_SCADENZA};
    view->OnUpdateCommand(open);
    view->OnUpdateCommand(del);
    EXPECT_FALSE(open.enabled);
    EXPECT_FALSE(del.enabled);

    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    ASSERT_GT(view->day().selectedKey, 0);
    view->OnUpdateCommand(del);
    EXPECT_TRUE(del.enabled);

    // Open: the dialog shows the row, Save writes it back.
    view->OnCommand(ID_OPEN_SCADENZA);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].first, QStringLiteral("2015-04-07 10:00:00"));
    EXPECT_EQ(scalar("SELECT Oggetto FROM Scadenze").toString(), QStringLiteral("Visit"));

    MessageRecorder messages;
    messages.answer(IDNO);
    view->OnCommand(ID_DEL_SCADENZA);
    EXPECT_EQ(entries(), 1);
    messages.answer(IDYES);
    view->OnCommand(ID_DEL_SCADENZA);
    EXPECT_EQ(entries(), 0);
    EXPECT_TRUE(view->day().entries().empty());
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Do you want to permanently delete selected deadline?")));
}

TEST_P(AgendaViewTest, CalendarBoldsTheStartDaysAcrossAMonthBoundary)
{
    const struct { DateTime start, end; bool bold; } cases[] = {
        {dt(2015, 12, 30, 10), dt(2015, 12, 30, 11), true},    // December, shown before January
        {dt(2016, 1, 14, 10), dt(2016, 1, 14, 11), true},
        {dt(2016, 2, 20, 10), dt(2016, 2, 20, 11), false},     // not displayed
    };
    for (const auto& c : cases)
        exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Tipo) VALUES (?, ?, 'x', 0)", {c.start, c.end});
    CCalAppBar pane;
    pane.calendar()->setFirstDayOfWeek(Qt::Sunday);
    pane.calendar()->setCurrentPage(2016, 1);
    const auto range = pane.displayedRange();
    EXPECT_EQ(range.first, QDate(2015, 12, 27));
    EXPECT_EQ(range.second, QDate(2016, 2, 6));
    for (const auto& c : cases)
        EXPECT_EQ(pane.calendar()->dateTextFormat(c.start.date()).fontWeight() == QFont::Bold, c.bold)
            << c.start.toSqlText().toStdString();
    // An entry that ends after the last displayed day marks nothing.
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Tipo) VALUES (?, ?, 'x', 0)",
         {dt(2016, 2, 5, 10), dt(2016, 2, 8, 11)});
    pane.OnGetDayState();
    EXPECT_NE(pane.calendar()->dateTextFormat(QDate(2016, 2, 5)).fontWeight(), QFont::Bold);
}

TEST_P(AgendaViewTest, KeysThatMoveTheCalendarsDayShowItOnThePage)
{
    CCalAppBar pane;
    pane.m_pTargetView = view.get();
    pane.calendar()->setSelectedDate(QDate(2015, 4, 7));
    pane.show();
    auto* days = pane.calendar()->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    days->setFocus();
    const struct { Qt::Key key; QDate day; } steps[] = {
        {Qt::Key_Right, QDate(2015, 4, 8)},
        {Qt::Key_Down, QDate(2015, 4, 15)},
        {Qt::Key_Left, QDate(2015, 4, 14)},
        {Qt::Key_PageDown, QDate(2015, 5, 14)},   // the next month carries the selection along
    };
    for (const auto& s : steps) {
        const int loads = view->loadCount();
        QTest::keyClick(days, s.key);
        EXPECT_EQ(view->shownDay(), s.day) << s.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(view->loadCount(), loads + 1);
    }
}

namespace {
// What the calendar pane says under the calendar, when it says anything.
QString paneLine(const CCalAppBar& pane)
{
    for (const QLabel* l : pane.findChildren<QLabel*>())
        if (!l->isHidden() && l->text().startsWith(QStringLiteral("Unable to read")))
            return l->text();
    return {};
}
std::vector<QDate> boldDays(const CCalAppBar& pane, const QDate& from, const QDate& to)
{
    std::vector<QDate> out;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (pane.calendar()->dateTextFormat(d).fontWeight() == QFont::Bold)
            out.push_back(d);
    return out;
}
}

// The calendar's read of the days that hold an entry refused (another
// program, the server): no day is marked, none left from the month shown
// before, and the pane says why under the calendar, never a month that
// looks free. Read again once it can be, the marks are back and the line goes.
TEST_P(AgendaViewTest, TheCalendarSaysInPlaceWhenItsDaysCannotBeRead)
{
    for (const DateTime& start : {dt(2015, 4, 7, 10), dt(2015, 5, 12, 10)})
        exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Tipo) VALUES (?, ?, 'x', 0)",
             {start, start.addDays(1.0 / 24)});
    struct Case { const char* name; DbFailure kind; bool otherProgram; };
    std::vector<Case> cases{{"refused busy", DbFailure::Busy, false},
                            {"stopped by the server", DbFailure::Cancelled, false}};
    if (GetParam() == Engine::PostgreSQL)   // a file's write lock never stops a read
        cases.push_back({"the diary held by another program", DbFailure::Busy, true});
    const QString cs = m_db->connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalAppBar pane;
        pane.calendar()->setFirstDayOfWeek(Qt::Monday);
        pane.calendar()->setCurrentPage(2015, 4);
        ASSERT_EQ(boldDays(pane, QDate(2015, 3, 1), QDate(2015, 6, 30)), std::vector<QDate>{QDate(2015, 4, 7)});
        DataSource ds;
        Session other;
        ASSERT_TRUE(ds.openFromInitializationString(cs) && other.open(ds));
        if (c.otherProgram)
            ASSERT_TRUE(HoldServerTable(App().m_session, other, "scadenze"));
        else
            RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("DataInit >= ?")); },
                                    c.kind);
        auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
        MessageRecorder messages;
        pane.calendar()->showNextMonth();
        EXPECT_TRUE(boldDays(pane, QDate(2015, 3, 1), QDate(2015, 6, 30)).empty());
        EXPECT_EQ(paneLine(pane),
                  QStringLiteral("Unable to read the days of the diary's entries: ")
                      + (c.kind == DbFailure::Busy
                             ? QStringLiteral("the database is in use by another user or program")
                             : QStringLiteral("the database server stopped the read (canceling statement due to "
                                              "statement timeout)")));
        EXPECT_TRUE(messages.texts().isEmpty());
        RefuseStatementsForTest(nullptr);
        other.abort();
        pane.calendar()->showPreviousMonth();
        pane.calendar()->showNextMonth();
        EXPECT_EQ(boldDays(pane, QDate(2015, 3, 1), QDate(2015, 6, 30)), std::vector<QDate>{QDate(2015, 5, 12)});
        EXPECT_EQ(paneLine(pane), QString());
    }
}

// The selected entry's read refused as it is opened: told with why and no
// dialog opens; the day's read refused: told once, and the page says so
// where its entries would be, until a read goes through.
TEST_P(AgendaViewTest, AnEntryOrADayThatCannotBeReadIsToldNotTakenForNothing)
{
    CAgendaView::s_runDialog = [](CAppDialog&) {
        ADD_FAILURE() << "no dialog for an entry that could not be read";
        return false;
    };
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    ASSERT_GT(view->day().selectedKey, 0);
    const QString busy = QStringLiteral("the database is in use by another user or program");
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("FROM Scadenze WHERE IDScadenza = ?")); },
                            DbFailure::Busy);
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    {
        MessageRecorder messages;
        view->OnCommand(ID_OPEN_SCADENZA);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to read the diary entry: ") + busy});
        EXPECT_EQ(view->day().entries().size(), 1u);
    }
    RefuseStatementsForTest([](const QString& sql) { return sql.contains(QStringLiteral("DataInit <= ?")); },
                            DbFailure::Busy);
    {
        MessageRecorder messages;
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to read the diary: ") + busy});
        EXPECT_TRUE(view->day().entries().empty());
        EXPECT_EQ(view->day().selectedKey, -1);
        EXPECT_EQ(view->unreadText(), QStringLiteral("Unable to read the diary: ") + busy);
    }
    RefuseStatementsForTest(nullptr);
    MessageRecorder messages;
    view->OnCommand(ID_UPDATE);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(view->day().entries().size(), 1u);
    EXPECT_EQ(view->unreadText(), QString());
}

VORNA_INSTANTIATE_ENGINES(AgendaViewTest);

// Every diary command with each of its statements refused in turn, busy
// and stopped by the server: it ends as it does without the refusal (same
// entries stored, same page and calendar, same messages), or it tells the
// refusal with its cause, once (a message, or a line in place of what could
// not be read), and stores nothing the user did not see stored.
class DiarySweepTest : public AgendaViewTest {
protected:
    struct Outcome {
        QStringList stored, shown, messages;
        bool operator==(const Outcome&) const = default;
    };
    struct UserCommand {
        const char* name;
        std::function<void(CCalAppBar&)> run;
    };
    QStringList stored()
    {
        QStringList out;
        Command c(App().m_session);
        EXPECT_TRUE(c.open(QStringLiteral("SELECT Oggetto, DataInit, DataEnd FROM Scadenze ORDER BY IDScadenza")));
        for (bool row = c.moveFirst(); row; row = c.moveNext())
            out << QStringLiteral("%1|%2|%3").arg(c.textValue(1).value_or(QString()), c.dateValue(2).toSqlText(),
                                                  c.dateValue(3).toSqlText());
        return out;
    }
    QStringList shown(const CCalAppBar& pane) const
    {
        QStringList out;
        out << view->shownDay().toString(Qt::ISODate) << QStringLiteral("selected %1").arg(view->day().selectedKey > 0);
        for (const CAppuntamento& e : view->day().entries())
            out << e.subject;
        out << view->unreadText() << pane.unreadText();
        for (QDate d = QDate(2015, 3, 1); d <= QDate(2015, 6, 30); d = d.addDays(1))
            if (pane.calendar()->dateTextFormat(d).fontWeight() == QFont::Bold)
                out << QStringLiteral("bold ") + d.toString(Qt::ISODate);
        return out;
    }
    void selectTheCall() { QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0)); }
    std::vector<UserCommand> commands()
    {
        return {
            {"reload the day", [this](CCalAppBar&) { view->OnCommand(ID_UPDATE); }},
            {"the next day in the calendar",
             [](CCalAppBar& pane) {
                 auto* days = pane.calendar()->findChild<QAbstractItemView*>();
                 days->setFocus();
                 QTest::keyClick(days, Qt::Key_Right);
             }},
            {"the next month in the calendar", [](CCalAppBar& pane) { pane.calendar()->showNextMonth(); }},
            {"new entry", [this](CCalAppBar&) { view->OnCommand(ID_NEW_SCADENZA); }},
            {"open and save",
             [this](CCalAppBar&) {
                 selectTheCall();
                 view->OnCommand(ID_OPEN_SCADENZA);
             }},
            {"double-click and save",
             [this](CCalAppBar&) { QTest::mouseDClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0)); }},
            {"delete",
             [this](CCalAppBar&) {
                 selectTheCall();
                 view->OnCommand(ID_DEL_SCADENZA);
             }},
        };
    }
    // One command on a fresh diary: the page on 7 April 2015 with its entry,
    // the calendar on April; `refuse` picks what is refused.
    Outcome run(const UserCommand& command, const std::function<bool(const QString&)>& refuse, DbFailure kind)
    {
        exec("DELETE FROM Scadenze");
        for (const auto& [subject, start] : {std::pair{"Call", dt(2015, 4, 7, 10)}, std::pair{"Lunch", dt(2015, 4, 8, 12)}})
            exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, ?, 'x', 0)",
                 {start, start.addDays(1.0 / 24), subject});
        CCalAppBar pane;
        pane.calendar()->setFirstDayOfWeek(Qt::Monday);
        pane.calendar()->setSelectedDate(QDate(2015, 4, 7));
        pane.calendar()->setCurrentPage(2015, 4);
        pane.m_pTargetView = view.get();
        view->m_pPaneList = pane.ListControl();
        auto unpair = qScopeGuard([this] { view->m_pPaneList = nullptr; });
        pane.show();
        view->LoadDay(QDate(2015, 4, 7));
        view->setScrollPos(0);
        // Save once; a dialog still up after it (a refusal to save again) is given up.
        int saves = 0;
        CAgendaView::s_runDialog = [&saves](CAppDialog& d) {
            d.m_strOggetto = QStringLiteral("Visit");
            d.m_strDescrizione = QStringLiteral("Bring the samples");
            return saves++ == 0;
        };
        Outcome out;
        {
            MessageRecorder messages;
            RefuseStatementsForTest(refuse, kind);
            command.run(pane);
            RefuseStatementsForTest(nullptr);
            out.messages = messages.texts();
        }
        out.stored = stored();
        out.shown = shown(pane);
        return out;
    }
};

TEST_P(DiarySweepTest, EachRefusedStatementEndsAsWithoutItOrIsToldWithItsCause)
{
    auto refuseNoMore = qScopeGuard([] { RefuseStatementsForTest(nullptr); });
    const QStringList before{QStringLiteral("Call|2015-04-07 10:00:00|2015-04-07 11:00:00"),
                             QStringLiteral("Lunch|2015-04-08 12:00:00|2015-04-08 13:00:00")};
    for (const UserCommand& command : commands())
        SweepRefusals<Outcome>(
            command.name,
            [&](const std::function<bool(const QString&)>& refuse, DbFailure kind) { return run(command, refuse, kind); },
            [&](const Outcome& plain, const Outcome& o) {
                EXPECT_TRUE(o.stored == before || o.stored == plain.stored) << o.stored.join(u'\n').toStdString();
            });
}

VORNA_INSTANTIATE_ENGINES(DiarySweepTest);

// The server stops at once (as a crash or a power cut stops it) and starts
// again or stays down: the program's connection, idle meanwhile, is found
// broken only by its next read, which is made once more on a new one.
class AgendaServerRestartTest : public OnPrivateServer<AgendaViewTest> {};

TEST_P(AgendaServerRestartTest, TheDayIsReadAgainAfterARestartAndSaysSoWhileTheServerIsDown)
{
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    {
        MessageRecorder rec;
        view->OnCommand(ID_UPDATE);
        EXPECT_EQ(view->day().entries().size(), 1u);
        EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    }
    // A failed assertion ends the test early: the suite's next tests still need the server.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    {
        MessageRecorder rec;
        view->OnCommand(ID_UPDATE);
        EXPECT_TRUE(view->day().entries().empty());
        EXPECT_EQ(rec.texts(),
                  QStringList{"Unable to read the diary: the connection to the database server was lost"});
    }
    resumeAnyway.dismiss();
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    view->OnCommand(ID_UPDATE);
    EXPECT_EQ(view->day().entries().size(), 1u);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
}
// The first read after a restart fails on the old connection and is made
// again on a new one: the entry the user had selected is still selected.
TEST_P(AgendaServerRestartTest, TheSelectedEntryStaysSelectedThroughTheReadMadeAgain)
{
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    view->OnCommand(ID_UPDATE);
    QTest::mouseClick(view->page(), Qt::LeftButton, {}, row(20) + QPoint(-100, 0));
    const int selected = view->day().selectedKey;
    ASSERT_GT(selected, 0);
    ASSERT_TRUE(s_server->halt());
    ASSERT_TRUE(s_server->resume());
    MessageRecorder rec;
    view->OnCommand(ID_UPDATE);
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join(u'\n').toStdString();
    ASSERT_EQ(view->day().entries().size(), 1u);
    EXPECT_EQ(view->day().selectedKey, selected);
    CCmdUI open{ID_OPEN_SCADENZA};
    view->OnUpdateCommand(open);
    EXPECT_TRUE(open.enabled);

    // With the server down nothing is shown, and nothing stays selected to be opened.
    auto resumeAnyway = qScopeGuard([] { s_server->resume(); });
    ASSERT_TRUE(s_server->halt());
    view->OnCommand(ID_UPDATE);
    EXPECT_TRUE(view->day().entries().empty());
    EXPECT_EQ(view->day().selectedKey, -1);
    view->OnUpdateCommand(open);
    EXPECT_FALSE(open.enabled);
}
VORNA_INSTANTIATE_ENGINES(AgendaServerRestartTest);

// Failures keep the page on what the database holds (triggers make the writes fail).
class AgendaFailureTest : public AgendaViewTest {};

TEST_P(AgendaFailureTest, AFailedUpdateOrDeleteIsReportedAndThePageShowsTheDatabase)
{
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Call', 'x', 0)",
         {dt(2015, 4, 7, 10), dt(2015, 4, 7, 11)});
    exec("CREATE TRIGGER no_update BEFORE UPDATE ON Scadenze BEGIN SELECT RAISE(ABORT, 'refused'); END");
    exec("CREATE TRIGGER no_delete BEFORE DELETE ON Scadenze BEGIN SELECT RAISE(ABORT, 'refused'); END");
    view->OnCommand(ID_UPDATE);
    const QPoint entry = row(20) + QPoint(-100, 0);
    MessageRecorder messages;
    QTest::mouseDClick(view->page(), Qt::LeftButton, {}, entry);
    EXPECT_EQ(messages.texts(), QStringList{"Unable to save the data on the diary!"});
    ASSERT_EQ(view->day().entries().size(), 1u);
    EXPECT_EQ(view->day().entries()[0].subject, QStringLiteral("Call"));

    QTest::mouseClick(view->page(), Qt::LeftButton, {}, entry);
    messages.answer(IDYES);
    view->OnCommand(ID_DEL_SCADENZA);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Unable to delete the entry from the diary!"));
    EXPECT_EQ(view->day().entries().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(File, AgendaFailureTest, testing::Values(Engine::SQLite), EngineName);
