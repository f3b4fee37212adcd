/*
 * Tests the promotion store against each engine the fixture instantiates: writing, reading,
 * updating and deleting one promotion, listing all promotions in order, building a row's display
 * texts, and prefix search of items by code or barcode. The fixture's named helper inserts items
 * into Articoli and returns their id, and dated builds an active promotion with a 10% discount
 * over a period of ISO dates. Every store call goes through m_session, and its result is unwrapped
 * with Got before it is checked.
 */
#include "ItemsFixture.h"
#include "OfferteStore.h"

using namespace offerte;

namespace {
class OfferteStoreTest : public ItemsTest {
protected:
    // Null code or barcode pointers become typed text NULLs, and the highest IDArticolo is
    // returned as the id of the row just inserted.
    int named(const char* code, const char* description, const char* barcode = nullptr)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre) VALUES (?, ?, ?)"),
             {code ? SqlParam(code) : SqlParam::null(schema::ColKind::Text), description,
              barcode ? SqlParam(barcode) : SqlParam::null(schema::ColKind::Text)});
        return scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();
    }
    static Offerta dated(int item, const char* first, const char* last, bool active = true)
    {
        Offerta o;
        o.idArticolo = item;
        // Period is dereferenced unchecked, so callers must pass valid ISO dates; the read-back in
        // the first test shows a one-day period stored from 00:00:00 to 23:59:59.
        const auto p = Period(QDate::fromString(QLatin1String(first), Qt::ISODate),
                              QDate::fromString(QLatin1String(last), Qt::ISODate));
        o.dataInit = p->first;
        o.dataEnd = p->second;
        o.attivo = active;
        o.sconto = 0.1;
        return o;
    }
};
}

TEST_P(OfferteStoreTest, WritesOneKindAndReadsItBack)
{
    const int bolt = named("B1", "Bolt");
    Offerta o = dated(bolt, "2026-03-01", "2026-03-01");
    o.treXDue = true;   // a discount wins over the multi-buy flags
    o.id = Insert(m_session, o);
    ASSERT_GT(o.id, 0);
    std::optional<Offerta> back = Got(Read(m_session, o.id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataInit, DateTime(2026, 3, 1, 0, 0, 0));
    EXPECT_EQ(back->dataEnd, DateTime(2026, 3, 1, 23, 59, 59));
    EXPECT_DOUBLE_EQ(back->sconto.value_or(-1), 0.1);
    EXPECT_FALSE(back->treXDue);

    // Always: both dates NULL, whatever the fields still held; 2 x 1 without a discount.
    back->sempre = true;
    back->sconto.reset();
    back->dueXUno = true;
    back->attivo = false;
    // Update reports Done for an existing row; after the delete below, the same row reports
    // Missing rather than being written again.
    ASSERT_EQ(Update(m_session, *back), Updated::Done);
    back = Got(Read(m_session, o.id));
    EXPECT_TRUE(back->sempre);
    EXPECT_TRUE(back->dataInit.isNull());
    EXPECT_TRUE(back->dataEnd.isNull());
    EXPECT_FALSE(back->sconto);
    EXPECT_TRUE(back->dueXUno);
    EXPECT_FALSE(back->attivo);

    ASSERT_TRUE(Delete(m_session, o.id));
    EXPECT_FALSE(Got(Read(m_session, o.id)));
    EXPECT_EQ(Update(m_session, *back), Updated::Missing);
}

// Expected order: the active dated rows with the newest period first (2026 before 2025), then the
// active always row, then the inactive 2027 row; the row whose item was deleted and the row with a
// NULL item are both left out.
TEST_P(OfferteStoreTest, ListsActiveFirstThenTheNewestPeriodOfExistingItemsOnly)
{
    const int bolt = named("B1", "Bolt");
    const int gone = named("G1", "Gone");
    Offerta always;
    always.idArticolo = bolt;
    always.sempre = true;
    const int a = Insert(m_session, always);
    const int oldActive = Insert(m_session, dated(bolt, "2025-01-01", "2025-01-31"));
    const int newActive = Insert(m_session, dated(bolt, "2026-01-01", "2026-01-31"));
    const int inactive = Insert(m_session, dated(bolt, "2027-01-01", "2027-01-31", false));
    // This promotion outlives its item, because the item is deleted directly in Articoli
    // afterwards.
    Insert(m_session, dated(gone, "2026-01-01", "2026-01-31"));
    exec(QStringLiteral("DELETE FROM Articoli WHERE IDArticolo = ?"), {gone});
    exec(QStringLiteral("INSERT INTO Offerte (IDArticolo, Attivo) VALUES (NULL, 1)"));

    std::vector<int> ids;
    for (const Offerta& o : Got(LoadAll(m_session)))
        ids.push_back(o.id);
    EXPECT_EQ(ids, (std::vector<int>{newActive, oldActive, a, inactive}));
}

// Always rows show "Always" for both dates, dated rows show long dates, a 0.125 discount shows as
// 12.50%, and the active flag shows as Yes or No.
TEST_P(OfferteStoreTest, RowTextsNameTheKindAndThePeriod)
{
    Offerta always;
    always.sempre = true;
    always.treXDue = true;
    Offerta twoForOne = dated(1, "2015-03-06", "2015-03-20", false);
    twoForOne.sconto.reset();
    twoForOne.dueXUno = true;
    // Copying twoForOne and clearing its flag leaves neither a discount nor a multi-buy flag,
    // which gives "No promotion".
    Offerta none = twoForOne;
    none.dueXUno = false;
    Offerta discount = dated(1, "2015-03-06", "2015-03-06");
    discount.sconto = 0.125;
    struct Case { Offerta o; RowTexts texts; };
    const Case cases[] = {
        {always, {"Always", "Always", "Promotion 3 X 2", "Yes"}},
        {twoForOne, {"Friday, March 06, 2015", "Friday, March 20, 2015", "Promotion 2 X 1", "No"}},
        {none, {"Friday, March 06, 2015", "Friday, March 20, 2015", "No promotion", "No"}},
        {discount, {"Friday, March 06, 2015", "Friday, March 06, 2015", "Promotion of 12.50%", "Yes"}},
    };
    for (const Case& c : cases) {
        const RowTexts t = Texts(c.o);
        EXPECT_EQ(QStringList({t.begin, t.end, t.promotion, t.active}),
                  QStringList({c.texts.begin, c.texts.end, c.texts.promotion, c.texts.active}));
    }
}

// The "ab" prefix matches both AB-1 and ab_2, and Alpha sorts before zeta. The barcode prefix "80"
// matches 8001 and 80%5 but not Aardvark's 8000, because that item has no code; "800" then leaves
// only zeta.
TEST_P(OfferteStoreTest, TypeAheadFindsTheFirstItemByDescriptionWhoseCodeBegins)
{
    const int zeta = named("AB-1", "zeta", "8001");
    const int alpha = named("ab_2", "Alpha", "80%5");
    named(nullptr, "Aardvark", "8000");   // no code: never found
    const int percent = named("A%C", "Beta", nullptr);
    struct Case { bool barcode; const char* typed; int id; };
    const Case cases[] = {
        {false, "ab", alpha},     // any letter case, description order
        {false, "AB-", zeta},
        {false, "ab_", alpha},    // '_' is a letter here, not "any character"
        {false, "A%", percent},   // nor is '%' "anything"
        {false, "x", 0},
        {true, "80", alpha},
        {true, "800", zeta},
        {true, "80%", alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<ItemMatch> m = Got(FindByPrefix(m_session, c.barcode, QString::fromLatin1(c.typed)));
        EXPECT_EQ(m ? m->id : 0, c.id);
    }
    // A match carries the item's code and barcode along with its id.
    const std::optional<ItemMatch> m = Got(FindByPrefix(m_session, true, QStringLiteral("8001")));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->matricola, QStringLiteral("AB-1"));
    EXPECT_EQ(m->codBarre, QStringLiteral("8001"));
}

// Runs every test above once for each engine the macro provides.
VORNA_INSTANTIATE_ENGINES(OfferteStoreTest);
