#include <gtest/gtest.h>
#include "view/Page_layout.h"
TEST(Page_start, RoundsDownToALine) { EXPECT_EQ(Page_start(17), 16); }
