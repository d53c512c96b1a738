// The wires a capture records, read from a real board's lines.

#include <gtest/gtest.h>

#include "capture_lines.h"
#include "virtual_board.h"

namespace {

struct ControlCase {
    std::uint8_t control;
    bool nWR; // pin 1: low while control bit 0 is 1
    bool nRD; // pin 14: low while control bit 1 is 1
    bool a1;  // pin 16 = control bit 2
    bool a0;  // pin 17 = NOT control bit 3
};

class CaptureLinesTest : public testing::TestWithParam<ControlCase> {};

TEST_P(CaptureLinesTest, AreThePinLevelsNotTheControlBits)
{
    const ControlCase& c = GetParam();
    Board::VirtualBoard board;
    board.Out(Board::DataPort, 0x5A);
    board.Out(Board::ControlPort, c.control);

    const Capture::LineWord lines = Capture::LineWordOf(board.Lines());
    EXPECT_EQ(Capture::Level(lines, Capture::WriteBit), c.nWR);
    EXPECT_EQ(Capture::Level(lines, Capture::ReadBit), c.nRD);
    EXPECT_EQ(Capture::Level(lines, Capture::A1Bit), c.a1);
    EXPECT_EQ(Capture::Level(lines, Capture::A0Bit), c.a0);
    EXPECT_EQ(Capture::DataByte(lines), 0x5A);
}

INSTANTIATE_TEST_SUITE_P(ControlBytes, CaptureLinesTest,
                         testing::Values(ControlCase{0x00, true, true, false, true},    // released, port B
                                         ControlCase{0x01, false, true, false, true},   // strobe asserted
                                         ControlCase{0x02, true, false, false, true},   // /RD asserted
                                         ControlCase{0x04, true, true, true, true},     // nInit direct
                                         ControlCase{0x0D, false, true, true, false})); // port C, strobe

} // namespace
