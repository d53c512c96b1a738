#pragma once
// One client speaking board protocol 1, with a deadline on every read, so a silent board
// fails a test instead of hanging it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "unix_socket.h"

namespace TestSupport {

inline constexpr std::string_view Closed = "<closed>";
inline constexpr std::string_view TimedOut = "<timeout>";

class LineClient {
public:
    // TakeGreeting reads the greeting at once, so the first Request gets its own answer.
    enum class Greeting { Leave,
                          Take };

    explicit LineClient(const std::string& path, Greeting greeting = Greeting::Leave) : fd_(ConnectUnix(path))
    {
        if (greeting == Greeting::Take)
            Greeted();
    }
    ~LineClient() { Close(); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // After ReadLine returned Closed: 0 for a clean end of stream, else the errno (ECONNRESET).
    int EndError() const { return endError_; }
    int Fd() const { return fd_; }

    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The next line without its '\n', or Closed / TimedOut.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(2))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (fd_ < 0)
                return std::string(Closed);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::string(TimedOut);
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[512];
            const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) { // end of stream, or ECONNRESET when the board closed on unread bytes
                endError_ = got < 0 ? errno : 0;
                return std::string(Closed);
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    std::string Request(std::string_view line)
    {
        if (!Send(std::string(line) + "\n"))
            return "<send failed>";
        return ReadLine();
    }

    // Takes the greeting (once); false when the board said anything else.
    bool Greeted()
    {
        if (!greeting_)
            greeting_ = Connected() ? ReadLine() : std::string(Closed);
        return *greeting_ == "PPI-BOARD 1";
    }

private:
    int fd_;
    std::string buffer_;
    std::optional<std::string> greeting_;
    int endError_ = 0;
};

} // namespace TestSupport
