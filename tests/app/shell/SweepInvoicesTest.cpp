/*
 * Drives each command of the invoices list through sweep. Every test builds a UserCommand from
 * three parts: a name, a prepare step that shows the list or picks an invoice on it, and an act
 * step that sends one or more command ids. Any dialog the act raises is answered by a handler
 * registered with dialogs.on before the command that opens it. The helpers hold no state, and the
 * current date is read from shop.today and copied into the lambdas by value.
 */
#include "CommandSweep.h"
#include "CommandIds.h"
#include "FattureDialog.h"
#include "SBDialog.h"
#include "SharedDialogs.h"
#include "Typing.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>

using sweep::User;
using sweep::UserCommand;

// The invoices list's commands (the Other Invoices category), each statement
// refused in turn. The editor has sweeps of its own; here it is opened and
// closed.
class SweepInvoicesTest : public SweepTest {
protected:
    static void onInvoices(User& u) { u.show(VIEW_FATTURE); }
    // Returns a step instead of running it, so the same pick can serve as a prepare or be called
    // inside an act; the lambda keeps the raw pointer, so callers pass string literals that
    // outlive the sweep.
    static std::function<void(User&)> onInvoice(const char* number)
    {
        // The invoice is looked up by its text in column 1 of the list.
        return [number](User& u) { u.pick(VIEW_FATTURE, 1, QString::fromLatin1(number)); };
    }
    // Wraps the common case of a single command id sent from whatever state prepare leaves.
    static UserCommand command(const char* name, std::function<void(User&)> prepare, int id)
    {
        return {QString::fromLatin1(name), std::move(prepare), [id](User& u) { u.command(id); }};
    }
    static void period(User& u, const QDate& today)
    {
        // The handler must be in place before u.command runs, because the dialog only appears
        // during the command; on the 17th of a month Begin becomes the 1st and End the 18th, one
        // day past today.
        u.dialogs.on<CFiltroMovDialog>([today](CFiltroMovDialog* d) {
            d->findChild<QDateEdit*>(QStringLiteral("Begin"))->setDate(QDate(today.year(), today.month(), 1));
            d->findChild<QDateEdit*>(QStringLiteral("End"))->setDate(today.addDays(1));
            d->okButton()->click();
        });
    }
};

TEST_P(SweepInvoicesTest, Update)
{
    sweep(command("invoices: Update", onInvoices, ID_UPDATE));
}

TEST_P(SweepInvoicesTest, KindFilters)
{
    // The three kind filters run one after another in a single act and end on View All, so one
    // sweep covers the reads of all three switches.
    sweep({QStringLiteral("invoices: Sales, Purchases, View All"), onInvoices, [](User& u) {
               for (int id : {ID_FILFAT_VENDITE, ID_FILFAT_ACQUISTI, ID_FILFAT_ALL})
                   u.command(id);
           }});
}

TEST_P(SweepInvoicesTest, PeriodFilter)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("invoices: Filter by period"), onInvoices, [today](User& u) {
               period(u, today);
               u.command(ID_FILTER);
           }});
}

TEST_P(SweepInvoicesTest, FindByNumber)
{
    sweep({QStringLiteral("invoices: Find Invoice by number"), onInvoices, [](User& u) {
               u.dialogs.on<CTrovaDialog>([](CTrovaDialog* d) {
                   TypeOver(d->findChild<QLineEdit*>(QStringLiteral("SecondText")), QStringLiteral("7/A"));
                   d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
               u.command(ID_FIND);
           }});
}

TEST_P(SweepInvoicesTest, SelectingAnInvoiceShowsItsRows)
{
    // Prepare only shows the list, so the selection of 7/A, and whatever the rows pane reads for
    // it, belongs to the act.
    sweep({QStringLiteral("invoices: an invoice selected (the rows pane)"), onInvoices,
           [](User& u) { onInvoice("7/A")(u); }});
}

TEST_P(SweepInvoicesTest, Delete)
{
    sweep(command("invoices: Delete", onInvoice("7/A"), ID_DEL_FATTURA));
}

TEST_P(SweepInvoicesTest, OpenAndCancel)
{
    sweep({QStringLiteral("invoices: Open (the editor, cancelled)"), onInvoice("1/F"), [](User& u) {
               // Rejecting the editor as soon as it appears keeps the act to opening and closing
               // it, with nothing saved.
               u.dialogs.on<CFattureDialog>([](CFattureDialog* d) { d->reject(); });
               u.command(ID_OPEN_FATTURA);
           }});
}

TEST_P(SweepInvoicesTest, NewAndCancel)
{
    sweep({QStringLiteral("invoices: Insert New Sale (the editor, cancelled)"), onInvoices, [](User& u) {
               u.dialogs.on<CFattureDialog>([](CFattureDialog* d) { d->reject(); });
               u.command(ID_NEW_FATTCLI);
           }});
}

TEST_P(SweepInvoicesTest, PreviewInvoice)
{
    sweep(command("invoices: Preview Invoice", onInvoice("1/F"), ID_PREVIEW_FATTURA));
}

TEST_P(SweepInvoicesTest, PrintInvoice)
{
    sweep(command("invoices: Print Invoice", onInvoice("1/F"), ID_PRINT_FATTURA));
}

TEST_P(SweepInvoicesTest, PreviewReport)
{
    const QDate today = shop.today;
    // The report takes the same period answer as the period filter before its command is sent.
    sweep({QStringLiteral("invoices: Preview Report (business budget)"), onInvoices, [today](User& u) {
               period(u, today);
               u.command(ID_PREVIEW_BILANCIO);
           }});
}

TEST_P(SweepInvoicesTest, PrintReport)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("invoices: Print Report (business budget)"), onInvoices, [today](User& u) {
               period(u, today);
               u.command(ID_PRINT_BILANCIO);
           }});
}

VORNA_INSTANTIATE_ENGINES(SweepInvoicesTest);
