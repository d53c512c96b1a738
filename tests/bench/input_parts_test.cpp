// The input parts on a board, on a clock the test moves on: switches, push buttons, a keypad
// and an ADC0804 as the PC's read cycle sees them, mode 1's strobed input with a button as
// /STB, conflicts with the 8255's outputs, and a PRESS let go on time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "bench_mount.h"
#include "bench_ports.h"
#include "ppi_bus.h"
#include "virtual_board.h"
#include "virtual_board_port.h"

namespace {

using namespace Board;
using BenchTest::Ms;
using BenchTest::Us;

constexpr std::uint8_t PortA = PpiBus::RegisterCode::PortA;
constexpr std::uint8_t PortB = PpiBus::RegisterCode::PortB;
constexpr std::uint8_t PortC = PpiBus::RegisterCode::PortC;
constexpr std::uint8_t Control = PpiBus::RegisterCode::Control;

std::string Bench1(std::string_view peripherals)
{
    return R"({"banco": 1, "perifericos": [)" + std::string(peripherals) + "]}";
}

// Every time the port pins change, as a capture would take it.
class PinRecorder final : public LineListener {
public:
    struct Change {
        std::int64_t nanoseconds;
        std::array<std::uint8_t, 3> levels;
    };
    void LinesChanged(const BoardLines& lines, std::int64_t nanoseconds) override
    {
        const std::array<std::uint8_t, 3> levels{lines.ports[0].level, lines.ports[1].level, lines.ports[2].level};
        if (changes.empty() || changes.back().levels != levels)
            changes.push_back({nanoseconds, levels});
    }
    std::vector<Change> changes;
};

// A board with a bench of the test's own, on a clock that moves only when told; the PC's
// write and read cycles run with no hold, so no time passes inside them.
class InputsOnABoard : public ::testing::Test {
protected:
    void Mount(std::string_view peripherals)
    {
        mount_.Load(std::make_shared<Bench>(ParseBench(Bench1(peripherals), "prueba.json"), board_.Clock()));
        bench_ = mount_.Current();
    }
    void Write(std::uint8_t code, std::uint8_t value) { PpiBus::WritePPI(port_, code, value); }
    std::uint8_t Read(std::uint8_t code) { return PpiBus::ReadPPI(port_, code, std::chrono::microseconds{0}); }
    std::string Show(std::string_view name)
    {
        std::string out;
        EXPECT_TRUE(bench_->Show(name, out));
        return out;
    }
    void Set(std::string_view name, std::string_view value)
    {
        std::string why;
        ASSERT_TRUE(bench_->Set(name, value, why)) << why;
    }
    void Press(std::string_view name, std::string_view key, std::optional<int> ms = std::nullopt)
    {
        std::string why;
        ASSERT_TRUE(bench_->Press(name, key, ms, why)) << why;
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<BenchWarning> warnings;
        bench_->Warnings(0, warnings);
        std::vector<std::string> texts;
        for (const auto& warning : warnings)
            texts.push_back(warning.text);
        return texts;
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1'000 * Ms);
    VirtualBoard board_{clock_};
    BenchMount mount_{board_};
    TestSupport::VirtualBoardPort port_{board_};
    std::shared_ptr<Bench> bench_;
};

// --- Switches ---------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    const char* active; // the file's word
    const char* set;    // SET's bits, line 0 last
    std::uint8_t portA; // what a read of port A gives: PA0-PA3 the switches, the rest undriven
};

class SwitchesRead : public InputsOnABoard, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchesRead, AsTheirPolarityPutsThemOnThePins)
{
    const SwitchCase& c = GetParam();
    Mount(std::string(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3", "activo": ")") + c.active + "\"}");
    Set("sw", c.set);
    EXPECT_EQ(Read(PortA), c.portA);
    EXPECT_EQ(Show("sw"), std::string("interruptores ") + c.set);
}

INSTANTIATE_TEST_SUITE_P(Polarity, SwitchesRead,
                         ::testing::Values(SwitchCase{"HighAllOff", "alto", "0000", 0xF0},
                                           SwitchCase{"HighLineZeroLast", "alto", "0001", 0xF1},
                                           SwitchCase{"HighMixed", "alto", "1010", 0xFA},
                                           SwitchCase{"LowAllOff", "bajo", "0000", 0xFF},
                                           SwitchCase{"LowMixed", "bajo", "1010", 0xF5},
                                           SwitchCase{"LowAllOn", "bajo", "1111", 0xF0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(InputsOnABoard, SetRefusesWhatIsNotOneBitPerSwitchAndChangesNothing)
{
    Mount(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"}, {"nombre": "l", "tipo": "leds", "pines": "PB0"})");
    Set("sw", "0110");
    for (const char* bad : {"011", "01101", "01a0", "", "0x06"}) {
        std::string why;
        EXPECT_FALSE(bench_->Set("sw", bad, why)) << bad;
        EXPECT_NE(why.find("4 cifras"), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(bench_->Set("nadie", "1", why));
    EXPECT_EQ(why, "unknown peripheral");
    EXPECT_FALSE(bench_->Set("l", "1", why));
    EXPECT_NE(why.find("de tipo leds"), std::string::npos) << why;
    EXPECT_EQ(Show("sw"), "interruptores 0110");
    EXPECT_EQ(Read(PortA), 0xF6);
}

TEST_F(InputsOnABoard, TheMouseTogglesASwitchAndThePinFollowsAtOnce)
{
    Mount(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"})");
    EXPECT_TRUE(bench_->Toggle("sw", 2));
    EXPECT_EQ(board_.State().pins[0][2].level, true);
    EXPECT_EQ(board_.State().pins[0][1].level, false);
    EXPECT_FALSE(bench_->Toggle("sw", 4));
    EXPECT_FALSE(bench_->Toggle("nadie", 0));
    EXPECT_EQ(Show("sw"), "interruptores 0100");
}

// --- Push buttons -----------------------------------------------------------------------

struct ButtonCase {
    const char* name;
    const char* key;    // PRESS's
    std::uint8_t portB; // while it is held
    const char* shown;
};

class ButtonsRead : public InputsOnABoard, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonsRead, ReleasedReadOneAndPressedZeroByLineOrLabel)
{
    Mount(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB2", "etiquetas": ["arriba", "abajo", ""]})");
    EXPECT_EQ(Read(PortB), 0xFF);
    Press("p", GetParam().key);
    EXPECT_EQ(Read(PortB), GetParam().portB);
    EXPECT_EQ(Show("p"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonsRead,
                         ::testing::Values(ButtonCase{"LineZero", "0", 0xFE, "pulsadores 001"},
                                           ButtonCase{"LineTwo", "2", 0xFB, "pulsadores 100"},
                                           ButtonCase{"Label", "abajo", 0xFD, "pulsadores 010"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(InputsOnABoard, PressRefusesAButtonOrKeyThatIsNotThereAndATimeOutOfRange)
{
    Mount(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["a", "b"]},
             {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"},
             {"nombre": "sw", "tipo": "interruptores", "pines": "PA0"})");
    struct Bad {
        const char* name;
        const char* key;
        std::optional<int> ms;
        const char* says;
    };
    for (const Bad& bad : {Bad{"p", "2", {}, "línea 2"}, Bad{"p", "c", {}, "«c»"}, Bad{"p", "0", 0, "de 1 a 60000"},
                           Bad{"p", "0", 60001, "de 1 a 60000"}, Bad{"t", "E", {}, "«E»"}, Bad{"t", "55", {}, "«55»"},
                           Bad{"sw", "0", {}, "de tipo interruptores"}, Bad{"x", "0", {}, "unknown peripheral"}}) {
        std::string why;
        EXPECT_FALSE(bench_->Press(bad.name, bad.key, bad.ms, why)) << bad.name << " " << bad.key;
        EXPECT_NE(why.find(bad.says), std::string::npos) << why;
    }
    EXPECT_EQ(Show("p"), "pulsadores 00");
    EXPECT_EQ(Show("t"), "teclado \"\"");
    std::string why;
    EXPECT_TRUE(bench_->Press("p", "1", 1, why)) << why;
    EXPECT_TRUE(bench_->Press("t", "D", 60000, why)) << why;
}

// A PRESS lasts its time on the board's clock, and the pin rises when it ends even if the PC
// looks only later: whatever watches the lines sees the edge at its own time.
TEST_F(InputsOnABoard, APressIsLetGoOnTimeAndTheEdgeIsSeenWhenItHappened)
{
    Mount(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0"},
             {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"})");
    auto recorder = std::make_shared<PinRecorder>();
    board_.AddListener(recorder);
    const std::int64_t start = clock_->Now();
    Press("p", "0"); // 100 ms
    Press("t", "1"); // 1000 ms
    ASSERT_EQ(board_.NextChange(), start + 100 * Ms);
    clock_->Advance(99 * Ms);
    EXPECT_EQ(Show("p"), "pulsadores 1");
    EXPECT_EQ(Read(PortB), 0xFE);
    clock_->Advance(300 * Ms);
    EXPECT_EQ(Read(PortB), 0xFF);
    EXPECT_EQ(Show("p"), "pulsadores 0");
    EXPECT_EQ(Show("t"), "teclado \"1\"");
    ASSERT_GE(recorder->changes.size(), 3u);
    const auto& released = recorder->changes.back();
    EXPECT_EQ(released.nanoseconds, start + 100 * Ms);
    EXPECT_EQ(released.levels[1] & 1, 1);
    ASSERT_EQ(board_.NextChange(), start + 1000 * Ms);
    clock_->Advance(601 * Ms);
    board_.CatchUp();
    EXPECT_EQ(Show("t"), "teclado \"\"");
    EXPECT_FALSE(board_.NextChange());
    board_.RemoveListener(recorder.get());
}

TEST_F(InputsOnABoard, AButtonHeldWithTheMouseStaysDownUntilItComesUp)
{
    Mount(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1"})");
    ASSERT_TRUE(bench_->Hold("p", 1, true));
    clock_->Advance(120'000 * Ms);
    EXPECT_EQ(Read(PortB), 0xFD);
    ASSERT_TRUE(bench_->Hold("p", 1, false));
    EXPECT_EQ(Read(PortB), 0xFF);
    EXPECT_FALSE(bench_->Hold("p", 2, true));

    // Held with the mouse while a PRESS's time runs: the PRESS's release is forgotten.
    Press("p", "0", 100);
    ASSERT_TRUE(bench_->Hold("p", 0, true));
    clock_->Advance(200 * Ms);
    EXPECT_EQ(Read(PortB), 0xFE);
    EXPECT_EQ(Show("p"), "pulsadores 01");
}

// A released button leaves its pin to the pull-up: nothing of it meets an 8255 output on that
// pin; only a pressed one drives it (low), and that is a conflict.
TEST_F(InputsOnABoard, AReleasedButtonDrivesNothing)
{
    Mount(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PA0-PA1"})");
    Write(Control, 0x80);
    Write(PortA, 0x00);
    Write(PortA, 0x03);
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
    Press("p", "1");
    Write(PortA, 0x02);
    EXPECT_FALSE(Warnings().empty()) << "a pressed button against an output";
}

// Mode 1, port A input, /STBA on PC4: a button to ground is the strobe. Its fall sets IBFA,
// its rise latches the byte on PA and, with INTE A set, raises INTRA; reading port A gives
// the latched byte and clears both.
TEST_F(InputsOnABoard, AButtonOnPc4StrobesAByteIntoPortAInMode1)
{
    Mount(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PA"},
             {"nombre": "stb", "tipo": "pulsadores", "pines": "PC4"})");
    constexpr std::uint8_t Ibf = 0x20, Intr = 0x08, Inte = 0x10;
    Write(Control, 0xB0); // group A mode 1, A input
    Write(Control, 0x09); // INTE A: bit set of PC4
    Set("sw", "01011010");
    EXPECT_EQ(Read(PortC) & (Ibf | Intr | Inte), Inte);
    Press("stb", "0", 10);
    EXPECT_EQ(Read(PortC) & (Ibf | Intr), Ibf); // IBF on the fall; no INTR yet
    Set("sw", "10100101");                      // the latch follows while /STB is low
    clock_->Advance(10 * Ms);
    EXPECT_EQ(Read(PortC) & (Ibf | Intr), Ibf | Intr);
    Set("sw", "11111111"); // after the rise the latch holds
    EXPECT_EQ(Read(PortA), 0xA5);
    EXPECT_EQ(Read(PortC) & (Ibf | Intr), 0);
}

// --- Keypad -----------------------------------------------------------------------------

struct KeypadCase {
    const char* name;
    std::uint8_t mode;  // mode 0 word: which half of port C the PC drives
    std::uint8_t drive; // what it writes to port C
    std::vector<const char*> held;
    std::uint8_t read; // port C as read back
    bool conflict;
};

class KeypadRead : public InputsOnABoard, public ::testing::WithParamInterface<KeypadCase> {};

// Rows on PC4-PC7, columns on PC0-PC3, the default keys: row 1 is "456B", column 1 "2580".
TEST_P(KeypadRead, HeldKeysJoinRowsAndColumnsWhicheverSideScans)
{
    const KeypadCase& c = GetParam();
    Mount(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"})");
    Write(Control, c.mode);
    Write(PortC, c.drive);
    for (const char* key : c.held)
        Press("t", key);
    EXPECT_EQ(Read(PortC), c.read);
    const auto warnings = Warnings();
    EXPECT_EQ(warnings.size(), c.conflict ? 1u : 0u);
    if (c.conflict && !warnings.empty()) {
        EXPECT_NE(warnings[0].find("t: las teclas pulsadas unen salidas del 8255"), std::string::npos) << warnings[0];
    }
}

constexpr std::uint8_t RowsOut = 0x81;    // PC4-PC7 outputs, PC0-PC3 inputs
constexpr std::uint8_t ColumnsOut = 0x88; // the other way round

INSTANTIATE_TEST_SUITE_P(
    Scans, KeypadRead,
    ::testing::Values(
        KeypadCase{"NoKeyColumnsPulledUp", RowsOut, 0xD0, {}, 0xDF, false},
        KeypadCase{"KeyOnTheLowRow", RowsOut, 0xD0, {"5"}, 0xDD, false},
        KeypadCase{"KeyOnAHighRow", RowsOut, 0xE0, {"5"}, 0xEF, false},
        KeypadCase{"TwoKeysOnTheLowRow", RowsOut, 0xD0, {"4", "6"}, 0xDA, false},
        KeypadCase{"CornerKeys", RowsOut, 0x70, {"D", "1"}, 0x77, false},
        KeypadCase{"TwoKeysOnOneColumnBothRowsLow", RowsOut, 0xC0, {"2", "5"}, 0xCD, false},
        // Rows 1 (low) and 2 (high) joined through column 1: the low wins, and it is a conflict.
        KeypadCase{"TwoKeysOnOneColumnRowsApart", RowsOut, 0xD0, {"5", "8"}, 0xDD, true},
        KeypadCase{"ByColumnsKeyOnTheLowColumn", ColumnsOut, 0x0D, {"5"}, 0xDD, false},
        KeypadCase{"ByColumnsKeyElsewhere", ColumnsOut, 0x0D, {"4"}, 0xFD, false},
        KeypadCase{"ByColumnsTwoRows", ColumnsOut, 0x0E, {"1", "*"}, 0x6E, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(InputsOnABoard, AKeypadConflictIsLoggedOnceWhenItStartsAndAgainAfterItEnds)
{
    Mount(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"})");
    Write(Control, RowsOut);
    Write(PortC, 0xD0);
    ASSERT_TRUE(bench_->Hold("t", 1 * 4 + 1, true)); // "5"
    ASSERT_TRUE(bench_->Hold("t", 2 * 4 + 1, true)); // "8"
    for (int i = 0; i < 5; ++i) {
        Write(PortA, static_cast<std::uint8_t>(i)); // the board asks the keypad again each time
        Read(PortC);
    }
    EXPECT_EQ(Warnings().size(), 1u);
    Write(PortC, 0x90); // rows 1 and 2 both low: no conflict
    Write(PortC, 0xD0);
    EXPECT_EQ(Warnings().size(), 2u);
}

// A quote and a backslash are escaped, as in every quoted SHOW text, so a check written
// "\\" matches the backslash key.
TEST_F(InputsOnABoard, AKeypadShowsItsHeldKeysInItsOwnOrderWithAQuoteAndABackslashEscaped)
{
    Mount(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3",
              "teclas": "ñ\"3A456B789C*0#\\"})");
    Press("t", "#");
    Press("t", "\"");
    Press("t", "ñ");
    EXPECT_EQ(Show("t"), R"(teclado "ñ\"#")");
    Press("t", "\\");
    EXPECT_EQ(Show("t"), R"(teclado "ñ\"#\\")");
}

// --- ADC0804 ------------------------------------------------------------------------------

struct CodeCase {
    const char* name;
    double volts;
    std::uint8_t code;
};

class AdcCodes : public ::testing::TestWithParam<CodeCase> {};

// Vref 4 V: one LSB is 1/64 V, exact in binary, so the boundaries are exact too.
TEST_P(AdcCodes, RoundWithTheHalfLsbOffsetAndClampAt255)
{
    EXPECT_EQ(AdcCode(GetParam().volts, 4.0), GetParam().code);
}

constexpr double Lsb = 4.0 / 256;

INSTANTIATE_TEST_SUITE_P(
    Transfer, AdcCodes,
    ::testing::Values(CodeCase{"Zero", 0.0, 0x00}, CodeCase{"JustBelowHalfLsb", 0.4999 * Lsb, 0x00},
                      CodeCase{"HalfLsb", 0.5 * Lsb, 0x01}, CodeCase{"OneLsb", 1.0 * Lsb, 0x01},
                      CodeCase{"JustBelowOneAndAHalf", 1.4999 * Lsb, 0x01}, CodeCase{"OneAndAHalf", 1.5 * Lsb, 0x02},
                      CodeCase{"Middle", 2.0, 0x80}, CodeCase{"JustBelowTheLastStep", 254.4999 * Lsb, 0xFE},
                      CodeCase{"LastStep", 254.5 * Lsb, 0xFF}, CodeCase{"PastTheLastStep", 255.5 * Lsb, 0xFF},
                      CodeCase{"Vref", 4.0, 0xFF}),
    [](const auto& param) { return std::string(param.param.name); });

class AdcOnABoard : public InputsOnABoard {
protected:
    // Data on PB, inicio on PC7 (an output), fin on PC0 (an input).
    void SetUp() override
    {
        Mount(R"({"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0"})");
    }
    bool Fin() { return (Read(PortC) & 0x01) != 0; }
    void StartLow() { Write(Control, 0x0E); } // bit reset of PC7
    void StartHigh() { Write(Control, 0x0F); }
};

TEST_F(AdcOnABoard, PowersUpWithFinHighAndTheDataAtZero)
{
    Set("adc", "3.3");
    EXPECT_TRUE(Fin());
    EXPECT_EQ(Read(PortB), 0x00);
    EXPECT_EQ(Show("adc"), "adc 3.30 0x00");
    EXPECT_FALSE(board_.NextChange()); // an undriven inicio reads high: nothing started
}

TEST_F(AdcOnABoard, ConvertsFromInicioRisingAndFinFallsAfter100Microseconds)
{
    Write(Control, 0x83); // PC4-PC7 outputs: PC7 low, so inicio falls
    Set("adc", "2.5");
    StartHigh();
    Set("adc", "1.0"); // sampled at the rising edge
    clock_->Advance(99 * Us);
    EXPECT_TRUE(Fin());
    EXPECT_EQ(Read(PortB), 0x00); // the previous result until the end
    EXPECT_TRUE(std::get<AdcState>(bench_->Look()[0].state).converting);
    clock_->Advance(1 * Us);
    EXPECT_FALSE(Fin());
    EXPECT_EQ(Read(PortB), 0x80);
    EXPECT_EQ(Show("adc"), "adc 1.00 0x80");
    // inicio low again resets: fin rises and the result stays on the pins.
    StartLow();
    EXPECT_TRUE(Fin());
    EXPECT_EQ(Read(PortB), 0x80);
    StartHigh();
    clock_->Advance(100 * Us);
    EXPECT_EQ(Read(PortB), 0x33); // 1.0 V of 5: floor(51.2 + 0.5)
}

TEST_F(AdcOnABoard, AResetBeforeTheEndAbandonsTheConversion)
{
    Write(Control, 0x83);
    Set("adc", "5");
    StartHigh();
    clock_->Advance(50 * Us);
    StartLow();
    clock_->Advance(100 * Us);
    EXPECT_TRUE(Fin());
    EXPECT_EQ(Read(PortB), 0x00);
}

// fin and the data pins after a conversion of 2.5 V, by how /RD is wired: tied low, fin is
// an 8-clock pulse (12.5 us) and the data always on; wired as lectura, fin stays low until
// lectura falls, and the data are on only while lectura is low.
struct AdcWiringCase {
    const char* name;
    const char* lectura; // the key and its pin, or ""
    std::int64_t after;  // ns after the end of the conversion
    bool readLow;        // lectura (PC6) low at that moment
    bool fin;
    std::uint8_t data;
};

class AdcWiring : public InputsOnABoard, public ::testing::WithParamInterface<AdcWiringCase> {};

TEST_P(AdcWiring, FinAndTheDataFollowHowReadIsWired)
{
    const AdcWiringCase& c = GetParam();
    Mount(std::string(R"({"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0")") + c.lectura +
          "}");
    Write(Control, 0x83);
    Write(Control, 0x0D); // PC6 (lectura) high
    Set("adc", "2.5");
    Write(Control, 0x0F); // inicio rises
    clock_->Advance(AdcConversionNanoseconds + c.after);
    if (c.readLow)
        Write(Control, 0x0C);
    EXPECT_EQ((Read(PortC) & 0x01) != 0, c.fin);
    EXPECT_EQ(Read(PortB), c.data);
    EXPECT_EQ(Show("adc"), "adc 2.50 0x80");
}

constexpr const char* Lectura = R"(, "lectura": "PC6")";

INSTANTIATE_TEST_SUITE_P(
    Wirings, AdcWiring,
    ::testing::Values(AdcWiringCase{"TiedLowAtTheEnd", "", 0, false, false, 0x80},
                      AdcWiringCase{"TiedLowLastOfThePulse", "", AdcIntrPulseNanoseconds - 1, false, false, 0x80},
                      AdcWiringCase{"TiedLowAfterThePulse", "", AdcIntrPulseNanoseconds, false, true, 0x80},
                      AdcWiringCase{"WiredLongAfterReadHigh", Lectura, 1'000 * Us, false, false, 0xFF},
                      AdcWiringCase{"WiredReadLow", Lectura, 1'000 * Us, true, true, 0x80}),
    [](const auto& param) { return std::string(param.param.name); });

// A program that waits for fin by reading it, on an ADC with /RD tied low, is told once why
// it waits in vain; wired with lectura, or reading before any start, it is not.
TEST_F(InputsOnABoard, PollingFinWithReadTiedLowIsWarnedOfOnce)
{
    for (const char* lectura : {"", Lectura}) {
        Mount(std::string(R"({"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0")") +
              lectura + "}");
        Write(Control, 0x83);
        Read(PortC); // inicio low: nothing to wait for
        EXPECT_TRUE(Warnings().empty());
        Write(Control, 0x0F); // inicio rises: a conversion starts
        for (int poll = 0; poll < 5; ++poll) {
            clock_->Advance(50 * Us);
            Read(PortC);
        }
        const auto warnings = Warnings();
        if (*lectura) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("adc: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find("«lectura»"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("12,5 µs"), std::string::npos) << warnings[0];
    }
}

TEST_F(AdcOnABoard, SetTakesVoltsFromZeroToVrefOnly)
{
    for (const char* good : {"0", "5", "5.0", "2.50", "0.001"}) {
        std::string why;
        EXPECT_TRUE(bench_->Set("adc", good, why)) << good << ": " << why;
    }
    for (const char* bad : {"-0.1", "5.01", "2,5", "abc", "", "1e1", "nan"}) {
        std::string why;
        EXPECT_FALSE(bench_->Set("adc", bad, why)) << bad;
        EXPECT_NE(why.find("entre 0 y 5.00 V"), std::string::npos) << why;
    }
    EXPECT_EQ(Show("adc"), "adc 0.00 0x00");
}

// --- Conflicts with the 8255's outputs ------------------------------------------------------

TEST_F(InputsOnABoard, APartAgainstAn8255OutputLosesAndIsLoggedOncePerStart)
{
    Mount(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PB0-PB1"}, {"nombre": "l", "tipo": "leds", "pines": "PB0-PB1"})");
    Set("sw", "11");
    EXPECT_EQ(Read(PortB), 0xFF);
    EXPECT_EQ(Show("l"), "leds 11"); // an output part sees the level a part drives
    Write(Control, 0x80);            // every port an output, latches 0
    for (int i = 0; i < 3; ++i) {
        Write(PortA, static_cast<std::uint8_t>(i)); // the PC goes on with other ports meanwhile
        EXPECT_EQ(Read(PortB), 0x00);               // the 8255 wins
    }
    EXPECT_EQ(Show("l"), "leds 00");
    auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "sw: conflicto en PB0, PB1: el 8255 los saca como salidas a otro nivel; gana el 8255");
    Write(PortB, 0x03); // the same levels: the conflict ends
    Write(PortB, 0x01); // PB1 against the switch again
    warnings = Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1], "sw: conflicto en PB1: el 8255 lo saca como salida a otro nivel; gana el 8255");
}

TEST_F(InputsOnABoard, ABenchTakenOffTheBoardDrivesNothingMore)
{
    Mount(R"({"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"})");
    Set("sw", "0000");
    EXPECT_EQ(Read(PortA), 0xF0);
    mount_.Load(nullptr);
    EXPECT_EQ(Read(PortA), 0xFF);
    std::string why;
    EXPECT_TRUE(bench_->Set("sw", "1111", why)); // the bench alone, on no board
    EXPECT_EQ(Read(PortA), 0xFF);
}

} // namespace
