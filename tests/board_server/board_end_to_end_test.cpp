// The write cycle through the port seam, against a real headless ppi-board.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "board_process.h"
#include "line_client.h"
#include "port_seam.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using TestSupport::BoardProcess;
using TestSupport::LineClient;

TEST(BoardEndToEnd, WriteCyclesThroughTheSeamReachTheChip)
{
    TestSupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("board.sock");
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    TestSupport::ScopedEnv port("PPI_PORT", "board:" + path);

    PpiBus::PortSeam seam;
    seam.WritePPI(5, 0x80); // mode 0, every port an output
    seam.WritePPI(1, 0x55); // port B

    LineClient observer(path);
    ASSERT_TRUE(observer.Greeted());
    EXPECT_EQ(observer.Request("STATE"), "OK 0x80 0x00 0x55 0x00");
    // The cycle leaves the strobe released and port B's address on the lines.
    EXPECT_EQ(observer.Request("IN 0x37A"), "OK 0x00");
    EXPECT_EQ(observer.Request("IN 0x378"), "OK 0x55");
    // The seam takes the board only for each cycle: between cycles another program drives.
    EXPECT_EQ(observer.Request("TAKE"), "OK");
    EXPECT_EQ(observer.Request("OUT 0x378 0"), "OK");
    EXPECT_EQ(observer.Request("FREE"), "OK");
    seam.WritePPI(9, 0x33); // port A, on the connection it kept
    EXPECT_EQ(observer.Request("STATE"), "OK 0x80 0x33 0x55 0x00");
}

TEST(BoardEndToEnd, LoadPutsAShippedBenchOnABoardStartedWithoutOne)
{
    TestSupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("board.sock");
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient loader(path);
    LineClient other(path);
    ASSERT_TRUE(loader.Greeted());
    ASSERT_TRUE(other.Greeted());

    EXPECT_EQ(loader.Request("BENCH"), "OK");
    EXPECT_EQ(loader.Request("LOAD " PPI_BENCH_DIR "/semaforo.json"), "OK semaforo");
    EXPECT_EQ(other.Request("BENCH"), "OK semaforo");
    EXPECT_EQ(other.Request("SHOW semaforo"), "OK leds 000");
    {
        TestSupport::ScopedEnv port("PPI_PORT", "board:" + path);
        PpiBus::PortSeam seam;
        seam.WritePPI(5, 0x80); // mode 0, every port an output
        seam.WritePPI(9, 0x01); // port A: line 0 of the LEDs, shown last
    }
    EXPECT_EQ(other.Request("SHOW semaforo"), "OK leds 001");
    // Someone else drives: the bench stays.
    EXPECT_EQ(loader.Request("TAKE"), "OK");
    EXPECT_EQ(other.Request("LOAD " PPI_BENCH_DIR "/motor.json"), "ERR busy");
    EXPECT_EQ(loader.Request("FREE"), "OK");
    EXPECT_EQ(other.Request("BENCH"), "OK semaforo");

    // Files that cannot be used leave the bench as it was, and say why.
    const std::string broken = dir.File("roto.json");
    std::ofstream(broken) << R"({"banco": 1, "perifericos": [{"nombre": "x", "tipo": "leds"}]})";
    const std::string answer = other.Request("LOAD " + broken);
    EXPECT_TRUE(answer.starts_with("ERR " + broken + ": ")) << answer;
    EXPECT_NE(answer.find("pines"), std::string::npos) << answer;
    const std::string fifo = dir.File("tuberia.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(other.Request("LOAD " + fifo).starts_with("ERR " + fifo + ": ")); // not waited on
    EXPECT_TRUE(other.Request("LOAD " + dir.File("no-existe.json")).starts_with("ERR "));
    EXPECT_EQ(other.Request("LOAD semaforo.json"), "ERR path not absolute");
    EXPECT_EQ(other.Request("BENCH"), "OK semaforo");

    EXPECT_EQ(other.Request("LOAD " PPI_BENCH_DIR "/banco-completo.json"),
              "OK lcd display digito contador semaforo motor dac");
    EXPECT_EQ(loader.Request("SHOW motor"), "OK motor 0 0.0");
}

} // namespace
