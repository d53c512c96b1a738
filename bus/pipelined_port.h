#pragma once
// A port reached over a link that answers each request line with one answer line, in order
// (the virtual board's socket, the USB bridge's serial line), with requests sent ahead of
// their answers: a cycle's requests go out together and the client waits only where the next
// step needs an answer. Each access still reaches the port in the cycle's order.
//
// How a backend uses it: derive from PipelinedPort and give it the link.
//   SendLines(lines)      writes whole request lines, each ended by '\n', at once;
//   ReceiveLine(request)  the next answer line without its '\n' (request is the one it
//                         answers: for messages, and for how long to wait and how);
//   Refusal(request, answer)  an answer that is not the one expected: returns the error to
//                         report while the link is still in step (an "ERR <reason>"), or
//                         closes the link and throws when it is not.
//   SendLines and ReceiveLine throw PortError, with the link closed, when it fails.
// Then Inp32, Out32 and Sleep work as the cycles need them:
//   Out32      only queues "OUT <port> <value>"; it goes out with the next request awaited;
//   Inp32      sends what is queued and its "IN <port>" together and reads every answer;
//   Sleep      over 0 first reads every answer, so a strobe's hold starts when its OK is
//              read; at 0 it waits for nothing;
//   Settle     sends what is queued and reads every answer. The backend's EndCycle calls
//              it, so a cycle's last answers are read before the cycle returns and a
//              failure is reported for the cycle it belongs to.
// A refused request does not stop the answers after it: all that was sent is read, then
// the first refusal is thrown. A backend's own requests (TAKE, FREE, SHOW) go through Ask
// with a check of their answer. A Gate (TAKE) lets only Reads (IN, STATE, BENCH, SHOW) go
// out behind it until it is answered; Writes (OUT, RESET, FREE) wait for its answer, and
// are dropped if it is refused. maxUnanswered bounds the bytes sent and not yet answered,
// for a line without flow control; a request longer than that goes alone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "port_access.h"
#include "port_error.h"

namespace PpiBus {

class PipelinedPort : public PortAccess {
public:
    std::uint16_t Inp32(std::uint16_t port) override;
    void Out32(std::uint16_t port, std::uint16_t value) override;
    void Sleep(std::chrono::microseconds hold) override;
    void Settle() override;

protected:
    static constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();
    explicit PipelinedPort(std::size_t maxUnanswered = NoLimit) : maxUnanswered_(maxUnanswered) {}

    enum class Order { Read,
                       Write,
                       Gate };
    // Whether answer is the one expected (taking what it needs from it); false makes it a
    // Refusal.
    using Check = std::function<bool(const std::string& answer)>;

    // Queues request (without its '\n'); it goes out at the next Settle or Inp32.
    void Ask(std::string request, Order order, Check check);
    // Asks request, settles, and returns its answer as it came, whatever it is.
    std::string Exchange(std::string request, Order order);
    // Nothing queued and nothing unanswered.
    bool Idle() const noexcept { return queued_.empty() && unanswered_.empty(); }

    virtual void SendLines(std::string_view lines) = 0;
    virtual std::string ReceiveLine(const std::string& request) = 0;
    virtual PortError Refusal(const std::string& request, const std::string& answer) = 0;

private:
    struct Asked {
        std::string request;
        Order order;
        Check check;
    };

    void SendWhatMayGo();
    void ReadAnswer();
    // The link is gone: what was asked will never be answered.
    void Forget() noexcept;

    std::size_t maxUnanswered_;
    std::deque<Asked> queued_;     // not sent yet, in order
    std::deque<Asked> unanswered_; // sent, in order
    std::size_t unansweredBytes_ = 0;
    std::optional<PortError> refused_; // the first refusal since the last Settle
    std::string batch_;                // kept for its capacity
};

} // namespace PpiBus
