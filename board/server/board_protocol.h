#pragma once
// Board protocol 1, without sockets: bytes from a client in, answer lines out. The server
// feeds it what it reads and sends what it appends; tests and fuzzers feed it directly.
//
//   OUT <port> <value>   OK                       low byte of value to 0x378 or 0x37A (0x379 ignored)
//   IN <port>            OK <byte>                data and control read back, status reads the lines
//   STATE                OK <mode> <a> <b> <c>    the 8255's mode word and output latches
//   RESET                OK                       pulses the 8255's RESET input
//   TAKE                 OK, or later OK/ERR busy become the driver; waits in line behind others
//   FREE                 OK                       stop driving; the first in line drives next
//   BENCH                OK <name> ...            the bench's peripherals in its file's order
//   SHOW <name>          OK <type> <fields>       what that peripheral shows now (may pass 64 bytes)
//   LOAD <path>          as BENCH, or ERR <why>   that bench file in place of the bench; the
//                                                 path is absolute and the rest of the line
//   SET <name> <value>   OK, or ERR <why>         an input part set (switches' bits, an ADC's volts)
//   PRESS <name> <key> [ms]  OK, or ERR <why>     a button or key held for ms, then released
//   anything else        ERR <reason>             the connection stays open
//
// Numbers are "0x" + hex digits (either case) or plain decimal (numbers.h); answers are
// always "0x" and two upper-case hex digits. The first client to send TAKE, OUT or RESET
// drives the board until it sends FREE or disconnects; OUT or RESET from anyone else
// meanwhile gets "ERR busy". A TAKE from anyone else waits in line: its answer is deferred
// (Reply::Later) until the board is handed over to it, or until the server's deadline gives
// it up. The core keeps no clock: the server owns the wait (Wire::TakeWaitMs). LOAD changes
// what the driver drives, so it is refused ("ERR busy") to anyone else while someone drives;
// it does not make its sender the driver. SET and PRESS are the world outside the PC: any
// client's, driver or not.
//
// A connection speaks with Access::Full; for a program under test (Access::Submission),
// which may neither swap the bench nor play the person at it nor watch what the person does:
// there LOAD resets the 8255 (as a load does) but keeps the bench and answers as BENCH, SET
// and PRESS answer OK and change nothing, and SHOW of an input part answers "ERR not on this
// socket"; or for the grader's checker (Access::Checker), the person at the bench, whose
// RESET is applied at once, between two requests of whoever drives, and never busy. That is
// decided by the request's first word before the table, so it holds whatever the table knows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_answers.h"
#include "numbers.h"
#include "protocol_words.h"
#include "virtual_board.h"

namespace Board {

using Wire::MaxClients;
using Wire::MaxLineLength;
using Wire::MaxValue;
using Wire::ParseNumber;
using Wire::TakeWaitMs;

// Whole lines as the server sends them, each the protocol's words and its '\n'.
inline constexpr std::string_view Greeting = "PPI-BOARD 1\n";
inline constexpr std::string_view TooManyClients = "ERR too many clients\n";
inline constexpr std::string_view WrongUser = "ERR wrong user\n";
inline constexpr std::string_view LineTooLong = "ERR line too long\n";
inline constexpr std::string_view OkAnswer = "OK\n";
inline constexpr std::string_view BusyAnswer = "ERR busy\n";

// line is prefix, then words, then '\n': the whole lines above are made of the wire's words.
constexpr bool IsLineOf(std::string_view line, std::string_view prefix, std::string_view words)
{
    return line.size() == prefix.size() + words.size() + 1 && line.substr(0, prefix.size()) == prefix &&
           line.substr(prefix.size(), words.size()) == words && line.back() == '\n';
}
static_assert(IsLineOf(Greeting, "", Wire::GreetingLine));
static_assert(IsLineOf(TooManyClients, Wire::ErrorPrefix, Wire::Reason::TooManyClients));
static_assert(IsLineOf(WrongUser, Wire::ErrorPrefix, Wire::Reason::WrongUser));
static_assert(IsLineOf(LineTooLong, Wire::ErrorPrefix, Wire::Reason::LineTooLong));
static_assert(IsLineOf(OkAnswer, "", Wire::OkWord));
static_assert(IsLineOf(BusyAnswer, Wire::ErrorPrefix, Wire::Reason::Busy));

using ClientId = std::uint64_t;

// Bytes a connection keeps while its TAKE waits: the server reads nothing from it
// meanwhile, so at most one read of the server's (1024 bytes) is kept.
inline constexpr std::size_t MaxKept = 1024;

// What a connection may ask: everything, or what a program under test may (see above).
enum class Access { Full,
                    Submission,
                    Checker };

// Now: the answer is in out. Later: a TAKE waits in line and nothing was appended.
enum class Reply { Now,
                   Later };

// The requests of every client of one board, which of them drives it, and who waits.
class BoardProtocol {
public:
    // bench, when given, is what BENCH, SHOW and LOAD use; it outlives the protocol.
    explicit BoardProtocol(VirtualBoard& board, BenchAnswers* bench = nullptr) : board_(board), bench_(bench)
    {
        line_.reserve(MaxClients);
    }

    // Answers one request line (without its '\n'), appending the answer and its '\n'.
    Reply Answer(ClientId client, std::string_view line, std::string& out, Access access = Access::Full);
    // The client hung up: out of the line, and if it was driving the board passes on.
    void Release(ClientId client);
    // A waiting TAKE ran out of time: out of the line, answered "ERR busy".
    void GiveUp(ClientId client, std::string& out);
    // The client the board was last handed to from the line, once; its TAKE's answer is
    // OkAnswer. FREE and Release hand over.
    std::optional<ClientId> TakeHandover() { return std::exchange(handover_, std::nullopt); }

    std::optional<ClientId> Driver() const { return driver_; }
    // Whether client drives the board inside a cycle: from its TAKE, answered, to its FREE.
    bool InCycle(ClientId client) const { return taken_ && driver_ == client; }
    // Whether the driver's last request asserted /WR or /RD: it holds the strobe, and its
    // next request comes once the hold is over.
    bool Holding(ClientId client) const { return holding_ && driver_ == client; }
    bool Waiting(ClientId client) const;

private:
    // A request's words after its first; those it does not take are empty.
    using Arguments = std::array<std::string_view, 3>;
    struct Request {
        std::string_view verb;
        std::size_t arguments; // RestOfLine: one, the whole rest of the line
        Reply (BoardProtocol::*answer)(ClientId client, const Arguments& arguments, std::string& out);
        std::size_t optional = 0; // more that may follow
    };
    static constexpr std::size_t RestOfLine = 9;
    static const std::array<Request, 11> Requests;

    Reply AnswerOut(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerIn(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerState(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerReset(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerTake(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerFree(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerBench(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerShow(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerLoad(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerSet(ClientId client, const Arguments& arguments, std::string& out);
    Reply AnswerPress(ClientId client, const Arguments& arguments, std::string& out);
    // What a connection's access decides before the table; nothing when the table answers.
    std::optional<Reply> AnswerByAccess(ClientId client, std::string_view verb, std::string_view name, std::string& out,
                                        Access access);
    // The port a request names, or nothing with the error appended.
    static std::optional<std::uint16_t> Port(std::string_view text, std::string& out);

    bool MayDrive(ClientId client);
    void StopDriving(ClientId client);

    VirtualBoard& board_;
    BenchAnswers* bench_ = nullptr;
    std::optional<ClientId> driver_;
    bool taken_ = false;         // the driver has it by TAKE, not by OUT or RESET alone
    bool holding_ = false;       // the driver's last request asserted a strobe
    std::vector<ClientId> line_; // waiting TAKEs, first asked first
    std::optional<ClientId> handover_;
};

// One client's byte stream cut into request lines of at most MaxLineLength bytes.
class LineSplitter {
public:
    enum class Stop { End,
                      Paused,
                      TooLong };

    // Calls onLine(std::string_view) for every complete line in bytes, in order, while it
    // returns true; bytes keeps what was not looked at. TooLong once a line grows past
    // MaxLineLength, Paused when onLine returned false.
    template <class OnLine>
    Stop Feed(std::string_view& bytes, OnLine&& onLine);

private:
    std::array<char, MaxLineLength> partial_{};
    std::size_t size_ = 0;
};

// One connection's side of the protocol: its splitter and its identity as a driver.
class Connection {
public:
    Connection(BoardProtocol& protocol, ClientId id, Access access = Access::Full)
        : protocol_(protocol), id_(id), access_(access)
    {
    }
    ~Connection() { protocol_.Release(id_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Answers every complete request in bytes, in order, appending to out. Returns false
    // when the connection must close once out is sent (a line too long). A TAKE that
    // waits stops the answers; what came after it is kept until it is answered, and
    // whoever feeds the connection reads no more from its client meanwhile (the client
    // waits for the answer anyway), so what is kept is at most one read.
    bool Feed(std::string_view bytes, std::string& out);
    // The waiting TAKE is answered: Granted when the board was handed over, "ERR busy"
    // when its time ran out. Then what was kept is answered; same result as Feed.
    bool Granted(std::string& out);
    bool TimedOut(std::string& out);

    bool Waiting() const { return waiting_; }
    ClientId Id() const { return id_; }

private:
    bool Answer(std::string_view bytes, std::string& out);

    BoardProtocol& protocol_;
    ClientId id_;
    Access access_;
    LineSplitter lines_;
    bool waiting_ = false;
    std::string kept_;
};

template <class OnLine>
LineSplitter::Stop LineSplitter::Feed(std::string_view& bytes, OnLine&& onLine)
{
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (size_ + piece.size() > MaxLineLength)
            return Stop::TooLong;
        if (end == std::string_view::npos) {
            piece.copy(partial_.data() + size_, piece.size());
            size_ += piece.size();
            bytes = {};
            return Stop::End;
        }
        bool goOn;
        if (size_ == 0) {
            goOn = onLine(piece); // the common case: the whole line arrived in one read
        } else {
            piece.copy(partial_.data() + size_, piece.size());
            goOn = onLine(std::string_view(partial_.data(), size_ + piece.size()));
            size_ = 0;
        }
        bytes.remove_prefix(end + 1);
        if (!goOn)
            return Stop::Paused;
    }
    return Stop::End;
}

} // namespace Board
