#pragma once
// A headless board of the test's own, in a private folder, with a client that watches it as
// the programs under test drive it. The board must end with exit 0 on SIGTERM.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

#include "board_process.h"
#include "line_client.h"
#include "program_run.h"

namespace TestTools {

class OnAHeadlessBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<TestSupport::HeadlessBoard>(
            socketPath_, TestSupport::EnvironmentChanges{{"XDG_RUNTIME_DIR", dir_.Path()}});
        watcher_ = std::make_unique<TestSupport::LineClient>(socketPath_, TestSupport::LineClient::Greeting::Take);
    }

    void TearDown() override
    {
        watcher_.reset();
        if (board_ && !stopped_) {
            EXPECT_EQ(board_->Stop(SIGTERM), 0) << "the board did not exit 0 on SIGTERM";
        }
    }

    // A program's environment with PPI_PORT set and no locale of the caller's.
    EnvironmentChanges Environment(const std::string& port) const
    {
        return {{"PPI_PORT", port}, {"XDG_RUNTIME_DIR", dir_.Path()}, {"LC_ALL", "C.UTF-8"}};
    }
    EnvironmentChanges OnTheBoard() const { return Environment("board:" + socketPath_); }

    // The board stopped by the test itself, which TearDown then leaves alone.
    void StopBoard()
    {
        EXPECT_EQ(board_->Stop(SIGTERM), 0);
        stopped_ = true;
    }

    TempDir dir_;
    std::string socketPath_ = dir_.File("board.sock");
    std::unique_ptr<TestSupport::HeadlessBoard> board_;
    std::unique_ptr<TestSupport::LineClient> watcher_;
    bool stopped_ = false;
};

} // namespace TestTools
