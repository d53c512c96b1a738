// The bridge's firmware on the emulated ATmega328P, spoken to directly on its serial line:
// the protocol's answers, the port's state at reset and the order in which a control write
// moves the pins.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "avr_bridge_process.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace {

using BridgeTest::AvrBridgeProcess;

// Our end of the bridge's serial line, raw, one request line and its answer at a time.
class SerialLine {
public:
    explicit SerialLine(const std::string& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    ~SerialLine() { ::close(fd_); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    std::string ReadLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (buffer_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        const auto end = buffer_.find('\n');
        if (end == std::string::npos)
            return "<nothing>";
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }

    std::string Ask(const std::string& request)
    {
        const std::string line = request + "\n";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "<not sent>";
        return ReadLine();
    }

private:
    int fd_;
    std::string buffer_;
};

class Firmware : public ::testing::Test {
protected:
    TestSupport::TempDir dir_{::testing::TempDir()};
    AvrBridgeProcess bridge_{dir_};
    SerialLine line_{bridge_.Device()};
};

TEST_F(Firmware, GreetsAtResetAndAnswersEachRequestAsProtocolOneSays)
{
    EXPECT_EQ(line_.ReadLine(), "PPI-PORT 1") << "the greeting sent at reset";
    const std::string longest = "OUT 0x378 0x" + std::string(18, '0') + "5A"; // 32 bytes
    ASSERT_EQ(longest.size(), 32u);
    const struct {
        std::string request;
        const char* answer;
    } cases[] = {
        {"HELLO", "PPI-PORT 1"},
        // A PC's port at boot: control 0x04, data 0x00; the status lines float high on their
        // pull-ups, BUSY read inverted.
        {"IN 0x37A", "OK 0x04"},
        {"IN 0x378", "OK 0x00"},
        {"IN 0x379", "OK 0x7F"},
        {"OUT 0x378 0x5a", "OK"},
        {"IN 888", "OK 0x5A"},
        {"OUT 0x379 0", "OK"},
        {"IN 0x379", "OK 0x7F"},
        {"OUT 888 65535", "OK"},
        {"IN 0X378", "OK 0xFF"},
        {"IN 0x378\r", "OK 0xFF"},
        {longest, "OK"},
        {"IN 0x378", "OK 0x5A"},
        {longest + "0", "ERR line too long"},
        {"OUT 0x378 65536", "ERR bad value"},
        {"OUT 0x378 0x1G", "ERR bad value"},
        {"IN 0x377", "ERR port out of range"},
        {"IN 0x37B", "ERR port out of range"},
        {"IN 0x", "ERR bad port number"},
        {"IN port", "ERR bad port number"},
        {"IN", "ERR missing argument"},
        {"OUT 0x378", "ERR missing argument"},
        {"IN 0x378 1", "ERR extra argument"},
        {"HELLO again", "ERR extra argument"},
        {"in 0x378", "ERR unknown request"},
        {"RESET", "ERR unknown request"},
        {"", "ERR empty request"},
        {"IN 0x378", "OK 0x5A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_.Ask(c.request), c.answer) << "\"" << c.request << "\"";
}

// The distinct control bytes the PC side saw from the pins since `from`.
std::vector<int> ControlsSince(const AvrBridgeProcess& bridge, std::size_t from)
{
    std::vector<int> controls;
    const auto trace = bridge.Trace();
    for (std::size_t i = from; i < trace.size(); ++i)
        if (controls.empty() || controls.back() != trace[i].control)
            controls.push_back(trace[i].control);
    return controls;
}

TEST_F(Firmware, AControlWriteSetsTheAddressBeforeAStrobeFallsAndAfterItRises)
{
    ASSERT_EQ(line_.ReadLine(), "PPI-PORT 1");
    const struct {
        const char* request;
        std::vector<int> controls; // as the pins show them, in order
    } cases[] = {
        {"OUT 0x37A 0x09", {0x08, 0x09}}, // PORTA's code from 0x04: A1 A0 first, then /WR
        {"OUT 0x37A 0x04", {0x08, 0x04}}, // /WR rises before the address moves
        // The read cycle: the PC lets go of D0-D7 before /RD falls, takes them after it rises.
        {"OUT 0x37A 0x22", {0x24, 0x20, 0x22}},
        {"OUT 0x37A 0x20", {0x20}},
        {"OUT 0x37A 0x00", {0x20, 0x00}}, // the byte on the lines while they are inputs, then driven
    };
    for (const auto& c : cases) {
        const std::size_t before = bridge_.Trace().size();
        ASSERT_EQ(line_.Ask(c.request), "OK") << c.request;
        TestSupport::WaitUntil([&] { return ControlsSince(bridge_, before).size() >= c.controls.size(); },
                               std::chrono::seconds(5));
        EXPECT_EQ(ControlsSince(bridge_, before), c.controls) << c.request;
    }
}

TEST_F(Firmware, PutsThePortAsAPcsAtBootBeforeItGreets)
{
    ASSERT_EQ(line_.ReadLine(), "PPI-PORT 1");
    const auto trace = bridge_.Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().control, 0x04) << "/INIT high, the rest inactive, D0-D7 driven";
    EXPECT_EQ(trace.back().data, 0x00);
}

} // namespace
