/*
 * Drives the registry's commands through sweep: the list of customers and suppliers, its movements
 * pane, its printouts and the party dialog. Prepare steps show the list or pick a party by its
 * name in column 0. Acts register dialog answers through dialogs.on before sending the command
 * that raises them. partyDialog types only the values it is given and then keeps pressing OK while
 * the dialog stays open. Report dates come from shop.today.
 */
#include "CommandSweep.h"
#include "AnaPrint.h"
#include "AnagraficaDialog.h"
#include "CommandIds.h"
#include "SharedDialogs.h"
#include "Typing.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using sweep::User;
using sweep::UserCommand;

// The registry's commands: the list of customers and suppliers, its pane,
// its printouts and the customer/supplier dialog, each statement refused in
// turn (its sorting works on the rows read, and sends none).
class SweepRegistryTest : public SweepTest {
protected:
    static void onRegistry(User& u) { u.show(VIEW_ANAGRAFICHE); }
    static std::function<void(User&)> onParty(const char* name)
    {
        // Parties are matched by name in column 0, unlike the number column used by the other
        // lists.
        return [name](User& u) { u.pick(VIEW_ANAGRAFICHE, 0, QString::fromLatin1(name)); };
    }
    static UserCommand command(const char* name, std::function<void(User&)> prepare, int id)
    {
        return {QString::fromLatin1(name), std::move(prepare), [id](User& u) { u.command(id); }};
    }
    // The party dialog: a code and a name typed (what is given), then Save
    // pressed again while it stays open.
    static void partyDialog(User& u, const char* code, const char* name)
    {
        // Either argument may be null, leaving that edit as the dialog fills it; OpenParty passes
        // a null code so the existing code stays.
        u.dialogs.on<CAnagraficaDialog>([code, name](CAnagraficaDialog* d) {
            if (code)
                TypeOver(d->edit(158), QString::fromLatin1(code));
            if (name)
                TypeOver(d->edit(116), QString::fromLatin1(name));
            // PressUntilClosed repeats the OK click while the dialog is open, so a refused save or
            // a duplicate-code refusal is met with another press instead of a stuck dialog.
            sweep::PressUntilClosed(d, [d] { d->okButton()->click(); });
        });
    }
    static void listSettings(User& u)
    {
        u.dialogs.on<CStampaDialog>([](CStampaDialog* d) {
            // The list printouts always print all rows, even though their prepare selects Acme.
            d->findChild<QRadioButton*>(QStringLiteral("AllRows"))->setChecked(true);
            d->okButton()->click();
        });
    }
    static void reportSettings(User& u, const QDate& today)
    {
        // The report runs from the first of today's month to today, so on the 17th it covers the
        // 1st to the 17th.
        u.dialogs.on<CStampaAnaDialog>([today](CStampaAnaDialog* d) {
            d->fromEdit()->setDate(QDate(today.year(), today.month(), 1));
            d->toEdit()->setDate(today);
            d->accept();
        });
    }
};

TEST_P(SweepRegistryTest, Update)
{
    sweep(command("registry: Update", onRegistry, ID_UPDATE));
}

TEST_P(SweepRegistryTest, Filters)
{
    // The three filters run in one act and end on View Everybody, so one sweep covers each
    // switch's read.
    sweep({QStringLiteral("registry: Customers, Suppliers, View Everybody"), onRegistry, [](User& u) {
               for (int id : {ID_FILTER_CLIENTI, ID_FILTER_FORNITORI, ID_FILTER_ALL})
                   u.command(id);
           }});
}

TEST_P(SweepRegistryTest, FindByName)
{
    sweep({QStringLiteral("registry: Find Data by name"), onRegistry, [](User& u) {
               u.dialogs.on<CTrovaDialog>([](CTrovaDialog* d) {
                   TypeOver(d->findChild<QLineEdit*>(QStringLiteral("FirstText")), QStringLiteral("Beta"));
                   d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
               u.command(ID_FIND);
           }});
}

TEST_P(SweepRegistryTest, SelectingAPartyShowsItsMovements)
{
    // Prepare already selects Acme, so the act's pick of Rossi changes the selection and the
    // pane's reads for Rossi fall inside the sweep.
    sweep({QStringLiteral("registry: a party selected (the movements pane)"), onParty("Acme"),
           [](User& u) { onParty("Rossi")(u); }});
}

TEST_P(SweepRegistryTest, DeleteAnUnusedParty)
{
    // Verdi is deleted as the unused party and Rossi, below, as one in use, so both outcomes of
    // the delete are swept.
    sweep(command("registry: Delete an unused party", onParty("Verdi"), ID_DEL_ANA));
}

TEST_P(SweepRegistryTest, DeleteAPartyInUse)
{
    sweep(command("registry: Delete a party in use", onParty("Rossi"), ID_DEL_ANA));
}

TEST_P(SweepRegistryTest, NewCustomer)
{
    sweep({QStringLiteral("registry: Insert New Customer (the party dialog)"), onRegistry, [](User& u) {
               // A new customer gets both a code and a name typed before saving.
               partyDialog(u, "C7", "Neri");
               u.command(ID_NEW_CLIENTE);
           }});
}

TEST_P(SweepRegistryTest, NewSupplierWithACodeInUse)
{
    // The code of another party: the duplicate check refuses it, and the
    // user cancels.
    sweep({QStringLiteral("registry: Insert New Supplier with a code in use (the party dialog)"), onRegistry, [](User& u) {
               partyDialog(u, "S1", "Gamma");
               u.command(ID_NEW_FORNITORE);
           }});
}

TEST_P(SweepRegistryTest, OpenParty)
{
    sweep({QStringLiteral("registry: Open (the party dialog)"), onParty("Bianchi"), [](User& u) {
               // The existing party keeps its code; only the name is retyped.
               partyDialog(u, nullptr, "Bianchi & Figli");
               u.command(ID_OPEN_ANA);
           }});
}

TEST_P(SweepRegistryTest, PreviewList)
{
    sweep({QStringLiteral("registry: Preview List"), onParty("Acme"), [](User& u) {
               listSettings(u);
               u.command(ID_PREVIEW_LISTANA);
           }});
}

TEST_P(SweepRegistryTest, PrintList)
{
    sweep({QStringLiteral("registry: Print List"), onParty("Acme"), [](User& u) {
               listSettings(u);
               u.command(ID_PRINT_LISTANA);
           }});
}

TEST_P(SweepRegistryTest, PreviewReport)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("registry: Preview Report (situation)"), onRegistry, [today](User& u) {
               reportSettings(u, today);
               u.command(ID_PREVIEW_RAPPANA);
           }});
}

TEST_P(SweepRegistryTest, PrintReport)
{
    const QDate today = shop.today;
    sweep({QStringLiteral("registry: Print Report (situation)"), onRegistry, [today](User& u) {
               reportSettings(u, today);
               u.command(ID_PRINT_RAPPANA);
           }});
}

VORNA_INSTANTIATE_ENGINES(SweepRegistryTest);
