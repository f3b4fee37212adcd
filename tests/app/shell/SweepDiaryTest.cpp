/*
 * Tests the diary screen's commands by handing each to the shared sweep driver as a labelled case
 * made of a setup step and an action. The setup either just shows the agenda view or also clicks
 * today's appointment on the day page and checks that it became selected. Actions that open the
 * appointment dialog first register a handler that fills the subject and description and keeps
 * pressing Save or OK until the dialog closes. The calendar-pane cases act on the pane attached to
 * the agenda view.
 */
#include "CommandSweep.h"
#include "AgendaView.h"
#include "AppDialog.h"
#include "CalAppBar.h"
#include "CommandIds.h"
#include "Typing.h"
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QPushButton>

using sweep::User;
using sweep::UserCommand;

// The diary's commands: the day page, its calendar pane and the appointment
// dialog, each statement refused in turn.
class SweepDiaryTest : public SweepTest {
protected:
    static CAgendaView* agenda(User& u) { return u.view<CAgendaView>(VIEW_AGENDA); }
    static void onDiary(User& u) { u.show(VIEW_AGENDA); }
    // Today's appointment (10:00 to 11:00) clicked on the day page.
    static void onAppointment(User& u)
    {
        onDiary(u);
        CAgendaView* v = agenda(u);
        // The y coordinate is in page coordinates minus the scroll offset, so the click follows
        // the scrolled page: 80 + 400 + 10 = 490, and with scrollPos 200 the click lands at y 290.
        QTest::mouseClick(v->page(), Qt::LeftButton, {}, QPoint(100, 80 + 20 * 20 + 10 - v->scrollPos()));
        // A non-positive key means nothing is selected, which is logged as a problem instead of
        // stopping the test.
        if (v->day().selectedKey <= 0)
            u.problems << QStringLiteral("the appointment was not selected");
    }
    static void appointmentDialog(User& u, const char* subject)
    {
        // The handler is registered before the command that opens the dialog, which is why the
        // test cases call this before u.command.
        u.dialogs.on<CAppDialog>([subject](CAppDialog* d) {
            TypeOver(d->subjectEdit(), QString::fromLatin1(subject));
            // An already filled description is kept, so opening an existing appointment only
            // replaces its subject.
            if (d->descriptionEdit()->text().isEmpty())
                TypeOver(d->descriptionEdit(), QStringLiteral("Notes"));
            sweep::PressUntilClosed(d, [d] {
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text().remove(u'&').startsWith(QLatin1String("Save")) || b->text().remove(u'&') == QLatin1String("OK")) {
                        b->click();
                        return;
                    }
                d->accept();
            });
        });
    }
    static CCalAppBar* calendar(User& u) { return static_cast<CCalAppBar*>(u.frame()->pane(VIEW_AGENDA)); }
};

TEST_P(SweepDiaryTest, Update)
{
    sweep({QStringLiteral("diary: Update"), onDiary, [](User& u) { u.command(ID_UPDATE); }});
}

TEST_P(SweepDiaryTest, NewAppointment)
{
    sweep({QStringLiteral("diary: Insert New Deadline/Appointment (the appointment dialog)"), onDiary, [](User& u) {
               appointmentDialog(u, "Call Acme");
               u.command(ID_NEW_SCADENZA);
           }});
}

TEST_P(SweepDiaryTest, OpenAppointment)
{
    sweep({QStringLiteral("diary: Open (the appointment dialog)"), onAppointment, [](User& u) {
               appointmentDialog(u, "Visit Rossi again");
               u.command(ID_OPEN_SCADENZA);
           }});
}

TEST_P(SweepDiaryTest, DeleteAppointment)
{
    sweep({QStringLiteral("diary: Delete"), onAppointment, [](User& u) { u.command(ID_DEL_SCADENZA); }});
}

TEST_P(SweepDiaryTest, ADayPickedInTheCalendar)
{
    // Moving three days toward the middle of the month keeps the date in the shown month: the 20th
    // becomes the 17th and the 5th becomes the 8th.
    const QDate other = shop.today.day() > 15 ? shop.today.addDays(-3) : shop.today.addDays(3);
    sweep({QStringLiteral("diary: a day picked in the calendar pane"), onDiary,
           [other](User& u) { calendar(u)->calendar()->setSelectedDate(other); }});
}

TEST_P(SweepDiaryTest, AnotherMonthInTheCalendar)
{
    sweep({QStringLiteral("diary: the calendar pane turned to the next month and back"), onDiary, [](User& u) {
               // Turning forward and then back leaves the pane on the month it started on.
               calendar(u)->calendar()->showNextMonth();
               calendar(u)->calendar()->showPreviousMonth();
           }});
}

VORNA_INSTANTIATE_ENGINES(SweepDiaryTest);
