#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "backends.h"
#include "board_requests.h"
#include "port_error.h"
#include "port_seam.h"
#include "ppi_bus.h"
#include "test_support.h"
#include "unix_socket.h"

namespace {

using namespace PpiBus;
using namespace PpiBusTest;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs body and returns the PortError it throws.
template <typename Body>
PortError ErrorFrom(Body body)
{
    try {
        body();
    } catch (const PortError& error) {
        return error;
    }
    ADD_FAILURE() << "no PortError";
    return PortError("", "", "");
}

// One write that has reached the board, or failed, when this returns: the board client
// sends a write with the next request that waits for an answer.
void WriteNow(PortAccess& port, std::uint16_t at, std::uint8_t value)
{
    port.Out32(at, value);
    port.Settle();
}

// A write to the data port that fails, with how long it took to fail.
struct TimedFailure {
    PortError error;
    std::chrono::steady_clock::duration waited;
};
TimedFailure TimedWriteFailure(PortAccess& port)
{
    const auto start = std::chrono::steady_clock::now();
    PortError error = ErrorFrom([&] { WriteNow(port, DataPort, 0x55); });
    return {std::move(error), std::chrono::steady_clock::now() - start};
}

// A board that greets, records each request in board.requests and answers IN with 0x00 and
// anything else with OK, but for the requests `special` gives an answer line of its own.
FakeBoard::Script AnsweringPlainlyBut(FakeBoard& board,
                                      std::function<std::optional<std::string>(const std::string&)> special)
{
    return [&board, special = std::move(special)](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        while (auto request = client.ReadLine()) {
            board.requests.push_back(*request);
            if (auto answer = special(*request))
                client.SendLine(*answer);
            else
                client.SendLine(request->starts_with("IN") ? "OK 0x00" : "OK");
        }
    };
}

// A board that greets, sends `bytes` as the answer to the first request, then only listens.
FakeBoard::Script AnsweringOnce(std::string bytes)
{
    return [bytes = std::move(bytes)](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        if (client.ReadLine())
            client.Send(bytes);
        client.WaitForHangUp();
    };
}

TEST(BoardPort, OneWriteSendsExactlyTheCyclesRequestLines)
{
    FakeBoard board;
    board.Serve({board.Board()});

    {
        auto port = OpenBoardPort(board.Path());
        WritePPI(*port, RegisterCode::PortB, 0x55);
    }
    board.Finish();

    // The board is taken before the cycle's first access and freed after its last.
    const std::vector<std::string> expected = {
        "TAKE",
        "IN 0x37A",
        "OUT 0x37A 0x04",
        "OUT 0x378 0x55",
        "OUT 0x37A 0x01",
        "IN 0x37A",
        "OUT 0x37A 0x00",
        "FREE",
    };
    EXPECT_EQ(board.requests, expected);
    EXPECT_EQ(board.control, 0x00u);
    EXPECT_EQ(board.data, 0x55u);
}

// A cycle's requests go out together and the client waits only where the next step needs an
// answer: TAKE with the first IN (no OUT before TAKE's OK), the writes up to the strobe, the
// IN after the hold (the hold counted from the strobe's OK), the release with FREE. At hold 0
// nothing waits for the strobe.
TEST(BoardPort, ACyclesRequestsGoOutInTheFewestRoundTrips)
{
    using Batches = std::vector<std::vector<std::string>>;
    const struct {
        const char* cycle;
        bool read;
        std::chrono::microseconds hold;
        Batches expected;
    } cases[] = {
        {"write, hold 0", false, std::chrono::microseconds(0), {{"TAKE", "IN 0x37A"}, {"OUT 0x37A 0x04", "OUT 0x378 0x55", "OUT 0x37A 0x01", "IN 0x37A"}, {"OUT 0x37A 0x00", "FREE"}}},
        {"write, hold 1 ms", false, std::chrono::milliseconds(1), {{"TAKE", "IN 0x37A"}, {"OUT 0x37A 0x04", "OUT 0x378 0x55", "OUT 0x37A 0x01"}, {"IN 0x37A"}, {"OUT 0x37A 0x00", "FREE"}}},
        {"read, hold 0", true, std::chrono::microseconds(0), {{"TAKE", "IN 0x37A"}, {"OUT 0x37A 0x04", "OUT 0x37A 0x20", "OUT 0x37A 0x22", "IN 0x378"}, {"OUT 0x37A 0x20", "OUT 0x37A 0x00", "FREE"}}},
        {"read, hold 1 ms", true, std::chrono::milliseconds(1), {{"TAKE", "IN 0x37A"}, {"OUT 0x37A 0x04", "OUT 0x37A 0x20", "OUT 0x37A 0x22"}, {"IN 0x378"}, {"OUT 0x37A 0x20", "OUT 0x37A 0x00", "FREE"}}},
    };
    for (const auto& c : cases) {
        FakeBoard board;
        board.Serve({board.BoardByBatches()});
        {
            auto port = OpenBoardPort(board.Path());
            if (c.read)
                ReadPPI(*port, RegisterCode::PortB, c.hold);
            else
                WritePPI(*port, RegisterCode::PortB, 0x55, c.hold);
        }
        board.Finish();
        EXPECT_EQ(board.batches, c.expected) << c.cycle;
    }
}

// A refused access fails the cycle that sent it, even the release whose answer comes last,
// and the next cycle on the same connection reads its own answers, not the last one's.
TEST(BoardPort, ARefusalFailsItsOwnCycleAndTheNextCycleIsClean)
{
    for (const char* refused : {"OUT 0x378 0x01", "OUT 0x37A 0x08"}) {
        FakeBoard board;
        bool once = true;
        std::string control = "0x04";
        board.Serve({AnsweringPlainlyBut(board, [&](const std::string& request) -> std::optional<std::string> {
            if (request == refused && std::exchange(once, false))
                return "ERR busy";
            if (request.starts_with("OUT 0x37A "))
                control = request.substr(10);
            if (request == "IN 0x37A")
                return "OK " + control;
            return std::nullopt;
        })});
        auto port = OpenBoardPort(board.Path());

        const PortError error = ErrorFrom([&] { WritePPI(*port, RegisterCode::PortA, 1, std::chrono::microseconds(0)); });
        EXPECT_EQ(error.Code(), std::error_code(EBUSY, std::generic_category())) << refused;
        const std::size_t firstCycle = board.requests.size();
        EXPECT_NO_THROW(WritePPI(*port, RegisterCode::PortC, 2, std::chrono::microseconds(0))) << refused;
        EXPECT_EQ(port->Inp32(ControlPort), 0x0C) << refused;
        port.reset();
        board.Finish();
        ASSERT_GE(firstCycle, 2u);
        EXPECT_EQ(board.requests[firstCycle - 1], "FREE") << refused << ": the refused cycle still frees the board";
    }
}

TEST(BoardPort, AnOlderBoardWithoutTakeAndFreeIsDrivenAsBefore)
{
    FakeBoard board;
    board.shares = false;
    board.Serve({board.Board()});
    {
        auto port = OpenBoardPort(board.Path());
        WritePPI(*port, RegisterCode::PortB, 0x55);
        WritePPI(*port, RegisterCode::PortA, 0x66);
    }
    board.Finish();

    // Asked once; the unknown answer is not a failure, and nothing more is asked of it.
    const std::vector<std::string> expected = {
        "TAKE",
        "IN 0x37A",
        "OUT 0x37A 0x04",
        "OUT 0x378 0x55",
        "OUT 0x37A 0x01",
        "IN 0x37A",
        "OUT 0x37A 0x00",
        "IN 0x37A",
        "OUT 0x37A 0x00",
        "OUT 0x378 0x66",
        "OUT 0x37A 0x09",
        "IN 0x37A",
        "OUT 0x37A 0x08",
    };
    EXPECT_EQ(board.requests, expected);
    EXPECT_EQ(board.data, 0x66u);
}

TEST(BoardPort, ARefusedAccessMidCycleStillFreesTheBoard)
{
    FakeBoard board;
    board.Serve({AnsweringPlainlyBut(board, [](const std::string& request) -> std::optional<std::string> {
        if (request.starts_with("OUT 0x378"))
            return "ERR value over 0xFFFF"; // refused, the connection kept
        return std::nullopt;
    })});
    {
        auto port = OpenBoardPort(board.Path());
        EXPECT_THROW(WritePPI(*port, RegisterCode::PortA, 1), PortError);
    }
    board.Finish();
    // The refusal is an answer, the conversation is in step: the cycle still ends with
    // FREE. The writes up to the strobe went together; nothing after them was sent.
    const std::vector<std::string> expected = {"TAKE", "IN 0x37A", "OUT 0x37A 0x00", "OUT 0x378 0x01",
                                               "OUT 0x37A 0x09", "FREE"};
    EXPECT_EQ(board.requests, expected);
}

TEST(BoardPort, ALostAnswerMidCycleClosesWithoutFree)
{
    FakeBoard board;
    board.Serve({AnsweringPlainlyBut(board, [](const std::string& request) -> std::optional<std::string> {
        if (request.starts_with("OUT 0x378"))
            return "HOLA";
        return std::nullopt;
    })});
    {
        auto port = OpenBoardPort(board.Path());
        EXPECT_THROW(WritePPI(*port, RegisterCode::PortA, 1), PortError);
    }
    board.Finish();
    // Out of step after a garbage answer: the hang-up frees the board, no FREE is sent into
    // it, nor the release after the hold.
    const std::vector<std::string> expected = {"TAKE", "IN 0x37A", "OUT 0x37A 0x00", "OUT 0x378 0x01",
                                               "OUT 0x37A 0x09"};
    EXPECT_EQ(board.requests, expected);
}

TEST(BoardPort, OneReadIsTakenAndFreedAsAWriteAndReadsTheDataPort)
{
    FakeBoard board;
    board.data = 0x90; // what the data lines read while the 8255 drives them
    board.Serve({board.Board()});

    std::uint8_t value = 0;
    {
        auto port = OpenBoardPort(board.Path());
        value = ReadPPI(*port, RegisterCode::PortB);
    }
    board.Finish();

    EXPECT_EQ(value, 0x90);
    const std::vector<std::string> expected = {
        "TAKE",
        "IN 0x37A",
        "OUT 0x37A 0x04",
        "OUT 0x37A 0x20",
        "OUT 0x37A 0x22",
        "IN 0x378",
        "OUT 0x37A 0x20",
        "OUT 0x37A 0x00",
        "FREE",
    };
    EXPECT_EQ(board.requests, expected);
}

TEST(BoardPort, ARefusedDataReadStillRaisesReadGivesTheLinesBackAndFreesTheBoard)
{
    FakeBoard board;
    board.Serve({AnsweringPlainlyBut(board, [](const std::string& request) -> std::optional<std::string> {
        if (request == "IN 0x378")
            return "ERR bus conflict"; // refused, the connection kept
        return std::nullopt;
    })});
    {
        auto port = OpenBoardPort(board.Path());
        const PortError error = ErrorFrom([&] { ReadPPI(*port, RegisterCode::PortA); });
        EXPECT_TRUE(Contains(error.Reason(), "bus conflict")) << error.Reason();
    }
    board.Finish();
    const std::vector<std::string> expected = {
        "TAKE",
        "IN 0x37A",
        "OUT 0x37A 0x00",
        "OUT 0x37A 0x28",
        "OUT 0x37A 0x2A",
        "IN 0x378",
        "OUT 0x37A 0x28",
        "OUT 0x37A 0x08",
        "FREE",
    };
    EXPECT_EQ(board.requests, expected);
}

TEST(BoardPort, InReadsTheByteInEitherNumberForm)
{
    const struct {
        const char* answer;
        std::uint16_t value;
    } cases[] = {{"OK 0x2C", 0x2C}, {"OK 0x2c", 0x2C}, {"OK 44", 44}, {"OK 0xFF", 0xFF}, {"OK 0", 0}};
    for (const auto& c : cases) {
        FakeBoard board;
        board.Serve({AnsweringOnce(std::string(c.answer) + "\n")});
        auto port = OpenBoardPort(board.Path());
        EXPECT_EQ(port->Inp32(StatusPort), c.value) << c.answer;
    }
}

TEST(BoardPort, AcceptsAGreetingThatArrivesInPieces)
{
    FakeBoard board;
    board.Serve({[](BoardClient& client) {
        client.Send("PPI-");
        client.WaitUntilTaken();
        client.Send("BOARD 1\n");
        client.WaitForHangUp();
    }});
    EXPECT_NO_THROW(OpenBoardPort(board.Path()));
}

TEST(BoardPort, RefusesAnythingButTheVersionOneGreeting)
{
    const struct {
        const char* sent; // nullptr: hang up without a word
        const char* reasonPart;
    } cases[] = {
        {"PPI-BOARD 2\n", "protocolo"},
        {"HELLO\n", "protocolo"},
        {"\n", "protocolo"},
        {"PPI-BOARD 1 \n", "protocolo"},
        {"PPI-BOARD 1\r\n", "protocolo"},
        {"ERR too many clients\n", "máximo de clientes"},
        {nullptr, "cerró la conexión"},
    };
    for (const auto& c : cases) {
        FakeBoard board;
        board.Serve({[&](BoardClient& client) {
            if (c.sent) {
                client.Send(c.sent);
                client.WaitForHangUp(); // the client must close on its own
            }
        }});
        const PortError error = ErrorFrom([&] { OpenBoardPort(board.Path()); });
        EXPECT_TRUE(Contains(error.Reason(), c.reasonPart))
            << (c.sent ? c.sent : "(hang-up)") << " -> " << error.Reason();
        EXPECT_TRUE(Contains(error.Port(), board.Path()));
        board.Finish(); // returns only if the client closed the connection
    }
}

TEST(BoardPort, BusyBoardBecomesAMessageAboutTheOtherProgram)
{
    // Refused when its wait in line ran out, or (an older board's way) at the first OUT.
    for (const char* refused : {"TAKE", "OUT"}) {
        FakeBoard board;
        board.Serve({AnsweringPlainlyBut(board, [&](const std::string& request) -> std::optional<std::string> {
            if (request.starts_with(refused))
                return "ERR busy";
            if (request == "TAKE")
                return "ERR unknown request";
            return std::nullopt;
        })});
        auto port = OpenBoardPort(board.Path());

        const PortError error = ErrorFrom([&] { WritePPI(*port, RegisterCode::PortA, 1); });

        EXPECT_TRUE(Contains(error.Reason(), "otro programa")) << refused << ": " << error.Reason();
        EXPECT_TRUE(Contains(error.Fix(), "Espere a que el otro programa termine")) << error.Fix();
        EXPECT_EQ(error.Code(), std::error_code(EBUSY, std::generic_category()));
    }
}

TEST(BoardPort, OtherErrAnswersCarryTheBoardsReason)
{
    FakeBoard board;
    board.Serve({AnsweringOnce("ERR bad port\n")});
    auto port = OpenBoardPort(board.Path());

    const PortError error = ErrorFrom([&] { WriteNow(*port, ControlPort, 0); });
    EXPECT_TRUE(Contains(error.Reason(), "ERR bad port")) << error.Reason();
}

TEST(BoardPort, GarbageAnswersAreProtocolErrors)
{
    const std::string endless(300, 'x');
    const struct {
        bool in; // ask IN, else OUT
        std::string answer;
    } cases[] = {
        {true, "OK\n"},
        {true, "OK 0x1FF\n"},
        {true, "OK 0xZZ\n"},
        {true, "OK 0x\n"},
        {true, "OK -1\n"},
        {true, "WHAT\n"},
        {false, "OK 0x00\n"},
        {false, "KO\n"},
        {false, endless},
    };
    for (const auto& c : cases) {
        FakeBoard board;
        board.Serve({AnsweringOnce(c.answer)});
        auto port = OpenBoardPort(board.Path());
        const PortError error = ErrorFrom([&] {
            if (c.in)
                port->Inp32(ControlPort);
            else
                WriteNow(*port, ControlPort, 0);
        });
        EXPECT_EQ(error.Code(), std::error_code(EPROTO, std::generic_category())) << c.answer;
        // The conversation is out of step: the port refuses further use.
        EXPECT_THROW(WriteNow(*port, DataPort, 0), PortError);
        board.Finish();
    }
}

// SHOW answers come back after their "OK "; a name the bench lacks is no error, any other
// refusal is, and a long display's answer is not garbage.
TEST(BoardPort, ShowsWhatABenchPeripheralShows)
{
    const std::string wide = "lcd \"" + std::string(40, 'A') + "\" \"" + std::string(40, 'B') + "\"";
    const std::string katakana = "lcd \"" + [] {
        std::string row;
        for (int i = 0; i < 20; ++i)
            row += "\xEF\xBD\xB1"; // U+FF71, three bytes
        return row;
    }() + "\" \"\\\"" + std::string(18, ' ') +
                                 "\\0\"";
    FakeBoard board;
    std::vector<std::string> requests;
    const auto bench = [&](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        while (auto request = client.ReadLine()) {
            requests.push_back(*request);
            if (*request == "SHOW wide")
                client.SendLine("OK " + wide);
            else if (*request == "SHOW kana")
                client.SendLine("OK " + katakana);
            else if (*request == "SHOW motor")
                client.SendLine("OK motor -512 315.0");
            else if (*request == "SHOW off")
                client.SendLine("ERR unknown peripheral");
            else if (*request == "SHOW endless")
                client.Send(std::string(2000, 'x'));
            else
                client.SendLine("ERR unknown request");
        }
    };
    board.Serve({bench});
    auto port = OpenBoardPort(board.Path());
    auto* requestsOf = dynamic_cast<BoardRequests*>(port.get());
    ASSERT_NE(requestsOf, nullptr) << "the board client answers SHOW";
    EXPECT_EQ(requestsOf->Show("motor"), "motor -512 315.0");
    EXPECT_EQ(requestsOf->Show("wide"), wide);
    EXPECT_EQ(requestsOf->Show("kana"), katakana);
    EXPECT_EQ(requestsOf->Show("off"), std::nullopt);
    const PortError error = ErrorFrom([&] { requestsOf->Show("old"); });
    EXPECT_TRUE(Contains(error.Reason(), "ERR unknown request")) << error.Reason();
    // A refusal is an answer: the same connection goes on.
    EXPECT_EQ(requestsOf->Show("motor"), "motor -512 315.0");
    // Longer than any display's answer: garbage, and the conversation is over.
    const PortError garbage = ErrorFrom([&] { requestsOf->Show("endless"); });
    EXPECT_EQ(garbage.Code(), std::error_code(EPROTO, std::generic_category()));
    EXPECT_THROW(requestsOf->Show("motor"), PortError);
    port.reset();
    board.Finish();
    EXPECT_EQ(requests, (std::vector<std::string>{"SHOW motor", "SHOW wide", "SHOW kana", "SHOW off", "SHOW old",
                                                  "SHOW motor", "SHOW endless"}));
}

// LOAD and RESET each go inside a TAKE and a FREE, as a cycle's accesses do; a LOAD the board
// refuses gives its reason, and the FREE still goes out on the same connection.
TEST(BoardPort, LoadsAndResetsInsideACycle)
{
    FakeBoard board;
    std::vector<std::string> requests;
    board.Serve({[&](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        while (auto request = client.ReadLine()) {
            requests.push_back(*request);
            if (*request == "LOAD /b/dos partes.json")
                client.SendLine("OK lcd motor");
            else if (*request == "LOAD /b/vacio.json")
                client.SendLine("OK");
            else if (request->starts_with("LOAD "))
                client.SendLine("ERR " + request->substr(5) + ": periférico 1 («x»), clave «pines»: falta");
            else
                client.SendLine("OK");
        }
    }});
    auto port = OpenBoardPort(board.Path());
    auto* requestsOf = dynamic_cast<BoardRequests*>(port.get());
    ASSERT_NE(requestsOf, nullptr);
    EXPECT_EQ(requestsOf->Load("/b/dos partes.json"), (std::vector<std::string>{"lcd", "motor"}));
    EXPECT_EQ(requestsOf->Load("/b/vacio.json"), std::vector<std::string>{});
    const PortError refused = ErrorFrom([&] { requestsOf->Load("/b/roto.json"); });
    EXPECT_TRUE(Contains(refused.Reason(), "/b/roto.json: periférico 1 («x»), clave «pines»: falta"))
        << refused.Reason();
    requestsOf->Reset();
    port.reset();
    board.Finish();
    EXPECT_EQ(requests, (std::vector<std::string>{"TAKE", "LOAD /b/dos partes.json", "FREE", "TAKE",
                                                  "LOAD /b/vacio.json", "FREE", "TAKE", "LOAD /b/roto.json",
                                                  "FREE", "TAKE", "RESET", "FREE"}));
}

TEST(BoardPort, GivesUpOnASilentBoardAfterTwoSeconds)
{
    FakeBoard board;
    board.Serve({[](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        client.WaitForHangUp(); // reads the request, never answers
    }});
    auto port = OpenBoardPort(board.Path());

    const auto [error, waited] = TimedWriteFailure(*port);

    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_EQ(error.Code(), std::error_code(ETIMEDOUT, std::generic_category()));
    EXPECT_TRUE(Contains(error.Reason(), "2 s")) << error.Reason();
    board.Finish(); // the client hung up after giving up
}

TEST(BoardPort, AnAnswerTricklingInPiecesStillEndsAtTwoSecondsInAll)
{
    FakeBoard board;
    board.Serve({[](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        client.ReadLine();
        // A byte every 300 ms and never a newline: each piece is in time, the whole is not.
        // The pauses are the board under test; it stops once the client has given up.
        for (int i = 0; i < 20; ++i) {
            client.Send("O");
            if (client.HangsUpWithin(std::chrono::milliseconds(300)))
                return;
        }
        client.WaitForHangUp();
    }});
    auto port = OpenBoardPort(board.Path());

    const auto [error, waited] = TimedWriteFailure(*port);

    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::milliseconds(4500)); // not restarted by every piece
    EXPECT_EQ(error.Code(), std::error_code(ETIMEDOUT, std::generic_category()));
    board.Finish();
}

TEST(BoardPort, HalfAnAnswerThenSilenceStillEndsAtTwoSecondsFromTheRequest)
{
    FakeBoard board;
    board.Serve({[](BoardClient& client) {
        client.SendLine("PPI-BOARD 1");
        client.ReadLine();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a board this slow is the subject
        client.Send("OK");                                            // no newline, and nothing more
        client.WaitForHangUp();
    }});
    auto port = OpenBoardPort(board.Path());

    const auto [error, waited] = TimedWriteFailure(*port);

    // Waiting a whole 2 s again after the piece would end at 3.5 s.
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(error.Code(), std::error_code(ETIMEDOUT, std::generic_category()));
    board.Finish();
}

TEST(BoardPort, ABoardWhoseQueueIsFullIsGivenUpAfterTwoSeconds)
{
    // A board that never accepts, its backlog already full: connect() waits for room.
    TempDir dir;
    const std::string path = dir.File("full.sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = TestSupport::UnixAddress(path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_FALSE(queued.empty());

    const auto start = std::chrono::steady_clock::now();
    auto opening = std::async(std::launch::async, [&] {
        return ErrorFrom([&] { OpenBoardPort(path); });
    });
    const bool ended = opening.wait_for(std::chrono::seconds(6)) == std::future_status::ready;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ended) << "the client still waits for the board after 6 s";
    ::close(listener); // lets a client that does not give up return
    const PortError error = opening.get();
    for (const int fd : queued)
        ::close(fd);

    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_TRUE(Contains(error.Reason(), "no aceptó la conexión en 2 s")) << error.Reason();
}

TEST(BoardPort, HangUpMidCycleFailsTheWriteAndTheNextWriteConnectsAgain)
{
    FakeBoard board;
    board.Serve({board.BoardHangingUpAt(4), board.Board()});
    {
        PortSeam seam([&] { return OpenBoardPort(board.Path()); });

        const PortError error = ErrorFrom([&] { seam.WritePPI(RegisterCode::PortC, 0x0F); });
        EXPECT_TRUE(Contains(error.Reason(), "cerró la conexión")) << error.Reason();
        EXPECT_FALSE(seam.Bound());

        seam.WritePPI(RegisterCode::PortC, 0x0F);
        seam.WritePPI(RegisterCode::Control, 0x80);
        EXPECT_TRUE(seam.Bound());
    }
    board.Finish();
    ASSERT_EQ(board.requests.size(), 5u + 16u);
    EXPECT_EQ(board.requests[4], "OUT 0x37A 0x0D") << "the request the board hung up on";
    EXPECT_EQ(board.requests[5], "TAKE") << "a whole cycle on the new connection";
    EXPECT_EQ(board.requests[board.requests.size() - 2], "OUT 0x37A 0x04");
    EXPECT_EQ(board.requests.back(), "FREE");
    EXPECT_EQ(board.data, 0x80u);
}

TEST(BoardPort, NoBoardListeningNamesTheSocketAndTheFix)
{
    TempDir dir;
    const std::string stale = dir.File("stale.sock");
    ASSERT_TRUE(TestSupport::MakeStaleSocket(stale)); // a socket file with no board behind it
    const std::string plain = dir.File("plain");
    std::ofstream(plain) << "not a socket";

    const struct {
        std::string path;
        int err;
    } cases[] = {{dir.File("absent.sock"), ENOENT}, {stale, ECONNREFUSED}, {plain, ECONNREFUSED}};
    for (const auto& c : cases) {
        const PortError error = ErrorFrom([&] { OpenBoardPort(c.path); });
        EXPECT_EQ(error.Code(), std::error_code(c.err, std::generic_category())) << c.path;
        EXPECT_TRUE(Contains(error.Reason(), c.path)) << error.Reason();
        EXPECT_TRUE(Contains(error.Reason(), SystemText(c.err))) << error.Reason();
        EXPECT_TRUE(Contains(error.Fix(), "Inicie ppi-board")) << error.Fix();
        EXPECT_TRUE(Contains(error.Fix(), "PPI_PORT")) << error.Fix();
    }
}

TEST(BoardPort, RefusesASocketPathTooLongForTheSystem)
{
    const PortError error = ErrorFrom([] { OpenBoardPort("/tmp/" + std::string(200, 'a')); });
    EXPECT_TRUE(Contains(error.Reason(), "demasiado larga")) << error.Reason();
}

TEST(BoardPort, LeavesARuntimeDirectoryAsItIsEvenWhenOthersMayEnter)
{
    TempDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path());
    const std::string socket = DefaultBoardSocketPath();
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0755), 0);

    // The user's own choice: no board there is the plain missing-socket error, and the
    // directory keeps its mode.
    EXPECT_EQ(ErrorFrom([&] { OpenBoardPort(socket); }).Code(),
              std::error_code(ENOENT, std::generic_category()));
    struct stat info {};
    ASSERT_EQ(stat(runtime.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

} // namespace
