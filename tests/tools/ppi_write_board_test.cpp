// ppi-write against a real headless board: each write shows in the board's STATE as one
// whole cycle should leave it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

using namespace std::chrono_literals;

// One client of the board, talking protocol 1 line by line.
class BoardClient {
public:
    explicit BoardClient(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            TestTools::ThrowErrno("socket");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const int err = errno;
            close(fd_);
            throw std::system_error(err, std::generic_category(), "connecting to " + path);
        }
    }
    ~BoardClient() { close(fd_); }
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    std::string ReadLine()
    {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                auto line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd entry{fd_, POLLIN, 0};
            if (poll(&entry, 1, 2000) <= 0)
                throw std::runtime_error("no answer from the board within 2 s");
            char buffer[256];
            const auto n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("the board closed the connection");
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string Ask(const std::string& request)
    {
        const auto line = request + "\n";
        if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
            TestTools::ThrowErrno("sending to the board");
        return ReadLine();
    }

private:
    int fd_ = -1;
    std::string pending_;
};

class PpiWriteOnBoard : public testing::Test {
protected:
    void SetUp() override
    {
        board_ = TestTools::Spawn(PPI_BOARD_PATH, {"--headless", "--socket", socketPath_},
                                  {{"XDG_RUNTIME_DIR", dir_.Path()}}, false).pid;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!watcher_) {
            try {
                watcher_ = std::make_unique<BoardClient>(socketPath_);
            } catch (const std::system_error&) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the board never listened";
                std::this_thread::sleep_for(20ms);
            }
        }
        ASSERT_EQ(watcher_->ReadLine(), "PPI-BOARD 1");
    }

    void TearDown() override
    {
        watcher_.reset();
        if (board_ > 0) {
            kill(board_, SIGTERM);
            EXPECT_EQ(TestTools::WaitExit(board_), 0) << "the board did not exit 0 on SIGTERM";
        }
    }

    TestTools::ProgramResult Write(const std::string& reg, const std::string& byte)
    {
        return TestTools::Run(PPI_WRITE_PATH, {reg, byte},
                              {{"PPI_PORT", "board:" + socketPath_}, {"XDG_RUNTIME_DIR", dir_.Path()}});
    }

    TestTools::TempDir dir_;
    std::string socketPath_ = dir_.File("board.sock");
    pid_t board_ = -1;
    std::unique_ptr<BoardClient> watcher_;
};

struct Step {
    std::string reg;
    std::string byte;
    std::string state;    // STATE answer after the write
    std::string control;  // the control port after the cycle: the code AND 0x2C
    std::string data;     // the data port keeps the byte
};

// Steps run in order on one board: each starts from the state the last one left.
TEST_F(PpiWriteOnBoard, EachRegisterTakesItsByte)
{
    const std::vector<Step> steps{
        {"CONTROL", "0x80", "OK 0x80 0x00 0x00 0x00", "OK 0x04", "OK 0x80"},  // mode 0, all outputs
        {"PORTA", "0x55", "OK 0x80 0x55 0x00 0x00", "OK 0x08", "OK 0x55"},
        {"portb", "170", "OK 0x80 0x55 0xAA 0x00", "OK 0x00", "OK 0xAA"},
        {"PortC", "0xf0", "OK 0x80 0x55 0xAA 0xF0", "OK 0x0C", "OK 0xF0"},
        {"control", "1", "OK 0x80 0x55 0xAA 0xF1", "OK 0x04", "OK 0x01"},     // set PC0
        {"CONTROL", "0x0E", "OK 0x80 0x55 0xAA 0x71", "OK 0x04", "OK 0x0E"},  // reset PC7
        {"PORTA", "0", "OK 0x80 0x00 0xAA 0x71", "OK 0x08", "OK 0x00"},
        {"PORTB", "255", "OK 0x80 0x00 0xFF 0x71", "OK 0x00", "OK 0xFF"},
        {"CONTROL", "128", "OK 0x80 0x00 0x00 0x00", "OK 0x04", "OK 0x80"},   // a mode word clears the latches
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reg + " " + step.byte);
        const auto result = Write(step.reg, step.byte);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(watcher_->Ask("STATE"), step.state);
        EXPECT_EQ(watcher_->Ask("IN 0x37A"), step.control);
        EXPECT_EQ(watcher_->Ask("IN 0x378"), step.data);
    }
}

TEST_F(PpiWriteOnBoard, BadArgumentsLeaveTheBoardAsItWas)
{
    ASSERT_EQ(Write("CONTROL", "0x80").exitCode, 0);
    ASSERT_EQ(Write("PORTB", "0x55").exitCode, 0);
    for (const auto& [reg, byte] : std::vector<std::pair<std::string, std::string>>{
             {"PORTD", "1"}, {"PORTB", "256"}, {"PORTB", "0x"}, {"", "1"}}) {
        EXPECT_EQ(Write(reg, byte).exitCode, 2) << reg << " " << byte;
        EXPECT_EQ(watcher_->Ask("STATE"), "OK 0x80 0x00 0x55 0x00");
    }
}

} // namespace
