#include "Strings.h"
#include <gtest/gtest.h>

// Two texts under one id: the later one is shown where the first was meant
// (a failed read told as a renumbering).
TEST(Strings, EachIdHasOneText)
{
    EXPECT_EQ(RepeatedStringIds(), std::vector<int>{});
    EXPECT_NE(LoadString(IDS_ORD_UNDER_STOCK_READ_FAILED), LoadString(IDS_ORD_RENUMBERED));
}
