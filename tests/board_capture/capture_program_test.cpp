// `ppi-board --capture`: a real headless board driven by real write cycles, its capture read
// back by independent readers (sigrok-cli's VCD input and parallel decoder, GTKWave's
// vcd2fst), completed on each quit signal, and a file it cannot write said once while the
// board serves on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <regex>
#include <sstream>

#include "board_process.h"
#include "line_client.h"
#include "other_user.h"
#include "port_layout.h"
#include "port_seam.h"
#include "temp_dir.h"
#include "vcd_reader.h"
#include "wait_until.h"

namespace {

using TestSupport::BoardProcess;

struct Write {
    std::uint8_t reg; // as A1 A0 select it: 0 port A, 1 port B, 2 port C, 3 control
    std::uint8_t byte;
};

// Mode 0 with every port an output, then a byte to each register.
const std::vector<Write> Cycles = {{3, 0x80}, {1, 0x55}, {0, 0xAA}, {2, 0x0F}, {1, 0x00}, {3, 0x01}, {0, 0x3C}};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A headless board capturing into `capture`, and a seam that writes to it.
struct CapturingBoard {
    TestSupport::TempDir dir;
    std::string socket = dir.File("board.sock");
    BoardProcess board;
    PpiBus::PortSeam seam;

    explicit CapturingBoard(const std::string& capture, const std::function<void()>& inChild = {})
        : board({"--headless", "--socket", socket, "--capture", capture}, {}, TestSupport::Output::Merged, inChild)
    {
        EXPECT_TRUE(board.WaitListening()) << board.Output();
        EXPECT_EQ(::setenv("PPI_PORT", ("board:" + socket).c_str(), 1), 0);
    }
    void WriteAll()
    {
        for (const Write& w : Cycles)
            seam.WritePPI(Wire::Registers[w.reg].code, w.byte);
    }
    std::string State() const
    {
        TestSupport::LineClient observer(socket);
        return observer.Greeted() ? observer.Request("STATE") : "<no greeting>";
    }
};

// The words one parallel decoder reported, in order, from sigrok-cli's output.
std::vector<unsigned> Decoded(const std::string& output, const std::string& decoder)
{
    std::vector<unsigned> words;
    const std::regex line("^" + decoder + ": ([0-9a-f]+)$");
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            words.push_back(static_cast<unsigned>(std::stoul(match[1], nullptr, 16)));
    }
    return words;
}

} // namespace

TEST(CaptureProgram, SigrokDecodesTheBytesAndRegistersWritten)
{
#ifndef PPI_SIGROK_CLI
    GTEST_SKIP() << "sigrok-cli is not installed (scripts/deps.sh test)";
#else
    TestSupport::TempDir out;
    const std::string capture = out.File("captura.vcd");
    {
        CapturingBoard f(capture);
        f.WriteAll();
        EXPECT_EQ(f.board.Stop(SIGTERM), 0) << f.board.Output();
    }
    const auto result = TestSupport::Run(PPI_SIGROK_CLI,
                                         {"-I", "vcd", "-i", capture,
                                          "-P", "parallel:clk=nWR:clock_edge=rising:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7",
                                          "-P", "parallel:clk=nWR:clock_edge=rising:d0=A0:d1=A1"});
    // Debian's sigrok-cli may abort at exit after printing: its output is what counts.
    std::vector<unsigned> bytes;
    std::vector<unsigned> registers;
    for (const Write& w : Cycles) {
        bytes.push_back(w.byte);
        registers.push_back(w.reg);
    }
    // The decoder reports each word at the next clock edge: every write but the last.
    bytes.pop_back();
    registers.pop_back();
    EXPECT_EQ(Decoded(result.out, "parallel-1"), bytes) << result.out << result.err;
    EXPECT_EQ(Decoded(result.out, "parallel-2"), registers) << result.out << result.err;
#endif
}

// Writes of three bytes, then a read of each port: the reads decode clocked by nRD to the
// bytes the 8255 gave, and the writes clocked by nWR as before.
TEST(CaptureProgram, SigrokDecodesTheBytesRead)
{
#ifndef PPI_SIGROK_CLI
    GTEST_SKIP() << "sigrok-cli is not installed (scripts/deps.sh test)";
#else
    TestSupport::TempDir out;
    const std::string capture = out.File("captura.vcd");
    std::vector<unsigned> read;
    {
        CapturingBoard f(capture);
        f.WriteAll();
        for (const unsigned reg : {1u, 0u, 2u, 1u})
            read.push_back(f.seam.ReadPPI(Wire::Registers[reg].code, std::chrono::milliseconds(1)));
        EXPECT_EQ(f.board.Stop(SIGTERM), 0) << f.board.Output();
    }
    // As the writes left the ports: B 0x00, A 0x3C, C 0x0F with PC0 set.
    ASSERT_EQ(read, (std::vector<unsigned>{0x00, 0x3C, 0x0F, 0x00}));
    const auto result = TestSupport::Run(PPI_SIGROK_CLI,
                                         {"-I", "vcd", "-i", capture,
                                          "-P", "parallel:clk=nRD:clock_edge=rising:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7",
                                          "-P", "parallel:clk=nRD:clock_edge=rising:d0=A0:d1=A1",
                                          "-P", "parallel:clk=nWR:clock_edge=rising:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7"});
    // Each word shows at the next clock edge: every read but the last, every write but the last.
    read.pop_back();
    EXPECT_EQ(Decoded(result.out, "parallel-1"), read) << result.out << result.err;
    EXPECT_EQ(Decoded(result.out, "parallel-2"), (std::vector<unsigned>{1, 0, 2})) << result.out << result.err;
    std::vector<unsigned> written;
    for (const Write& w : Cycles)
        written.push_back(w.byte);
    written.pop_back();
    EXPECT_EQ(Decoded(result.out, "parallel-3"), written) << result.out << result.err;
#endif
}

TEST(CaptureProgram, GtkwaveConvertsTheCapture)
{
#ifndef PPI_VCD2FST
    GTEST_SKIP() << "vcd2fst (gtkwave) is not installed (scripts/deps.sh test)";
#else
    TestSupport::TempDir out;
    const std::string capture = out.File("captura.vcd");
    {
        CapturingBoard f(capture);
        f.WriteAll();
        EXPECT_EQ(f.board.Stop(SIGTERM), 0);
    }
    const auto result = TestSupport::Run(PPI_VCD2FST, {capture, out.File("captura.fst")});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    std::ifstream fst(out.File("captura.fst"), std::ios::binary | std::ios::ate);
    EXPECT_GT(static_cast<long>(fst.tellg()), 0);
#endif
}

class CaptureOnQuit : public testing::TestWithParam<int> {};

TEST_P(CaptureOnQuit, IsCompleteWithTheLinesAsTheyEnded)
{
    TestSupport::TempDir out;
    const std::string capture = out.File("captura.vcd");
    CapturingBoard f(capture);
    f.WriteAll();
    EXPECT_EQ(f.board.Stop(GetParam()), 0) << f.board.Output();

    const auto vcd = TestSupport::ReadVcd(ReadFile(capture));
    EXPECT_TRUE(vcd.endsWithTime);
    ASSERT_FALSE(vcd.changes.empty());
    EXPECT_GT(vcd.endTime, vcd.changes.back().time);
    // Seven cycles: /WR fell and rose seven times.
    int falls = 0;
    for (const auto& change : vcd.changes)
        falls += change.wire == "nWR" && !change.level;
    EXPECT_EQ(falls, static_cast<int>(Cycles.size()));
    // The ports' pins as the last writes left them: A 0x3C, B 0x00, C 0x0F with PC0 set.
    auto port = [&](char name) {
        unsigned value = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            value |= unsigned(vcd.LevelAt(std::string("P") + name + char('0' + bit), vcd.endTime)) << bit;
        return value;
    };
    EXPECT_EQ(port('A'), 0x3Cu);
    EXPECT_EQ(port('B'), 0x00u);
    EXPECT_EQ(port('C'), 0x0Fu);
}
INSTANTIATE_TEST_SUITE_P(Signals, CaptureOnQuit, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

struct Unwritable {
    const char* name;
    std::string (*path)(const TestSupport::TempDir&);
    const char* reason;
    rlim_t sizeLimit = RLIM_INFINITY; // the board's largest file, in bytes
};

class CaptureUnwritable : public testing::TestWithParam<Unwritable> {};

// Root can write anywhere it has a path to, so "no permission" is stood in for by a folder
// in the file's place and a full disk by a file size limit, which bind even root.
TEST_P(CaptureUnwritable, IsSaidOnceAndTheBoardServesOn)
{
    TestSupport::TempDir out;
    const rlim_t limit = GetParam().sizeLimit;
    // SIGXFSZ as a shell leaves it: it would end the board at the limit.
    CapturingBoard f(GetParam().path(out), [limit] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    f.WriteAll();
    EXPECT_EQ(f.State(), "OK 0x80 0x3C 0x00 0x0F");
    EXPECT_EQ(f.board.Stop(SIGTERM), 0);
    const std::string& said = f.board.Output();
    EXPECT_EQ(Count(said, "ppi-board: "), 1) << said;
    EXPECT_NE(said.find(GetParam().reason), std::string::npos) << said;
}
INSTANTIATE_TEST_SUITE_P(
    Files, CaptureUnwritable,
    testing::Values(Unwritable{"Folder", [](const TestSupport::TempDir& d) { return d.Path(); }, "es una carpeta"},
                    Unwritable{"MissingFolder", [](const TestSupport::TempDir& d) { return d.File("no/captura.vcd"); },
                               "la carpeta no existe"},
                    Unwritable{"FullDisk", [](const TestSupport::TempDir& d) { return d.File("captura.vcd"); },
                               "el archivo es demasiado grande", 100},
                    Unwritable{"Device", [](const TestSupport::TempDir&) { return std::string("/dev/full"); },
                               "/dev/full: no es un archivo normal"}),
    [](const auto& param) { return std::string(param.param.name); });

// A client that connects the moment the socket is there, before the board says it listens:
// its first cycle is in the capture, every time.
TEST(CaptureProgram, HoldsTheFirstCycleOfAClientThatCameAtOnce)
{
    constexpr int Starts = 30;
    int missed = 0;
    for (int start = 0; start < Starts; ++start) {
        TestSupport::TempDir dir;
        const std::string socket = dir.File("board.sock");
        const std::string capture = dir.File("captura.vcd");
        BoardProcess board({"--headless", "--socket", socket, "--capture", capture});
        std::unique_ptr<TestSupport::LineClient> client;
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            client = std::make_unique<TestSupport::LineClient>(socket);
            return client->Greeted() || board.Ended();
        }));
        ASSERT_TRUE(client->Greeted()) << board.Output();
        // Port A's byte: D0 rises as it is put on the lines.
        EXPECT_EQ(client->Request("OUT 0x378 0x55"), "OK");
        client.reset();
        ASSERT_EQ(board.Stop(SIGTERM), 0) << board.Output();
        const auto vcd = TestSupport::ReadVcd(ReadFile(capture));
        const bool seen = std::any_of(vcd.changes.begin(), vcd.changes.end(),
                                      [](const TestSupport::VcdChange& c) { return c.wire == "D0" && c.level; });
        missed += seen ? 0 : 1;
    }
    EXPECT_EQ(missed, 0) << "of " << Starts << " starts";
}

// A FIFO nobody reads would hold the board's open for ever, before it says it listens and
// with the quit signals blocked: it is refused, and the board serves and quits as ever.
TEST(CaptureProgram, AFifoIsRefusedAndTheBoardServesAndQuits)
{
    TestSupport::TempDir out;
    const std::string fifo = out.File("captura.vcd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CapturingBoard f(fifo);
    EXPECT_EQ(f.State(), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(f.board.Stop(SIGTERM, std::chrono::seconds(5)), 0) << f.board.Output();
    EXPECT_NE(f.board.Output().find(fifo + ": no es un archivo normal"), std::string::npos) << f.board.Output();
}

// Root's board, capturing into a shared sticky folder (as /tmp is) where another user has
// put something at the capture's name: a link to a file of root's, or a file of their own
// anyone may write. Neither is written through or into.
class CaptureInASharedFolder : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to have another user's link and file beside root's";
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    }
    TestSupport::TempDir dir_{TestSupport::FolderOthersCanEnter()};
    std::string shared_ = dir_.File("compartida");
    std::string capture_ = shared_ + "/captura.vcd";
};

TEST_F(CaptureInASharedFolder, AnotherUsersLinkToRootsFileIsNotFollowed)
{
    const std::string secret = dir_.File("secreto");
    {
        std::ofstream(secret) << "de root";
    }
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string made = TestSupport::RunAsNobody([&] {
        return ::symlink(secret.c_str(), capture_.c_str()) == 0 ? std::string("ok") : std::string(strerror(errno));
    });
    ASSERT_EQ(made, "ok");
    struct stat link {};
    ASSERT_EQ(::lstat(capture_.c_str(), &link), 0);
    ASSERT_EQ(link.st_uid, TestSupport::NobodyId);

    CapturingBoard f(capture_);
    f.WriteAll();
    EXPECT_EQ(f.board.Stop(SIGTERM), 0);
    EXPECT_NE(f.board.Output().find(capture_ + ": es un enlace simbólico"), std::string::npos) << f.board.Output();
    EXPECT_EQ(ReadFile(secret), "de root");
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(CaptureInASharedFolder, AnotherUsersFileAnyoneMayWriteIsLeftAlone)
{
    const std::string made = TestSupport::RunAsNobody([&] {
        const int fd = ::open(capture_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            return std::string(strerror(errno));
        const bool ok = ::fchmod(fd, 0666) == 0 && ::write(fd, "ajeno", 5) == 5;
        ::close(fd);
        return ok ? std::string("ok") : std::string("write failed");
    });
    ASSERT_EQ(made, "ok");

    CapturingBoard f(capture_);
    f.WriteAll();
    EXPECT_EQ(f.board.Stop(SIGTERM), 0);
    EXPECT_NE(f.board.Output().find(capture_ + ": el archivo es de otro usuario"), std::string::npos)
        << f.board.Output();
    EXPECT_EQ(ReadFile(capture_), "ajeno");
}
