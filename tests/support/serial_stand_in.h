#pragma once
// A stand-in for the USB bridge on a pseudo-terminal, from its own thread: serial protocol 1
// over a PC port's three registers (no 8255 behind them), with the ways a real line misbehaves
// on request: a boot loader that swallows the first HELLOs, no firmware at all, slow answers,
// answers in pieces, garbage, and the device pulled out at a given request.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pseudo_terminal.h"

namespace TestSupport {

struct StandInBehaviour {
    int hellosSwallowed = 0;                  // HELLOs the "boot loader" takes before the firmware runs
    bool silent = false;                      // no firmware: nothing is ever answered
    std::chrono::milliseconds answerDelay{0}; // before each answer
    // Once for each run of bytes the program sends, before answering them: a USB chip's
    // latency, which pipelined requests share.
    std::chrono::microseconds roundTripDelay{0};
    bool inPieces = false; // each answer a byte at a time, 1 ms apart
    std::string garbageOn; // the request answered by garbage instead
    std::string unplugOn;  // the request at which the device goes away
};

class SerialStandIn {
public:
    explicit SerialStandIn(StandInBehaviour behaviour = {}) : behaviour_(std::move(behaviour))
    {
        thread_ = std::thread([this] { Serve(); });
    }
    ~SerialStandIn()
    {
        stop_ = true;
        thread_.join();
    }
    SerialStandIn(const SerialStandIn&) = delete;
    SerialStandIn& operator=(const SerialStandIn&) = delete;

    const std::string& Device() const { return pty_.Name(); }

    // Every request line received, HELLOs included, in order.
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The requests without the HELLOs and empty lines.
    std::vector<std::string> Accesses() const
    {
        std::vector<std::string> accesses;
        for (const std::string& request : Requests())
            if (request != "HELLO" && !request.empty())
                accesses.push_back(request);
        return accesses;
    }
    // Runs of bytes from the program after the stand-in answered: its round trips.
    int Bursts() const { return bursts_; }
    void ResetBursts() { bursts_ = 0; }
    // The most request bytes the program had sent and not yet had answered.
    std::size_t MostUnanswered() const { return mostUnanswered_; }
    std::uint8_t Control() const { return control_; }
    std::uint8_t Data() const { return data_; }

private:
    void Serve()
    {
        std::string line;
        std::size_t unanswered = 0;
        bool answeredLast = true;
        while (!stop_ && pty_.Plugged()) {
            pollfd entry{pty_.Master(), POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(pty_.Master(), chunk, sizeof chunk);
            if (n <= 0)
                continue;
            if (answeredLast) {
                ++bursts_;
                if (behaviour_.roundTripDelay.count() > 0)
                    std::this_thread::sleep_for(behaviour_.roundTripDelay);
            }
            answeredLast = false;
            unanswered += static_cast<std::size_t>(n);
            mostUnanswered_ = std::max(mostUnanswered_.load(), unanswered);
            for (ssize_t i = 0; i < n && pty_.Plugged(); ++i) {
                if (chunk[i] != '\n') {
                    line += chunk[i];
                    continue;
                }
                unanswered -= std::min(unanswered, line.size() + 1);
                Take(line);
                answeredLast = true;
                line.clear();
            }
        }
    }

    void Take(const std::string& request)
    {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (!behaviour_.unplugOn.empty() && request == behaviour_.unplugOn) {
            pty_.Unplug();
            return;
        }
        if (behaviour_.silent)
            return;
        // The boot loader takes every byte until the firmware starts, which greets at reset.
        if (hellosSwallowed_ < behaviour_.hellosSwallowed) {
            if (request == "HELLO" && ++hellosSwallowed_ == behaviour_.hellosSwallowed)
                Answer("PPI-PORT 1");
            return;
        }
        if (!behaviour_.garbageOn.empty() && request == behaviour_.garbageOn) {
            Answer("\x13\x9a#?basura");
            return;
        }
        Answer(AnswerTo(request));
    }

    std::string AnswerTo(const std::string& request)
    {
        unsigned port = 0, value = 0;
        if (request == "HELLO")
            return "PPI-PORT 1";
        if (request.empty())
            return "ERR empty request";
        if (std::sscanf(request.c_str(), "OUT 0x%x 0x%x", &port, &value) == 2) {
            if (port == 0x378)
                data_ = static_cast<std::uint8_t>(value);
            else if (port == 0x37A)
                control_ = static_cast<std::uint8_t>(value);
            return "OK";
        }
        if (std::sscanf(request.c_str(), "IN 0x%x", &port) == 1) {
            const unsigned byte = port == 0x378 ? data_.load() : port == 0x37A ? control_.load()
                                                                               : 0x7Fu;
            char answer[16];
            std::snprintf(answer, sizeof answer, "OK 0x%02X", byte);
            return answer;
        }
        return "ERR unknown request";
    }

    void Answer(const std::string& text)
    {
        if (behaviour_.answerDelay.count() > 0)
            std::this_thread::sleep_for(behaviour_.answerDelay);
        const std::string line = text + "\n";
        if (!behaviour_.inPieces) {
            pty_.Write(line);
            return;
        }
        for (const char c : line) {
            pty_.Write(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    StandInBehaviour behaviour_;
    PseudoTerminal pty_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<int> bursts_{0};
    std::atomic<std::size_t> mostUnanswered_{0};
    std::atomic<std::uint8_t> data_{0}, control_{0x04};
    int hellosSwallowed_ = 0;
    std::thread thread_;
};

} // namespace TestSupport
