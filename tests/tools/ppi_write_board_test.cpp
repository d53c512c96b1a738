// ppi-write against a real headless board: each write shows in the board's STATE as one
// whole cycle should leave it.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "board_process.h"
#include "program_run.h"

namespace {

class PpiWriteOnBoard : public testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<TestSupport::HeadlessBoard>(
            socketPath_, TestSupport::EnvironmentChanges{{"XDG_RUNTIME_DIR", dir_.Path()}});
        watcher_ = std::make_unique<TestSupport::LineClient>(socketPath_);
        ASSERT_EQ(watcher_->ReadLine(), "PPI-BOARD 1");
    }

    void TearDown() override
    {
        watcher_.reset();
        if (board_) {
            EXPECT_EQ(board_->Stop(SIGTERM), 0) << "the board did not exit 0 on SIGTERM";
        }
    }

    TestTools::ProgramResult Write(const std::string& reg, const std::string& byte)
    {
        return TestTools::Run(PPI_WRITE_PATH, {reg, byte},
                              {{"PPI_PORT", "board:" + socketPath_}, {"XDG_RUNTIME_DIR", dir_.Path()}});
    }

    TestTools::TempDir dir_;
    std::string socketPath_ = dir_.File("board.sock");
    std::unique_ptr<TestSupport::HeadlessBoard> board_;
    std::unique_ptr<TestSupport::LineClient> watcher_;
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
        EXPECT_EQ(watcher_->Request("STATE"), step.state);
        EXPECT_EQ(watcher_->Request("IN 0x37A"), step.control);
        EXPECT_EQ(watcher_->Request("IN 0x378"), step.data);
    }
}

TEST_F(PpiWriteOnBoard, BadArgumentsLeaveTheBoardAsItWas)
{
    ASSERT_EQ(Write("CONTROL", "0x80").exitCode, 0);
    ASSERT_EQ(Write("PORTB", "0x55").exitCode, 0);
    for (const auto& [reg, byte] : std::vector<std::pair<std::string, std::string>>{
             {"PORTD", "1"}, {"PORTB", "256"}, {"PORTB", "0x"}, {"", "1"}}) {
        EXPECT_EQ(Write(reg, byte).exitCode, 2) << reg << " " << byte;
        EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x00 0x55 0x00");
    }
}

} // namespace
