// One board process under a long run: a million protocol accesses from a driver and three
// observers, and ten thousand connections that come and go (some hang up mid-line, some
// before reading the greeting). Its memory after the run is what it was after a warm-up,
// it still answers correctly, and it exits cleanly (under LeakSanitizer: without a leak).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"

namespace Faults {
namespace {

constexpr long TotalAccesses = 1'000'000;
constexpr long WarmUpAccesses = 100'000;
constexpr int TotalConnections = 10'000;
constexpr int WarmUpConnections = 1'000;
constexpr int Observers = 3;
// Page-level noise of the allocator; a per-request or per-connection leak grows far past it.
constexpr long SlackKb = 1024;

std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

class LongRun {
public:
    explicit LongRun(const std::string& socket)
        : socket_(socket), driver_(socket, LineClient::Greeting::Take)
    {
        for (int i = 0; i < Observers; ++i)
            observers_.push_back(std::make_unique<LineClient>(socket, LineClient::Greeting::Take));
        if (!driver_.Greeted() || Request(driver_, "OUT 0x37A 0x05") != "OK" ||
            Request(driver_, "OUT 0x378 0x80") != "OK" || Request(driver_, "OUT 0x37A 0x04") != "OK")
            ++faults_; // mode word 0x80: every port an output
    }

    // Runs until the board has answered `accesses` requests in all and seen `connections`
    // connections in all.
    void RunUntil(long accesses, int connections)
    {
        std::vector<std::thread> threads;
        threads.emplace_back([&] { Drive(accesses / (Observers + 1)); });
        for (auto& observer : observers_)
            threads.emplace_back([&, client = observer.get()] { Observe(*client, accesses / (Observers + 1)); });
        threads.emplace_back([&] { Churn(connections); });
        for (auto& thread : threads)
            thread.join();
    }

    long Accesses() const { return accesses_; }
    long Faults() const { return faults_; }
    int Connections() const { return connections_ + extraConnections_; }
    std::uint8_t LastByte() const { return lastByte_; }

private:
    std::string Request(LineClient& client, const std::string& line)
    {
        ++accesses_;
        return client.Request(line);
    }

    // Whole write cycles into port B, each checked by reading the data lines back.
    void Drive(long share)
    {
        long done = 0;
        while (done < share) {
            const std::string byte = Hex(static_cast<unsigned>(++cycle_));
            const bool ok = Request(driver_, "OUT 0x378 " + byte) == "OK" &&
                            Request(driver_, "OUT 0x37A 0x01") == "OK" &&
                            Request(driver_, "OUT 0x37A 0x00") == "OK" &&
                            Request(driver_, "IN 0x378") == "OK " + byte;
            if (!ok)
                ++faults_;
            lastByte_ = static_cast<std::uint8_t>(cycle_);
            done += 4;
        }
    }

    void Observe(LineClient& client, long share)
    {
        for (long done = 0; done < share; done += 2) {
            if (!Request(client, "STATE").starts_with("OK 0x80 ") || !Request(client, "IN 0x37A").starts_with("OK 0x"))
                ++faults_;
        }
    }

    void Churn(int until)
    {
        for (; connections_ < until; ++connections_) {
            LineClient client(socket_, LineClient::Greeting::Take);
            if (!client.Greeted()) {
                ++faults_;
                continue;
            }
            switch (connections_ % 4) {
            case 0:
                if (!client.Request("STATE").starts_with("OK "))
                    ++faults_;
                break;
            case 1:
                client.Request("OUT 0x378 0x01"); // "ERR busy": the driver holds the board
                break;
            case 2: {
                // Hangs up in the middle of a line.
                LineClient partial(socket_, LineClient::Greeting::Take);
                partial.Request("STA");
                ++extraConnections_;
                break;
            }
            default:
                break; // hangs up right after the greeting
            }
        }
    }

    std::string socket_;
    LineClient driver_;
    std::vector<std::unique_ptr<LineClient>> observers_;
    std::atomic<long> accesses_{0};
    std::atomic<long> faults_{0};
    int connections_ = 0;
    int extraConnections_ = 0;
    unsigned cycle_ = 0;
    std::uint8_t lastByte_ = 0;
};

TEST(LongRun, AMillionAccessesAndTenThousandConnectionsLeaveTheBoardsMemoryWhereItWas)
{
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    HeadlessBoard board(socket);

    LongRun run(socket);
    run.RunUntil(WarmUpAccesses, WarmUpConnections);
    const Memory warm = MemoryOf(board.Pid());
    run.RunUntil(TotalAccesses, TotalConnections);
    const Memory after = MemoryOf(board.Pid());

    std::printf("accesos: %ld, conexiones: %d\n", run.Accesses(), run.Connections());
    std::printf("tras el calentamiento: VmRSS %ld kB, VmHWM %ld kB\n", warm.rssKb, warm.hwmKb);
    std::printf("al final:              VmRSS %ld kB, VmHWM %ld kB\n", after.rssKb, after.hwmKb);

    EXPECT_EQ(run.Faults(), 0);
    EXPECT_GE(run.Accesses(), TotalAccesses);
    EXPECT_GE(run.Connections(), TotalConnections);
    ASSERT_GT(warm.rssKb, 0);
    EXPECT_LE(after.rssKb, warm.rssKb + SlackKb);
    EXPECT_LE(after.hwmKb, warm.hwmKb + SlackKb);

    // It still answers, and what it answers is the last cycle's.
    LineClient client(socket, LineClient::Greeting::Take);
    ASSERT_TRUE(client.Greeted());
    EXPECT_EQ(client.Request("STATE"), "OK 0x80 0x00 " + Hex(run.LastByte()) + " 0x00");

    EXPECT_EQ(board.Stop(SIGTERM), 0); // exited 0, not killed
}

} // namespace
} // namespace Faults
