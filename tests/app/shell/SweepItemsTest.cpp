#include "CommandSweep.h"
#include "ArticoliView.h"
#include "CommandIds.h"

// The items list's commands, each statement refused in turn.
class SweepItemsTest : public SweepTest {
protected:
    static CArticoliView* items(sweep::Run& r) { return r.view<CArticoliView>(VIEW_ARTICOLI); }
    static void onItems(sweep::Run& r) { r.show(VIEW_ARTICOLI); }
};

TEST_P(SweepItemsTest, Update)
{
    sweep({QStringLiteral("items: Update"), onItems, [](sweep::Run& r) { r.command(ID_UPDATE); }});
}

VORNA_INSTANTIATE_ENGINES(SweepItemsTest);
