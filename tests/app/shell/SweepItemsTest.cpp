/*
 * Drives every command of the items list through sweep, one test per command. Each test gives
 * sweep a UserCommand whose prepare shows the list or selects an item, and whose act sends the
 * command after registering handlers for the dialogs it will raise. Some tests also seed files or
 * name a file to save as. The static helpers find the view through User, select rows by their code
 * in column 0, and answer the print, history and item dialogs. print ties these together for the
 * printouts, which always start from the row of BOLT.
 */
#include "CommandSweep.h"
#include "ArtStoricoDialog.h"
#include "ArticoliListModel.h"
#include "ArticoliView.h"
#include "ArticoloDialog.h"
#include "CommandIds.h"
#include "FiltroArtDialog.h"
#include "ImportaDlg.h"
#include "OfferteDialog.h"
#include "SharedDialogs.h"
#include "Typing.h"
#include "UniMisDialog.h"
#include "VarArtDialog.h"
#include "VarOtherDialog.h"
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

using sweep::User;
using sweep::UserCommand;

// The items list's commands (the Warehouse category of the ribbon), each
// statement refused in turn.
class SweepItemsTest : public SweepTest {
protected:
    // Fetches the view of VIEW_ARTICOLI through User; callers show the list first, as onItem does,
    // before using it.
    static CArticoliView* items(User& r) { return r.view<CArticoliView>(VIEW_ARTICOLI); }
    static void onItems(User& r) { r.show(VIEW_ARTICOLI); }
    // The items list with the row of `code` selected, as the user clicks it.
    static std::function<void(User&)> onItem(const char* code)
    {
        // Every row whose column 0 text equals the code is clicked, so a code listed twice leaves
        // the last of them selected, and a missing code leaves the list shown with nothing
        // clicked.
        return [code](User& r) {
            onItems(r);
            CArticoliView* v = items(r);
            // The loop runs over the view's rowCount as the list stands when the step runs, so
            // rows added later by the act are not searched.
            for (int row = 0; row < v->rowCount(); ++row)
                if (v->model()->index(row, 0).data().toString() == QLatin1String(code))
                    r.clickRow(v->listView(), row);
        };
    }
    // The print settings dialog answered with all rows (or the selected ones).
    static void printSettings(User& r, bool selected = false)
    {
        r.dialogs.on<CStampaDialog>([selected](CStampaDialog* d) {
            // The radio button is found by object name, so a renamed button in the dialog makes
            // findChild return null here.
            d->findChild<QRadioButton*>(selected ? QStringLiteral("SelectedRows") : QStringLiteral("AllRows"))->setChecked(true);
            d->okButton()->click();
        });
    }
    static void historyPeriod(User& r, const QDate& today)
    {
        // The history dialog gets the first of today's month to today itself, so on the 17th it
        // covers the 1st to the 17th.
        r.dialogs.on<CArtStoricoDialog>([today](CArtStoricoDialog* d) {
            d->beginEdit()->setDate(QDate(today.year(), today.month(), 1));
            d->endEdit()->setDate(today);
            d->accept();
        });
    }
    // The item dialog: a description typed, Save pressed again while it stays open.
    static void itemDialog(User& r, const char* code, const char* description)
    {
        r.dialogs.on<CArticoloDialog>([code, description](CArticoloDialog* d) {
            // A null code leaves edit 1000 as the dialog fills it, which is how OpenItem keeps the
            // existing item's code.
            if (code)
                TypeOver(d->edit(1000), QString::fromLatin1(code));
            TypeOver(d->edit(1001), QString::fromLatin1(description));
            // PressUntilClosed keeps clicking OK while the dialog stays open, so a save refused by
            // a failed statement is tried again instead of leaving the dialog waiting.
            sweep::PressUntilClosed(d, [d] { d->okButton()->click(); });
        });
    }
    UserCommand print(const char* name, int command, std::function<void(User&)> dialogs)
    {
        // Dialog handlers are registered first and the command sent after, since the dialogs only
        // appear once the command runs.
        return {QString::fromLatin1(name), onItem("BOLT"), [command, dialogs](User& r) {
                    dialogs(r);
                    r.command(command);
                }};
    }
};

TEST_P(SweepItemsTest, Update)
{
    // Prepare only shows the list, so the reread that Update causes is the whole act.
    sweep({QStringLiteral("items: Update"), onItems, [](User& r) { r.command(ID_UPDATE); }});
}

TEST_P(SweepItemsTest, SelectingAnItemShowsItsMovements)
{
    // Selecting NUT happens in the act, so the movements pane's reads for that item fall inside
    // the sweep.
    sweep({QStringLiteral("items: an item selected (the movements pane)"), onItems,
           [](User& r) { onItem("NUT")(r); }});
}

TEST_P(SweepItemsTest, QuickInfoOfAnItem)
{
    // A click on the row's description shows the item's quick-info popup.
    sweep({QStringLiteral("items: a row's description clicked (the quick-info popup)"), onItems, [](User& r) {
               CArticoliView* v = items(r);
               // Index (1, 1) is the second row's second column; the click lands at the centre of
               // that cell's rectangle in viewport coordinates.
               const QModelIndex index = v->model()->index(1, 1);
               QTest::mouseClick(v->listView()->viewport(), Qt::LeftButton, {}, v->listView()->visualRect(index).center());
           }});
}

TEST_P(SweepItemsTest, SortByAColumn)
{
    // The category column, then the same again (the other way round).
    sweep({QStringLiteral("items: sorted by category"), onItems, [](User& r) {
               // The header is clicked 5 pixels into section 2 and halfway down, so the click hits
               // that section and not its border with the previous one.
               QHeaderView* header = items(r)->listView()->header();
               QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                 QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
           }});
}

TEST_P(SweepItemsTest, FindByCode)
{
    sweep({QStringLiteral("items: Search Product by code"), onItems, [](User& r) {
               r.dialogs.on<CTrovaDialog>([](CTrovaDialog* d) {
                   // The code goes in FirstText, the barcode in ThirdText (below), each with the
                   // other fields as the dialog opens them.
                   TypeOver(d->findChild<QLineEdit*>(QStringLiteral("FirstText")), QStringLiteral("NUT"));
                   d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
               r.command(ID_FIND);
           }});
}

TEST_P(SweepItemsTest, FindByBarcode)
{
    sweep({QStringLiteral("items: Search Product by barcode"), onItems, [](User& r) {
               r.dialogs.on<CTrovaDialog>([](CTrovaDialog* d) {
                   TypeOver(d->findChild<QLineEdit*>(QStringLiteral("ThirdText")), QStringLiteral("4006381333931"));
                   d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
               });
               r.command(ID_FIND);
           }});
}

TEST_P(SweepItemsTest, FilterByCategory)
{
    sweep({QStringLiteral("items: Filter by category"), onItems, [](User& r) {
               r.dialogs.on<CFiltroArtDialog>([](CFiltroArtDialog* d) {
                   TypeOver(d->categoryEdit(), QStringLiteral("NUTS"));
                   d->accept();
               });
               r.command(ID_FILTER);
           }});
}

TEST_P(SweepItemsTest, FilterOff)
{
    sweep({QStringLiteral("items: Filter switched off"),
           [](User& r) {
               onItems(r);
               r.dialogs.on<CFiltroArtDialog>([](CFiltroArtDialog* d) {
                   TypeOver(d->categoryEdit(), QStringLiteral("NUTS"));
                   d->accept();
               });
               r.command(ID_FILTER);
           },
           [](User& r) { r.command(ID_FILTER); }});
}

TEST_P(SweepItemsTest, ExportCsv)
{
    sweep({.name = QStringLiteral("items: Export to CSV"),
           .prepare = onItems,
           .act = [](User& r) {
               // The print settings answer is registered because the export raises that dialog
               // first; it is answered with all rows.
               printSettings(r);
               r.command(ID_EXPORT);
           },
           .seeds = {{QStringLiteral("items.csv"), "an earlier export\r\n"}},
           .saveAs = QStringLiteral("items.csv")});
}

TEST_P(SweepItemsTest, ExportXml)
{
    sweep({.name = QStringLiteral("items: Export to XML"),
           .prepare = onItems,
           .act = [](User& r) {
               printSettings(r);
               r.command(ID_EXPORT);
           },
           .seeds = {{QStringLiteral("items.xml"), "<ITEMS>an earlier export</ITEMS>"}},
           .saveAs = QStringLiteral("items.xml")});
}

TEST_P(SweepItemsTest, Import)
{
    // Two new items, one in a category of its own, one naming an existing one.
    sweep({.name = QStringLiteral("items: Import"),
           .prepare = onItems,
           .act = [](User& r) {
               r.dialogs.on<CImportaDlg>([](CImportaDlg* d) {
                   // The seeded file starts with a header line, which is why the header box is
                   // ticked.
                   d->headerBox()->setChecked(true);
                   d->separatorButton(0)->setChecked(true);
                   // Field combo k gets the entry at codes[k] for k from 0 to 5, one for each of
                   // the six columns of the seeded file; a new column needs a new entry here.
                   const int codes[] = {1, 2, 3, 4, 7, 10};
                   for (int k = 0; k < int(std::size(codes)); ++k)
                       d->fieldCombo(k)->setCurrentIndex(codes[k]);
                   d->accept();
               });
               r.command(ID_IMPORT);
           },
           .seeds = {{QStringLiteral("import.csv"), "Code;Description;Barcode;Price;Category;Unit\r\n"
                                                    "PIN;Pin 4mm;;1.20;PINS;pcs\r\n"
                                                    "SCREW;Screw 4x20;;0.30;FIXINGS;pcs\r\n"}}});
}

TEST_P(SweepItemsTest, DeleteAnUnusedItem)
{
    sweep({QStringLiteral("items: Delete an unused item"), onItem("SPARE"), [](User& r) { r.command(ID_DELETE_ARTICOLO); }});
}

TEST_P(SweepItemsTest, DeleteAnItemInUse)
{
    sweep({QStringLiteral("items: Delete an item in use"), onItem("BOLT"), [](User& r) { r.command(ID_DELETE_ARTICOLO); }});
}

TEST_P(SweepItemsTest, QuickChangeOfACategory)
{
    // The price of the FIXINGS items raised by 5.
    sweep({QStringLiteral("items: Changes (prices of a category)"), onItems, [this](User& r) {
               // The category id comes from the shop fixture and is captured by value, because the
               // handler runs later inside the command.
               const int category = shop.catBolts;
               r.dialogs.on<CVarArtDialog>([category](CVarArtDialog* d) {
                   // Told its values could not be read, the user chooses the group again.
                   for (int i = 0; i < 2 && (i == 0 || d->valueCombo()->findData(category) < 0); ++i) {
                       d->changeOnCombo()->setCurrentIndex(0);
                       // Setting the index alone does not emit activated, so the signal is sent by
                       // hand to make the dialog reload its values.
                       emit d->changeOnCombo()->activated(0);
                   }
                   // If the category is still missing, findData gives -1 and the combo is left
                   // with no selection.
                   d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(category));
                   TypeOver(d->valueEdit(), QStringLiteral("5"));
                   sweep::PressUntilClosed(d, [d] { d->accept(); });
               });
               r.command(ID_BUTTON_VARIAZIONI);
           }});
}

TEST_P(SweepItemsTest, RenameACategory)
{
    sweep({QStringLiteral("items: Other Values (a category renamed)"), onItems, [this](User& r) {
               const int category = shop.catNuts;
               r.dialogs.on<CVarOtherDialog>([category](CVarOtherDialog* d) {
                   // Told its values could not be read, the user chooses the field again.
                   for (int i = 0; i < 2 && (i == 0 || d->valueCombo()->findData(category) < 0); ++i) {
                       d->fieldCombo()->setCurrentIndex(0);
                       // OnField is called directly instead of emitting a signal, which makes the
                       // dialog read the values for the chosen field again.
                       d->OnField();
                   }
                   d->valueCombo()->setCurrentIndex(d->valueCombo()->findData(category));
                   TypeOver(d->newValueEdit(), QStringLiteral("NUTS AND BOLTS"));
                   sweep::PressUntilClosed(d, [d] { d->accept(); });
               });
               r.command(ID_BUTTON_VARCATREP);
           }});
}

TEST_P(SweepItemsTest, Promotions)
{
    // A promotion inserted for the washer, then Save.
    sweep({QStringLiteral("items: Discounts and Promotions"), onItems, [](User& r) {
               r.dialogs.on<COfferteDialog>([](COfferteDialog* d) {
                   // If no entry reads Washer, findText gives -1, the combo is cleared and
                   // activated is emitted with -1.
                   const int row = d->itemCombo()->findText(QStringLiteral("Washer"));
                   d->itemCombo()->setCurrentIndex(row);
                   emit d->itemCombo()->activated(row);
                   // The row count before the insert is the baseline; up to three clicks are made,
                   // stopping as soon as the list grows by a row.
                   const int before = d->list()->topLevelItemCount();
                   for (int i = 0; i < 3 && d->list()->topLevelItemCount() == before; ++i)
                       d->commandButton(COfferteDialog::ID_INSERT_OFFERTA)->click();
                   sweep::PressUntilClosed(d, [d] { d->okButton()->click(); });
               });
               r.command(ID_BUTTON_OFFERTE);
           }});
}

TEST_P(SweepItemsTest, UnitsOfMeasurement)
{
    // A unit inserted, then OK.
    sweep({QStringLiteral("items: Units of Measurement"), onItems, [](User& r) {
               r.dialogs.on<CUniMisDialog>([](CUniMisDialog* d) {
                   // Checks column 0 of each top-level row for BOX, so the loop below can tell
                   // whether an insert took effect.
                   auto listed = [d] {
                       for (int i = 0; i < d->list()->topLevelItemCount(); ++i)
                           if (d->list()->topLevelItem(i)->text(0) == QLatin1String("BOX"))
                               return true;
                       return false;
                   };
                   // Up to three tries: each types the code and the description again and presses
                   // Ctrl+Insert in edit 1201, stopping once BOX is listed. The dialog is accepted
                   // whether or not it ever appears.
                   for (int i = 0; i < 3 && !listed(); ++i) {
                       TypeOver(d->edit(1201), QStringLiteral("BOX"));
                       TypeOver(d->edit(1202), QStringLiteral("Box"));
                       QTest::keyClick(d->edit(1201), Qt::Key_Insert, Qt::ControlModifier);
                   }
                   d->accept();
               });
               r.command(ID_VIEW_UNMIS);
           }});
}

TEST_P(SweepItemsTest, NewItem)
{
    sweep({QStringLiteral("items: Insert New Item (the item dialog)"), onItems, [](User& r) {
               // The item dialog handler types both a code and a description because the item is
               // new.
               itemDialog(r, "PIN", "Pin 4mm");
               r.command(ID_ADD_ARTICOLO);
           }});
}

TEST_P(SweepItemsTest, OpenItem)
{
    sweep({QStringLiteral("items: Open (the item dialog)"), onItem("NUT"), [](User& r) {
               // The existing item keeps its code and only the description is retyped before
               // saving.
               itemDialog(r, nullptr, "Nut M8 zinc");
               r.command(ID_SAVE_ARTICOLO);
           }});
}

// The printouts: each shown in its preview and printed.
TEST_P(SweepItemsTest, PreviewItems)
{
    // Each printout test differs only in the command id and in whether the print settings or the
    // history period dialog is answered.
    sweep(print("items: Preview Items", ID_PREVIEW_LISTA, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PrintItems)
{
    sweep(print("items: Print Items", ID_PRINT_LISTA, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PreviewHistory)
{
    const QDate today = shop.today;
    sweep(print("items: Preview Historical Products", ID_PREVIEW_STORICO, [today](User& r) { historyPeriod(r, today); }));
}

TEST_P(SweepItemsTest, PrintHistory)
{
    const QDate today = shop.today;
    sweep(print("items: Print Historical Products", ID_PRINT_STORICO, [today](User& r) { historyPeriod(r, today); }));
}

TEST_P(SweepItemsTest, PreviewValueOfGoods)
{
    sweep(print("items: Preview Value of Goods", ID_PREVIEW_VALORI, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PrintValueOfGoods)
{
    sweep(print("items: Print Value of Goods", ID_PRINT_VALORI, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PreviewStickers)
{
    sweep(print("items: Preview Stickers", ID_PREVIEW_ETICHETTA, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PrintStickers)
{
    sweep(print("items: Print Stickers", ID_PRINT_ETICHETTA, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PreviewPrices)
{
    sweep(print("items: Preview Prices", ID_PREVIEW_PREZZI, [](User& r) { printSettings(r); }));
}

TEST_P(SweepItemsTest, PrintPrices)
{
    sweep(print("items: Print Prices", ID_PRINT_PREZZI, [](User& r) { printSettings(r); }));
}

VORNA_INSTANTIATE_ENGINES(SweepItemsTest);
