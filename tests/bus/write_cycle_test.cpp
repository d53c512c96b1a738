#include <gtest/gtest.h>

#include "ppi_bus.h"

TEST(WriteCycle, Placeholder) { EXPECT_EQ(PpiBus::ReleaseMask, 0x2C); }
