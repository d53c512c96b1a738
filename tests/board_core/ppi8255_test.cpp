#include "ppi8255.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Board::Inte;
using Board::Mode;
using Board::PinRole;
using Board::Port;
using Board::Ppi8255;
using Board::Register;

// Drives the chip's pins the way the board's connector does.
class Chip {
public:
    // A whole /WR pulse with the address and data held steady.
    void Write(Register target, std::uint8_t data)
    {
        Low(target, data);
        High(target, data);
    }
    std::optional<Ppi8255::Write> Low(Register target, std::uint8_t data)
    {
        return chip.SetBus(Pins(target, data, false));
    }
    std::optional<Ppi8255::Write> High(Register target, std::uint8_t data)
    {
        return chip.SetBus(Pins(target, data, true));
    }
    std::array<std::uint8_t, 3> Latches() const
    {
        return {chip.Latch(Port::A), chip.Latch(Port::B), chip.Latch(Port::C)};
    }
    bool PinC(unsigned bit) const { return (chip.Pins(Port::C) >> bit) & 1u; }

    Ppi8255 chip;

private:
    static Ppi8255::BusPins Pins(Register target, std::uint8_t data, bool write)
    {
        const auto address = static_cast<unsigned>(target);
        return {data, (address & 2u) != 0, (address & 1u) != 0, write};
    }
};

// ---- Mode words ----

struct ModeCase {
    std::uint8_t word;
    Mode groupA;
    Mode groupB;
    std::uint8_t drivenA;
    std::uint8_t drivenB;
    std::uint8_t drivenC;
};

class ModeWordTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeWordTest, SetsModesAndDirectionsAndClearsEveryLatch)
{
    const ModeCase& c = GetParam();
    Chip chip;
    chip.Write(Register::Control, 0x80);
    chip.Write(Register::PortA, 0x11);
    chip.Write(Register::PortB, 0x22);
    chip.Write(Register::PortC, 0x33);
    ASSERT_EQ(chip.Latches(), (std::array<std::uint8_t, 3>{0x11, 0x22, 0x33}));

    chip.Write(Register::Control, c.word);

    EXPECT_EQ(chip.chip.ModeWord(), c.word);
    EXPECT_EQ(chip.chip.Fields().groupA, c.groupA);
    EXPECT_EQ(chip.chip.Fields().groupB, c.groupB);
    EXPECT_EQ(chip.chip.DrivenPins(Port::A), c.drivenA);
    EXPECT_EQ(chip.chip.DrivenPins(Port::B), c.drivenB);
    EXPECT_EQ(chip.chip.DrivenPins(Port::C), c.drivenC);
    EXPECT_EQ(chip.Latches(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    // Cleared latches drive low; everything else floats high or is a handshake output.
    EXPECT_EQ(chip.chip.Pins(Port::A), static_cast<std::uint8_t>(~c.drivenA));
    EXPECT_EQ(chip.chip.Pins(Port::B), static_cast<std::uint8_t>(~c.drivenB));
}

INSTANTIATE_TEST_SUITE_P(
    Words, ModeWordTest,
    ::testing::Values(
        ModeCase{0x80, Mode::Mode0, Mode::Mode0, 0xFF, 0xFF, 0xFF}, // all outputs
        ModeCase{0x9B, Mode::Mode0, Mode::Mode0, 0x00, 0x00, 0x00}, // all inputs
        ModeCase{0x89, Mode::Mode0, Mode::Mode0, 0xFF, 0xFF, 0x00}, // C input
        ModeCase{0x82, Mode::Mode0, Mode::Mode0, 0xFF, 0x00, 0xFF}, // B input
        ModeCase{0x90, Mode::Mode0, Mode::Mode0, 0x00, 0xFF, 0xFF}, // A input
        ModeCase{0x88, Mode::Mode0, Mode::Mode0, 0xFF, 0xFF, 0x0F}, // C upper input
        ModeCase{0x81, Mode::Mode0, Mode::Mode0, 0xFF, 0xFF, 0xF0}, // C lower input
        // Mode 1 A output: /OBFA and INTRA driven, /ACKA an input; PC4-PC5 follow bit 3.
        ModeCase{0xA0, Mode::Mode1, Mode::Mode0, 0xFF, 0xFF, 0xBF},
        ModeCase{0xA8, Mode::Mode1, Mode::Mode0, 0xFF, 0xFF, 0x8F},
        // Mode 1 A input: IBFA and INTRA driven, /STBA an input; PC6-PC7 follow bit 3.
        ModeCase{0xB8, Mode::Mode1, Mode::Mode0, 0x00, 0xFF, 0x2F},
        // Mode 1 B: /OBFB or IBFB and INTRB driven, /ACKB or /STBB an input; PC3 stays I/O.
        ModeCase{0x84, Mode::Mode0, Mode::Mode1, 0xFF, 0xFF, 0xFB},
        ModeCase{0x86, Mode::Mode0, Mode::Mode1, 0xFF, 0x00, 0xFB},
        // Mode 2: port A floats until /ACKA pulls it out; both bit patterns 10 and 11 select it.
        ModeCase{0xC0, Mode::Mode2, Mode::Mode0, 0x00, 0xFF, 0xAF},
        ModeCase{0xE0, Mode::Mode2, Mode::Mode0, 0x00, 0xFF, 0xAF},
        ModeCase{0xC5, Mode::Mode2, Mode::Mode1, 0x00, 0xFF, 0xAB}));

TEST(Ppi8255Reset, ComesUpAndResetsToEveryPortAnInput)
{
    Chip chip;
    EXPECT_EQ(chip.chip.ModeWord(), 0x9B);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF);
    EXPECT_EQ(chip.chip.Pins(Port::B), 0xFF);
    EXPECT_EQ(chip.chip.Pins(Port::C), 0xFF);

    chip.Write(Register::Control, 0xA0);
    chip.Write(Register::Control, 0x0D); // INTE A
    chip.Write(Register::PortA, 0x5A);
    chip.chip.SetReset(true);
    // RESET held high ignores /WR.
    chip.Write(Register::Control, 0x80);
    chip.Write(Register::PortB, 0x12);
    chip.chip.SetReset(false);

    EXPECT_EQ(chip.chip.ModeWord(), 0x9B);
    EXPECT_EQ(chip.Latches(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE(chip.chip.InteFlag(Inte::A));
    EXPECT_TRUE(chip.chip.ObfAPin());
    EXPECT_EQ(chip.chip.DrivenPins(Port::C), 0x00);

    chip.Write(Register::PortB, 0x34);
    EXPECT_EQ(chip.chip.Latch(Port::B), 0x34);
}

// ---- Bit set/reset ----

class BitSetResetTest : public ::testing::TestWithParam<unsigned> {
protected:
    static std::uint8_t Bsr(unsigned bit, bool set)
    {
        return static_cast<std::uint8_t>((bit << 1) | (set ? 1u : 0u));
    }
};

TEST_P(BitSetResetTest, SetsAndResetsOneBitOfPortCOutputs)
{
    const unsigned bit = GetParam();
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    for (const std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
        Chip chip;
        chip.Write(Register::Control, 0x80);
        chip.Write(Register::PortC, start);

        chip.Write(Register::Control, Bsr(bit, true));
        EXPECT_EQ(chip.chip.Latch(Port::C), start | mask) << "start " << int(start);
        EXPECT_EQ(chip.chip.Pins(Port::C), start | mask);

        chip.Write(Register::Control, Bsr(bit, false));
        EXPECT_EQ(chip.chip.Latch(Port::C), start & ~mask) << "start " << int(start);
        EXPECT_EQ(chip.chip.Pins(Port::C), start & ~mask);

        // A bit set/reset is not a mode word: nothing else changes.
        EXPECT_EQ(chip.chip.ModeWord(), 0x80);
        EXPECT_EQ(chip.chip.DrivenPins(Port::C), 0xFF);
    }
}

TEST_P(BitSetResetTest, ReachesTheLatchButNotAnInputPin)
{
    const unsigned bit = GetParam();
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    // Only the half that holds the bit is an input.
    const std::uint8_t word = bit >= 4 ? 0x88 : 0x81;
    Chip chip;
    chip.Write(Register::Control, word);

    chip.Write(Register::Control, Bsr(bit, false));
    EXPECT_EQ(chip.chip.Latch(Port::C), 0);
    EXPECT_TRUE(chip.PinC(bit)) << "an input pin floats high";
    EXPECT_FALSE(chip.chip.DrivenPins(Port::C) & mask);

    chip.Write(Register::Control, Bsr(bit, true));
    EXPECT_EQ(chip.chip.Latch(Port::C), mask);
    EXPECT_TRUE(chip.PinC(bit));
}

INSTANTIATE_TEST_SUITE_P(PortCBits, BitSetResetTest, ::testing::Range(0u, 8u));

// ---- The edge rule ----

TEST(Ppi8255Edge, TakesTheByteOnlyOnTheRisingEdgeOfWrite)
{
    Chip chip;
    chip.Write(Register::Control, 0x80);

    // /WR high: data and address move, nothing is written.
    EXPECT_FALSE(chip.High(Register::PortB, 0x11));
    EXPECT_FALSE(chip.High(Register::PortB, 0x22));
    // The falling edge and a held-low /WR write nothing either.
    EXPECT_FALSE(chip.Low(Register::PortB, 0x33));
    EXPECT_FALSE(chip.Low(Register::PortB, 0x44));
    EXPECT_EQ(chip.chip.Latch(Port::B), 0);

    const auto taken = chip.High(Register::PortB, 0x44);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->target, Register::PortB);
    EXPECT_EQ(taken->data, 0x44);
    EXPECT_EQ(chip.chip.Latch(Port::B), 0x44);

    // Still high: no second write of the same byte.
    EXPECT_FALSE(chip.High(Register::PortB, 0x55));
    EXPECT_EQ(chip.chip.Latch(Port::B), 0x44);
}

TEST(Ppi8255Edge, TheAddressAndDataAtTheRisingEdgeDecide)
{
    Chip chip;
    chip.Write(Register::Control, 0x80);

    chip.Low(Register::PortA, 0x11);
    chip.Low(Register::PortC, 0x66);
    const auto taken = chip.High(Register::PortC, 0x77);

    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->target, Register::PortC);
    EXPECT_EQ(chip.Latches(), (std::array<std::uint8_t, 3>{0x00, 0x00, 0x77}));
}

TEST(Ppi8255Edge, AnInputPortLatchesButDoesNotDrive)
{
    Chip chip; // 0x9B
    chip.Write(Register::PortA, 0x0F);
    EXPECT_EQ(chip.chip.Latch(Port::A), 0x0F);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF);
}

// ---- Modes 1 and 2 ----

struct RolesCase {
    std::uint8_t word;
    std::array<const char*, 8> roles; // PC0..PC7, "" = plain I/O
};

class PortCRolesTest : public ::testing::TestWithParam<RolesCase> {};

TEST_P(PortCRolesTest, HandshakeModesGivePortCItsRoles)
{
    const RolesCase& c = GetParam();
    Chip chip;
    chip.Write(Register::Control, c.word);
    for (unsigned bit = 0; bit < 8; ++bit)
        EXPECT_EQ(std::string(Board::RoleName(chip.chip.PortCRole(bit))), c.roles[bit]) << "PC" << bit;
}

INSTANTIATE_TEST_SUITE_P(
    Words, PortCRolesTest,
    ::testing::Values(
        RolesCase{0x80, {"", "", "", "", "", "", "", ""}},
        RolesCase{0xA0, {"", "", "", "INTRA", "", "", "/ACKA", "/OBFA"}},
        RolesCase{0xB0, {"", "", "", "INTRA", "/STBA", "IBFA", "", ""}},
        RolesCase{0x84, {"INTRB", "/OBFB", "/ACKB", "", "", "", "", ""}},
        RolesCase{0x86, {"INTRB", "IBFB", "/STBB", "", "", "", "", ""}},
        RolesCase{0xC0, {"", "", "", "INTRA", "/STBA", "IBFA", "/ACKA", "/OBFA"}},
        RolesCase{0xD6, {"INTRB", "IBFB", "/STBB", "INTRA", "/STBA", "IBFA", "/ACKA", "/OBFA"}}));

TEST(Ppi8255Handshake, Mode1OutputWriteFillsTheBufferAndClearsIntr)
{
    Chip chip;
    chip.Write(Register::Control, 0xA0);
    EXPECT_TRUE(chip.chip.ObfAPin()) << "a mode word empties the buffer";
    EXPECT_FALSE(chip.chip.IntrA()) << "INTE starts reset";

    // Setting PC6 sets INTE A; /ACKA stays an input floating high.
    chip.Write(Register::Control, 0x0D);
    EXPECT_TRUE(chip.chip.InteFlag(Inte::A));
    EXPECT_TRUE(chip.PinC(6));
    EXPECT_FALSE(chip.chip.DrivenPins(Port::C) & 0x40);
    EXPECT_TRUE(chip.chip.IntrA()) << "buffer empty, /ACKA high, INTE set";
    EXPECT_TRUE(chip.PinC(3));

    chip.Low(Register::PortA, 0x55);
    EXPECT_FALSE(chip.chip.IntrA()) << "INTR falls with /WR";
    EXPECT_TRUE(chip.chip.ObfAPin()) << "/OBF falls only at the rising edge";
    chip.High(Register::PortA, 0x55);

    EXPECT_FALSE(chip.chip.ObfAPin());
    EXPECT_FALSE(chip.PinC(7));
    EXPECT_FALSE(chip.chip.IntrA());
    EXPECT_EQ(chip.chip.Pins(Port::A), 0x55);

    // No /ACK ever comes: the buffer stays full through other writes.
    chip.Write(Register::PortB, 0x01);
    chip.Write(Register::Control, 0x0B); // PC5 set: plain I/O in this mode
    EXPECT_FALSE(chip.chip.ObfAPin());
    EXPECT_TRUE(chip.PinC(5));

    // A bit set/reset of /OBFA's own bit does not move the pin.
    chip.Write(Register::Control, 0x0F);
    EXPECT_FALSE(chip.PinC(7));

    // A new mode word empties the buffer and resets INTE.
    chip.Write(Register::Control, 0xA0);
    EXPECT_TRUE(chip.chip.ObfAPin());
    EXPECT_FALSE(chip.chip.InteFlag(Inte::A));
}

TEST(Ppi8255Handshake, Mode1PortBOutputUsesPc2ForInte)
{
    Chip chip;
    chip.Write(Register::Control, 0x84);
    chip.Write(Register::Control, 0x05); // PC2 set
    EXPECT_TRUE(chip.chip.InteFlag(Inte::B));
    EXPECT_TRUE(chip.chip.IntrB());
    EXPECT_TRUE(chip.PinC(0));

    chip.Write(Register::PortB, 0xA5);
    EXPECT_FALSE(chip.chip.ObfBPin());
    EXPECT_FALSE(chip.PinC(1));
    EXPECT_FALSE(chip.chip.IntrB());
    EXPECT_EQ(chip.chip.Pins(Port::B), 0xA5);
    EXPECT_TRUE(chip.chip.ObfAPin()) << "group A is untouched";

    chip.Write(Register::Control, 0x04); // PC2 reset
    EXPECT_FALSE(chip.chip.InteFlag(Inte::B));
}

TEST(Ppi8255Handshake, Mode1InputNeverRaisesIntrWithoutAStrobe)
{
    Chip chip;
    chip.Write(Register::Control, 0xB0);
    chip.Write(Register::Control, 0x09); // PC4 set: INTE A of the input side
    EXPECT_TRUE(chip.chip.InteFlag(Inte::A));
    chip.Write(Register::Control, 0x0D); // PC6: plain I/O here
    EXPECT_EQ(chip.chip.InteOfBit(6), Inte::None);

    EXPECT_FALSE(chip.PinC(5)) << "IBFA low: /STBA never fell";
    EXPECT_FALSE(chip.chip.IntrA());
    EXPECT_FALSE(chip.PinC(3));
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF);
}

TEST(Ppi8255Handshake, Mode2HasTwoIntesAndAFloatingBus)
{
    Chip chip;
    chip.Write(Register::Control, 0xC0);
    EXPECT_EQ(chip.chip.InteOfBit(6), Inte::One);
    EXPECT_EQ(chip.chip.InteOfBit(4), Inte::Two);

    chip.Write(Register::Control, 0x09); // INTE 2: input side, no IBF, no INTR
    EXPECT_TRUE(chip.chip.InteFlag(Inte::Two));
    EXPECT_FALSE(chip.chip.IntrA());

    chip.Write(Register::Control, 0x0D); // INTE 1: output side, buffer empty
    EXPECT_TRUE(chip.chip.InteFlag(Inte::One));
    EXPECT_TRUE(chip.chip.IntrA());

    chip.Write(Register::PortA, 0x3C);
    EXPECT_FALSE(chip.chip.ObfAPin());
    EXPECT_FALSE(chip.PinC(7));
    EXPECT_FALSE(chip.chip.IntrA());
    EXPECT_EQ(chip.chip.Latch(Port::A), 0x3C);
    EXPECT_EQ(chip.chip.Pins(Port::A), 0xFF) << "/ACKA never enables the output buffer";
}

} // namespace

TEST(Ppi8255Pins, ReportsEachPortThatChangedOnceWithItsNewPins)
{
    Board::Ppi8255 chip;
    std::vector<std::pair<Board::Port, Board::PortPins>> reports;
    chip.OnPinsChanged([&](Board::Port port, Board::PortPins pins) { reports.emplace_back(port, pins); });
    auto write = [&](bool a1, bool a0, std::uint8_t data) {
        chip.SetBus({data, a1, a0, false});
        chip.SetBus({data, a1, a0, true});
    };
    write(true, true, 0x89); // mode 0: A and B outputs, C input
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, Board::Port::A);
    EXPECT_EQ(reports[0].second, (Board::PortPins{0x00, 0xFF}));
    EXPECT_EQ(reports[1].first, Board::Port::B);
    reports.clear();
    write(false, false, 0x3C);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, (Board::PortPins{0x3C, 0xFF}));
    reports.clear();
    write(false, false, 0x3C); // the same byte again moves no pin
    write(true, false, 0xFF);  // port C is an input: its latch changes, its pins do not
    EXPECT_TRUE(reports.empty());
}
