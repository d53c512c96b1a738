#pragma once
// A scripted stand-in for ppi-board: a listening Unix socket and a thread that accepts
// clients one after another, running a script on each.

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "unix_socket.h"
#include "wait_until.h"

namespace TestSupport {

// One accepted client as the board sees it.
class BoardClient {
public:
    explicit BoardClient(int fd) : fd_(fd) {}
    ~BoardClient() { Close(); }
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void SendLine(const std::string& line) { Send(line + "\n"); }

    // The next request line, or nullopt once the client has gone (or after 10 s).
    std::optional<std::string> ReadLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[256];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Every request line the client has sent and the board has not yet read, waiting for
    // the first: what the client sent before it waited for an answer. Empty once it has gone.
    std::vector<std::string> ReadBatch()
    {
        std::vector<std::string> lines;
        if (auto line = ReadLine())
            lines.push_back(std::move(*line));
        for (;;) {
            if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
                lines.push_back(buffer_.substr(0, newline));
                buffer_.erase(0, newline + 1);
                continue;
            }
            char chunk[256];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0)
                return lines;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits until the client has read all that was sent to it, so what is sent next comes
    // to it in a read of its own; false when it has not after the wait.
    bool WaitUntilTaken()
    {
        return WaitUntil([this] {
            int queued = 0;
            return ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued == 0;
        });
    }

    // Whether the client hangs up within the time; what it sends meanwhile stays to be read.
    bool HangsUpWithin(std::chrono::milliseconds time)
    {
        const auto deadline = std::chrono::steady_clock::now() + time;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd_, POLLRDHUP, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                return false;
            if (waiting.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
                return true;
        }
    }

    // Waits until the client hangs up: a silent board holds the line open.
    void WaitForHangUp()
    {
        while (ReadLine()) {
        }
    }

    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string buffer_;
};

class FakeBoard {
public:
    using Script = std::function<void(BoardClient&)>;

    // Listens in a private directory of its own.
    FakeBoard() : path_(ownDir_.emplace().File("board.sock")), listener_(ListenUnix(path_)) {}
    // Listens at path.
    explicit FakeBoard(std::string path) : path_(std::move(path)), listener_(ListenUnix(path_)) {}
    // Listens at path and runs script on every client until destroyed.
    FakeBoard(std::string path, Script script) : FakeBoard(std::move(path)) { ServeEvery(std::move(script)); }

    ~FakeBoard()
    {
        stop_ = true;
        Finish();
        ::close(listener_);
    }
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Serves one client per script, in order; each has 10 s to come.
    void Serve(std::vector<Script> scripts)
    {
        thread_ = std::thread([this, scripts = std::move(scripts)] {
            for (const auto& script : scripts) {
                int fd = -1;
                WaitUntil([&] { return stop_ || (fd = Accept()) >= 0; }, std::chrono::seconds(10));
                if (fd < 0)
                    return; // the client never came; the test reports why
                BoardClient client(fd);
                script(client);
            }
        });
    }

    // Serves every client that comes with the same script, until destroyed.
    void ServeEvery(Script script)
    {
        thread_ = std::thread([this, script = std::move(script)] {
            while (!stop_) {
                if (const int fd = Accept(); fd >= 0) {
                    BoardClient client(fd);
                    script(client);
                }
            }
        });
    }

    // Waits for the scripts to end; afterwards what they recorded is safe to read.
    void Finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

    const std::string& Path() const { return path_; }

    // A well-behaved board: greets, records each request, reads back data and control.
    Script Board()
    {
        return [this](BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            while (auto request = client.ReadLine()) {
                requests.push_back(*request);
                Answer(client, *request);
            }
        };
    }

    // Like Board(), but records the requests as they came, each batch the client sent before
    // it waited for an answer, and answers a batch only once it has read it all.
    Script BoardByBatches()
    {
        return [this](BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            for (auto batch = client.ReadBatch(); !batch.empty(); batch = client.ReadBatch()) {
                batches.push_back(batch);
                for (const std::string& request : batch)
                    Answer(client, request);
            }
        };
    }

    // Like Board(), but hangs up on reading request number `count` (from 0).
    Script BoardHangingUpAt(std::size_t count)
    {
        return [this, count](BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            for (std::size_t i = 0; auto request = client.ReadLine(); ++i) {
                requests.push_back(*request);
                if (i == count)
                    return;
                Answer(client, *request);
            }
        };
    }

    std::vector<std::string> requests;
    std::vector<std::vector<std::string>> batches;
    // A board of protocol 1 as it is now shares itself with TAKE and FREE; an older one
    // answers them as unknown.
    bool shares = true;
    unsigned control = 0x04;
    unsigned data = 0x00;

private:
    // The next client within a short wait, so a stop is seen soon.
    int Accept()
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            return -1;
        return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }

    void Answer(BoardClient& client, const std::string& request)
    {
        unsigned port = 0;
        unsigned value = 0;
        char hexByte[8];
        if (std::sscanf(request.c_str(), "OUT 0x%X 0x%X", &port, &value) == 2) {
            (port == 0x37A ? control : data) = value;
            client.SendLine("OK");
        } else if (std::sscanf(request.c_str(), "IN 0x%X", &port) == 1) {
            std::snprintf(hexByte, sizeof hexByte, "0x%02X", port == 0x37A ? control : data);
            client.SendLine(std::string("OK ") + hexByte);
        } else if (shares && (request == "TAKE" || request == "FREE")) {
            client.SendLine("OK");
        } else {
            client.SendLine("ERR unknown request");
        }
    }

    std::optional<TempDir> ownDir_;
    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace TestSupport
