// ppi-write against a real headless board: each write shows in the board's STATE as one
// whole cycle should leave it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "program_run.h"
#include "wait_until.h"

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
        return Run({reg, byte});
    }

    TestTools::EnvironmentChanges Environment() const
    {
        return {{"PPI_PORT", "board:" + socketPath_}, {"XDG_RUNTIME_DIR", dir_.Path()}, {"LC_ALL", "C.UTF-8"}};
    }

    TestTools::ProgramResult Run(const std::vector<std::string>& args)
    {
        return TestTools::Run(PPI_WRITE_PATH, args, Environment());
    }

    // ppi-write -f - with text on its standard input.
    TestTools::ProgramResult RunInput(const std::string& text)
    {
        const std::string path = dir_.File("input.txt");
        TestTools::WriteFile(path, text);
        return TestTools::RunWithInput(PPI_WRITE_PATH, {"-f", "-"}, Environment(), path);
    }

    TestTools::TempDir dir_;
    std::string socketPath_ = dir_.File("board.sock");
    std::unique_ptr<TestSupport::HeadlessBoard> board_;
    std::unique_ptr<TestSupport::LineClient> watcher_;
};

struct Step {
    std::string reg;
    std::string byte;
    std::string state;   // STATE answer after the write
    std::string control; // the control port after the cycle: the code AND 0x2C
    std::string data;    // the data port keeps the byte
};

// Steps run in order on one board: each starts from the state the last one left.
TEST_F(PpiWriteOnBoard, EachRegisterTakesItsByte)
{
    const std::vector<Step> steps{
        {"CONTROL", "0x80", "OK 0x80 0x00 0x00 0x00", "OK 0x04", "OK 0x80"}, // mode 0, all outputs
        {"PORTA", "0x55", "OK 0x80 0x55 0x00 0x00", "OK 0x08", "OK 0x55"},
        {"portb", "170", "OK 0x80 0x55 0xAA 0x00", "OK 0x00", "OK 0xAA"},
        {"PortC", "0xf0", "OK 0x80 0x55 0xAA 0xF0", "OK 0x0C", "OK 0xF0"},
        {"control", "1", "OK 0x80 0x55 0xAA 0xF1", "OK 0x04", "OK 0x01"},    // set PC0
        {"CONTROL", "0x0E", "OK 0x80 0x55 0xAA 0x71", "OK 0x04", "OK 0x0E"}, // reset PC7
        {"PORTA", "0", "OK 0x80 0x00 0xAA 0x71", "OK 0x08", "OK 0x00"},
        {"PORTB", "255", "OK 0x80 0x00 0xFF 0x71", "OK 0x00", "OK 0xFF"},
        {"CONTROL", "128", "OK 0x80 0x00 0x00 0x00", "OK 0x04", "OK 0x80"}, // a mode word clears the latches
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

TEST_F(PpiWriteOnBoard, SeveralPairsRunInTheirOrder)
{
    const auto result = Run({"CONTROL", "0x80", "PORTA", "0x55", "portb", "170", "PORTC", "0x0F", "PORTA", "1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x01 0xAA 0x0F");
    EXPECT_EQ(watcher_->Request("IN 0x37A"), "OK 0x08"); // the last code, PORTA's, released
}

// --hold reaches every cycle, a lee line's included: the run lasts at least its holds (a
// lower bound only, which no load can break).
TEST_F(PpiWriteOnBoard, TheHoldGivenHoldsEveryCycle)
{
    const TestTools::TempDir scripts;
    const std::string exercise = scripts.File("holds.txt");
    TestTools::WriteFile(exercise, "CONTROL 0x80\nPORTA 0x55\nlee PORTA 0x55\n");
    const auto start = std::chrono::steady_clock::now();
    const auto result = Run({"--hold", "150.5", "-f", exercise});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GE(took, std::chrono::microseconds(3 * 150'500)) << "three cycles, each held 150.5 ms";
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x55 0x00 0x00");
}

TEST_F(PpiWriteOnBoard, AnExerciseOnStandardInputRunsToItsEnd)
{
    const auto result = RunInput("\xEF\xBB\xBF# modo 0 y dos bytes\r\n"
                                 "CONTROL 0x80\r\n"
                                 "\r\n"
                                 "PORTB 0x81   # los extremos\r\n"
                                 "espera 30\r\n"
                                 "PORTC 0x3C\r\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x00 0x81 0x3C");
}

// banco names its file from the script's folder and puts it on the board; reinicia resets the
// 8255. A bench that cannot be used, or a name it lacks, stops the run before any write.
TEST_F(PpiWriteOnBoard, BancoLoadsFromTheScriptsFolderAndReiniciaResets)
{
    std::filesystem::create_directories(dir_.File("ej"));
    std::filesystem::create_directories(dir_.File("b"));
    TestTools::WriteFile(dir_.File("b/uno.json"),
                         R"({"banco": 1, "perifericos": [{"nombre": "luz", "tipo": "leds", "pines": "PA0-PA1"}]})");
    TestTools::WriteFile(dir_.File("ej/roto.json"), R"({"banco": 1, "perifericos": [{"nombre": "luz"}]})");
    const auto script = [&](const std::string& name, const std::string& text) {
        TestTools::WriteFile(dir_.File("ej/" + name), text);
        return Run({"-f", dir_.File("ej/" + name)});
    };

    const auto good = script("bien.txt", "banco ../b/uno.json\nCONTROL 0x80\nPORTA 0x01\ncomprueba luz 01\n");
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, "comprueba luz: correcto\n");
    EXPECT_EQ(watcher_->Request("BENCH"), "OK luz");
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x01 0x00 0x00");

    const auto broken = script("roto.txt", "PORTA 0x02\nbanco roto.json\n");
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(broken.err.rfind("ppi-write: " + dir_.File("ej/roto.txt") + ", línea 2: " + dir_.File("ej/roto.json") + ": ", 0),
              0u)
        << broken.err;
    const auto unknown = script("otro.txt", "PORTA 0x02\nbanco ../b/uno.json\nmuestra lcd\n");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("línea 3: en el banco " + dir_.File("b/uno.json") + " no hay ningún periférico lcd"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x01 0x00 0x00"); // neither wrote

    const auto reset = script("reinicia.txt", "reinicia\n");
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(watcher_->Request("SHOW luz"), "OK leds 00");
    // Taken as a cycle: the board is free again for anyone.
    EXPECT_EQ(watcher_->Request("OUT 0x378 0"), "OK");
}

TEST_F(PpiWriteOnBoard, ABoardThatIsGoneIsExitOne)
{
    EXPECT_EQ(board_->Stop(SIGTERM), 0);
    board_.reset();
    const auto result = Run({"CONTROL", "0x80", "PORTB", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("ppi-write: la ejecución se detuvo (par 1); 0 de 2 escrituras hechas.\n", 0), 0u)
        << result.err;
}

// A long run, interrupted while /WR is asserted: the cycle under way ends whole (the 8255
// took its byte and /WR is released), nothing after it is written, and the exit is 130.
TEST_F(PpiWriteOnBoard, AnInterruptLetsTheCycleUnderWayFinish)
{
    std::string text = "CONTROL 0x80\n";
    for (int i = 1; i <= 200; ++i)
        text += "PORTB " + std::to_string(i) + "\n";
    const std::string path = dir_.File("largo.txt");
    TestTools::WriteFile(path, text);

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const auto child =
            TestSupport::Spawn(PPI_WRITE_PATH, {"-f", path}, Environment(), TestSupport::Output::Separate);
        // Catch the run inside a cycle of a PORTB line: strobe asserted, A1 A0 = 01.
        int seen = 0;
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            return watcher_->Request("IN 0x37A") == "OK 0x01" && ++seen == 3; // a few cycles in
        }));
        const auto sentAt = std::chrono::steady_clock::now();
        ::kill(child.pid, signal);

        std::thread errReader;
        std::string err;
        errReader = std::thread([&] { err = TestSupport::ReadAll(child.err); });
        const std::string out = TestSupport::ReadAll(child.out);
        errReader.join();
        ::close(child.out);
        ::close(child.err);
        EXPECT_EQ(TestSupport::WaitExit(child.pid), 130) << err;
        EXPECT_LT(std::chrono::steady_clock::now() - sentAt, std::chrono::seconds(1));
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("interrumpido"), std::string::npos) << err;

        EXPECT_EQ(watcher_->Request("IN 0x37A"), "OK 0x00") << "/WR left asserted";
        // The byte on the data lines is the one the 8255 took: the cycle ended whole, and it
        // is the last: PORTB stays where the run stopped.
        const std::string data = watcher_->Request("IN 0x378");
        const std::string state = watcher_->Request("STATE");
        ASSERT_EQ(data.rfind("OK ", 0), 0u);
        EXPECT_EQ(state, "OK 0x80 0x00 " + data.substr(3) + " 0x00");
        // ppi-write has ended, so all it sent is at the board, which reads every client that
        // has something each time it wakes: by its second answer to the watcher since the
        // exit it has taken the lot.
        EXPECT_EQ(watcher_->Request("STATE"), state) << "a write after the interrupt";
        EXPECT_NE(state, "OK 0x80 0x00 0xC8 0x00") << "the run was not interrupted";
    }
}

TEST_F(PpiWriteOnBoard, AnInterruptCutsAPauseShort)
{
    const std::string path = dir_.File("pausa.txt");
    TestTools::WriteFile(path, "CONTROL 0x80\nPORTA 7\nespera 60000\nPORTA 8\n");
    const auto child =
        TestSupport::Spawn(PPI_WRITE_PATH, {"-f", path}, Environment(), TestSupport::Output::Discard);
    // Into the pause: PORTA 7 written and its cycle over, /WR released.
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        return watcher_->Request("STATE") == "OK 0x80 0x07 0x00 0x00" && watcher_->Request("IN 0x37A") == "OK 0x08";
    }));
    const auto sentAt = std::chrono::steady_clock::now();
    ::kill(child.pid, SIGINT);
    EXPECT_EQ(TestSupport::WaitExit(child.pid), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - sentAt, std::chrono::seconds(1));
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x07 0x00 0x00");
}

} // namespace
