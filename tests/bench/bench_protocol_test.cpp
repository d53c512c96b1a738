// BENCH and SHOW through a real headless board started with --bench, and --bench's refusal.
// The parts' timing through a board is in bench_timing_test.cpp, on a clock the test moves.

#include <gtest/gtest.h>

#include <fstream>

#include "board_process.h"
#include "line_client.h"
#include "temp_dir.h"

namespace {

using TestSupport::HeadlessBoard;
using TestSupport::LineClient;
using TestSupport::TempDir;

std::string Example(std::string_view name)
{
    return std::string(PPI_BENCH_DIR) + "/" + std::string(name);
}

class BoardWithBench : public ::testing::Test {
protected:
    void Start(std::string_view bench)
    {
        board_.emplace(dir_.File("board.sock"), TestSupport::EnvironmentChanges{},
                       std::vector<std::string>{"--bench", Example(bench)});
        client_.emplace(board_->SocketPath(), LineClient::Greeting::Take);
    }
    std::string Request(std::string_view line) { return client_->Request(line); }

    TempDir dir_;
    std::optional<HeadlessBoard> board_;
    std::optional<LineClient> client_;
};

// One press of the panel: byte on the data lines, the register on A1 A0, a /WR pulse.
void WriteRegister(LineClient& client, int reg, int value)
{
    // Control bits: 0 strobe (pin 1 low), 2 nInit (A1), 3 nSelectIn (A0 inverted).
    const int a1 = (reg >> 1) & 1, a0 = reg & 1;
    const int control = (a1 ? 0x04 : 0) | (a0 ? 0 : 0x08);
    ASSERT_EQ(client.Request("OUT 0x378 " + std::to_string(value)), "OK");
    ASSERT_EQ(client.Request("OUT 0x37A " + std::to_string(control | 0x01)), "OK");
    ASSERT_EQ(client.Request("OUT 0x37A " + std::to_string(control)), "OK");
}

TEST_F(BoardWithBench, BenchListsTheNamesInTheFilesOrder)
{
    Start("banco-completo.json");
    EXPECT_EQ(Request("BENCH"), "OK lcd display digito contador semaforo motor dac");
    EXPECT_EQ(Request("SHOW nadie"), "ERR unknown peripheral");
    EXPECT_EQ(Request("SHOW"), "ERR missing argument");
    EXPECT_EQ(Request("SHOW lcd"),
              "OK lcd \"                    \" \"                    \" \"                    \" \"                    \"");
}

TEST_F(BoardWithBench, ShowFollowsWhatThePcWrites)
{
    Start("banco-completo.json");
    WriteRegister(*client_, 3, 0x80); // every port an output
    WriteRegister(*client_, 1, 0x80); // PB = 0x80: DAC 2.50, BCD "80"
    WriteRegister(*client_, 2, 0x10); // PC4: red light and coil A
    EXPECT_EQ(Request("SHOW dac"), "OK dac 2.50");
    EXPECT_EQ(Request("SHOW contador"), "OK 7seg \"80\"");
    EXPECT_EQ(Request("SHOW semaforo"), "OK leds 001"); // red is line 0
    WriteRegister(*client_, 2, 0x30);                   // coils A and B: one half step
    EXPECT_EQ(Request("SHOW motor"), "OK motor 1 3.7");
}

TEST(BoardBenchOption, ABadFileEndsTheStartWithStatus2AndTheReason)
{
    TempDir dir;
    const std::string bad = dir.File("malo.json");
    std::ofstream(bad) << R"({"banco": 1, "perifericos": [{"nombre": "x", "tipo": "leds", "pines": "PZ0"}]})";
    TestSupport::BoardProcess board({"--headless", "--socket", dir.File("b.sock"), "--bench", bad});
    EXPECT_EQ(board.WaitExit(), 2);
    const std::string output = board.Output();
    EXPECT_NE(output.find(bad + ": periférico 1 («x»), clave «pines»"), std::string::npos) << output;
}

} // namespace
