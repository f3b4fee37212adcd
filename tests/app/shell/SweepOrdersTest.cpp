#include "CommandSweep.h"
#include "CommandIds.h"
#include "MovimentiDialog.h"
#include "OrdiniDialog.h"
#include <QtWidgets/QPushButton>

using sweep::User;
using sweep::UserCommand;

// The orders list's commands (the Orders category), each statement refused
// in turn (its Find and its sorting work on the rows read, and send none). The order editor has sweeps of its own; here it is opened and
// closed. "Do Processed" saves the movement its editor proposes.
class SweepOrdersTest : public SweepTest {
protected:
    static void onOrders(User& u) { u.show(VIEW_ORDINI); }
    static std::function<void(User&)> onOrder(const char* number)
    {
        return [number](User& u) { u.pick(VIEW_ORDINI, 1, QString::fromLatin1(number)); };
    }
    static UserCommand command(const char* name, std::function<void(User&)> prepare, int id)
    {
        return {QString::fromLatin1(name), std::move(prepare), [id](User& u) { u.command(id); }};
    }
};

TEST_P(SweepOrdersTest, Update)
{
    sweep(command("orders: Update", onOrders, ID_UPDATE));
}

TEST_P(SweepOrdersTest, SelectingAnOrderShowsItsRows)
{
    sweep({QStringLiteral("orders: an order selected (the rows pane)"), onOrder("1/O"), [](User& u) { onOrder("2/O")(u); }});
}

TEST_P(SweepOrdersTest, Delete)
{
    sweep(command("orders: Delete", onOrder("2/O"), ID_DEL_ORDINE));
}

TEST_P(SweepOrdersTest, OpenAndCancel)
{
    sweep({QStringLiteral("orders: Open (the editor, cancelled)"), onOrder("1/O"), [](User& u) {
               u.dialogs.on<COrdiniDialog>([](COrdiniDialog* d) { d->cancelButton()->click(); });
               u.command(ID_OPEN_ORDINE);
           }});
}

TEST_P(SweepOrdersTest, NewAndCancel)
{
    sweep({QStringLiteral("orders: Insert New Order to Supplier (the editor, cancelled)"), onOrders, [](User& u) {
               u.dialogs.on<COrdiniDialog>([](COrdiniDialog* d) { d->cancelButton()->click(); });
               u.command(ID_NEW_ORDINE);
           }});
}

TEST_P(SweepOrdersTest, DoProcessed)
{
    // The supplier's order becomes a load, saved as the editor proposes it.
    sweep({QStringLiteral("orders: Do Processed"), onOrder("1/O"), [](User& u) {
               u.dialogs.on<CMovimentiDialog>([](CMovimentiDialog* d) {
                   sweep::PressUntilClosed(d, [d] { d->okButton()->click(); });
               });
               u.command(ID_EVADI_ORDINE);
           }});
}

TEST_P(SweepOrdersTest, PreviewOrder)
{
    sweep(command("orders: Preview Order", onOrder("1/O"), ID_PREVIEW_ORDINE));
}

TEST_P(SweepOrdersTest, PrintOrder)
{
    sweep(command("orders: Print Order", onOrder("1/O"), ID_PRINT_ORDINE));
}

TEST_P(SweepOrdersTest, PrintOrderWithoutPrices)
{
    sweep(command("orders: Print Order without prices", onOrder("2/O"), ID_PRINT_ORDEX));
}

VORNA_INSTANTIATE_ENGINES(SweepOrdersTest);
