// ppi-board --log FILE.csv, run as built: each line of the board's log and each warning of
// its bench is in the file a moment after it happened, the whole log is there once the board
// has ended, and a file the board must not write is refused before it serves.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_process.h"
#include "line_client.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace {

using TestSupport::BoardProcess;
using TestSupport::LineClient;

std::string ReadFile(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The rows after the header, each without its time of day ("14:03:07.250,") and CR LF.
std::vector<std::string> RowsAfterTheTime(const std::string& csv)
{
    std::vector<std::string> rows;
    std::size_t at = csv.find("\r\n");
    while (at != std::string::npos && at + 2 < csv.size()) {
        const std::size_t end = csv.find("\r\n", at + 2);
        const std::string row = csv.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        rows.push_back(row.size() > 13 ? row.substr(13) : "<short row: " + row + ">");
        at = end;
    }
    return rows;
}

// A write cycle's requests: the byte, then /WR asserted and released with A1 A0 on the
// register (control bit 2 drives A1, bit 3 drives A0 inverted).
std::string Cycle(int registerBits, int byte)
{
    return "OUT 0x378 " + std::to_string(byte) + "\nOUT 0x37A " + std::to_string(registerBits | 1) +
           "\nOUT 0x37A " + std::to_string(registerBits) + "\n";
}
constexpr int PortA = 0x08;
constexpr int PortC = 0x0C;
constexpr int Control = 0x04;

class LogProgramTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }

    TestSupport::TempDir dir;
    std::string socket = dir.File("placa.sock");
    std::string log = dir.File("registro.csv");
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(LogProgramTest, EachLineIsThereAsItHappensAndTheWholeLogOnceTheBoardEnds)
{
    BoardProcess board({"--headless", "--socket", socket, "--bench", PPI_BENCH_DIR "/lcd-8bits.json", "--log", log});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    EXPECT_EQ(ReadFile(log), "tiempo,registro,byte,texto\r\n");

    // In one go, so the second instruction comes well inside the clear's 1.52 ms.
    LineClient driver(socket, LineClient::Greeting::Take);
    const std::string cycles = Cycle(Control, 0x80) + Cycle(PortA, 0x01) + Cycle(PortC, 0x02) + Cycle(PortC, 0x00) +
                               Cycle(PortC, 0x02) + Cycle(PortC, 0x00);
    ASSERT_TRUE(driver.Send(cycles));
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ(driver.ReadLine(), "OK") << "answer " << i;

    const std::string warning = ",,,\"⚠ lcd: ignorada, ocupada (faltaban ";
    const std::vector<std::string> expected = {
        "CONTROL,0x80,\"modo 0: A, B y C salidas\"",
        "PORTA,0x01,PORTA ← 0x01",
        "PORTC,0x02,PORTC ← 0x02",
        "PORTC,0x00,PORTC ← 0x00",
        "PORTC,0x02,PORTC ← 0x02",
        "PORTC,0x00,PORTC ← 0x00",
    };
    // The first instruction may still find the LCD in its power-on time and be warned of too;
    // on a slow machine it comes after that time, and the LCD's decoded "lcd: borrar" follows it.
    std::vector<std::string> writes;
    std::string last;
    const auto look = [&] {
        writes.clear();
        const auto rows = RowsAfterTheTime(ReadFile(log));
        for (const std::string& row : rows) {
            if (row.rfind(warning.substr(1), 0) != 0 && row.rfind(",,lcd: ", 0) != 0)
                writes.push_back(row);
        }
        last = rows.empty() ? std::string() : rows.back();
        // Each write there, and the warning of the last one after it: there may be two.
        return writes.size() >= expected.size() && last.rfind(warning.substr(1), 0) == 0;
    };
    EXPECT_TRUE(TestSupport::WaitUntil(look, std::chrono::seconds(5))) << "while the board runs:\n"
                                                                       << ReadFile(log);
    EXPECT_EQ(writes, expected) << ReadFile(log);
    EXPECT_EQ(last.rfind(warning.substr(1), 0), 0u) << "the warning after the write that caused it:\n"
                                                    << ReadFile(log);

    // A RESET of an 8255 already reset moves no line: the writer's own look finds it, a
    // moment later, while the board runs.
    for (std::size_t resets = 1; resets <= 2; ++resets) {
        EXPECT_EQ(driver.Request("RESET"), "OK");
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return Count(ReadFile(log), ",,,RESET\r\n") == resets; },
                                           std::chrono::seconds(2)))
            << "RESET " << resets << ":\n"
            << ReadFile(log);
    }

    // The last line, just before the end: written by the time the board has ended.
    EXPECT_EQ(driver.Request("RESET"), "OK");
    EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
    const std::string all = ReadFile(log);
    EXPECT_EQ(RowsAfterTheTime(all).back(), ",,RESET") << all;
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
    EXPECT_FALSE(Exists(socket));
}

// A bench put on the board while it runs counts its warnings from none: none are lost for
// those the bench before it had made.
TEST_F(LogProgramTest, ABenchLoadedWhileTheBoardRunsHasItsWarningsLoggedToo)
{
    const std::string bench = PPI_BENCH_DIR "/lcd-8bits.json";
    BoardProcess board({"--headless", "--socket", socket, "--bench", bench, "--log", log});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient driver(socket, LineClient::Greeting::Take);
    // Two instructions in one go: the second while the first (a clear) keeps the LCD busy.
    const std::string busy = Cycle(PortA, 0x01) + Cycle(PortC, 0x02) + Cycle(PortC, 0x00) + Cycle(PortC, 0x02) +
                             Cycle(PortC, 0x00);
    const auto send = [&](const std::string& requests) {
        ASSERT_TRUE(driver.Send(requests));
        for (std::size_t i = 0; i < Count(requests, "\n"); ++i)
            ASSERT_EQ(driver.ReadLine(), "OK");
    };
    const std::string warning = "⚠ lcd: ignorada, ocupada (faltaban ";
    send(Cycle(Control, 0x80) + busy + busy);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return Count(ReadFile(log), warning) >= 2; }, std::chrono::seconds(5)))
        << ReadFile(log);
    const std::size_t before = Count(ReadFile(log), warning);

    EXPECT_EQ(driver.Request("LOAD " + bench), "OK lcd");
    // The load reset the 8255: its ports are inputs again.
    send(Cycle(Control, 0x80) + busy);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return Count(ReadFile(log), warning) > before; },
                                       std::chrono::seconds(5)))
        << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), ",,,banco cargado: 8255 reiniciado\r\n"), 1) << ReadFile(log);
}

// Opened as a capture is: a file of the user's keeps its mode and is emptied, a new one
// gets 0666 less the umask.
TEST_F(LogProgramTest, KeepsTheModeOfTheUsersFileAndMakesANewOneAsTheUmaskSays)
{
    std::ofstream(log) << "un registro anterior, más largo que la cabecera que lo sustituye\n";
    ASSERT_EQ(chmod(log.c_str(), 0600), 0);
    const std::string fresh = dir.File("nuevo.csv");
    for (const std::string& path : {log, fresh}) {
        BoardProcess board({"--headless", "--socket", socket, "--log", path}, {}, TestSupport::Output::Merged,
                           [] { ::umask(022); });
        ASSERT_TRUE(board.WaitListening()) << board.Output();
        EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
        EXPECT_EQ(ReadFile(path), "tiempo,registro,byte,texto\r\n") << path;
    }
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

struct RefusedCase {
    const char* name;
    const char* reason;
};

class RefusedLogTest : public LogProgramTest, public testing::WithParamInterface<RefusedCase> {};

// Exit 2 naming the file, before anything is served, and the file the link names untouched.
TEST_P(RefusedLogTest, EndsTheStartNamingTheFile)
{
    const std::string name = GetParam().name;
    const std::string target = dir.File("otro.csv");
    std::ofstream(target) << "no es del registro\n";
    if (name == "link") {
        ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    } else if (name == "folder") {
        ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
    } else if (name == "fifo") {
        ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    }
    const std::string path = name == "missing folder" ? dir.File("no/registro.csv") : log;

    BoardProcess board({"--headless", "--socket", socket, "--log", path});
    EXPECT_EQ(board.WaitExit(), 2) << board.Output();
    EXPECT_NE(board.Output().find("ppi-board: no se puede escribir el registro " + path + ": " + GetParam().reason),
              std::string::npos)
        << board.Output();
    EXPECT_EQ(board.Output().find("escuchando"), std::string::npos) << board.Output();
    EXPECT_FALSE(Exists(socket));
    EXPECT_EQ(ReadFile(target), "no es del registro\n");
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedLogTest,
                         testing::Values(RefusedCase{"link", "es un enlace simbólico"},
                                         RefusedCase{"folder", "es una carpeta"},
                                         RefusedCase{"fifo", "no es un archivo normal"},
                                         RefusedCase{"missing folder", "la carpeta no existe"}),
                         [](const auto& row) {
                             std::string name = row.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

struct ClashCase {
    const char* name;
    std::vector<std::string> (*arguments)(const std::string& bench, const std::string& file);
    const char* reason;
};

class ClashingFilesTest : public LogProgramTest, public testing::WithParamInterface<ClashCase> {};

// A log or capture onto the bench file, or both onto one file: exit 2 before anything is
// written, the bench as it was and no other file made.
TEST_P(ClashingFilesTest, IsRefusedWithNothingWritten)
{
    const std::string bench = dir.File("banco.json");
    const std::string benchText = R"({"banco": 1, "perifericos": [{"nombre": "l", "tipo": "leds", "pines": "PA0"}]})";
    std::ofstream(bench) << benchText;
    const std::string file = dir.File("salida");
    std::vector<std::string> arguments = {"--headless", "--socket", socket};
    for (auto& argument : GetParam().arguments(bench, file))
        arguments.push_back(std::move(argument));

    BoardProcess board(arguments);
    EXPECT_EQ(board.WaitExit(), 2) << board.Output();
    EXPECT_NE(board.Output().find(GetParam().reason), std::string::npos) << board.Output();
    EXPECT_EQ(ReadFile(bench), benchText);
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(socket));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ClashingFilesTest,
    testing::Values(
        ClashCase{"LogOntoTheBench",
                  [](const std::string& bench, const std::string&) {
                      return std::vector<std::string>{"--bench", bench, "--log", bench};
                  },
                  "--log no puede escribir en el fichero del banco"},
        ClashCase{"CaptureOntoTheBenchByAnotherPath",
                  [](const std::string& bench, const std::string&) {
                      const auto slash = bench.rfind('/');
                      return std::vector<std::string>{"--bench", bench, "--capture",
                                                      bench.substr(0, slash) + "/./" + bench.substr(slash + 1)};
                  },
                  "--capture no puede escribir en el fichero del banco"},
        ClashCase{"LogAndCaptureOntoOneFile",
                  [](const std::string&, const std::string& file) {
                      return std::vector<std::string>{"--log", file, "--capture", file};
                  },
                  "--log y --capture no pueden ser el mismo archivo"}),
    [](const auto& row) { return std::string(row.param.name); });

// Under a file size limit, with SIGXFSZ as a shell leaves it, a log that grows past the limit
// stops there and says why once; the board serves on and ends as ever.
TEST_F(LogProgramTest, AFileSizeLimitStopsTheLogNotTheBoard)
{
    BoardProcess board({"--headless", "--socket", socket, "--log", log}, {}, TestSupport::Output::Merged, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(socket, LineClient::Greeting::Take);
    std::string cycles = Cycle(Control, 0x80);
    for (int byte = 0; byte < 64; ++byte)
        cycles += Cycle(PortA, byte);
    ASSERT_TRUE(client.Send(cycles));
    for (int answer = 0; answer < 3 * 65; ++answer)
        ASSERT_EQ(client.ReadLine(), "OK") << "answer " << answer;
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return board.OutputNow().find("demasiado grande") != std::string::npos; }))
        << board.OutputNow();
    EXPECT_EQ(client.Request("STATE").substr(0, 8), "OK 0x80 ") << "the board serves on";
    EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
    EXPECT_NE(board.Output().find("no se puede escribir el registro " + log + ": el archivo es demasiado grande"),
              std::string::npos)
        << board.Output();
    EXPECT_LE(ReadFile(log).size(), 512u);
}

} // namespace
