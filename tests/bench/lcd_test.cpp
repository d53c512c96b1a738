// The HD44780 against its data sheet: power-on state, the instruction set, init by
// instruction in 8-bit and 4-bit mode, row addresses, CGRAM, shift, busy times, E's edge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench_ports.h"
#include "lcd.h"
#include "lcd_rom.h"

namespace {

using namespace Board;
using BenchTest::Ms;
using BenchTest::Us;

constexpr std::uint8_t Rs = 0x01; // PC0
constexpr std::uint8_t E = 0x02;  // PC1

LcdSetup Module(int rows, int columns, bool fourBit = false)
{
    LcdSetup setup;
    setup.rows = rows;
    setup.columns = columns;
    for (std::uint8_t bit = fourBit ? 4 : 0; bit < 8; ++bit)
        setup.data.push_back({0, bit});
    setup.rs = {2, 0};
    setup.e = {2, 1};
    return setup;
}

// An LCD wired as PA = data, PC0 = RS, PC1 = E, written through its pins as a program does:
// data and RS first with E high, then E low. Time moves on by `gap` after each write.
class LcdRig {
public:
    explicit LcdRig(LcdSetup setup) : fourBit_(setup.FourBit()), lcd_("lcd", setup, 0)
    {
        lcd_.Update(BenchTest::Driven(0, 0, 0), 0, log_);
    }

    void Pulse(bool rs, std::uint8_t portA, std::int64_t gap)
    {
        const auto c = static_cast<std::uint8_t>(rs ? Rs : 0);
        lcd_.Update(BenchTest::Driven(portA, 0, c), now_, log_);
        lcd_.Update(BenchTest::Driven(portA, 0, static_cast<std::uint8_t>(c | E)), now_ + 1 * Us, log_);
        lcd_.Update(BenchTest::Driven(portA, 0, c), now_ + 2 * Us, log_);
        now_ += gap;
    }
    // One byte: whole in 8-bit wiring, as two nibbles on PA4-PA7 in 4-bit wiring.
    void Write(bool rs, std::uint8_t byte, std::int64_t gap = 2 * Ms)
    {
        if (!fourBit_)
            return Pulse(rs, byte, gap);
        Pulse(rs, static_cast<std::uint8_t>(byte & 0xF0), 10 * Us);
        Pulse(rs, static_cast<std::uint8_t>(byte << 4), gap);
    }
    void Command(std::uint8_t byte, std::int64_t gap = 2 * Ms) { Write(false, byte, gap); }
    void Text(std::string_view text)
    {
        for (const char c : text)
            Write(true, static_cast<std::uint8_t>(c));
    }
    // The 8-bit interface's init by instruction, then two lines, display on, increment.
    void Init8()
    {
        now_ = 20 * Ms;
        Command(0x30, 5 * Ms);
        Command(0x30, 200 * Us);
        Command(0x30, 200 * Us);
        for (const int byte : {0x38, 0x08, 0x01, 0x06, 0x0C})
            Command(static_cast<std::uint8_t>(byte));
    }
    std::string Show() const
    {
        std::string out;
        lcd_.Show(out, now_);
        return out;
    }
    std::string Row(int row) const
    {
        const LcdState state = lcd_.State(now_);
        std::string text;
        for (const std::uint8_t code : state.shown[row])
            text.push_back(static_cast<char>(code));
        return text;
    }

    Lcd& Part() { return lcd_; }
    BenchLog& Log() { return log_; }
    std::int64_t& Now() { return now_; }
    std::vector<BenchWarning> Warnings() const { return Entries(true); }
    // The notes' texts: what the part took, decoded.
    std::vector<std::string> Notes() const
    {
        std::vector<std::string> texts;
        for (const BenchWarning& note : Entries(false))
            texts.push_back(note.text);
        return texts;
    }
    void ForgetLog() { log_ = {}; }

private:
    std::vector<BenchWarning> Entries(bool warnings) const
    {
        std::vector<BenchWarning> all;
        log_.Since(0, all);
        std::erase_if(all, [warnings](const BenchWarning& entry) { return entry.warning != warnings; });
        return all;
    }

    bool fourBit_;
    Lcd lcd_;
    BenchLog log_;
    std::int64_t now_ = 20 * Ms;
};

TEST(Lcd, PowersUpEightBitOneLineDisplayOffAndBusyForTenMilliseconds)
{
    LcdRig rig(Module(2, 16));
    const LcdState state = rig.Part().State(0);
    EXPECT_FALSE(state.displayOn);
    EXPECT_TRUE(state.eightBit);
    EXPECT_FALSE(state.twoLines);
    EXPECT_TRUE(state.increment);
    EXPECT_EQ(rig.Show(), "lcd \"                \" \"                \"");

    rig.Now() = 5 * Ms;
    rig.Command(0x0F); // during the power-on reset: ignored
    EXPECT_FALSE(rig.Part().State(rig.Now()).displayOn);
    ASSERT_EQ(rig.Warnings().size(), 1u);
    EXPECT_EQ(rig.Warnings()[0].text,
              "lcd: ignorada, ocupada (faltaban 4998 µs): pantalla encendida, cursor encendido, parpadeo encendido");
    rig.Now() = 11 * Ms;
    rig.Command(0x0F);
    EXPECT_TRUE(rig.Part().State(rig.Now()).displayOn);
}

TEST(Lcd, InitByInstructionInEightBitsThenTwoRows)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Text("HOLA MUNDO");
    rig.Command(0xC0);
    rig.Text("linea 2");
    EXPECT_EQ(rig.Show(), "lcd \"HOLA MUNDO      \" \"linea 2         \"");
    EXPECT_TRUE(rig.Warnings().empty());
}

TEST(Lcd, InitByInstructionInFourBitsTakesNibblesHighFirst)
{
    LcdRig rig(Module(2, 16, true));
    rig.Now() = 20 * Ms;
    // The first four are single nibbles of 8-bit instructions, as the data sheet sends them.
    rig.Pulse(false, 0x30, 5 * Ms);
    rig.Pulse(false, 0x30, 200 * Us);
    rig.Pulse(false, 0x30, 200 * Us);
    rig.Pulse(false, 0x20, 200 * Us);
    EXPECT_FALSE(rig.Part().State(rig.Now()).eightBit);
    for (const int byte : {0x28, 0x08, 0x01, 0x06, 0x0C})
        rig.Command(static_cast<std::uint8_t>(byte));
    rig.Text("HOLA");
    rig.Command(0xC0);
    rig.Text("MUNDO");
    const LcdState state = rig.Part().State(rig.Now());
    EXPECT_TRUE(state.twoLines);
    EXPECT_TRUE(state.displayOn);
    EXPECT_EQ(rig.Show(), "lcd \"HOLA            \" \"MUNDO           \"");
    EXPECT_TRUE(rig.Warnings().empty());
}

// The log tells apart what a blank screen hides: the init as the part took it, step by step.
TEST(Lcd, TheLogDecodesWhatThePartTook)
{
    const std::vector<std::string> init = {
        "lcd: función 8 bits, 2 líneas, 5x8 puntos",
        "lcd: pantalla apagada, cursor apagado, parpadeo apagado",
        "lcd: borrar",
        "lcd: modo de entrada: incrementa, sin desplazar la pantalla",
        "lcd: pantalla encendida, cursor apagado, parpadeo apagado",
    };
    {
        LcdRig rig(Module(2, 16));
        rig.Init8();
        std::vector<std::string> expected(3, "lcd: función 8 bits, 1 línea, 5x8 puntos");
        expected.insert(expected.end(), init.begin(), init.end());
        EXPECT_EQ(rig.Notes(), expected);
        rig.ForgetLog();
        rig.Command(0xC3);
        rig.Text("A");
        rig.Command(0x48);
        rig.Write(true, 0x1F);
        rig.Write(true, 0xB1);
        rig.Command(0x1C);
        rig.Command(0x10);
        rig.Command(0x02);
        EXPECT_EQ(rig.Notes(), (std::vector<std::string>{
                                   "lcd: dirección DDRAM 0x43",
                                   "lcd: dato 'A' en DDRAM 0x43",
                                   "lcd: dirección CGRAM 0x08",
                                   "lcd: dato 0x1F en CGRAM 0x08",
                                   "lcd: dato 0xB1 'ｱ' en CGRAM 0x09",
                                   "lcd: desplaza la pantalla a la derecha",
                                   "lcd: mueve el cursor a la izquierda",
                                   "lcd: volver al inicio",
                               }));
    }
    {
        // In 4-bit wiring the first nibbles are 8-bit instructions whose low half reads high
        // (D0-D3 unconnected): what the part takes is what the log says.
        LcdRig rig(Module(2, 16, true));
        rig.Now() = 20 * Ms;
        rig.Pulse(false, 0x30, 5 * Ms);
        rig.Pulse(false, 0x30, 200 * Us);
        rig.Pulse(false, 0x30, 200 * Us);
        rig.Pulse(false, 0x20, 200 * Us);
        for (const int byte : {0x28, 0x08, 0x01, 0x06, 0x0C})
            rig.Command(static_cast<std::uint8_t>(byte));
        std::vector<std::string> expected(3, "lcd: función 8 bits, 2 líneas, 5x10 puntos");
        expected.push_back("lcd: función 4 bits, 2 líneas, 5x10 puntos");
        expected.push_back("lcd: función 4 bits, 2 líneas, 5x8 puntos");
        expected.insert(expected.end(), init.begin() + 1, init.end());
        EXPECT_EQ(rig.Notes(), expected);
        EXPECT_TRUE(rig.Warnings().empty());
    }
    {
        // Sent while busy: a warning naming it, and no note of it taken.
        LcdRig rig(Module(2, 16));
        rig.Init8();
        rig.ForgetLog();
        rig.Command(0x01, 100 * Us);
        rig.Text("A");
        EXPECT_EQ(rig.Notes(), std::vector<std::string>{"lcd: borrar"});
        ASSERT_EQ(rig.Warnings().size(), 1u);
        EXPECT_EQ(rig.Warnings()[0].text, "lcd: ignorada, ocupada (faltaban 1420 µs): dato 'A'");
    }
}

TEST(Lcd, OneLineModeLeavesTheSecondRowDarkUntilFunctionSetSaysTwo)
{
    LcdRig rig(Module(2, 16));
    rig.Command(0x30);
    rig.Command(0x0C);
    rig.Text("HOLA");
    rig.Command(0x80 | 0x40);
    rig.Text("X");
    EXPECT_EQ(rig.Row(0), "HOLA" + std::string(12, ' '));
    EXPECT_EQ(rig.Row(1), std::string(16, ' '));
    EXPECT_EQ(rig.Show(), "lcd \"HOLA            \" \"                \"");
    rig.Command(0x38);
    rig.Command(0x80 | 0x40);
    rig.Text("X");
    EXPECT_EQ(rig.Row(1), "X" + std::string(15, ' '));
}

struct AddressCase {
    int rows;
    int columns;
    std::uint8_t address;
    int row;
    int column;
};

class LcdRowAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LcdRowAddress, DdramAddressLandsInItsCell)
{
    const AddressCase c = GetParam();
    LcdRig rig(Module(c.rows, c.columns));
    rig.Init8();
    rig.Command(static_cast<std::uint8_t>(0x80 | c.address));
    rig.Text("#");
    const LcdState state = rig.Part().State(rig.Now());
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.columns; ++col)
            EXPECT_EQ(state.shown[r][col], (r == c.row && col == c.column) ? '#' : ' ') << r << "," << col;
}

INSTANTIATE_TEST_SUITE_P(Modules, LcdRowAddress,
                         ::testing::Values(AddressCase{2, 16, 0x00, 0, 0}, AddressCase{2, 16, 0x0F, 0, 15},
                                           AddressCase{2, 16, 0x40, 1, 0}, AddressCase{2, 16, 0x4F, 1, 15},
                                           AddressCase{4, 20, 0x14, 2, 0}, AddressCase{4, 20, 0x54, 3, 0},
                                           AddressCase{4, 20, 0x27, 2, 19}, AddressCase{4, 20, 0x67, 3, 19},
                                           AddressCase{4, 16, 0x10, 2, 0}, AddressCase{4, 16, 0x50, 3, 0},
                                           AddressCase{4, 16, 0x5F, 3, 15}, AddressCase{2, 40, 0x67, 1, 39}));

TEST(Lcd, AddressCounterRunsFromTheFirstLineIntoTheSecondAndBack)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Command(0x80 | 0x27);
    rig.Text("ab"); // 0x27, then 0x40
    EXPECT_EQ(rig.Row(1).substr(0, 1), "b");
    EXPECT_EQ(rig.Part().State(rig.Now()).addressCounter, 0x41);
    rig.Command(0x04); // decrement
    rig.Command(0x80 | 0x00);
    rig.Text("xy"); // 0x00, then 0x67
    EXPECT_EQ(rig.Part().State(rig.Now()).addressCounter, 0x66);
    EXPECT_EQ(rig.Part().State(rig.Now()).ddram[0x67], 'y');
}

TEST(Lcd, CustomCharactersFromCgramShowAsTheirCodes)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    const std::uint8_t heart[8] = {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00};
    rig.Command(0x40 | 0x08); // character 1
    for (const auto row : heart)
        rig.Write(true, static_cast<std::uint8_t>(row | 0xE0)); // bits 7-5 are not stored
    rig.Command(0x80);
    rig.Write(true, 0x01);
    rig.Write(true, 0x09); // the same character again
    const LcdState state = rig.Part().State(rig.Now());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(state.cgram[8 + i], heart[i]);
    EXPECT_EQ(rig.Show(), "lcd \"\\1\\1              \" \"                \"");
}

// CGRAM holds 64 bytes: each of the 8 characters has its own 8 rows, set from its own address.
TEST(Lcd, EachOfTheEightCustomCharactersKeepsItsOwnRows)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    const auto row = [](int character, int line) { return static_cast<std::uint8_t>(character * 3 + line); };
    for (int character = 0; character < 8; ++character) {
        rig.Command(static_cast<std::uint8_t>(0x40 | character * 8));
        for (int line = 0; line < 8; ++line)
            rig.Write(true, row(character, line));
    }
    const LcdState state = rig.Part().State(rig.Now());
    for (int character = 0; character < 8; ++character)
        for (int line = 0; line < 8; ++line)
            EXPECT_EQ(state.cgram[static_cast<std::size_t>(character * 8 + line)], row(character, line))
                << "character " << character << ", row " << line;
}

struct DisplayControlCase {
    std::uint8_t instruction; // 0000 1DCB
    bool displayOn;
    bool cursorOn;
    bool blinkOn;
};

class LcdDisplayControl : public ::testing::TestWithParam<DisplayControlCase> {};

TEST_P(LcdDisplayControl, EachFlagComesFromItsOwnBit)
{
    const DisplayControlCase c = GetParam();
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Command(c.instruction);
    const LcdState state = rig.Part().State(rig.Now());
    EXPECT_EQ(state.displayOn, c.displayOn);
    EXPECT_EQ(state.cursorOn, c.cursorOn);
    EXPECT_EQ(state.blinkOn, c.blinkOn);
}

INSTANTIATE_TEST_SUITE_P(Bits, LcdDisplayControl,
                         ::testing::Values(DisplayControlCase{0x08, false, false, false},
                                           DisplayControlCase{0x0C, true, false, false},
                                           DisplayControlCase{0x0D, true, false, true},
                                           DisplayControlCase{0x0E, true, true, false},
                                           DisplayControlCase{0x0F, true, true, true}));

TEST(Lcd, DisplayOffShowsSpacesAndKeepsTheText)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Text("HOLA");
    rig.Command(0x08);
    EXPECT_EQ(rig.Row(0), std::string(16, ' '));
    rig.Command(0x0F);
    EXPECT_EQ(rig.Row(0), "HOLA" + std::string(12, ' '));
    const LcdState state = rig.Part().State(rig.Now());
    EXPECT_TRUE(state.cursorOn && state.blinkOn);
    EXPECT_EQ(state.cursorRow, 0);
    EXPECT_EQ(state.cursorColumn, 4);
}

TEST(Lcd, ShiftMovesTheDisplayOrTheCursor)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Text("ABCD");
    rig.Command(0x18); // display left
    EXPECT_EQ(rig.Row(0).substr(0, 4), "BCD ");
    rig.Command(0x1C); // display right, twice
    rig.Command(0x1C);
    EXPECT_EQ(rig.Row(0).substr(0, 5), " ABCD");
    rig.Command(0x02); // home undoes the shift
    EXPECT_EQ(rig.Row(0).substr(0, 4), "ABCD");
    rig.Command(0x14); // cursor right
    EXPECT_EQ(rig.Part().State(rig.Now()).addressCounter, 1);
    rig.Command(0x10); // cursor left
    EXPECT_EQ(rig.Part().State(rig.Now()).addressCounter, 0);
    // Entry mode with shift: the text stays under the cursor and the display moves.
    rig.Command(0x01);
    rig.Command(0x07);
    rig.Command(0x80 | 0x10);
    rig.Text("XY");
    EXPECT_EQ(rig.Part().State(rig.Now()).displayShift, 2);
    EXPECT_EQ(rig.Row(0).substr(14, 2), "XY");
}

TEST(Lcd, ClearEmptiesTheRamAndSetsIncrement)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Command(0x04);
    rig.Command(0x85);
    rig.Text("Z");
    rig.Command(0x01);
    const LcdState state = rig.Part().State(rig.Now());
    EXPECT_EQ(state.addressCounter, 0);
    EXPECT_TRUE(state.increment);
    EXPECT_EQ(rig.Row(0), std::string(16, ' '));
}

struct BusyCase {
    std::uint8_t first;
    std::int64_t gap;
    bool taken;
    bool firstIsData = false;
};

class LcdBusy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(LcdBusy, AnInstructionWhileBusyIsIgnoredAndWarned)
{
    const BusyCase c = GetParam();
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Write(c.firstIsData, c.first, c.gap);
    rig.Command(0x0F);
    EXPECT_EQ(rig.Part().State(rig.Now()).cursorOn, c.taken);
    EXPECT_EQ(rig.Warnings().size(), c.taken ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Times, LcdBusy,
                         ::testing::Values(BusyCase{0x01, 1000 * Us, false}, BusyCase{0x01, 1600 * Us, true},
                                           BusyCase{0x02, 1400 * Us, false}, BusyCase{0x02, 1600 * Us, true},
                                           BusyCase{0x38, 30 * Us, false}, BusyCase{0x38, 40 * Us, true},
                                           BusyCase{0x80, 30 * Us, false}, BusyCase{0x80, 40 * Us, true},
                                           BusyCase{'A', 30 * Us, false, true}, BusyCase{'A', 40 * Us, true, true}));

TEST(Lcd, RsChangingWithTheFallOfETakesItsLevelBeforeAndWarns)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    rig.Command(0x80);
    BenchLog& log = rig.Log();
    const std::int64_t t = rig.Now();
    rig.Part().Update(BenchTest::Driven('Q', 0, Rs | E), t, log);
    rig.Part().Update(BenchTest::Driven('Q', 0, 0), t + Us, log); // RS and E fall together
    rig.Now() += 2 * Ms;
    EXPECT_EQ(rig.Row(0).front(), 'Q');
    ASSERT_EQ(rig.Warnings().size(), 1u);
    EXPECT_NE(rig.Warnings()[0].text.find("mantenimiento"), std::string::npos);
}

TEST(Lcd, UndrivenDataReadsHighAndUndrivenEReadsLow)
{
    LcdRig rig(Module(2, 16));
    rig.Init8();
    BenchLog& log = rig.Log();
    const std::int64_t t = rig.Now();
    const BenchPorts undrivenA = {{{0xFF, 0x00}, {0, 0xFF}, {Rs | E, 0xFF}}};
    rig.Part().Update(undrivenA, t, log);
    rig.Part().Update({{{0xFF, 0x00}, {0, 0xFF}, {Rs | E, 0x00}}}, t + Us, log); // port C let go: E falls
    rig.Now() += 2 * Ms;
    EXPECT_EQ(rig.Part().State(rig.Now()).ddram[0], 0xFF);
}

struct TextCase {
    std::uint8_t code;
    std::string_view text;
};

class LcdShowText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LcdShowText, CodeReadsAsTheGlyph)
{
    EXPECT_EQ(Board::LcdShowText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(A00, LcdShowText,
                         ::testing::Values(TextCase{'A', "A"}, TextCase{'"', "\\\""}, TextCase{0x5C, "¥"},
                                           TextCase{0x7E, "→"}, TextCase{0x7F, "←"}, TextCase{0xA1, "｡"},
                                           TextCase{0xB1, "ｱ"}, TextCase{0xDF, "ﾟ"}, TextCase{0xE0, "α"},
                                           TextCase{0xF4, "Ω"}, TextCase{0xFF, "█"}, TextCase{0x80, " "},
                                           TextCase{0x03, "\\3"}, TextCase{0x0B, "\\3"}, TextCase{0x1F, " "}));

TEST(LcdRom, EveryCodeWithTextHasAGlyphAndTheRestAreBlank)
{
    for (unsigned code = 0x21; code <= 0xFF; ++code) {
        const auto text = Board::LcdShowText(static_cast<std::uint8_t>(code));
        const Glyph& glyph = RomGlyph(static_cast<std::uint8_t>(code));
        const bool lit = std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row != 0; });
        EXPECT_EQ(lit, text != " ") << std::hex << code;
    }
}

} // namespace
