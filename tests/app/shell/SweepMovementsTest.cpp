/*
 * Drives every command of the movements list through sweep, with prepare steps that show the list
 * or pick a movement by its number in column 1. Acts that open a dialog register the answer first
 * through dialogs.on. They then send one or more command ids. The filter, report and sort acts set
 * dates from shop.today, which each test copies into its lambdas. The editor dialogs are only
 * opened and cancelled here.
 */
#include "CommandSweep.h"
#include "CommandIds.h"
#include "MovimentiDialog.h"
#include "RappMov.h"
#include "RappMovDialog.h"
#include "SharedDialogs.h"
#include "Typing.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using sweep::User;
using sweep::UserCommand;

// The movements list's commands (the Movements / Invoices category), each
// statement refused in turn. The editor itself has sweeps of its own; here
// it is opened and closed.
class SweepMovementsTest : public SweepTest {
protected:
    static void onMovements(User& u) { u.show(VIEW_MOVIMENTI); }
    // The list with the movement numbered `number` selected.
    static std::function<void(User&)> onMovement(const char* number)
    {
        // The lambda keeps the raw pointer, so callers pass string literals; the number is matched
        // against column 1.
        return [number](User& u) { u.pick(VIEW_MOVIMENTI, 1, QString::fromLatin1(number)); };
    }
    // Takes a plain QDialog because it only needs the Begin and End date edits found by object
    // name; on the 17th of a month it sets the 1st and the 18th.
    static void thisMonth(QDialog* d, const QDate& today)
    {
        d->findChild<QDateEdit*>(QStringLiteral("Begin"))->setDate(QDate(today.year(), today.month(), 1));
        d->findChild<QDateEdit*>(QStringLiteral("End"))->setDate(today.addDays(1));
    }
    static void reportDialog(User& u, const QDate& today, int group)
    {
        // The report dialog covers the first of the month to today, and the group button chosen
        // decides how the report is grouped before accept.
        u.dialogs.on<CRappMovDialog>([today, group](CRappMovDialog* d) {
            d->startEdit()->setDate(QDate(today.year(), today.month(), 1));
            d->endEdit()->setDate(today);
            d->groupButton(group)->click();
            d->accept();
        });
    }
    static UserCommand command(const char* name, std::function<void(User&)> prepare, int id)
    {
        return {QString::fromLatin1(name), std::move(prepare), [id](User& u) { u.command(id); }};
    }
};

TEST_P(SweepMovementsTest, Update)
{
    sweep(command("movements: Update", onMovements, ID_UPDATE));
}

TEST_P(SweepMovementsTest, TypeFilters)
{
    sweep({QStringLiteral("movements: Loads, Unloads, Returns, View All"), onMovements, [](User& u) {
               // The four type filters run in one act and end on View All, so one sweep covers
               // each switch's read from a single starting list.
               for (int id : {ID_FILMOV_CARICHI, ID_FILMOV_SCARICHI, ID_FILMOV_RESE, ID_FILMOV_ALL})
                   u.command(id);
           }});
}

TEST_P(SweepMovementsTest, PeriodFilter)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("movements: Filter by period"), onMovements, [today](User& u) {
               // The answer is registered before ID_FILTER because the period dialog only opens
               // during that command.
               u.dialogs.on<CFiltroMovDialog>([today](CFiltroMovDialog* d) {
                   thisMonth(d, today);
                   d->okButton()->click();
               });
               u.command(ID_FILTER);
           }});
}

TEST_P(SweepMovementsTest, SortByParty)
{
    sweep({QStringLiteral("movements: sorted by customer/supplier"), onMovements, [](User& u) {
               // The list is reached through User instead of a view class; the click lands 5
               // pixels into header section 2, halfway down.
               QHeaderView* header = u.list(VIEW_MOVIMENTI)->header();
               QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                 QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
           }});
}

TEST_P(SweepMovementsTest, FindByNumber)
{
    sweep({QStringLiteral("movements: Search Movement by number"), onMovements, [](User& u) {
               u.dialogs.on<CTrovaDialog>([](CTrovaDialog* d) {
                   TypeOver(d->findChild<QLineEdit*>(QStringLiteral("SecondText")), QStringLiteral("1/R"));
                   d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
               u.command(ID_FIND);
           }});
}

TEST_P(SweepMovementsTest, SelectingAMovementShowsItsRows)
{
    // Selecting 1/L happens in the act, so what the rows pane reads for it falls inside the sweep.
    sweep({QStringLiteral("movements: a movement selected (the rows pane)"), onMovements,
           [](User& u) { onMovement("1/L")(u); }});
}

TEST_P(SweepMovementsTest, Delete)
{
    sweep(command("movements: Delete", onMovement("1/R"), ID_DEL_MOVIMENTO));
}

TEST_P(SweepMovementsTest, OpenAndCancel)
{
    sweep({QStringLiteral("movements: Open (the editor, cancelled)"), onMovement("1/S"), [](User& u) {
               // Cancelling as soon as the editor appears keeps the act to opening it and closing
               // it without saving.
               u.dialogs.on<CMovimentiDialog>([](CMovimentiDialog* d) { d->cancelButton()->click(); });
               u.command(ID_OPEN_MOVIMENTO);
           }});
}

TEST_P(SweepMovementsTest, NewAndCancel)
{
    sweep({QStringLiteral("movements: Insert New Unload/Sale (the editor, cancelled)"), onMovements, [](User& u) {
               u.dialogs.on<CMovimentiDialog>([](CMovimentiDialog* d) { d->cancelButton()->click(); });
               u.command(ID_NEW_SCARICO);
           }});
}

TEST_P(SweepMovementsTest, PreviewInvoice)
{
    sweep(command("movements: Preview Invoice", onMovement("1/S"), ID_PREVIEW_MOVFATT));
}

TEST_P(SweepMovementsTest, PrintInvoice)
{
    sweep(command("movements: Print Invoice", onMovement("1/S"), ID_PRINT_MOVFATT));
}

TEST_P(SweepMovementsTest, PrintReceipt)
{
    // The same print command as PrintInvoice, run on 2/S, so the sale with a receipt takes its own
    // path through the command.
    sweep(command("movements: Print Invoice of a sale with receipt", onMovement("2/S"), ID_PRINT_MOVFATT));
}

TEST_P(SweepMovementsTest, PreviewTransportDocument)
{
    sweep(command("movements: Preview Movement", onMovement("1/S"), ID_PREVIEW_DDT));
}

TEST_P(SweepMovementsTest, PrintTransportDocument)
{
    sweep(command("movements: Print Movement", onMovement("1/S"), ID_PRINT_DDT));
}

TEST_P(SweepMovementsTest, PreviewReportByProduct)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("movements: Preview Report by product"), onMovements, [today](User& u) {
               // One report command is previewed grouped by product and printed grouped by party
               // and by category, so each group choice is exercised once.
               reportDialog(u, today, movimenti::ByProduct);
               u.command(ID_PREVIEW_RAPPMOV);
           }});
}

TEST_P(SweepMovementsTest, PrintReportByParty)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("movements: Print Report by customer/supplier"), onMovements, [today](User& u) {
               reportDialog(u, today, movimenti::ByParty);
               u.command(ID_PRINT_RAPPMOV);
           }});
}

TEST_P(SweepMovementsTest, PrintReportByCategory)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("movements: Print Report by category"), onMovements, [today](User& u) {
               reportDialog(u, today, movimenti::ByCategory);
               u.command(ID_PRINT_RAPPMOV);
           }});
}

TEST_P(SweepMovementsTest, PreviewList)
{
    // No dialog handler is registered for the list printouts, whose acts only send the command.
    sweep(command("movements: Preview List", onMovements, ID_PREVIEW_LISTMOV));
}

TEST_P(SweepMovementsTest, PrintList)
{
    sweep(command("movements: Print List", onMovements, ID_PRINT_LISTMOV));
}

VORNA_INSTANTIATE_ENGINES(SweepMovementsTest);
