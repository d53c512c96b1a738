#pragma once
// A scripted stand-in for ppi-board: a listening Unix socket in a private temporary
// directory and a thread that accepts clients one after another, running one script each.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace PpiBusTest {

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

    // Waits until the client hangs up.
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

    FakeBoard() : path_(dir_ / "board.sock")
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("cannot listen on " + path_);
    }

    ~FakeBoard()
    {
        Finish();
        ::close(listener_);
    }
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Serves one client per script, in order.
    void Serve(std::vector<Script> scripts)
    {
        thread_ = std::thread([this, scripts = std::move(scripts)] {
            for (const auto& script : scripts) {
                pollfd waiting{listener_, POLLIN, 0};
                if (::poll(&waiting, 1, 10'000) <= 0)
                    return;  // the client never came; the test reports why
                BoardClient client(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
                script(client);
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
    unsigned control = 0x04;
    unsigned data = 0x00;

private:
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
        } else {
            client.SendLine("ERR unknown request");
        }
    }

    TempDir dir_;
    std::string path_;
    int listener_ = -1;
    std::thread thread_;
};

} // namespace PpiBusTest
