// The write cycle through the port seam, against a real headless ppi-board.

#include <gtest/gtest.h>

#include <string>

#include "board_process.h"
#include "line_client.h"
#include "port_seam.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using TestSupport::BoardProcess;
using TestSupport::LineClient;

TEST(BoardEndToEnd, WriteCyclesThroughTheSeamReachTheChip)
{
    TestSupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("board.sock");
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    TestSupport::ScopedEnv port("PPI_PORT", "board:" + path);

    PpiBus::PortSeam seam;
    seam.WritePPI(5, 0x80);  // mode 0, every port an output
    seam.WritePPI(1, 0x55);  // port B

    LineClient observer(path);
    ASSERT_TRUE(observer.Greeted());
    EXPECT_EQ(observer.Request("STATE"), "OK 0x80 0x00 0x55 0x00");
    // The cycle leaves the strobe released and port B's address on the lines.
    EXPECT_EQ(observer.Request("IN 0x37A"), "OK 0x00");
    EXPECT_EQ(observer.Request("IN 0x378"), "OK 0x55");
    // The seam takes the board only for each cycle: between cycles another program drives.
    EXPECT_EQ(observer.Request("TAKE"), "OK");
    EXPECT_EQ(observer.Request("OUT 0x378 0"), "OK");
    EXPECT_EQ(observer.Request("FREE"), "OK");
    seam.WritePPI(9, 0x33);  // port A, on the connection it kept
    EXPECT_EQ(observer.Request("STATE"), "OK 0x80 0x33 0x55 0x00");
}

} // namespace
