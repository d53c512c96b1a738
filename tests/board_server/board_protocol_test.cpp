// Board protocol 1 without sockets: requests in, answers out, against a real board model.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include <utility>

#include "board_protocol.h"
#include "virtual_board.h"

namespace Board {
namespace {

struct NumberCase {
    const char* text;
    std::optional<std::uint32_t> value;
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ParseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, ReadsBothFormsAndNothingElse)
{
    EXPECT_EQ(ParseNumber(GetParam().text), GetParam().value) << "\"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseNumberTest,
    testing::Values(NumberCase{"890", 890u}, NumberCase{"0x37a", 0x37Au}, NumberCase{"0x37A", 0x37Au},
                    NumberCase{"0", 0u}, NumberCase{"0x0", 0u}, NumberCase{"00085", 85u},
                    NumberCase{"0x00ff", 0xFFu}, NumberCase{"65535", 0xFFFFu}, NumberCase{"0xFFFF", 0xFFFFu},
                    // Past the range every value reads as one past it, never wrapped.
                    NumberCase{"65536", 0x10000u}, NumberCase{"0x10000", 0x10000u},
                    NumberCase{"4294967296", 0x10000u}, NumberCase{"0x100000378", 0x10000u},
                    NumberCase{"99999999999999999999999999999999", 0x10000u},
                    NumberCase{"", std::nullopt}, NumberCase{"0x", std::nullopt}, NumberCase{"0X37A", 0x37Au},
                    NumberCase{"x37A", std::nullopt}, NumberCase{"-1", std::nullopt}, NumberCase{"+1", std::nullopt},
                    NumberCase{"1a", std::nullopt}, NumberCase{"0x1g", std::nullopt}, NumberCase{"12 ", std::nullopt},
                    NumberCase{"0x-1", std::nullopt}));

// One request on a board fresh from reset, from a client that may drive it.
struct RequestCase {
    const char* request;
    const char* answer;
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << '"' << c.request << '"';
}

class OneRequestTest : public testing::TestWithParam<RequestCase> {
protected:
    VirtualBoard board;
    BoardProtocol protocol{board};
};

TEST_P(OneRequestTest, Answers)
{
    std::string out;
    protocol.Answer(1, GetParam().request, out);
    EXPECT_EQ(out, std::string(GetParam().answer) + "\n") << "request \"" << GetParam().request << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OneRequestTest,
    testing::Values(RequestCase{"STATE", "OK 0x9B 0x00 0x00 0x00"}, RequestCase{"RESET", "OK"},
                    RequestCase{"OUT 0x378 0x55", "OK"}, RequestCase{"OUT 890 0", "OK"},
                    RequestCase{"OUT 0x379 0xFF", "OK"}, RequestCase{"OUT 0x378 0xFFFF", "OK"},
                    RequestCase{"IN 0x378", "OK 0x00"}, RequestCase{"IN 0x37A", "OK 0x00"},
                    RequestCase{"  STATE  ", "OK 0x9B 0x00 0x00 0x00"}, RequestCase{"OUT  0x378   1", "OK"}));

INSTANTIATE_TEST_SUITE_P(
    Malformed, OneRequestTest,
    testing::Values(RequestCase{"", "ERR empty request"}, RequestCase{"   ", "ERR empty request"},
                    RequestCase{"state", "ERR unknown request"}, RequestCase{"Out 0x378 1", "ERR unknown request"},
                    RequestCase{"READ 0x378", "ERR unknown request"}, RequestCase{"OUT\t0x378 1", "ERR unknown request"},
                    RequestCase{"OUT", "ERR missing argument"}, RequestCase{"OUT 0x378", "ERR missing argument"},
                    RequestCase{"IN", "ERR missing argument"}, RequestCase{"IN 0x378 1", "ERR extra argument"},
                    RequestCase{"OUT 0x378 1 2", "ERR extra argument"}, RequestCase{"STATE now", "ERR extra argument"},
                    RequestCase{"RESET 1", "ERR extra argument"}, RequestCase{"IN x378", "ERR bad port number"},
                    RequestCase{"IN 0x378\r", "ERR bad port number"}, RequestCase{"OUT 0x378 one", "ERR bad value"},
                    RequestCase{"OUT 0x378 -1", "ERR bad value"}, RequestCase{"IN 0x377", "ERR port out of range"},
                    RequestCase{"IN 0x37B", "ERR port out of range"}, RequestCase{"OUT 0 1", "ERR port out of range"},
                    RequestCase{"IN 0x10378", "ERR port out of range"},
                    RequestCase{"IN 4294968186", "ERR port out of range"}, // 2^32 + 0x37A
                    RequestCase{"OUT 0x378 0x10000", "ERR value over 0xFFFF"},
                    RequestCase{"OUT 0x378 65536", "ERR value over 0xFFFF"},
                    RequestCase{"OUT 0x378 18446744073709551701", "ERR value over 0xFFFF"})); // 2^64 + 0x55

// Requests in order from client 1 on one board, each with its answer.
std::string RunAll(BoardProtocol& protocol, std::initializer_list<const char*> requests)
{
    std::string out;
    for (const char* request : requests)
        protocol.Answer(1, request, out);
    return out;
}

// Two parts: "leds" shows its bits; "lcd" starts its text and then finds it cannot go on,
// as a part swapped out in the middle of a SHOW would. A LOAD of a path with "roto" in it
// fails; any other puts a bench of one "motor" on.
class TwoParts final : public BenchAnswers {
public:
    void AppendNames(std::string& out) const override { out.append(loaded.empty() ? " leds lcd" : " motor"); }
    bool AppendShow(std::string_view name, std::string& out) const override
    {
        if (name == "lcd")
            out.append("lcd \"HOL");
        // The person's parts, shown but not listed: what a program's socket keeps from it.
        for (const auto& [part, shown] : {std::pair{"sw", "interruptores 1010"}, std::pair{"p", "pulsadores 01"},
                                          std::pair{"kp", "teclado \"5\""}, std::pair{"conv", "adc 2.50 0x80"}})
            if (name == part) {
                out.append(shown);
                return true;
            }
        if (name != "leds")
            return false;
        out.append("leds 101");
        return true;
    }
    bool LoadFile(const std::string& path, std::string& why) override
    {
        if (path.find("roto") != std::string::npos) {
            why = path + ": periférico 1: falta la clave «tipo»";
            return false;
        }
        loaded = path;
        return true;
    }
    bool Set(std::string_view, std::string_view, std::string& why) override
    {
        why = "unknown peripheral";
        return false;
    }
    bool Press(std::string_view, std::string_view, std::optional<int>, std::string& why) override
    {
        why = "unknown peripheral";
        return false;
    }
    std::string loaded;
};

TEST(BoardProtocol, BenchAndShowAnswerFromTheBenchAndNothingOfAFailedShowLeaks)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol withBench(board, &bench);
    EXPECT_EQ(RunAll(withBench, {"BENCH", "SHOW leds", "SHOW lcd", "SHOW motor", "SHOW", "SHOW leds lcd"}),
              "OK leds lcd\nOK leds 101\nERR unknown peripheral\nERR unknown peripheral\n"
              "ERR missing argument\nERR extra argument\n");
    BoardProtocol noBench(board);
    EXPECT_EQ(RunAll(noBench, {"BENCH", "SHOW leds"}), "OK\nERR unknown peripheral\n");
}

// LOAD from one client (1) while another (2) may drive.
struct LoadCase {
    const char* name;
    std::vector<std::pair<ClientId, const char*>> before;
    std::string request; // from client 1
    const char* answer;
    const char* loaded; // what the bench was asked to load, "" for nothing
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, LoadsOnlyAnAbsolutePathFromTheDriverOrAFreeBoard)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol protocol(board, &bench);
    std::string out;
    for (const auto& [client, request] : GetParam().before)
        protocol.Answer(client, request, out);
    out.clear();
    EXPECT_EQ(protocol.Answer(1, GetParam().request, out), Reply::Now);
    EXPECT_EQ(out, std::string(GetParam().answer) + "\n");
    EXPECT_EQ(bench.loaded, GetParam().loaded);
    // A LOAD never makes its sender the driver.
    if (GetParam().before.empty()) {
        EXPECT_EQ(protocol.Driver(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    testing::Values(
        LoadCase{"Free", {}, "LOAD /b/semaforo.json", "OK motor", "/b/semaforo.json"},
        LoadCase{"PathWithSpaces", {}, "LOAD   /mis bancos/a  b.json", "OK motor", "/mis bancos/a  b.json"},
        LoadCase{"FromTheDriver", {{1, "TAKE"}}, "LOAD /b/x.json", "OK motor", "/b/x.json"},
        LoadCase{"DriverByWrite", {{1, "OUT 0x378 1"}}, "LOAD /b/x.json", "OK motor", "/b/x.json"},
        LoadCase{"AfterTheOtherFreed", {{2, "TAKE"}, {2, "FREE"}}, "LOAD /b/x.json", "OK motor", "/b/x.json"},
        LoadCase{"OtherTook", {{2, "TAKE"}}, "LOAD /b/x.json", "ERR busy", ""},
        LoadCase{"OtherWrote", {{2, "OUT 0x378 1"}}, "LOAD /b/x.json", "ERR busy", ""},
        LoadCase{"Relative", {}, "LOAD semaforo.json", "ERR path not absolute", ""},
        LoadCase{"Missing", {}, "LOAD", "ERR missing argument", ""},
        LoadCase{"NulInPath", {}, std::string("LOAD /b/x.json\0/otro", 20), "ERR bad path", ""},
        LoadCase{"OnlySpaces", {}, "LOAD    ", "ERR missing argument", ""},
        LoadCase{"Lowercase", {}, "load /b/x.json", "ERR unknown request", ""},
        LoadCase{"Unusable", {}, "LOAD /b/roto.json", "ERR /b/roto.json: periférico 1: falta la clave «tipo»", ""}),
    [](const testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

// A program under test may neither swap the bench nor work its inputs: what it asks of
// them is answered as if done, and nothing changes. Client 2 may drive first.
struct SubmissionCase {
    const char* name;
    std::vector<const char*> before; // from client 2
    std::string request;             // from client 1, the submission
    const char* answer;
    friend void PrintTo(const SubmissionCase& c, std::ostream* out) { *out << c.name; }
};

class SubmissionTest : public testing::TestWithParam<SubmissionCase> {};

TEST_P(SubmissionTest, LoadAnswersAsBenchAndInputsAnswerOkWithNothingChanged)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol protocol(board, &bench);
    std::string out;
    for (const char* request : GetParam().before)
        protocol.Answer(2, request, out, Access::Full);
    const auto driver = protocol.Driver();
    out.clear();
    EXPECT_EQ(protocol.Answer(1, GetParam().request, out, Access::Submission), Reply::Now);
    EXPECT_EQ(out, std::string(GetParam().answer) + "\n");
    EXPECT_EQ(bench.loaded, "") << "nothing was loaded";
    EXPECT_EQ(protocol.Driver(), driver);
    EXPECT_EQ(RunAll(protocol, {"BENCH"}), "OK leds lcd\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubmissionTest,
    testing::Values(
        SubmissionCase{"Load", {}, "LOAD /b/otro.json", "OK leds lcd"},
        SubmissionCase{"LoadWhileAnotherDrives", {"TAKE"}, "LOAD /b/otro.json", "OK leds lcd"},
        SubmissionCase{"LoadRelative", {}, "LOAD otro.json", "OK leds lcd"},
        SubmissionCase{"LoadAlone", {}, "LOAD", "OK leds lcd"},
        SubmissionCase{"LoadUnusable", {}, "LOAD /b/roto.json", "OK leds lcd"},
        SubmissionCase{"LoadAfterSpaces", {}, "   LOAD /b/otro.json", "OK leds lcd"},
        SubmissionCase{"Set", {}, "SET interruptores 1010", "OK"},
        SubmissionCase{"SetWhileAnotherDrives", {"TAKE"}, "SET adc 2.5", "OK"},
        SubmissionCase{"Press", {}, "PRESS pulsadores 0 100", "OK"},
        SubmissionCase{"PressAlone", {}, "PRESS", "OK"},
        // Only the words themselves: anything else goes to the table as from any client.
        SubmissionCase{"LowercaseLoad", {}, "load /b/otro.json", "ERR unknown request"},
        SubmissionCase{"LongerWord", {}, "SETUP x", "ERR unknown request"},
        SubmissionCase{"Show", {}, "SHOW leds", "OK leds 101"},
        // What the person sets or presses the program reads from its port, never from SHOW.
        SubmissionCase{"ShowSwitches", {}, "SHOW sw", "ERR not on this socket"},
        SubmissionCase{"ShowButtons", {}, "SHOW p", "ERR not on this socket"},
        SubmissionCase{"ShowKeypad", {"TAKE"}, "SHOW kp", "ERR not on this socket"},
        SubmissionCase{"ShowAdc", {}, "SHOW conv", "ERR not on this socket"},
        SubmissionCase{"ShowUnknown", {}, "SHOW nada", "ERR unknown peripheral"}),
    [](const testing::TestParamInfo<SubmissionCase>& row) { return std::string(row.param.name); });

TEST(BoardProtocol, TheInputsShowOnAnyOtherSocket)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol protocol(board, &bench);
    for (const Access access : {Access::Full, Access::Checker}) {
        std::string out;
        for (const char* request : {"SHOW sw", "SHOW kp", "SHOW conv"})
            protocol.Answer(1, request, out, access);
        EXPECT_EQ(out, "OK interruptores 1010\nOK teclado \"5\"\nOK adc 2.50 0x80\n");
    }
}

// A program that loads its own bench starts from a reset 8255, as at home, on the teacher's
// bench; one that another client's cycle holds off is not reset under that cycle.
TEST(BoardProtocol, ASubmissionsLoadResetsTheChipButKeepsTheBench)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol protocol(board, &bench);
    std::string out;
    for (const char* request : {"OUT 0x378 0x55", "OUT 0x37A 0x01", "OUT 0x37A 0x00", "FREE"})
        protocol.Answer(1, request, out, Access::Submission);
    ASSERT_EQ(board.ChipRegisters().latches[1], 0x55);
    out.clear();
    EXPECT_EQ(protocol.Answer(1, "LOAD /b/propio.json", out, Access::Submission), Reply::Now);
    EXPECT_EQ(out, "OK leds lcd\n");
    EXPECT_EQ(board.ChipRegisters().latches[1], 0x00);
    EXPECT_EQ(bench.loaded, "");

    for (const char* request : {"OUT 0x378 0x55", "OUT 0x37A 0x01", "OUT 0x37A 0x00"})
        protocol.Answer(2, request, out, Access::Full);
    protocol.Answer(1, "LOAD /b/propio.json", out, Access::Submission);
    EXPECT_EQ(board.ChipRegisters().latches[1], 0x55) << "client 2 drives";
}

// The person at the bench presses reset whoever holds the bus: the checker's RESET is never
// busy and leaves the driver driving; anyone else's waits as ever.
TEST(BoardProtocol, TheCheckersResetAppliesAtOnceWhoeverDrives)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    std::string out;
    for (const char* request : {"TAKE", "OUT 0x378 0x55", "OUT 0x37A 0x01", "OUT 0x37A 0x00"})
        protocol.Answer(1, request, out, Access::Submission);
    ASSERT_EQ(board.ChipRegisters().latches[1], 0x55);
    out.clear();
    protocol.Answer(3, "RESET", out, Access::Full);
    EXPECT_EQ(out, "ERR busy\n");
    EXPECT_EQ(board.ChipRegisters().latches[1], 0x55);
    out.clear();
    protocol.Answer(2, "RESET", out, Access::Checker);
    EXPECT_EQ(out, "OK\n");
    EXPECT_EQ(board.ChipRegisters().latches[1], 0x00);
    EXPECT_EQ(protocol.Driver(), ClientId{1});
    EXPECT_TRUE(protocol.InCycle(1));
    // And the driver goes on with its cycle.
    out.clear();
    protocol.Answer(1, "OUT 0x378 0x55", out, Access::Submission);
    EXPECT_EQ(out, "OK\n");
}

TEST(BoardProtocol, ASubmissionDrivesTheBoardAsAnyClientDoes)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    std::string out;
    for (const char* request : {"TAKE", "OUT 0x378 0x5A", "IN 0x378", "RESET"})
        protocol.Answer(1, request, out, Access::Submission);
    protocol.Answer(2, "OUT 0x378 1", out, Access::Full);
    EXPECT_EQ(out, "OK\nOK\nOK 0x5A\nOK\nERR busy\n");
    EXPECT_EQ(protocol.Driver(), ClientId{1});
}

TEST(BoardProtocol, ALoadedBenchIsWhatBenchAndShowAnswerFromAndABoardWithoutOneRefusesLoad)
{
    VirtualBoard board;
    TwoParts bench;
    BoardProtocol protocol(board, &bench);
    EXPECT_EQ(RunAll(protocol, {"LOAD /b/roto.json", "BENCH", "LOAD /b/m.json", "BENCH"}),
              "ERR /b/roto.json: periférico 1: falta la clave «tipo»\nOK leds lcd\nOK motor\nOK motor\n");
    BoardProtocol noBench(board);
    EXPECT_EQ(RunAll(noBench, {"LOAD /b/m.json"}), "ERR no bench on this board\n");
}

TEST(BoardProtocol, EveryNumberFormAddressesTheSamePort)
{
    for (const char* port : {"0x37a", "0x37A", "890"}) {
        VirtualBoard board;
        BoardProtocol protocol(board);
        EXPECT_EQ(RunAll(protocol, {(std::string("OUT ") + port + " 0x0C").c_str(), "IN 0x37A", "IN 890"}),
                  "OK\nOK 0x0C\nOK 0x0C\n")
            << port;
    }
}

TEST(BoardProtocol, OutWritesTheLowByteOfTheValue)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    EXPECT_EQ(RunAll(protocol, {"OUT 0x378 0x1AB", "IN 0x378", "OUT 0x378 65535", "IN 0x378"}),
              "OK\nOK 0xAB\nOK\nOK 0xFF\n");
    EXPECT_EQ(board.In(DataPort), 0xFF);
}

TEST(BoardProtocol, AWriteToTheStatusPortChangesNothing)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    const auto status = board.In(StatusPort);
    const auto data = board.In(DataPort);
    const auto control = board.In(ControlPort);
    EXPECT_EQ(RunAll(protocol, {"OUT 0x379 0x00", "OUT 0x379 0xFF"}), "OK\nOK\n");
    EXPECT_EQ(board.In(StatusPort), status);
    EXPECT_EQ(board.In(DataPort), data);
    EXPECT_EQ(board.In(ControlPort), control);
}

TEST(BoardProtocol, InOfStatusAnswersTheBoardsStatusLinesInUpperCaseHex)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    char expected[16];
    std::snprintf(expected, sizeof expected, "OK 0x%02X\n", board.In(StatusPort));
    EXPECT_EQ(RunAll(protocol, {"IN 0x379"}), expected);
}

TEST(BoardProtocol, ARefusedRequestLeavesTheBoardAlone)
{
    VirtualBoard board;
    BoardProtocol protocol(board);
    RunAll(protocol, {"OUT 0x378 0x42"});
    const auto version = board.Version();
    RunAll(protocol, {"OUT 0x378 0x10000", "OUT 0x377 1", "OUT 0x378", "OUT 0x378 1 2", "RESET 1"});
    EXPECT_EQ(board.Version(), version);
    EXPECT_EQ(board.In(DataPort), 0x42);
}

// The driver rule across two clients of one board.
class DriverTest : public testing::Test {
protected:
    std::string Ask(ClientId client, const char* request)
    {
        std::string out;
        protocol.Answer(client, request, out);
        return out;
    }

    VirtualBoard board;
    BoardProtocol protocol{board};
};

TEST_F(DriverTest, TheFirstToWriteDrivesAndOthersOnlyWatch)
{
    EXPECT_EQ(Ask(1, "OUT 0x378 0x11"), "OK\n");
    EXPECT_EQ(protocol.Driver(), ClientId{1});
    EXPECT_EQ(Ask(2, "OUT 0x378 0x22"), "ERR busy\n");
    EXPECT_EQ(Ask(2, "RESET"), "ERR busy\n");
    EXPECT_EQ(Ask(2, "IN 0x378"), "OK 0x11\n");
    EXPECT_EQ(Ask(2, "STATE"), "OK 0x9B 0x00 0x00 0x00\n");
    EXPECT_EQ(Ask(1, "RESET"), "OK\n");
    EXPECT_EQ(Ask(1, "OUT 0x378 0x33"), "OK\n");
    EXPECT_EQ(board.In(DataPort), 0x33);
}

// The driver holds a strobe from the request that asserts /WR or /RD until its next
// request: the server need not watch for it meanwhile. Others' requests change nothing.
TEST_F(DriverTest, TheDriverHoldsAStrobeUntilItsNextRequest)
{
    const struct {
        ClientId client;
        const char* request;
        bool holding;
    } steps[] = {
        {1, "TAKE", false},
        {1, "OUT 0x37A 0x04", false},
        {1, "OUT 0x37A 0x01", true},
        {2, "IN 0x37A", true},
        {2, "OUT 0x37A 0x00", true},
        {1, "IN 0x37A", false},
        {1, "OUT 0x37A 0x22", true},
        {1, "OUT 0x378 0x01", false},
        {1, "OUT 0x37A 0x02", true},
        {1, "FREE", false},
    };
    for (const auto& step : steps) {
        Ask(step.client, step.request);
        EXPECT_EQ(protocol.Holding(1), step.holding) << step.client << ": " << step.request;
    }
}

TEST_F(DriverTest, ResetAloneMakesADriver)
{
    EXPECT_EQ(Ask(2, "RESET"), "OK\n");
    EXPECT_EQ(Ask(1, "OUT 0x378 1"), "ERR busy\n");
}

TEST_F(DriverTest, ReadingOrARefusedWriteDoesNotMakeADriver)
{
    EXPECT_EQ(Ask(2, "STATE"), "OK 0x9B 0x00 0x00 0x00\n");
    EXPECT_EQ(Ask(2, "IN 0x378"), "OK 0x00\n");
    EXPECT_EQ(Ask(2, "OUT 0x300 1"), "ERR port out of range\n");
    EXPECT_EQ(Ask(2, "OUT 0x378 0x10000"), "ERR value over 0xFFFF\n");
    EXPECT_EQ(protocol.Driver(), std::nullopt);
    EXPECT_EQ(Ask(1, "OUT 0x378 1"), "OK\n");
}

TEST_F(DriverTest, WhenTheDriverLeavesTheNextWriterDrives)
{
    Ask(1, "OUT 0x378 1");
    protocol.Release(2); // an observer leaving changes nothing
    EXPECT_EQ(Ask(2, "OUT 0x378 2"), "ERR busy\n");
    protocol.Release(1);
    EXPECT_EQ(Ask(2, "OUT 0x378 2"), "OK\n");
    EXPECT_EQ(Ask(3, "OUT 0x378 3"), "ERR busy\n");
    EXPECT_EQ(board.In(DataPort), 2);
}

TEST_F(DriverTest, AClosedConnectionReleasesTheBoard)
{
    std::string out;
    {
        Connection first(protocol, 1);
        first.Feed("OUT 0x378 1\n", out);
    }
    Connection second(protocol, 2);
    out.clear();
    second.Feed("OUT 0x378 2\n", out);
    EXPECT_EQ(out, "OK\n");
}

TEST_F(DriverTest, AStrobeLeftAssertedByADriverThatLeftIsWrittenWithAWarning)
{
    // The driver died in the hold of a PORTB cycle: data 0x55, code 1, /WR low.
    Ask(1, "OUT 0x378 0x55");
    Ask(1, "OUT 0x37A 0x01");
    protocol.Release(1);
    // The next window's first release is the rising edge that completes that write.
    EXPECT_EQ(Ask(2, "IN 0x37A"), "OK 0x01\n");
    EXPECT_EQ(Ask(2, "OUT 0x37A 0x00"), "OK\n");
    EXPECT_EQ(Ask(2, "STATE"), "OK 0x9B 0x00 0x55 0x00\n");
    const auto log = board.State().log;
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().warning) << log.back().text;
}

// TAKE and FREE: the board passes from driver to driver in the order they asked.
struct ShareStep {
    ClientId client;
    const char* request;                             // or "<leave>" for a hang-up, "<late>" for a wait that ran out
    const char* answer;                              // "" while the TAKE waits
    std::optional<ClientId> handedTo = std::nullopt; // who the board went to from the line
};

struct ShareCase {
    const char* name;
    std::vector<ShareStep> steps;
};

class ShareTest : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareTest, HandsTheBoardOnInTheOrderAsked)
{
    VirtualBoard board;
    BoardProtocol protocol{board};
    std::size_t index = 0;
    for (const ShareStep& step : GetParam().steps) {
        std::string out;
        const std::string request = step.request;
        if (request == "<leave>") {
            protocol.Release(step.client);
        } else if (request == "<late>") {
            protocol.GiveUp(step.client, out);
        } else {
            const Reply reply = protocol.Answer(step.client, request, out);
            EXPECT_EQ(reply == Reply::Later, std::string(step.answer).empty()) << "step " << index;
        }
        EXPECT_EQ(out, step.answer) << "step " << index << ": " << request;
        EXPECT_EQ(protocol.TakeHandover(), step.handedTo) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ShareTest,
    testing::Values(
        ShareCase{"take_on_a_free_board_drives_at_once",
                  {{1, "TAKE", "OK\n"}, {1, "TAKE", "OK\n"}, {2, "OUT 0x378 1", "ERR busy\n"}, {1, "FREE", "OK\n"}, {2, "OUT 0x378 1", "OK\n"}}},
        ShareCase{"free_without_driving_is_ok_and_changes_nothing",
                  {{1, "OUT 0x378 1", "OK\n"}, {2, "FREE", "OK\n"}, {2, "OUT 0x378 2", "ERR busy\n"}}},
        ShareCase{"waiters_drive_in_the_order_they_asked",
                  {{1, "TAKE", "OK\n"},
                   {3, "TAKE", ""},
                   {2, "TAKE", ""},
                   {1, "FREE", "OK\n", 3},
                   {1, "TAKE", ""},
                   {3, "FREE", "OK\n", 2},
                   {2, "FREE", "OK\n", 1},
                   {1, "OUT 0x378 7", "OK\n"}}},
        ShareCase{"a_driver_that_leaves_hands_over",
                  {{1, "OUT 0x378 1", "OK\n"}, {2, "TAKE", ""}, {1, "<leave>", "", 2}, {2, "OUT 0x378 2", "OK\n"}}},
        ShareCase{"a_waiter_that_leaves_or_runs_out_is_skipped",
                  {{1, "TAKE", "OK\n"},
                   {2, "TAKE", ""},
                   {3, "TAKE", ""},
                   {4, "TAKE", ""},
                   {2, "<leave>", ""},
                   {3, "<late>", "ERR busy\n"},
                   {1, "FREE", "OK\n", 4},
                   {4, "FREE", "OK\n"},
                   {3, "TAKE", "OK\n"}}},
        ShareCase{"take_with_an_argument_is_malformed",
                  {{1, "TAKE 1", "ERR extra argument\n"}, {1, "FREE now", "ERR extra argument\n"}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Inside a cycle: from a TAKE answered (at once or from the line) to FREE or a hang-up;
// driving by OUT or RESET alone, or watching, is not.
TEST(BoardProtocol, InsideACycleFromItsTakeToItsFree)
{
    struct Step {
        ClientId client;
        const char* request; // or "<leave>" for a hang-up
        bool firstInCycle;
        bool secondInCycle;
    };
    const Step steps[] = {
        {1, "OUT 0x378 1", false, false},
        {1, "TAKE", true, false},
        {2, "STATE", true, false},
        {2, "TAKE", true, false},
        {1, "FREE", false, true},
        {1, "IN 0x378", false, true},
        {2, "FREE", false, false},
        {2, "RESET", false, false},
        {1, "TAKE", false, false},
        {2, "<leave>", true, false},
    };
    VirtualBoard board;
    BoardProtocol protocol{board};
    for (const Step& step : steps) {
        std::string out;
        if (std::string_view(step.request) == "<leave>")
            protocol.Release(step.client);
        else
            protocol.Answer(step.client, step.request, out);
        EXPECT_EQ(protocol.InCycle(1), step.firstInCycle) << step.client << " " << step.request;
        EXPECT_EQ(protocol.InCycle(2), step.secondInCycle) << step.client << " " << step.request;
    }
}

TEST(ShareConnection, RequestsAfterAWaitingTakeAreAnsweredOnlyOnceItIs)
{
    VirtualBoard board;
    BoardProtocol protocol{board};
    Connection driver(protocol, 1);
    Connection waiter(protocol, 2);
    std::string out;
    driver.Feed("TAKE\n", out);

    std::string waited;
    EXPECT_TRUE(waiter.Feed("IN 0x378\nTAKE\nOUT 0x378 0x42\nFR", waited));
    EXPECT_EQ(waited, "OK 0x00\n") << "answers up to the TAKE, none after it";
    EXPECT_TRUE(waiter.Waiting());
    EXPECT_EQ(board.In(DataPort), 0x00);

    out.clear();
    driver.Feed("FREE\n", out);
    EXPECT_EQ(protocol.TakeHandover(), ClientId{2});
    waited.clear();
    EXPECT_TRUE(waiter.Granted(waited));
    EXPECT_EQ(waited, "OK\nOK\n");
    EXPECT_EQ(board.In(DataPort), 0x42);
    waited.clear();
    EXPECT_TRUE(waiter.Feed("EE\n", waited)); // the kept half line goes on
    EXPECT_EQ(waited, "OK\n");
    EXPECT_EQ(protocol.Driver(), std::nullopt);
}

TEST(ShareConnection, AWaitThatRunsOutIsBusyAndWhatFollowedIsAnswered)
{
    VirtualBoard board;
    BoardProtocol protocol{board};
    Connection driver(protocol, 1);
    Connection waiter(protocol, 2);
    std::string out;
    driver.Feed("OUT 0x378 1\n", out);
    out.clear();
    waiter.Feed("TAKE\nSTATE\n", out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(waiter.TimedOut(out));
    EXPECT_EQ(out, "ERR busy\nOK 0x9B 0x00 0x00 0x00\n");
    EXPECT_FALSE(waiter.Waiting());
    EXPECT_FALSE(protocol.Waiting(2));
}

// The stream side: lines cut from whatever the reads deliver.
class ConnectionTest : public testing::Test {
protected:
    VirtualBoard board;
    BoardProtocol protocol{board};
    Connection connection{protocol, 1};
    std::string out;
};

TEST_F(ConnectionTest, PipelinedRequestsAreAnsweredInOrder)
{
    EXPECT_TRUE(connection.Feed("OUT 0x378 0x5A\nIN 0x378\nBOGUS\nSTATE\n", out));
    EXPECT_EQ(out, "OK\nOK 0x5A\nERR unknown request\nOK 0x9B 0x00 0x00 0x00\n");
}

TEST_F(ConnectionTest, ALineSplitAcrossReadsIsOneRequest)
{
    for (const char* piece : {"O", "UT 0x3", "78 0x", "77\nIN 0x378", "\n"})
        EXPECT_TRUE(connection.Feed(piece, out));
    EXPECT_EQ(out, "OK\nOK 0x77\n");
}

TEST_F(ConnectionTest, AnUnfinishedLineIsNotAnswered)
{
    EXPECT_TRUE(connection.Feed("OUT 0x378 0x12", out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(board.In(DataPort), 0x00);
}

TEST_F(ConnectionTest, EmptyLinesAreErrorsThatKeepTheConnection)
{
    EXPECT_TRUE(connection.Feed("\n\nSTATE\n", out));
    EXPECT_EQ(out, "ERR empty request\nERR empty request\nOK 0x9B 0x00 0x00 0x00\n");
}

std::string PaddedOut(std::size_t length)
{
    // "OUT 0x378 " followed by a decimal 85 padded with zeros to the wanted length.
    std::string line = "OUT 0x378 ";
    line.append(length - line.size() - 2, '0');
    line.append("85");
    return line;
}

TEST_F(ConnectionTest, ALineOf4096BytesIsServed)
{
    const std::string line = PaddedOut(MaxLineLength);
    ASSERT_EQ(line.size(), 4096u);
    EXPECT_TRUE(connection.Feed(line + "\n", out));
    EXPECT_EQ(out, "OK\n");
    EXPECT_EQ(board.In(DataPort), 85);
}

TEST_F(ConnectionTest, ALineOf4096BytesInPiecesIsServed)
{
    const std::string line = PaddedOut(MaxLineLength) + "\n";
    EXPECT_TRUE(connection.Feed(line.substr(0, 30), out));
    EXPECT_TRUE(connection.Feed(line.substr(30, 4066), out));
    EXPECT_TRUE(connection.Feed(line.substr(4096), out));
    EXPECT_EQ(out, "OK\n");
}

TEST_F(ConnectionTest, ALineOf4097BytesEndsTheConnectionUnanswered)
{
    EXPECT_FALSE(connection.Feed(PaddedOut(MaxLineLength + 1) + "\n", out));
    EXPECT_EQ(out, "ERR line too long\n");
    EXPECT_EQ(board.In(DataPort), 0x00);
}

TEST_F(ConnectionTest, ALongLineIsRefusedBeforeItsEndArrives)
{
    EXPECT_TRUE(connection.Feed(std::string(4000, 'A'), out));
    EXPECT_FALSE(connection.Feed(std::string(97, 'A'), out));
    EXPECT_EQ(out, "ERR line too long\n");
}

TEST_F(ConnectionTest, RequestsBeforeALongLineAreStillAnswered)
{
    EXPECT_FALSE(connection.Feed("OUT 0x378 7\n" + std::string(MaxLineLength + 1, 'A') + "\nIN 0x378\n", out));
    EXPECT_EQ(out, "OK\nERR line too long\n");
    EXPECT_EQ(board.In(DataPort), 7);
}

} // namespace
} // namespace Board
