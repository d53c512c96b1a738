// Whole read cycles through the board client against a real headless ppi-board: what the
// 8255 gives for an input nobody drives, an output port and port C's status word, and a write
// right after a read.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

#include "backends.h"
#include "board_process.h"
#include "line_client.h"
#include "ppi_bus.h"
#include "temp_dir.h"

namespace {

using namespace PpiBus;

class BoardRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<TestSupport::HeadlessBoard>(path_);
        port_ = OpenBoardPort(path_);
    }

    std::string Ask(const std::string& request)
    {
        TestSupport::LineClient observer(path_, TestSupport::LineClient::Greeting::Take);
        return observer.Request(request);
    }

    TestSupport::TempDir dir_;
    std::string path_ = dir_.File("board.sock");
    std::unique_ptr<TestSupport::HeadlessBoard> board_;
    std::unique_ptr<PortAccess> port_;
};

TEST_F(BoardRead, AnInputNobodyDrivesReadsAllOnesAndAnOutputItsLatch)
{
    WritePPI(*port_, RegisterCode::Control, 0x90); // mode 0: A input, B and C outputs
    WritePPI(*port_, RegisterCode::PortB, 0x5A);

    EXPECT_EQ(ReadPPI(*port_, RegisterCode::PortA), 0xFF);
    EXPECT_EQ(ReadPPI(*port_, RegisterCode::PortB), 0x5A);
    EXPECT_EQ(Ask("STATE"), "OK 0x90 0x00 0x5A 0x00") << "reading writes nothing";
    // The cycle gives the lines back: port B's address, the PC driving its last byte.
    EXPECT_EQ(Ask("IN 0x37A"), "OK 0x00");
    EXPECT_EQ(Ask("IN 0x378"), "OK 0x5A");
}

TEST_F(BoardRead, PortCInModeOneGivesTheStatusWord)
{
    WritePPI(*port_, RegisterCode::Control, 0xB0); // group A mode 1, A input
    WritePPI(*port_, RegisterCode::Control, 0x0F); // PC7, plain output here, set
    // /STBA (PC4) floats high, yet its place reads INTE A, still off; IBFA and INTRA low.
    EXPECT_EQ(ReadPPI(*port_, RegisterCode::PortC), 0x80);
    WritePPI(*port_, RegisterCode::Control, 0x09); // INTE A on
    EXPECT_EQ(ReadPPI(*port_, RegisterCode::PortC), 0x90);
}

TEST_F(BoardRead, AWriteRightAfterAReadIsTheSameWrite)
{
    WritePPI(*port_, RegisterCode::Control, 0x80);
    ReadPPI(*port_, RegisterCode::PortC);
    WritePPI(*port_, RegisterCode::PortA, 0x3C);
    EXPECT_EQ(Ask("STATE"), "OK 0x80 0x3C 0x00 0x00");
    EXPECT_EQ(Ask("IN 0x37A"), "OK 0x08");
    EXPECT_EQ(Ask("IN 0x378"), "OK 0x3C");
    EXPECT_EQ(ReadPPI(*port_, RegisterCode::PortA), 0x3C);
}

// The board answers IN 0x378 with the lines' levels while the PC has let go of them.
TEST_F(BoardRead, InOfTheDataPortFollowsTheDirectionBit)
{
    TestSupport::LineClient driver(path_, TestSupport::LineClient::Greeting::Take);
    ASSERT_EQ(driver.Request("OUT 0x37A 0x04"), "OK"); // control addressed, no strobe
    ASSERT_EQ(driver.Request("OUT 0x378 0x80"), "OK");
    ASSERT_EQ(driver.Request("OUT 0x37A 0x05"), "OK");
    ASSERT_EQ(driver.Request("OUT 0x37A 0x04"), "OK"); // mode 0x80
    ASSERT_EQ(driver.Request("OUT 0x37A 0x00"), "OK"); // port B addressed
    ASSERT_EQ(driver.Request("OUT 0x378 0x42"), "OK");
    ASSERT_EQ(driver.Request("OUT 0x37A 0x01"), "OK");
    ASSERT_EQ(driver.Request("OUT 0x37A 0x00"), "OK"); // PORTB = 0x42
    ASSERT_EQ(driver.Request("OUT 0x378 0x17"), "OK");
    EXPECT_EQ(driver.Request("IN 0x378"), "OK 0x17") << "bit 5 at 0: the data register";
    ASSERT_EQ(driver.Request("OUT 0x37A 0x20"), "OK");
    EXPECT_EQ(driver.Request("IN 0x378"), "OK 0xFF") << "let go, nobody drives";
    ASSERT_EQ(driver.Request("OUT 0x37A 0x22"), "OK");
    EXPECT_EQ(driver.Request("IN 0x378"), "OK 0x42") << "/RD low: port B's latch";
    ASSERT_EQ(driver.Request("OUT 0x37A 0x20"), "OK");
    ASSERT_EQ(driver.Request("OUT 0x37A 0x00"), "OK");
    EXPECT_EQ(driver.Request("IN 0x378"), "OK 0x17");
}

} // namespace
