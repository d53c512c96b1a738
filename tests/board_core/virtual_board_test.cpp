#include "virtual_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>
#include <thread>

#include "ppi_bus.h"
#include "virtual_board_port.h"

namespace {

using Board::VirtualBoard;

std::vector<std::string> LogTexts(const VirtualBoard& board)
{
    std::vector<std::string> texts;
    for (const Board::LogEntry& entry : board.State().log)
        texts.push_back(entry.text);
    return texts;
}

// Every state of the connector a listener was told of, oldest first.
struct ConnectorRecorder final : Board::LineListener {
    void LinesChanged(const Board::BoardLines& lines, std::int64_t) override { seen.push_back(lines.connector); }
    std::vector<Board::ConnectorLines> seen;
};

class BoardCycleTest : public ::testing::Test {
protected:
    BoardCycleTest() { board.AddListener(connector); }
    void Write(std::uint8_t code, std::uint8_t data) { PpiBus::WritePPI(port, code, data); }

    std::shared_ptr<Board::ManualClock> clock = std::make_shared<Board::ManualClock>(5'000'000'000);
    VirtualBoard board{clock};
    TestSupport::VirtualBoardPort port{board};
    std::shared_ptr<ConnectorRecorder> connector = std::make_shared<ConnectorRecorder>();
};

// ---- The connector ----

struct LinesCase {
    std::uint8_t control;
    bool pin1;
    bool pin16;
    bool pin17;
};

class ConnectorLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ConnectorLinesTest, FollowTheControlBitsWithTheirPolarities)
{
    const LinesCase& c = GetParam();
    VirtualBoard board;
    board.Out(Board::DataPort, 0xA5);
    board.Out(Board::ControlPort, c.control);

    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.lines.pin1, c.pin1);
    EXPECT_EQ(s.lines.pin16, c.pin16);
    EXPECT_EQ(s.lines.pin17, c.pin17);
    EXPECT_EQ(s.lines.data, 0xA5);
    EXPECT_EQ(board.In(Board::ControlPort), c.control);
}

INSTANTIATE_TEST_SUITE_P(
    ControlBytes, ConnectorLinesTest,
    ::testing::Values(LinesCase{0x00, true, false, true},
                      LinesCase{0x01, false, false, true},  // strobe asserted
                      LinesCase{0x04, true, true, true},    // nInit direct
                      LinesCase{0x08, true, false, false},  // nSelectIn inverted
                      LinesCase{0x09, false, false, false}, // port A code
                      LinesCase{0x01, false, false, true},  // port B code
                      LinesCase{0x0D, false, true, false},  // port C code
                      LinesCase{0x05, false, true, true},   // control register code
                      LinesCase{0xD2, true, false, true})); // unused bits change no line

TEST(BoardRegisters, ReadBackAndStatusLinesFloat)
{
    VirtualBoard board;
    board.Out(Board::DataPort, 0x3C);
    board.Out(Board::StatusPort, 0xA5); // ignored: read-only, and nothing like control's 0x00
    EXPECT_EQ(board.In(Board::DataPort), 0x3C);
    EXPECT_EQ(board.In(Board::ControlPort), 0x00);
    EXPECT_TRUE(board.State().lines.pin1) << "no strobe from a status write";
    EXPECT_EQ(board.In(Board::StatusPort), 0x7F);
    EXPECT_EQ(board.State().statusRegister, 0x7F);

    // With the direction bit set the PC stops driving the data lines; they float high,
    // and the 8255 takes that on the edge.
    board.Out(Board::ControlPort, 0x25);
    EXPECT_EQ(board.State().lines.data, 0xFF);
    board.Out(Board::ControlPort, 0x24);
    EXPECT_EQ(board.ChipRegisters().modeWord, 0xFF);
    EXPECT_EQ(board.State().dataRegister, 0x3C) << "the register still holds what was written";
    EXPECT_EQ(board.In(Board::DataPort), 0xFF) << "turned around, the data port reads the floating lines";
}

// ---- The real write cycle ----

TEST_F(BoardCycleTest, WriteCyclesReachTheChipAndTheLog)
{
    Write(PpiBus::RegisterCode::Control, 0x80);
    Write(PpiBus::RegisterCode::PortB, 0x55);

    const auto regs = board.ChipRegisters();
    EXPECT_EQ(regs.modeWord, 0x80);
    EXPECT_EQ(regs.latches, (std::array<std::uint8_t, 3>{0x00, 0x55, 0x00}));
    EXPECT_EQ(LogTexts(board), (std::vector<std::string>{"modo 0: A, B y C salidas", "PORTB ← 0x55"}));

    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.controlRegister, 0x00) << "released: port B's address is 00 on the control bits";
    EXPECT_TRUE(s.lines.pin1);
    EXPECT_EQ(s.modeText, "modo 0: A, B y C salidas");
    for (unsigned bit = 0; bit < 8; ++bit) {
        EXPECT_TRUE(s.pins[1][bit].output);
        EXPECT_EQ(s.pins[1][bit].level, ((0x55 >> bit) & 1u) != 0) << "PB" << bit;
        EXPECT_EQ(s.pins[1][bit].role, "PB" + std::to_string(bit));
    }
    // What the connector went through: the byte and port B's address stood while /WR was low.
    EXPECT_NE(std::find(connector->seen.begin(), connector->seen.end(),
                        Board::ConnectorLines{0x55, false, false, true}),
              connector->seen.end());
    EXPECT_TRUE(connector->seen.back().pin1);
}

TEST_F(BoardCycleTest, AStrobeLeftAssertedIsWrittenByTheNextReleaseWithAWarning)
{
    Write(PpiBus::RegisterCode::Control, 0x80);
    // A cycle cut short after its strobe: port C addressed, 0x0F on the data lines.
    board.Out(Board::DataPort, 0x0F);
    board.Out(Board::ControlPort, PpiBus::RegisterCode::PortC);
    EXPECT_EQ(board.ChipRegisters().latches[2], 0x00) << "not written while /WR is low";
    board.DriverLeft();

    Write(PpiBus::RegisterCode::PortA, 0x55);

    EXPECT_EQ(board.ChipRegisters().latches, (std::array<std::uint8_t, 3>{0x55, 0x00, 0x0F}));
    const auto log = board.State().log;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[1].warning);
    EXPECT_EQ(log[1].text.rfind("PORTC ← 0x0F", 0), 0u) << log[1].text;
    EXPECT_NE(log[1].text.find("quedado activo"), std::string::npos);
    EXPECT_FALSE(log[2].warning);
    EXPECT_EQ(log[2].text, "PORTA ← 0x55");
}

TEST_F(BoardCycleTest, AfterAStaleReleaseTheNextStrobeIsThatDriversOwn)
{
    board.Out(Board::DataPort, 0x80);
    board.Out(Board::ControlPort, PpiBus::RegisterCode::Control);
    board.DriverLeft();
    board.Out(Board::ControlPort, 0x04); // released: the next driver's strobe is its own
    board.Out(Board::DataPort, 0x12);
    board.Out(Board::ControlPort, PpiBus::RegisterCode::PortC);
    board.Out(Board::ControlPort, 0x0C);

    const auto log = board.State().log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].warning);
    EXPECT_FALSE(log[1].warning);
    EXPECT_EQ(log[1].text, "PORTC ← 0x12");
}

struct HoldCase {
    const char* name;
    std::int64_t held;
    bool driverLeft; // before the release
    bool warned;
};

class StrobeHoldTest : public BoardCycleTest, public ::testing::WithParamInterface<HoldCase> {};

// Only a strobe its client left asserted is stale: a hold, however slow, is a write cycle.
TEST_P(StrobeHoldTest, AStrobeIsStaleOnlyWhenItsDriverLeftIt)
{
    board.Out(Board::DataPort, 0x80);
    board.Out(Board::ControlPort, PpiBus::RegisterCode::Control);
    clock->Advance(GetParam().held);
    if (GetParam().driverLeft)
        board.DriverLeft();
    board.Out(Board::ControlPort, 0x04);

    const auto log = board.State().log;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].warning, GetParam().warned) << log[0].text;
    EXPECT_EQ(log[0].text.find("quedado activo") != std::string::npos, GetParam().warned) << log[0].text;
    // Stamped on the board's clock, at the release.
    EXPECT_EQ(log[0].nanoseconds, clock->Now());
}
INSTANTIATE_TEST_SUITE_P(Holds, StrobeHoldTest,
                         ::testing::Values(HoldCase{"AWriteCyclesHold", 50'000'000, false, false},
                                           HoldCase{"ASlowHold", 1'200'000'000, false, false},
                                           HoldCase{"TheLongestHold", 60'000'000'000, false, false},
                                           HoldCase{"LeftAtOnce", 1'000'000, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A driver that went after releasing its strobe leaves nothing stale for the next one.
TEST_F(BoardCycleTest, ADriverGoneAfterItsCycleLeavesNoStaleStrobe)
{
    Write(PpiBus::RegisterCode::Control, 0x80);
    board.DriverLeft();
    Write(PpiBus::RegisterCode::PortA, 0x55);

    for (const auto& entry : board.State().log)
        EXPECT_FALSE(entry.warning) << entry.text;
}

TEST_F(BoardCycleTest, ResetRestoresInputsAndLogs)
{
    Write(PpiBus::RegisterCode::Control, 0x80);
    Write(PpiBus::RegisterCode::PortA, 0xFF);
    const auto before = board.Version();

    board.Reset();

    EXPECT_GT(board.Version(), before);
    const auto regs = board.ChipRegisters();
    EXPECT_EQ(regs.modeWord, 0x9B);
    EXPECT_EQ(regs.latches, (std::array<std::uint8_t, 3>{0, 0, 0}));
    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.log.back().text, "RESET");
    EXPECT_EQ(s.modeText, "modo 0: A, B y C entradas");
    for (const auto& pins : s.pins) {
        for (const auto& pin : pins) {
            EXPECT_FALSE(pin.output);
            EXPECT_TRUE(pin.level);
        }
    }
}

// ---- Decoded writes ----

struct DecodeCase {
    std::uint8_t modeWord;
    std::uint8_t code; // the write after the mode word, 0 = none
    std::uint8_t data;
    const char* text; // the last log line
};

class DecodedLogTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodedLogTest, NamesEachWriteInWords)
{
    const DecodeCase& c = GetParam();
    VirtualBoard board;
    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, c.modeWord);
    if (c.code != 0)
        PpiBus::WritePPI(port, c.code, c.data);
    EXPECT_EQ(board.State().log.back().text, c.text);
    // A write that reaches no pin, to a port or a bit that is an input, is a warning.
    EXPECT_EQ(board.State().log.back().warning, std::string_view(c.text).find("es entrada)") != std::string_view::npos);
}

constexpr std::uint8_t Control = PpiBus::RegisterCode::Control;
constexpr std::uint8_t PortA = PpiBus::RegisterCode::PortA;
constexpr std::uint8_t PortB = PpiBus::RegisterCode::PortB;
constexpr std::uint8_t PortC = PpiBus::RegisterCode::PortC;

INSTANTIATE_TEST_SUITE_P(
    Writes, DecodedLogTest,
    ::testing::Values(
        DecodeCase{0x80, 0, 0, "modo 0: A, B y C salidas"},
        DecodeCase{0x9B, 0, 0, "modo 0: A, B y C entradas"},
        DecodeCase{0x89, 0, 0, "modo 0: A y B salidas, C entrada"},
        DecodeCase{0x82, 0, 0, "modo 0: A y C salidas, B entrada"},
        DecodeCase{0x88, 0, 0, "modo 0: A, B y C baja salidas, C alta entrada"},
        DecodeCase{0x99, 0, 0, "modo 0: B salida, A y C entradas"},
        DecodeCase{0xA0, 0, 0, "grupo A modo 1: A y PC4-PC5 salidas; grupo B modo 0: B y PC0-PC2 salidas"},
        DecodeCase{0xB8, 0, 0, "grupo A modo 1: A y PC6-PC7 entradas; grupo B modo 0: B y PC0-PC2 salidas"},
        DecodeCase{0x86, 0, 0, "grupo A modo 0: A y C alta salidas; grupo B modo 1: PC3 salida, B entrada"},
        DecodeCase{0xC4, 0, 0, "grupo A modo 2: A bidireccional; grupo B modo 1: B salida"},
        DecodeCase{0x80, PortA, 0x01, "PORTA ← 0x01"},
        DecodeCase{0x80, PortC, 0xF0, "PORTC ← 0xF0"},
        DecodeCase{0x9B, PortB, 0x55, "PORTB ← 0x55 (B es entrada)"},
        DecodeCase{0x89, PortC, 0x55, "PORTC ← 0x55 (C es entrada)"},
        DecodeCase{0xA0, PortA, 0x55, "PORTA ← 0x55 (/OBFA ← 0)"},
        DecodeCase{0x84, PortB, 0xAA, "PORTB ← 0xAA (/OBFB ← 0)"},
        DecodeCase{0x80, Control, 0x07, "PC3 ← 1"},
        DecodeCase{0x80, Control, 0x06, "PC3 ← 0"},
        DecodeCase{0x89, Control, 0x01, "PC0 ← 1 (PC0 es entrada)"},
        DecodeCase{0xA0, Control, 0x0D, "INTE A ← 1 (PC6)"},
        DecodeCase{0xB0, Control, 0x09, "INTE A ← 1 (PC4)"},
        DecodeCase{0x84, Control, 0x05, "INTE B ← 1 (PC2)"},
        DecodeCase{0xC0, Control, 0x0C, "INTE 1 ← 0 (PC6)"},
        DecodeCase{0xC0, Control, 0x09, "INTE 2 ← 1 (PC4)"},
        DecodeCase{0xA0, Control, 0x0F, "PC7 ← 1 (/OBFA: sin efecto en el pin)"}));

TEST(BoardSnapshot, ShowsHandshakeRolesAndTheFullBuffer)
{
    VirtualBoard board;
    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, 0xA0);
    PpiBus::WritePPI(port, PpiBus::RegisterCode::PortA, 0x81);

    const Board::Snapshot s = board.State();
    const auto& c = s.pins[2];
    EXPECT_EQ(c[7].role, "/OBFA");
    EXPECT_TRUE(c[7].output);
    EXPECT_FALSE(c[7].level) << "buffer full";
    EXPECT_EQ(c[6].role, "/ACKA");
    EXPECT_FALSE(c[6].output);
    EXPECT_TRUE(c[6].level);
    EXPECT_EQ(c[3].role, "INTRA");
    EXPECT_EQ(c[5].role, "PC5");
    EXPECT_TRUE(s.pins[0][0].level);
    EXPECT_TRUE(s.pins[0][7].level);
    EXPECT_FALSE(s.pins[0][1].level);
}

// ---- Bounds ----

TEST(BoardBounds, TheLogStaysAtItsCapacity)
{
    VirtualBoard board;
    board.Out(Board::DataPort, 0x80);
    board.Out(Board::ControlPort, 0x05);
    board.Out(Board::ControlPort, 0x04);
    for (int i = 0; i < 100'000; ++i) {
        board.Out(Board::DataPort, static_cast<std::uint8_t>(i));
        board.Out(Board::ControlPort, (i & 1) ? 0x01 : 0x00);
    }
    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.log.size(), Board::LogCapacity);
    // Oldest first: the newest entries are the last writes.
    EXPECT_EQ(s.log.back().text, "PORTB ← 0x" + std::string("9E"));
    EXPECT_LT(s.log.front().nanoseconds, s.log.back().nanoseconds);
}

} // namespace

// ---- Copies for readers ----

namespace Snapshots {

// n cycles writing port B, each one log line.
void Cycles(VirtualBoard& board, int n, int first = 0)
{
    TestSupport::VirtualBoardPort port{board};
    for (int i = first; i < first + n; ++i)
        PpiBus::WritePPI(port, PpiBus::RegisterCode::PortB, static_cast<std::uint8_t>(i));
}

std::vector<std::string> Texts(const std::vector<Board::LogLine>& lines)
{
    std::vector<std::string> texts;
    for (const Board::LogLine& line : lines)
        texts.emplace_back(line.Text());
    return texts;
}

// The line of Cycles' write number i; the board is as after reset, so B is an input.
std::string PortB(int i)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const auto n = static_cast<unsigned>(i) & 0xFFu;
    return std::string("PORTB ← 0x") + Digits[n >> 4] + Digits[n & 0xF] + " (B es entrada)";
}

} // namespace Snapshots

TEST(BoardChanges, AReaderGetsOnlyWhatCameAfterItsLastLook)
{
    VirtualBoard board;
    Snapshots::Cycles(board, 3);
    Board::Changes changes;
    board.State(changes, {});
    EXPECT_EQ(changes.state.logCount, 3u);
    EXPECT_EQ(changes.log.size(), 3u);
    EXPECT_FALSE(changes.logGap);
    EXPECT_TRUE(changes.state.log.empty());

    Board::Seen seen{changes.state.logCount};
    Snapshots::Cycles(board, 2, 3);
    board.State(changes, seen);
    EXPECT_EQ(Snapshots::Texts(changes.log), (std::vector<std::string>{Snapshots::PortB(3), Snapshots::PortB(4)}));
    EXPECT_FALSE(changes.logGap);

    // Nothing new: an empty look that still carries the state.
    seen = {changes.state.logCount};
    board.State(changes, seen);
    EXPECT_TRUE(changes.log.empty());
    EXPECT_EQ(changes.state.lines.data, 4);
    EXPECT_EQ(changes.state.latches[1], 4);
    EXPECT_EQ(changes.state.modeText, board.State().modeText);

    // What a look returns joins on exactly to what the full snapshot holds.
    const Board::Snapshot full = board.State();
    EXPECT_EQ(full.logCount, 5u);
    EXPECT_EQ(full.log.back().text, Snapshots::PortB(4));
}

TEST(BoardChanges, AReaderLeftBehindByTheBoundsIsToldOfTheGap)
{
    VirtualBoard board;
    Snapshots::Cycles(board, 2);
    Board::Changes changes;
    board.State(changes, {});
    const Board::Seen seen{changes.state.logCount};

    // More lines than the log holds, across the ring's wrap.
    const int more = static_cast<int>(Board::LogCapacity) + 37;
    Snapshots::Cycles(board, more, 2);
    board.State(changes, seen);
    EXPECT_TRUE(changes.logGap);
    ASSERT_EQ(changes.log.size(), Board::LogCapacity);
    const std::vector<Board::LogEntry> held = board.State().log;
    for (std::size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(changes.log[i].Text(), held[i].text) << i;
    EXPECT_EQ(changes.log.back().Text(), Snapshots::PortB(more + 1));
    for (std::size_t i = 1; i < changes.log.size(); ++i)
        ASSERT_LE(changes.log[i - 1].nanoseconds, changes.log[i].nanoseconds);

    // Caught up again, and then one line behind: no gap, one line.
    Board::Seen now{changes.state.logCount};
    Snapshots::Cycles(board, 1, 900);
    board.State(changes, now);
    EXPECT_FALSE(changes.logGap);
    EXPECT_EQ(Snapshots::Texts(changes.log), std::vector<std::string>{Snapshots::PortB(900)});

    // A reader whose counts are past the newest is out of step: it gets everything held.
    board.State(changes, {now.log + 10'000});
    EXPECT_TRUE(changes.logGap);
    EXPECT_EQ(changes.log.size(), Board::LogCapacity);
}

TEST(BoardSnapshot, AReusedSnapshotMatchesAFreshOne)
{
    VirtualBoard board;
    Board::Snapshot reused;
    // Leftovers of a bigger, older look must not survive the next copy.
    Snapshots::Cycles(board, 50);
    board.State(reused);
    VirtualBoard other;
    TestSupport::VirtualBoardPort port{other};
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, 0xA0);
    PpiBus::WritePPI(port, PpiBus::RegisterCode::PortA, 0x81);
    other.State(reused);

    const Board::Snapshot fresh = other.State();
    ASSERT_EQ(reused.log.size(), fresh.log.size());
    for (std::size_t i = 0; i < fresh.log.size(); ++i) {
        EXPECT_EQ(reused.log[i].text, fresh.log[i].text);
        EXPECT_EQ(reused.log[i].nanoseconds, fresh.log[i].nanoseconds);
        EXPECT_EQ(reused.log[i].warning, fresh.log[i].warning);
    }
    EXPECT_EQ(reused.modeText, fresh.modeText);
    EXPECT_EQ(reused.pins[2][7].role, "/OBFA");
    EXPECT_EQ(reused.pins[0][0].role, "PA0");
    EXPECT_EQ(reused.logCount, 2u);
}

// The longest lines: every mode word, each written by the release of a strobe left asserted.
TEST(BoardLog, NoLineIsCutShort)
{
    VirtualBoard board;
    for (int word = 0x80; word <= 0xFF; ++word) {
        board.Out(Board::DataPort, static_cast<std::uint8_t>(word));
        board.Out(Board::ControlPort, PpiBus::RegisterCode::Control);
        board.DriverLeft();
        board.Out(Board::ControlPort, 0x04);
        const std::string text = board.State().log.back().text;
        const std::string tail = "que había quedado activo";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << std::hex << word << ": " << text;
    }
}

// ---- What is wired to the lines ----

namespace Listening {

struct Change {
    Board::BoardLines lines;
    std::int64_t nanoseconds;
};

class Recorder : public Board::LineListener {
public:
    void LinesChanged(const Board::BoardLines& lines, std::int64_t nanoseconds) override
    {
        changes.push_back({lines, nanoseconds});
    }
    std::vector<Change> changes;
};

TEST(BoardListeners, HearTheLinesAtOnceThenEveryChangeInOrderAndNothingElse)
{
    VirtualBoard board;
    auto recorder = std::make_shared<Recorder>();
    board.AddListener(recorder);
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0].lines.ports[1].driven, 0u) << "after reset every port is an input";

    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, 0x80);
    PpiBus::WritePPI(port, PpiBus::RegisterCode::PortB, 0x55);
    const auto& seen = recorder->changes;
    const Board::BoardLines last = seen.back().lines;
    EXPECT_EQ(last.ports[1].level, 0x55);
    EXPECT_EQ(last.ports[1].driven, 0xFF);
    EXPECT_EQ(last.ports[0].level, 0x00) << "mode 0x80 drives port A with its cleared latch";
    EXPECT_TRUE(last.connector.pin1) << "/WR released at the end of the cycle";
    EXPECT_EQ(last.connector, board.Lines().connector);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].lines == seen[i - 1].lines) << "told of a change that changed nothing, at " << i;
        EXPECT_LE(seen[i - 1].nanoseconds, seen[i].nanoseconds);
    }

    // Port B's pins move on the rising edge of /WR, not before: the byte is on the data lines
    // while the strobe is held, and the port still shows the old latch.
    bool sawHoldWithOldLatch = false;
    for (const Change& change : seen)
        sawHoldWithOldLatch = sawHoldWithOldLatch ||
                              (!change.lines.connector.pin1 && change.lines.connector.data == 0x55 &&
                               change.lines.ports[1].level == 0x00);
    EXPECT_TRUE(sawHoldWithOldLatch);

    const std::size_t before = seen.size();
    board.RemoveListener(recorder.get());
    PpiBus::WritePPI(port, PpiBus::RegisterCode::PortB, 0xAA);
    EXPECT_EQ(recorder->changes.size(), before);
}

TEST(BoardListeners, HearAResetThatTurnsThePortsBackIntoInputs)
{
    VirtualBoard board;
    TestSupport::VirtualBoardPort port{board};
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, 0x80);
    auto recorder = std::make_shared<Recorder>();
    board.AddListener(recorder);
    board.Reset();
    ASSERT_EQ(recorder->changes.size(), 2u);
    for (const Board::PortPins& pins : recorder->changes.back().lines.ports) {
        EXPECT_EQ(pins.driven, 0u);
        EXPECT_EQ(pins.level, 0xFF) << "undriven pins float high";
    }
}

} // namespace Listening

namespace Outside {

using Board::VirtualBoard;

// Parts outside that change on their own: each change is a time and what port B then carries.
// What they drive may follow the 8255's outputs: here PB follows PA's latch while port A is
// an output, so the board must ask again after every access that moves PA.
class TimedOutside final : public Board::PinDriver {
public:
    struct Change {
        std::int64_t at;
        std::uint8_t portB;
    };
    explicit TimedOutside(std::vector<Change> changes) : changes_(std::move(changes)) {}

    std::array<Board::PortPins, 3> Inputs(const std::array<Board::PortPins, 3>& chip, std::int64_t) override
    {
        ++asked;
        std::array<Board::PortPins, 3> inputs{};
        inputs[1] = {portB_, 0xFF};
        if (chip[0].driven == 0xFF)
            inputs[1] = {chip[0].level, 0xFF}; // wired to PA's outputs
        return inputs;
    }
    std::optional<std::int64_t> NextChange() const override
    {
        if (next_ == changes_.size())
            return std::nullopt;
        return changes_[next_].at;
    }
    void AdvanceTo(std::int64_t nanoseconds) override
    {
        while (next_ < changes_.size() && changes_[next_].at <= nanoseconds)
            portB_ = changes_[next_++].portB;
    }
    int asked = 0;

private:
    std::vector<Change> changes_;
    std::size_t next_ = 0;
    std::uint8_t portB_ = 0xFF;
};

// Every level of port B a listener was told of, with its time.
struct PortBRecorder final : Board::LineListener {
    void LinesChanged(const Board::BoardLines& lines, std::int64_t nanoseconds) override
    {
        if (seen.empty() || seen.back().second != lines.ports[1].level)
            seen.emplace_back(nanoseconds, lines.ports[1].level);
    }
    std::vector<std::pair<std::int64_t, std::uint8_t>> seen;
};

TEST(BoardOutside, ChangesOfItsOwnComeAtTheirTimesInOrderAtTheNextAccess)
{
    auto clock = std::make_shared<Board::ManualClock>(1'000);
    VirtualBoard board(clock);
    auto outside = std::make_shared<TimedOutside>(std::vector<TimedOutside::Change>{{1'100, 0x01}, {1'200, 0x02}});
    auto recorder = std::make_shared<PortBRecorder>();
    board.AddListener(recorder);
    board.SetPinDriver(outside);
    EXPECT_EQ(board.NextChange(), 1'100);
    clock->Advance(500); // both due; nobody looks yet
    EXPECT_EQ(recorder->seen.back().second, 0xFF);
    EXPECT_EQ(board.In(Board::ControlPort), 0x00); // any access brings the board up to now
    const std::vector<std::pair<std::int64_t, std::uint8_t>> expected{{1'000, 0xFF}, {1'100, 0x01}, {1'200, 0x02}};
    EXPECT_EQ(recorder->seen, expected);
    EXPECT_EQ(board.NextChange(), std::nullopt);
    EXPECT_EQ(board.State().pins[1][1].level, true); // what the outside drives, the chip driving nothing there
    EXPECT_EQ(board.State().pins[1][0].level, false);
    board.RemoveListener(recorder.get());
}

TEST(BoardOutside, IsAskedAgainWhenTheOutputsItFollowsMoveAndNotForAReadOrAByteOnTheBus)
{
    VirtualBoard board(std::make_shared<Board::ManualClock>(0));
    auto outside = std::make_shared<TimedOutside>(std::vector<TimedOutside::Change>{});
    board.SetPinDriver(outside);
    TestSupport::Write(board, PpiBus::RegisterCode::Control, 0x89); // A and B outputs
    TestSupport::Write(board, PpiBus::RegisterCode::Control, 0x82); // A output, B input
    const int before = outside->asked;
    for (int i = 0; i < 5; ++i)
        board.In(Board::DataPort);
    board.Out(Board::DataPort, 0x5A);
    EXPECT_EQ(outside->asked, before);
    TestSupport::Write(board, PpiBus::RegisterCode::PortA, 0x3C);
    EXPECT_GT(outside->asked, before);
    EXPECT_EQ(board.State().pins[1][2].level, true); // PB follows PA at once
    EXPECT_EQ(board.State().pins[1][0].level, false);
    board.SetPinDriver(nullptr);
    EXPECT_EQ(board.State().pins[1][0].level, true); // taken away: port B floats again
}

} // namespace Outside

// ---- Whoever shows the board ----

namespace Watching {

struct ChangeCounter final : Board::ChangeWatcher {
    void BoardChanged() override { ++told; }
    int told = 0;
};

// The window is told instead of polling: each change of the version once, and nothing for an
// access that changes nothing, so a quiet board costs it nothing.
TEST(BoardWatchers, AreToldOfEveryChangeOfTheVersionAndOfNothingElse)
{
    VirtualBoard board;
    auto watcher = std::make_shared<ChangeCounter>();
    board.AddWatcher(watcher);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    const Step steps[] = {
        {"a data write", [&] { board.Out(Board::DataPort, 0x55); }, true},
        {"a control write", [&] { board.Out(Board::ControlPort, 0x01); }, true},
        {"a read", [&] { (void)board.In(Board::DataPort); }, false},
        {"a status write", [&] { board.Out(Board::StatusPort, 0x12); }, false},
        {"a port outside the three", [&] { board.Out(0x37B, 0x12); }, false},
        {"a reset", [&] { board.Reset(); }, true},
        {"a bench put on beside it", [&] { board.Touch(); }, true},
        {"its driver gone", [&] { board.DriverLeft(); }, false},
    };
    for (const Step& step : steps) {
        const int before = watcher->told;
        const auto version = board.Version();
        step.act();
        EXPECT_EQ(watcher->told - before, step.changes ? 1 : 0) << step.what;
        EXPECT_EQ(board.Version() != version, step.changes) << step.what;
    }

    board.RemoveWatcher(watcher.get());
    const int told = watcher->told;
    board.Out(Board::DataPort, 0xAA);
    EXPECT_EQ(watcher->told, told) << "removed, it hears nothing more";
}

// A reader's look and what it takes alongside (the bench's warnings) are one moment: with a
// client writing all the while, what the watcher was told under the same lock matches the
// version copied, look after look.
TEST(BoardWatchers, WhatIsTakenAlongsideALookIsOfTheSameMoment)
{
    VirtualBoard board;
    auto watcher = std::make_shared<ChangeCounter>();
    board.AddWatcher(watcher);
    const auto start = board.Version();
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (std::uint8_t byte = 0; writing; ++byte)
            board.Out(Board::DataPort, byte);
    });
    Board::Changes changes;
    Board::Seen seen;
    int mismatched = 0;
    while (board.Version() - start < 1000)
        std::this_thread::yield(); // the writer under way
    for (int look = 0; look < 20000; ++look) {
        int told = 0;
        board.State(changes, seen, [&] { told = watcher->told; });
        seen = {changes.state.logCount};
        mismatched += std::uint64_t(told) != changes.state.version - start ? 1 : 0;
    }
    writing = false;
    writer.join();
    EXPECT_EQ(mismatched, 0);
}

} // namespace Watching
