#pragma once
// Board protocol 1, without sockets: bytes from a client in, answer lines out. The server
// feeds it what it reads and sends what it appends; tests and fuzzers feed it directly.
//
//   OUT <port> <value>   OK                       low byte of value to 0x378 or 0x37A (0x379 ignored)
//   IN <port>            OK <byte>                data and control read back, status reads the lines
//   STATE                OK <mode> <a> <b> <c>    the 8255's mode word and output latches
//   RESET                OK                       pulses the 8255's RESET input
//   BENCH                OK <name> ...            the bench's peripherals in its file's order
//   SHOW <name>          OK <type> <fields>       what that peripheral shows now (may pass 64 bytes)
//   anything else        ERR <reason>             the connection stays open
//
// Numbers are "0x" + hex digits (either case) or plain decimal (numbers.h); answers are always "0x" and
// two upper-case hex digits. The first client to send OUT or RESET drives the board until
// it disconnects; OUT or RESET from anyone else meanwhile gets "ERR busy".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench_mount.h"
#include "numbers.h"
#include "protocol_words.h"
#include "virtual_board.h"

namespace Board {

using Wire::MaxClients;
using Wire::MaxLineLength;
using Wire::MaxValue;
using Wire::ParseNumber;

// Whole lines as the server sends them.
inline constexpr std::string_view Greeting = "PPI-BOARD 1\n";
inline constexpr std::string_view TooManyClients = "ERR too many clients\n";
inline constexpr std::string_view WrongUser = "ERR wrong user\n";
inline constexpr std::string_view LineTooLong = "ERR line too long\n";
static_assert(Greeting.substr(0, Greeting.size() - 1) == Wire::GreetingLine);

using ClientId = std::uint64_t;

// The requests of every client of one board, and which of them drives it.
class BoardProtocol {
public:
    // bench, when given, is what BENCH and SHOW answer from; it outlives the protocol.
    explicit BoardProtocol(VirtualBoard& board, const BenchMount* bench = nullptr) : board_(board), bench_(bench) {}

    // Answers one request line (without its '\n'), appending the answer and its '\n'.
    void Answer(ClientId client, std::string_view line, std::string& out);
    // The client hung up; if it was driving, the board is free for the next one.
    void Release(ClientId client);
    std::optional<ClientId> Driver() const { return driver_; }

private:
    bool MayDrive(ClientId client);
    void AnswerBench(std::string& out) const;
    void AnswerShow(std::string_view name, std::string& out) const;

    VirtualBoard& board_;
    const BenchMount* bench_ = nullptr;
    std::optional<ClientId> driver_;
};

// One client's byte stream cut into request lines of at most MaxLineLength bytes.
class LineSplitter {
public:
    // Calls onLine(std::string_view) for every complete line in bytes, in order. Returns
    // false once a line grows past MaxLineLength; nothing after it is looked at.
    template <class OnLine>
    bool Feed(std::string_view bytes, OnLine&& onLine);

    // Bytes of a line begun but not yet ended.
    std::size_t Pending() const { return size_; }

private:
    std::array<char, MaxLineLength> partial_{};
    std::size_t size_ = 0;
};

// One connection's side of the protocol: its splitter and its identity as a driver.
class Connection {
public:
    Connection(BoardProtocol& protocol, ClientId id) : protocol_(protocol), id_(id) {}
    ~Connection() { protocol_.Release(id_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Answers every complete request in bytes, in order, appending to out. Returns false
    // when the connection must close once out is sent (a line too long).
    bool Feed(std::string_view bytes, std::string& out);

    ClientId Id() const { return id_; }

private:
    BoardProtocol& protocol_;
    ClientId id_;
    LineSplitter lines_;
};

template <class OnLine>
bool LineSplitter::Feed(std::string_view bytes, OnLine&& onLine)
{
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (size_ + piece.size() > MaxLineLength)
            return false;
        if (end == std::string_view::npos) {
            piece.copy(partial_.data() + size_, piece.size());
            size_ += piece.size();
            return true;
        }
        if (size_ == 0) {
            onLine(piece);  // the common case: the whole line arrived in one read
        } else {
            piece.copy(partial_.data() + size_, piece.size());
            onLine(std::string_view(partial_.data(), size_ + piece.size()));
            size_ = 0;
        }
        bytes.remove_prefix(end + 1);
    }
    return true;
}

} // namespace Board
