#include "ppi8255.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

namespace {

using Board::Port;
using Board::PortPins;
using Board::Ppi8255;
using Board::Register;

// Drives the chip's bus as the board's connector does and its port pins as the parts outside do.
class Chip {
public:
    void Write(Register target, std::uint8_t data)
    {
        chip.SetBus(Bus(target, false, true, data));
        chip.SetBus(Bus(target, true, true, data));
    }
    // /RD falls on the register; what the chip drives meanwhile.
    std::optional<std::uint8_t> ReadLow(Register target)
    {
        chip.SetBus(Bus(target, true, false));
        return chip.DataOut();
    }
    void ReadHigh(Register target) { chip.SetBus(Bus(target, true, true)); }
    // A whole /RD pulse with the address held steady.
    std::optional<std::uint8_t> Read(Register target)
    {
        const auto byte = ReadLow(target);
        ReadHigh(target);
        return byte;
    }
    void Drive(Port port, std::uint8_t levels, std::uint8_t driven = 0xFF)
    {
        chip.SetInputPins(port, levels, driven);
    }
    // Holds one port C pin from outside, the others undriven.
    void HoldC(unsigned bit, bool high)
    {
        Drive(Port::C, high ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(~(1u << bit)), static_cast<std::uint8_t>(1u << bit));
    }
    bool PinC(unsigned bit) const { return (chip.Pins(Port::C) >> bit) & 1u; }

    Ppi8255 chip;

private:
    static Ppi8255::BusPins Bus(Register target, bool write, bool read, std::uint8_t data = 0xFF)
    {
        const auto address = static_cast<unsigned>(target);
        return {data, (address & 2u) != 0, (address & 1u) != 0, write, read};
    }
};

// ---- What a read gives, every mode and port ----

// Every case writes the latches A 0x5A, B 0xA5, C 0x3A, then its bit set/resets; the outside
// drives A 0x39, B 0x93, C 0x56 on every pin, pulses the port C pins in `pulsed` low and back
// high, and then moves A to 0xC6 and B to 0x6C. A strobed input latch still holds 0x39 / 0x93.
struct ReadCase {
    const char* name;
    std::uint8_t word;
    std::vector<std::uint8_t> bsr;
    std::uint8_t pulsed;
    std::uint8_t a;
    std::uint8_t b;
    std::uint8_t c;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadPathTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPathTest, GivesPinsLatchesOrTheStatusWord)
{
    const ReadCase& c = GetParam();
    Chip chip;
    chip.Write(Register::Control, c.word);
    chip.Write(Register::PortA, 0x5A);
    chip.Write(Register::PortB, 0xA5);
    chip.Write(Register::PortC, 0x3A);
    for (const std::uint8_t word : c.bsr)
        chip.Write(Register::Control, word);
    chip.Drive(Port::A, 0x39);
    chip.Drive(Port::B, 0x93);
    chip.Drive(Port::C, 0x56);
    if (c.pulsed) {
        chip.Drive(Port::C, static_cast<std::uint8_t>(0x56 & ~c.pulsed));
        chip.Drive(Port::C, 0x56);
    }
    chip.Drive(Port::A, 0xC6);
    chip.Drive(Port::B, 0x6C);

    // Port C first: reading A or B clears their IBF.
    EXPECT_EQ(chip.Read(Register::PortC), c.c);
    EXPECT_EQ(chip.Read(Register::PortA), c.a);
    EXPECT_EQ(chip.Read(Register::PortB), c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReadPathTest,
    ::testing::Values(
        // Mode 0: an input port or port C half gives its pins, an output its latch.
        ReadCase{"mode0_all_inputs", 0x9B, {}, 0, 0xC6, 0x6C, 0x56},
        ReadCase{"mode0_all_outputs", 0x80, {}, 0, 0x5A, 0xA5, 0x3A},
        ReadCase{"mode0_c_upper_in", 0x88, {}, 0, 0x5A, 0xA5, 0x5A},
        ReadCase{"mode0_c_lower_in", 0x81, {}, 0, 0x5A, 0xA5, 0x36},
        ReadCase{"mode0_a_in", 0x90, {}, 0, 0xC6, 0xA5, 0x3A},
        ReadCase{"mode0_b_and_c_lower_in", 0x83, {}, 0, 0x5A, 0x6C, 0x36},
        // Mode 1 A input: D5 IBFA, D4 INTE A, D3 INTRA; PC6-PC7 as in mode 0.
        ReadCase{"mode1_a_in_strobed", 0xB0, {}, 0x10, 0x39, 0xA5, 0x22},
        ReadCase{"mode1_a_in_strobed_inte", 0xB8, {0x09}, 0x10, 0x39, 0xA5, 0x7A},
        ReadCase{"mode1_a_in_inte_no_strobe", 0xB0, {0x09}, 0, 0x00, 0xA5, 0x12},
        // Mode 1 A output: D7 /OBFA, D6 INTE A, D3 INTRA; PC4-PC5 as in mode 0.
        ReadCase{"mode1_a_out_full", 0xA0, {0x0D}, 0, 0x5A, 0xA5, 0x72},
        ReadCase{"mode1_a_out_acknowledged", 0xA8, {0x0D}, 0x40, 0x5A, 0xA5, 0xDA},
        // Mode 1 B input: D2 INTE B, D1 IBFB, D0 INTRB; PC3 I/O of the lower half.
        ReadCase{"mode1_b_in_strobed_inte", 0x86, {0x05}, 0x04, 0x5A, 0x93, 0x3F},
        ReadCase{"mode1_b_in_strobed", 0x87, {}, 0x04, 0x5A, 0x93, 0x32},
        // Mode 1 B output: D2 INTE B, D1 /OBFB, D0 INTRB.
        ReadCase{"mode1_b_out_full", 0x84, {0x05}, 0, 0x5A, 0xA5, 0x3C},
        ReadCase{"mode1_b_out_acknowledged", 0x84, {0x05}, 0x04, 0x5A, 0xA5, 0x3F},
        // Mode 2: D7 /OBFA, D6 INTE 1, D5 IBFA, D4 INTE 2, D3 INTRA (either side's).
        ReadCase{"mode2_strobed_both_inte", 0xC0, {0x09, 0x0D}, 0x10, 0x39, 0xA5, 0x7A},
        ReadCase{"mode2_acknowledged_inte1", 0xC0, {0x0D}, 0x40, 0x00, 0xA5, 0xCA},
        ReadCase{"mode2_and_b_in_both_strobed", 0xC6, {}, 0x14, 0x39, 0x93, 0x22}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(Ppi8255Read, DrivesTheDataLinesOnlyWhileReadIsLowAndNeverForControl)
{
    Chip chip; // 0x9B: every port an input
    chip.Drive(Port::B, 0x42);
    EXPECT_FALSE(chip.chip.DataOut()) << "/RD high";
    EXPECT_EQ(chip.ReadLow(Register::PortB), 0x42);
    chip.Drive(Port::B, 0x24);
    EXPECT_EQ(chip.chip.DataOut(), 0x24) << "mode 0 follows the pins through the read";
    chip.ReadHigh(Register::PortB);
    EXPECT_FALSE(chip.chip.DataOut());

    EXPECT_FALSE(chip.chip.Read(Register::Control));
    EXPECT_FALSE(chip.ReadLow(Register::Control));
    chip.ReadHigh(Register::Control);
    EXPECT_EQ(chip.chip.ModeWord(), 0x9B);

    // RESET ignores /RD as it ignores /WR.
    chip.chip.SetReset(true);
    EXPECT_FALSE(chip.ReadLow(Register::PortB));
    chip.ReadHigh(Register::PortB);
    chip.chip.SetReset(false);
    EXPECT_EQ(chip.Read(Register::PortB), 0x24);
}

TEST(Ppi8255Read, UndrivenInputPinsReadHighAndTheChipsOutputsWin)
{
    Chip chip;
    chip.Write(Register::Control, 0x88); // A, B, C lower outputs; C upper input
    chip.Write(Register::PortA, 0x5A);
    chip.Write(Register::PortC, 0x3A);

    chip.Drive(Port::A, 0x0F);
    EXPECT_EQ(chip.chip.Levels(Port::A), 0x5A);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0x5A);
    EXPECT_EQ(chip.chip.Conflicts(Port::A), 0x55);
    EXPECT_EQ(chip.Read(Register::PortA), 0x5A);

    // PC4-PC5 driven low and PC0-PC1 against the latch; PC6-PC7 left floating.
    chip.Drive(Port::C, 0x00, 0x33);
    EXPECT_EQ(chip.chip.Levels(Port::C), 0xCA);
    EXPECT_EQ(chip.chip.Conflicts(Port::C), 0x02);
    EXPECT_EQ(chip.Read(Register::PortC), 0xCA);
    EXPECT_EQ(chip.chip.InputPins(Port::C), (PortPins{0xCC, 0x33}));

    chip.Write(Register::Control, 0x9B); // everything an input: nothing to disagree with
    chip.Drive(Port::A, 0x00, 0x0F);
    EXPECT_EQ(chip.chip.Conflicts(Port::A), 0);
    EXPECT_EQ(chip.chip.Conflicts(Port::C), 0);
    EXPECT_EQ(chip.Read(Register::PortA), 0xF0);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF) << "the chip itself still drives nothing";
}

// ---- IBF and INTR through /STB and /RD ----

struct StrobedPort {
    const char* name;
    std::uint8_t word;
    std::uint8_t inteSet;
    Register reg;
    Port port;
    unsigned stb;
    unsigned ibf;
    unsigned intr;
};

void PrintTo(const StrobedPort& c, std::ostream* os)
{
    *os << c.name;
}

class StrobeTest : public ::testing::TestWithParam<StrobedPort> {
protected:
    void SetUp() override
    {
        chip.Write(Register::Control, GetParam().word);
        chip.chip.OnPinsChanged([this](Port port, PortPins pins) {
            if (port == Port::C)
                reportedC = pins.level;
        });
    }
    bool Ibf() const { return chip.PinC(GetParam().ibf); }
    bool Intr() const { return chip.PinC(GetParam().intr); }
    void Strobe(bool high) { chip.HoldC(GetParam().stb, high); }

    Chip chip;
    std::optional<std::uint8_t> reportedC;
};

TEST_P(StrobeTest, StrobeLatchesAndSetsIbfThenIntrAndTheReadClearsThemOnItsEdges)
{
    const StrobedPort& c = GetParam();
    chip.Write(Register::Control, c.inteSet);
    Strobe(true);
    ASSERT_FALSE(Ibf());
    ASSERT_FALSE(Intr());

    chip.Drive(c.port, 0x11);
    Strobe(false);
    EXPECT_TRUE(Ibf()) << "/STB falling sets IBF";
    EXPECT_FALSE(Intr());
    EXPECT_EQ(reportedC, chip.chip.Pins(Port::C)) << "the strobe's effect is reported";
    chip.Drive(c.port, 0x22);
    EXPECT_EQ(chip.chip.Read(c.reg), 0x22) << "the latch follows the pins while /STB is low";

    Strobe(true);
    EXPECT_TRUE(Intr()) << "/STB rising sets INTR";
    EXPECT_TRUE(Ibf());
    chip.Drive(c.port, 0x33);
    EXPECT_EQ(chip.chip.Read(c.reg), 0x22) << "the latch holds from /STB's rising edge";

    // Reading the status word or the other port clears nothing.
    chip.Read(Register::PortC);
    chip.Read(c.reg == Register::PortA ? Register::PortB : Register::PortA);
    EXPECT_TRUE(Ibf());
    EXPECT_TRUE(Intr());

    EXPECT_EQ(chip.ReadLow(c.reg), 0x22);
    EXPECT_FALSE(Intr()) << "/RD falling clears INTR";
    EXPECT_TRUE(Ibf()) << "IBF holds until /RD rises";
    chip.ReadHigh(c.reg);
    EXPECT_FALSE(Ibf()) << "/RD rising clears IBF";
    EXPECT_FALSE(Intr());
    EXPECT_EQ(chip.chip.Read(c.reg), 0x22) << "the latch keeps the byte after the read";
    EXPECT_EQ(reportedC, chip.chip.Pins(Port::C));
}

TEST_P(StrobeTest, InteGatesIntr)
{
    const StrobedPort& c = GetParam();
    Strobe(true);
    Strobe(false);
    Strobe(true);
    EXPECT_TRUE(Ibf());
    EXPECT_FALSE(Intr()) << "INTE reset: no INTR at /STB's rising edge";

    chip.Write(Register::Control, c.inteSet);
    EXPECT_TRUE(Intr()) << "the byte still waits: INTE lets its request through";
    chip.Write(Register::Control, static_cast<std::uint8_t>(c.inteSet & ~1u));
    EXPECT_FALSE(Intr());
    EXPECT_TRUE(Ibf()) << "INTE does not touch IBF";

    // A read with INTE reset still clears the request.
    chip.Read(c.reg);
    chip.Write(Register::Control, c.inteSet);
    EXPECT_FALSE(Intr());
    EXPECT_FALSE(Ibf());
}

// INTR is set at /STB's rising edge only while IBF holds a byte: a strobe whose byte was
// already read while /STB was low asks for nothing more.
TEST_P(StrobeTest, ARisingStrobeWithTheBufferEmptiedRaisesNoIntr)
{
    const StrobedPort& c = GetParam();
    chip.Write(Register::Control, c.inteSet);
    Strobe(false);
    ASSERT_TRUE(Ibf());
    chip.Read(c.reg); // /RD falls and rises while /STB is still low
    EXPECT_FALSE(Ibf());
    Strobe(true);
    EXPECT_FALSE(Intr()) << "no byte waits";
    EXPECT_FALSE(Ibf());
}

TEST_P(StrobeTest, AModeWordEmptiesTheInputBuffer)
{
    const StrobedPort& c = GetParam();
    chip.Write(Register::Control, c.inteSet);
    Strobe(false);
    Strobe(true);
    ASSERT_TRUE(Intr());

    chip.Write(Register::Control, c.word);
    EXPECT_FALSE(Ibf());
    EXPECT_FALSE(Intr());
    EXPECT_FALSE(chip.chip.InteFlag(chip.chip.InteOfBit(c.stb)));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, StrobeTest,
    ::testing::Values(StrobedPort{"mode1_a", 0xB0, 0x09, Register::PortA, Port::A, 4, 5, 3},
                      StrobedPort{"mode1_b", 0x86, 0x05, Register::PortB, Port::B, 2, 1, 0},
                      StrobedPort{"mode2_a", 0xC0, 0x09, Register::PortA, Port::A, 4, 5, 3}),
    [](const ::testing::TestParamInfo<StrobedPort>& row) { return std::string(row.param.name); });

// ---- /ACK ----

TEST(Ppi8255Acknowledge, AckEmptiesTheBufferAndIntrRisesWithIt)
{
    Chip chip;
    chip.Write(Register::Control, 0xA4); // A and B mode 1 outputs
    chip.Write(Register::Control, 0x0D); // INTE A
    chip.Write(Register::Control, 0x05); // INTE B
    chip.Write(Register::PortA, 0x5A);
    chip.Write(Register::PortB, 0xA5);
    ASSERT_FALSE(chip.PinC(7));
    ASSERT_FALSE(chip.PinC(1));

    chip.Drive(Port::C, 0xBF, 0x40); // /ACKA low
    EXPECT_TRUE(chip.PinC(7)) << "/ACK falling empties the buffer";
    EXPECT_FALSE(chip.PinC(3)) << "INTR waits for /ACK to rise";
    EXPECT_FALSE(chip.PinC(1)) << "port B's buffer is untouched";
    chip.Drive(Port::C, 0xFF, 0x40);
    EXPECT_TRUE(chip.PinC(3));
    EXPECT_FALSE(chip.PinC(0));
    EXPECT_EQ(chip.chip.Pins(Port::A), 0x5A) << "a mode 1 output keeps driving its latch";

    chip.Drive(Port::C, 0xFB, 0x04); // /ACKB low
    EXPECT_TRUE(chip.PinC(1));
    chip.Drive(Port::C, 0xFF, 0x04);
    EXPECT_TRUE(chip.PinC(0));
}

TEST(Ppi8255Acknowledge, Mode2PortADrivesOnlyWhileAckIsLow)
{
    Chip chip;
    chip.Write(Register::Control, 0xC0);
    chip.Write(Register::PortA, 0x5A);
    chip.Drive(Port::A, 0x05, 0x0F);
    EXPECT_EQ(chip.chip.DrivenPins(Port::A), 0x00);
    EXPECT_EQ(chip.chip.Levels(Port::A), 0xF5);

    chip.HoldC(6, false);
    EXPECT_EQ(chip.chip.DrivenPins(Port::A), 0xFF);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0x5A);
    EXPECT_EQ(chip.chip.Conflicts(Port::A), 0x0F);
    EXPECT_TRUE(chip.PinC(7)) << "the byte has gone out";

    chip.HoldC(6, true);
    EXPECT_EQ(chip.chip.DrivenPins(Port::A), 0x00);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF);
}

} // namespace
