// Reads on the virtual board: who drives D0-D7 for each control byte, what the PC's data
// port reads then, the warnings, and the read cycle decoded in the log.
#include "virtual_board.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ppi_bus.h"
#include "virtual_board_port.h"

namespace {

using Board::DataDriver;
using Board::VirtualBoard;

constexpr std::uint8_t PortA = PpiBus::RegisterCode::PortA;
constexpr std::uint8_t PortB = PpiBus::RegisterCode::PortB;
constexpr std::uint8_t PortC = PpiBus::RegisterCode::PortC;
constexpr std::uint8_t Control = PpiBus::RegisterCode::Control;

std::vector<std::string> LogTexts(const VirtualBoard& board)
{
    std::vector<std::string> texts;
    for (const Board::LogEntry& entry : board.State().log)
        texts.push_back(entry.text);
    return texts;
}

// Control bytes by their parts: bit 5 (direction), bit 1 (/RD low) and the address bits
// for A1 A0 (bit 2 is A1, bit 3 is NOT A0).
constexpr std::uint8_t Turned = 0x20;
constexpr std::uint8_t ReadLow = 0x02;
constexpr std::uint8_t AtA = 0x08, AtB = 0x00, AtC = 0x0C, AtControl = 0x04;

struct DriverCase {
    const char* name;
    std::uint8_t control;
    DataDriver driver;
    std::uint8_t lines; // D0-D7's levels, and what IN 0x378 reads
    const char* logged; // the line this control byte adds to the log, or none
};

class DataLinesTest : public ::testing::TestWithParam<DriverCase> {};

// Every port an output with a latch of its own, and the PC's data register holding 0x5A.
TEST_P(DataLinesTest, AreDrivenByWhoTheControlByteSaysAndReadSo)
{
    const DriverCase& c = GetParam();
    VirtualBoard board;
    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, Control, 0x80);
    PpiBus::WritePPI(port, PortA, 0x11);
    PpiBus::WritePPI(port, PortB, 0x22);
    PpiBus::WritePPI(port, PortC, 0x33);
    board.Out(Board::DataPort, 0x5A);
    const auto before = LogTexts(board);

    board.Out(Board::ControlPort, c.control);

    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.lines.dataDriver, c.driver);
    EXPECT_EQ(s.lines.data, c.lines);
    EXPECT_EQ(board.Lines().connector, s.lines);
    EXPECT_EQ(s.lines.pin14, (c.control & ReadLow) == 0);
    EXPECT_EQ(board.In(Board::DataPort), c.lines);
    EXPECT_EQ(s.dataRegister, 0x5A) << "the PC's register keeps its byte whoever drives";
    auto after = LogTexts(board);
    if (c.logged) {
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), c.logged);
        EXPECT_TRUE(s.log.back().warning);
    } else {
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(board.ChipRegisters().latches, (std::array<std::uint8_t, 3>{0x11, 0x22, 0x33}))
        << "a read writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    ControlBytes, DataLinesTest,
    ::testing::Values(
        DriverCase{"PcDrives", AtB, DataDriver::Pc, 0x5A, nullptr},
        DriverCase{"NobodyDrivesTurnedAround", Turned | AtB, DataDriver::Nobody, 0xFF, nullptr},
        DriverCase{"ChipDrivesPortA", Turned | ReadLow | AtA, DataDriver::Chip, 0x11, nullptr},
        DriverCase{"ChipDrivesPortB", Turned | ReadLow | AtB, DataDriver::Chip, 0x22, nullptr},
        DriverCase{"ChipDrivesPortC", Turned | ReadLow | AtC, DataDriver::Chip, 0x33, nullptr},
        DriverCase{"BothDriveAndThePcWins", ReadLow | AtB, DataDriver::Both, 0x5A,
                   "conflicto en D0-D7: /RD activa con el PC poniendo las líneas (bit 5 de control a 0); "
                   "gana el byte del PC, 0x5A"},
        DriverCase{"ControlReadDrivesNothing", Turned | ReadLow | AtControl, DataDriver::Nobody, 0xFF,
                   "lectura de CONTROL: el 8255 no deja leerlo y nadie pone D0-D7 (0xFF)"},
        DriverCase{"ControlReadWhileThePcDrives", ReadLow | AtControl, DataDriver::Pc, 0x5A,
                   "lectura de CONTROL: el 8255 no deja leerlo y nadie pone D0-D7 (0xFF)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BoardConflict, IsWarnedOfOnceWhileItLastsAndAgainWhenItComesBack)
{
    VirtualBoard board;
    board.Out(Board::DataPort, 0x5A);
    board.Out(Board::ControlPort, ReadLow | AtA);
    board.Out(Board::DataPort, 0x66); // still both: the PC's new byte wins, no new warning
    EXPECT_EQ(board.State().lines.data, 0x66);
    board.Out(Board::ControlPort, Turned | ReadLow | AtA); // the PC lets go: the 8255's pins
    EXPECT_EQ(board.State().lines.dataDriver, DataDriver::Chip);
    EXPECT_EQ(board.State().lines.data, 0xFF) << "port A is an input nobody drives";
    board.Out(Board::ControlPort, ReadLow | AtA); // and drives again while /RD is low

    int conflicts = 0;
    for (const Board::LogEntry& entry : board.State().log)
        conflicts += entry.text.rfind("conflicto en D0-D7", 0) == 0 && entry.warning;
    EXPECT_EQ(conflicts, 2);
}

// ---- The read cycle, decoded ----

struct ReadCase {
    std::uint8_t modeWord;
    std::uint8_t code;
    std::uint8_t byte;
    const char* text;
};

class DecodedReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DecodedReadTest, GivesTheByteAndNamesItInTheLog)
{
    const ReadCase& c = GetParam();
    VirtualBoard board;
    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, Control, c.modeWord);
    PpiBus::WritePPI(port, PortB, 0x42);
    PpiBus::WritePPI(port, Control, 0x0F); // PC7 set, or INTE where PC7 has a role

    EXPECT_EQ(PpiBus::ReadPPI(port, c.code), c.byte);
    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.log.back().text, c.text);
    EXPECT_FALSE(s.log.back().warning);
    EXPECT_EQ(s.lines.dataDriver, DataDriver::Pc) << "the cycle gives the lines back";
    EXPECT_TRUE(s.lines.pin14);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, DecodedReadTest,
    ::testing::Values(
        ReadCase{0x9B, PortA, 0xFF, "lectura de PORTA: 0xFF"}, // an input nobody drives
        ReadCase{0x80, PortB, 0x42, "lectura de PORTB: 0x42 (B es salida: su latch)"},
        ReadCase{0x80, PortC, 0x80, "lectura de PORTC: 0x80"},
        ReadCase{0x86, PortB, 0x00, "lectura de PORTB: 0x00 (latch de entrada)"},
        // Group A mode 1 input: PC7 set, PC5 IBFA low, INTE A (PC4) off though /STBA floats high.
        ReadCase{0xB0, PortC, 0x80, "lectura de PORTC: 0x80 (palabra de estado)"}));

TEST(BoardReadCycle, LeavesTheNextWriteExactlyAsBefore)
{
    // One board reads between two writes, the other only writes: the same lines, the same log.
    VirtualBoard reader;
    VirtualBoard writer;
    TestSupport::VirtualBoardPort readerPort{reader};
    TestSupport::VirtualBoardPort writerPort{writer};
    for (PpiBus::PortAccess* port : {static_cast<PpiBus::PortAccess*>(&readerPort),
                                     static_cast<PpiBus::PortAccess*>(&writerPort)}) {
        PpiBus::WritePPI(*port, Control, 0x80);
        PpiBus::WritePPI(*port, PortB, 0x55);
    }
    EXPECT_EQ(PpiBus::ReadPPI(readerPort, PortB), 0x55);
    PpiBus::WritePPI(readerPort, PortA, 0xAA);
    PpiBus::WritePPI(writerPort, PortA, 0xAA);

    EXPECT_EQ(reader.Lines(), writer.Lines());
    EXPECT_EQ(reader.In(Board::DataPort), 0xAA);
    EXPECT_EQ(reader.In(Board::ControlPort), writer.In(Board::ControlPort));
    EXPECT_EQ(reader.ChipRegisters().latches, writer.ChipRegisters().latches);
    auto texts = LogTexts(reader);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "lectura de PORTB: 0x55 (B es salida: su latch)");
    texts.erase(texts.begin() + 2);
    EXPECT_EQ(texts, LogTexts(writer));
}

} // namespace
