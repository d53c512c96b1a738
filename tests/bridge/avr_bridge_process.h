#pragma once
// The emulated bridge (ppi-avr-bridge) as a child of the test: the firmware on an emulated
// ATmega328P, its UART on a pseudo-terminal, its pins on a virtual board served at a socket
// in the test's folder. Stopped with SIGTERM (then SIGKILL) whatever the test's outcome.
// Needs PPI_AVR_BRIDGE_BINARY and PPI_FIRMWARE_HEX.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace BridgeTest {

// One change of what the PC side of the board sees from the AVR's pins, on the harness's clock.
struct TraceLine {
    std::int64_t nanoseconds = 0;
    std::uint8_t control = 0; // bit 5 while D0-D7 are not the PC's
    std::uint8_t data = 0;
};

struct BridgeSetup {
    std::string bench;     // a bench file on the board, or none
    std::string unplugOn;  // the device goes away at this request line
    std::string garbageOn; // garbage on the line before this request's answer
    bool blank = false;    // an Arduino without our firmware: nothing answers
};

// A setup with what set changes: Setup([](BridgeSetup& s) { s.blank = true; }).
template <typename Set>
BridgeSetup Setup(Set set)
{
    BridgeSetup setup;
    set(setup);
    return setup;
}

class AvrBridgeProcess {
public:
    AvrBridgeProcess(const TestSupport::TempDir& dir, const BridgeSetup& setup = {})
        : socket_(dir.File("board.sock")), trace_(dir.File("trace")), stats_(dir.File("stats"))
    {
        std::vector<std::string> args{"--socket", socket_, "--trace", trace_, "--stats", stats_};
        if (setup.blank)
            args.push_back("--blank");
        else
            args.insert(args.end(), {"--hex", PPI_FIRMWARE_HEX});
        if (!setup.bench.empty())
            args.insert(args.end(), {"--bench", setup.bench});
        if (!setup.unplugOn.empty())
            args.insert(args.end(), {"--unplug-on", setup.unplugOn});
        if (!setup.garbageOn.empty())
            args.insert(args.end(), {"--garbage-on", setup.garbageOn});
        const TestSupport::Child child =
            TestSupport::Spawn(PPI_AVR_BRIDGE_BINARY, args, {}, TestSupport::Output::Stdout);
        pid_ = child.pid;
        out_ = child.out;
        ReadDevice();
    }
    ~AvrBridgeProcess()
    {
        Stop();
        if (out_ >= 0)
            ::close(out_);
    }
    AvrBridgeProcess(const AvrBridgeProcess&) = delete;
    AvrBridgeProcess& operator=(const AvrBridgeProcess&) = delete;

    // The pseudo-terminal a program opens, as PPI_PORT=serial:DEVICE.
    const std::string& Device() const { return device_; }
    std::string Port() const { return "serial:" + device_; }
    // The board's socket, for STATE, SHOW and the bench.
    const std::string& Socket() const { return socket_; }

    std::vector<TraceLine> Trace() const
    {
        std::vector<TraceLine> lines;
        std::ifstream in(trace_);
        long long ns = 0;
        unsigned control = 0, data = 0;
        while (in >> ns >> std::hex >> control >> data >> std::dec)
            lines.push_back({ns, static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(data)});
        return lines;
    }

    // Ends the harness; its figures: "bursts" (round trips), "out_latency_max" (AVR cycles), ...
    std::map<std::string, std::uint64_t> Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!TestSupport::WaitUntil([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                        std::chrono::seconds(10))) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        std::map<std::string, std::uint64_t> stats;
        std::ifstream in(stats_);
        std::string name;
        std::uint64_t value = 0;
        while (in >> name >> value)
            stats[name] = value;
        return stats;
    }

private:
    void ReadDevice()
    {
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{out_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            said.append(chunk, static_cast<std::size_t>(n));
        }
        if (!said.starts_with("pty ") || said.find('\n') == std::string::npos)
            throw std::runtime_error("ppi-avr-bridge did not start: \"" + said + "\"");
        device_ = said.substr(4, said.find('\n') - 4);
    }

    std::string socket_;
    std::string trace_;
    std::string stats_;
    std::string device_;
    pid_t pid_ = -1;
    int out_ = -1;
};

} // namespace BridgeTest
