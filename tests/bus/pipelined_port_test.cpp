#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "pipelined_port.h"
#include "port_error.h"
#include "ppi_bus.h"

namespace {

using namespace PpiBus;

// A link that answers every request it has been sent, one answer per ReceiveLine, and keeps
// what the port sent: each write, and the most bytes ever sent and not yet answered.
class ScriptedLink final : public PipelinedPort {
public:
    explicit ScriptedLink(std::size_t maxUnanswered) : PipelinedPort(maxUnanswered) {}

    using PipelinedPort::Ask;
    using PipelinedPort::NoLimit;
    using PipelinedPort::Order;

    std::vector<std::string> writes;
    std::vector<std::string> refused; // requests answered "ERR busy"
    std::size_t mostUnanswered = 0;

private:
    void SendLines(std::string_view lines) override
    {
        writes.emplace_back(lines);
        for (std::size_t start = 0; start < lines.size();) {
            const auto end = lines.find('\n', start);
            inFlight_.emplace_back(lines.substr(start, end - start));
            inFlightBytes_ += end - start + 1;
            start = end + 1;
        }
        mostUnanswered = std::max(mostUnanswered, inFlightBytes_);
    }
    std::string ReceiveLine(const std::string& request) override
    {
        EXPECT_FALSE(inFlight_.empty()) << "waited for an answer to " << request << " with nothing sent";
        if (inFlight_.empty())
            throw PortError("enlace", "sin petición", "");
        const std::string sent = inFlight_.front();
        inFlight_.pop_front();
        inFlightBytes_ -= sent.size() + 1;
        EXPECT_EQ(sent, request) << "answers out of order";
        if (std::find(refused.begin(), refused.end(), sent) != refused.end())
            return "ERR busy";
        return sent.starts_with("IN ") ? "OK 0x5A" : "OK";
    }
    PortError Refusal(const std::string& request, const std::string& answer) override
    {
        return PortError("enlace", request + ": " + answer, "");
    }

    std::deque<std::string> inFlight_;
    std::size_t inFlightBytes_ = 0;
};

// A line with no flow control never holds more unanswered than its bound, keeps the order,
// and still reads every answer before the value is returned.
TEST(PipelinedPort, ABoundedLineNeverHoldsMoreThanItsBoundUnanswered)
{
    for (const std::size_t bound : {std::size_t{64}, std::size_t{16}}) {
        ScriptedLink link(bound);
        std::vector<std::string> expected;
        for (int i = 0; i < 10; ++i) {
            link.Out32(DataPort, static_cast<std::uint16_t>(i));
            expected.push_back("OUT 0x378 0x0" + std::to_string(i));
        }
        EXPECT_EQ(link.Inp32(ControlPort), 0x5A) << bound;
        expected.emplace_back("IN 0x37A");

        EXPECT_LE(link.mostUnanswered, bound);
        std::string sent;
        for (const std::string& write : link.writes)
            sent += write;
        std::string lines;
        for (const std::string& request : expected)
            lines += request + '\n';
        EXPECT_EQ(sent, lines) << bound;
    }
}

// What waits behind a gate (TAKE) that is refused is never sent: the port is not this
// client's. Reads went out with the gate; they are answered and the refusal is thrown.
TEST(PipelinedPort, WritesBehindARefusedGateAreNeverSent)
{
    ScriptedLink link(ScriptedLink::NoLimit);
    link.refused = {"TAKE"};
    link.Ask("TAKE", ScriptedLink::Order::Gate, [](const std::string& answer) { return answer == "OK"; });
    link.Ask("IN 0x37A", ScriptedLink::Order::Read, [](const std::string&) { return true; });
    link.Out32(ControlPort, 0x01);
    link.Ask("FREE", ScriptedLink::Order::Write, [](const std::string&) { return true; });

    EXPECT_THROW(link.Settle(), PortError);
    EXPECT_EQ(link.writes, std::vector<std::string>{"TAKE\nIN 0x37A\n"});
    EXPECT_NO_THROW(link.Settle()) << "the refusal belongs to the settle that read it";
}

} // namespace
