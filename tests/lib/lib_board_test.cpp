// libppi on boards outside the test's process: Windows lab code built as C against the
// library, next to the same writes through ppi_write; two threads, each with its own handle,
// sharing a real ppi-board without their cycles ever mixing; and threads sharing one handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "child_process.h"
#include "fake_board.h"
#include "ppi.h"
#include "temp_dir.h"
#include "../board_capture/vcd_reader.h"

namespace {

using namespace TestSupport;

// What a program asked a board, run with PPI_PORT on a fake board of its own.
std::vector<std::string> RequestsOf(const std::string& program, const std::vector<std::string>& args,
                                    ProgramResult& result)
{
    FakeBoard board;
    board.Serve({board.Board()});
    result = Run(program, args, {{"PPI_PORT", "board:" + board.Path()}});
    board.Finish();
    return board.requests;
}

std::vector<std::string> PortAccesses(const std::vector<std::string>& requests)
{
    std::vector<std::string> accesses;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(accesses),
                 [](const std::string& r) { return r.starts_with("IN ") || r.starts_with("OUT "); });
    return accesses;
}

TEST(LabCode, Out32ByHandMakesExactlyTheWriteCyclesAccessesAndHoldsTheBoardToTheEnd)
{
    ProgramResult lab;
    const auto labRequests = RequestsOf(LAB_OUT32_PATH, {"--comprueba"}, lab);
    ASSERT_EQ(lab.exitCode, 0) << lab.err;
    EXPECT_EQ(lab.err, "");
    EXPECT_EQ(lab.out, "0 255 255\n") << "control as the cycle left it; other ports read 0xFF";

    ProgramResult library;
    const auto libraryRequests = RequestsOf(LIB_WRITE_PATH, {}, library);
    ASSERT_EQ(library.exitCode, 0) << library.err;

    const std::vector<std::string> cycles = {
        "IN 0x37A", "OUT 0x37A 0x04", "OUT 0x378 0x80", "OUT 0x37A 0x05", "IN 0x37A", "OUT 0x37A 0x04",
        "IN 0x37A", "OUT 0x37A 0x04", "OUT 0x378 0x55", "OUT 0x37A 0x01", "IN 0x37A", "OUT 0x37A 0x00"};
    EXPECT_EQ(PortAccesses(libraryRequests), cycles);
    std::vector<std::string> labAccesses = PortAccesses(labRequests);
    ASSERT_FALSE(labAccesses.empty());
    labAccesses.pop_back(); // the last read, of the control port, is the program's printf
    EXPECT_EQ(labAccesses, cycles) << "the same accesses as ppi_write, in the same order";

    // The first OUT takes the board, and nothing gives it back before the program ends.
    const auto firstOut = std::find_if(labRequests.begin(), labRequests.end(),
                                       [](const std::string& r) { return r.starts_with("OUT "); });
    ASSERT_NE(firstOut, labRequests.begin());
    EXPECT_EQ(*(firstOut - 1), "TAKE");
    EXPECT_EQ(std::count(labRequests.begin(), labRequests.end(), "TAKE"), 1);
    EXPECT_EQ(std::count(labRequests.begin(), labRequests.end(), "FREE"), 0);
}

TEST(LabCode, APortThatFailsSaysSoOnceAndReadsAsAbsent)
{
    const TempDir dir;
    const auto run = TestSupport::Run(LAB_OUT32_PATH, {}, {{"PPI_PORT", "board:" + dir.File("none.sock")}});
    EXPECT_EQ(run.exitCode, 0) << "the program goes on, as with a port that is not there";
    EXPECT_EQ(run.out, "255 255 255\n");
    const std::string said = "libppi: Puerto: placa virtual en " + dir.File("none.sock");
    EXPECT_EQ(run.err.find(said), 0u) << run.err;
    EXPECT_EQ(run.err.find(said, 1), std::string::npos) << "said once for all the failed accesses:\n"
                                                        << run.err;

    const auto checked = TestSupport::Run(LAB_OUT32_PATH, {"--comprueba"}, {{"PPI_PORT", "board:" + dir.File("none.sock")}});
    EXPECT_EQ(checked.exitCode, 1) << "IsInpOutDriverOpen says the port did not open";
    EXPECT_NE(checked.err.find("no existe el socket"), std::string::npos) << checked.err;
}

// The writes of a capture: register (A1 A0) and byte at each rising edge of /WR.
std::vector<std::pair<int, int>> CapturedWrites(const VcdCapture& capture)
{
    std::vector<std::pair<int, int>> writes;
    for (const VcdChange& change : capture.changes) {
        if (change.wire != "nWR" || !change.level)
            continue;
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte |= capture.LevelAt("D" + std::to_string(bit), change.time) << bit;
        const int reg = capture.LevelAt("A1", change.time) * 2 + capture.LevelAt("A0", change.time);
        writes.emplace_back(reg, byte);
    }
    return writes;
}

TEST(TwoHandles, InTwoThreadsOnOneBoardNeverMixTheirCycles)
{
    const TempDir dir;
    const std::string capture = dir.File("captura.vcd");
    HeadlessBoard board(dir.File("board.sock"), {}, {"--capture", capture});
    const std::string port = "board:" + board.SocketPath();
    constexpr int Cycles = 150;

    ppi* setup = ppi_open(port.c_str());
    ASSERT_EQ(ppi_write(setup, PPI_CONTROL, 0x80), 0) << ppi_error(setup);
    ppi_close(setup);

    int failedA = 0;
    int failedB = 0;
    int wrongReads = 0;
    std::thread a([&] {
        ppi* p = ppi_open(port.c_str());
        ppi_set_hold_us(p, 0);
        for (int i = 0; i < Cycles; ++i)
            failedA += ppi_write(p, PPI_PORTA, 0xAA) != 0;
        ppi_close(p);
    });
    std::thread b([&] {
        ppi* p = ppi_open(port.c_str());
        ppi_set_hold_us(p, 0);
        for (int i = 0; i < Cycles; ++i) {
            failedB += ppi_write(p, PPI_PORTB, 0x55) != 0;
            wrongReads += ppi_read(p, PPI_PORTB) != 0x55; // an output port reads back its latch
        }
        ppi_close(p);
    });
    a.join();
    b.join();
    EXPECT_EQ(failedA, 0);
    EXPECT_EQ(failedB, 0);
    EXPECT_EQ(wrongReads, 0);
    ASSERT_EQ(board.Stop(SIGTERM), 0);

    std::ifstream file(capture);
    std::stringstream text;
    text << file.rdbuf();
    const auto writes = CapturedWrites(ReadVcd(text.str()));
    ASSERT_EQ(writes.size(), 1u + 2 * Cycles);
    EXPECT_EQ(writes[0], std::make_pair(3, 0x80));
    int toA = 0;
    int toB = 0;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        if (writes[i].first == 0) {
            EXPECT_EQ(writes[i].second, 0xAA) << "write " << i << " to PORTA took another cycle's byte";
            ++toA;
        } else {
            EXPECT_EQ(writes[i], std::make_pair(1, 0x55)) << "write " << i;
            ++toB;
        }
    }
    EXPECT_EQ(toA, Cycles);
    EXPECT_EQ(toB, Cycles);
}

// Four threads on one handle: three write and read back a port each, the fourth asks for a
// part that is not there. Each call is whole (no cycle takes another's byte), and each thread
// sees its own failures in ppi_error, never another's.
TEST(OneHandle, SharedByFourThreadsTakesTurnsAndEachSeesItsOwnErrors)
{
    const TempDir dir;
    HeadlessBoard board(dir.File("board.sock"));
    ppi* p = ppi_open(("board:" + board.SocketPath()).c_str());
    ASSERT_TRUE(p);
    ASSERT_EQ(ppi_set_hold_us(p, 0), 0);
    ASSERT_EQ(ppi_write(p, PPI_CONTROL, 0x80), 0) << ppi_error(p);
    constexpr int Calls = 100;

    std::vector<std::string> wrong(4);
    auto writer = [&](int thread, int reg, int byte) {
        for (int i = 0; i < Calls && wrong[thread].empty(); ++i) {
            if (ppi_write(p, reg, byte) != 0 || std::string(ppi_error(p)) != "")
                wrong[thread] = std::string("write: ") + ppi_error(p);
            else if (const int read = ppi_read(p, reg); read != byte)
                wrong[thread] = "read " + std::to_string(read) + ": " + ppi_error(p);
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(writer, 0, PPI_PORTA, 0xA5);
    threads.emplace_back(writer, 1, PPI_PORTB, 0x5A);
    threads.emplace_back(writer, 2, PPI_PORTC, 0x3C);
    threads.emplace_back([&] {
        char text[PPI_SHOW_MAX];
        for (int i = 0; i < Calls && wrong[3].empty(); ++i) {
            errno = 0;
            const int shown = ppi_show(p, "nadie", text, sizeof text);
            const int err = errno;
            if (shown != -1 || err != ENOENT || std::string(ppi_error(p)).find("\"nadie\"") == std::string::npos)
                wrong[3] = "show: " + std::to_string(shown) + " errno " + std::to_string(err) + " " + ppi_error(p);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    ppi_close(p);
    for (int thread = 0; thread < 4; ++thread)
        EXPECT_EQ(wrong[thread], "") << "thread " << thread;
    EXPECT_EQ(LineClient(board.SocketPath(), LineClient::Greeting::Take).Request("STATE"), "OK 0x80 0xA5 0x5A 0x3C");
}

} // namespace
