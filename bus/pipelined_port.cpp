#include "pipelined_port.h"

#include <algorithm>
#include <utility>

#include "numbers.h"
#include "protocol_words.h"

namespace PpiBus {
namespace {

// The byte of an "OK <byte>" answer.
std::optional<std::uint8_t> AnsweredByte(std::string_view answer)
{
    if (!answer.starts_with(Wire::OkWord) || answer.substr(Wire::OkWord.size(), 1) != " ")
        return std::nullopt;
    const auto value = Wire::ParseNumber(answer.substr(Wire::OkWord.size() + 1), 0xFF);
    if (!value || *value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

} // namespace

std::uint16_t PipelinedPort::Inp32(std::uint16_t port)
{
    std::uint8_t value = 0;
    Ask(std::string(Wire::InRequest) + ' ' + Wire::FormatPort(port), Order::Read,
        [&value](const std::string& answer) {
            const auto byte = AnsweredByte(answer);
            value = byte.value_or(0);
            return byte.has_value();
        });
    Settle();
    return value;
}

void PipelinedPort::Out32(std::uint16_t port, std::uint16_t value)
{
    Ask(std::string(Wire::OutRequest) + ' ' + Wire::FormatPort(port) + ' ' +
            Wire::FormatByte(static_cast<std::uint8_t>(value & 0xFFu)),
        Order::Write, [](const std::string& answer) { return answer == Wire::OkWord; });
}

void PipelinedPort::Sleep(std::chrono::microseconds hold)
{
    if (hold.count() <= 0)
        return;
    Settle();
    PortAccess::Sleep(hold);
}

void PipelinedPort::Ask(std::string request, Order order, Check check)
{
    queued_.push_back({std::move(request), order, std::move(check)});
}

std::string PipelinedPort::Exchange(std::string request, Order order)
{
    std::string answer;
    Ask(std::move(request), order, [&answer](const std::string& line) {
        answer = line;
        return true;
    });
    Settle();
    return answer;
}

void PipelinedPort::Settle()
{
    try {
        while (!Idle()) {
            SendWhatMayGo();
            ReadAnswer();
        }
    } catch (...) {
        Forget();
        throw;
    }
    if (refused_)
        throw *std::exchange(refused_, std::nullopt);
}

// Everything queued that may go now, in order, in one write: up to a Write behind an
// unanswered Gate, or up to the line's bound (at least one request when none is unanswered).
void PipelinedPort::SendWhatMayGo()
{
    bool gated = std::any_of(unanswered_.begin(), unanswered_.end(),
                             [](const Asked& asked) { return asked.order == Order::Gate; });
    batch_.clear();
    std::size_t taken = 0;
    for (const Asked& asked : queued_) {
        if (gated && asked.order != Order::Read)
            break;
        const std::size_t size = asked.request.size() + 1;
        const bool first = unansweredBytes_ == 0 && taken == 0;
        if (!first && unansweredBytes_ + batch_.size() + size > maxUnanswered_)
            break;
        batch_.append(asked.request).push_back('\n');
        gated = gated || asked.order == Order::Gate;
        ++taken;
    }
    if (taken == 0)
        return;
    SendLines(batch_);
    unansweredBytes_ += batch_.size();
    for (; taken > 0; --taken) {
        unanswered_.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
}

void PipelinedPort::ReadAnswer()
{
    if (unanswered_.empty())
        return;
    const std::string answer = ReceiveLine(unanswered_.front().request);
    Asked asked = std::move(unanswered_.front());
    unanswered_.pop_front();
    unansweredBytes_ -= asked.request.size() + 1;
    if (asked.check(answer))
        return;
    PortError refusal = Refusal(asked.request, answer);
    if (!refused_)
        refused_ = std::move(refusal);
    // Whatever waited on a refused gate is not asked: the board is not this client's.
    if (asked.order == Order::Gate)
        queued_.clear();
}

void PipelinedPort::Forget() noexcept
{
    queued_.clear();
    unanswered_.clear();
    unansweredBytes_ = 0;
    refused_.reset();
}

} // namespace PpiBus
