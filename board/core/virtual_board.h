#pragma once
// The virtual board: a PC parallel port (data, status and control registers) wired to an
// 8255 as the real circuit is. Thread-safe: the socket server drives it from its thread,
// the window reads snapshots from the GUI thread. No Qt, no sockets.
//
// Connector wiring:
//   pins 2-9   D0-D7        -> 8255 D0-D7
//   pin 1      nStrobe      -> /WR   (pin low when control bit 0 is 1)
//   pin 16     nInit        -> A1    (pin = control bit 2)
//   pin 17     nSelectIn    -> A0    (pin = NOT control bit 3)
//   pin 14     nAutoFd      -> /RD   (pin low when control bit 1 is 1)
//   /CS tied low, RESET from the board (Reset button, RESET request)
//   control bit 5 set: the PC stops driving pins 2-9 and its data register reads them
//
// Who drives D0-D7: the PC while bit 5 is 0; the 8255 while /RD is low and A1 A0 is not 11;
// nobody otherwise, and they float high (0xFF). Both at once is a bus conflict, which the
// log warns of; the PC's byte wins. /RD with A1 A0 = 11 drives nothing and is logged too.
//
// Status lines (pins 10, 11, 12, 13, 15) are not wired and float high; BUSY (pin 11) reads
// inverted and the unused bits 0-2 read 1, so the status register reads StatusIdle.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_clock.h"
#include "board_log.h"
#include "port_layout.h"
#include "ppi8255.h"

namespace Board {

// The same port the PC side writes.
inline constexpr std::uint16_t DataPort = Wire::DataPort;
inline constexpr std::uint16_t StatusPort = Wire::StatusPort;
inline constexpr std::uint16_t ControlPort = Wire::ControlPort;
inline constexpr std::uint8_t StatusIdle = 0x7F;

// Who puts the levels on D0-D7.
enum class DataDriver : std::uint8_t {
    Pc,     // control bit 5 is 0
    Chip,   // the 8255, reading: /RD low, A1 A0 not 11, bit 5 at 1
    Nobody, // the lines float high
    Both,   // a bus conflict: the PC's byte wins
};

// Connector pin levels derived from the port registers and what the 8255 drives.
struct ConnectorLines {
    std::uint8_t data = 0; // pins 2-9: their levels, whoever drives them
    bool pin1 = true;      // /WR
    bool pin16 = false;    // A1
    bool pin17 = true;     // A0
    bool pin14 = true;     // /RD
    DataDriver dataDriver = DataDriver::Pc;
    friend bool operator==(const ConnectorLines&, const ConnectorLines&) = default;
};

// A log line with its words, for readers that want whole snapshots (tests, benchmarks).
struct LogEntry {
    std::int64_t nanoseconds = 0; // the board's clock
    std::string text;             // Spanish, e.g. "PORTB ← 0x55", "PC3 ← 1", "lectura de PORTB: 0xFF"
    bool warning = false;         // e.g. a write caused by releasing a strobe left asserted, a bus conflict
};

// Every line the board drives, the 8255 or the parts outside leave on its pins, at one moment.
// A port pin's level counts both sides (the 8255's outputs win); driven: by either.
struct BoardLines {
    ConnectorLines connector;
    std::array<PortPins, 3> ports; // 8255 ports A, B, C
    friend bool operator==(const BoardLines&, const BoardLines&) = default;
};

// Something wired to the board's lines (a bench part, a capture): told of every change.
class LineListener {
public:
    virtual ~LineListener() = default;
    // Called under the board's lock after every change, with the time on the board's clock
    // (the base of LogLine). Must be quick and must not call the board.
    virtual void LinesChanged(const BoardLines& lines, std::int64_t nanoseconds) = 0;
};

// Something that shows the board (its window): told that the version moved, so it need not
// poll for it.
class ChangeWatcher {
public:
    virtual ~ChangeWatcher() = default;
    // Called under the board's lock, on the thread that made the change. Must be quick and
    // must not call the board.
    virtual void BoardChanged() = 0;
};

// What parts outside the board (the bench's switches, buttons, keypad, ADC) drive on the
// 8255's port pins. Called under the board's lock: must be quick and must not call the board.
class PinDriver {
public:
    virtual ~PinDriver() = default;
    // What the outside drives on each port at `nanoseconds`, given what the 8255 drives there
    // (its own outputs alone: a keypad's columns follow its rows).
    virtual std::array<PortPins, 3> Inputs(const std::array<PortPins, 3>& chip, std::int64_t nanoseconds) = 0;
    // When the outside next changes on its own (a press ending, a conversion done).
    virtual std::optional<std::int64_t> NextChange() const = 0;
    // Makes the outside's own changes due up to `nanoseconds`.
    virtual void AdvanceTo(std::int64_t nanoseconds) = 0;
};

// What the board's window shows for one 8255 port pin.
struct PinView {
    bool level = true;   // the pin's logic level, whoever drives it
    bool output = false; // driven by the 8255 (else an input: floating high unless a part drives it)
    std::string role;    // "PA0".."PC7", or the handshake role in modes 1 and 2 ("/OBFA", "/ACKA", "INTRA", ...)
};

struct Snapshot {
    std::uint64_t version = 0; // grows with every change; the window redraws when it moves
    std::uint8_t dataRegister = 0;
    std::uint8_t controlRegister = 0;
    std::uint8_t statusRegister = 0;
    ConnectorLines lines;
    std::uint8_t modeWord = 0x9B;          // the 8255's last mode word
    std::array<std::uint8_t, 3> latches{}; // output latches A, B, C
    // Ports A and B in a mode 1 input: the byte their input latch holds (what /STB took).
    std::array<std::optional<std::uint8_t>, 2> inputLatches{};
    // ports A, B, C; index = bit. PinView initialises itself; a "{}" here crashes clang 14.
    std::array<std::array<PinView, 8>, 3> pins;
    std::string modeText;      // the mode word in words, e.g. "modo 0: A, B y C salidas"
    std::vector<LogEntry> log; // oldest first, bounded
    // Entries the board has made since it started; the first one in log is number
    // logCount - log.size().
    std::uint64_t logCount = 0;
    // The typed lines behind log, kept so a snapshot taken again reuses their storage.
    std::vector<LogLine> logLines;
};

// Where a reader that keeps its own copy of the log left off: how many entries it has
// already taken.
struct Seen {
    std::uint64_t log = 0;
};

// What such a reader (the board's window) gets on each look: the board as in a Snapshot
// whose log stays empty, and only the log lines added after `Seen`. Everything in it keeps
// its storage from one look to the next, so a look allocates nothing once it has grown.
struct Changes {
    Snapshot state;           // log empty; its count tells what to ask next
    std::vector<LogLine> log; // the new log lines, oldest first
    // True when the board's bounded log dropped some of what came after `Seen` before this
    // look: what was taken before does not join on to what is new.
    bool logGap = false;
};

// The bound of what the board keeps, so a board left running holds a fixed amount of memory.
inline constexpr std::size_t LogCapacity = 1000;

class VirtualBoard {
public:
    // Every time the board stamps comes from `clock`.
    explicit VirtualBoard(ClockPtr clock = SteadyClock());
    ~VirtualBoard();
    VirtualBoard(const VirtualBoard&) = delete;
    VirtualBoard& operator=(const VirtualBoard&) = delete;

    // Writes the low byte of value; a write to StatusPort is ignored. ports outside
    // 0x378-0x37A are the caller's to refuse.
    void Out(std::uint16_t port, std::uint8_t value);
    // Control reads back the last byte written, data too while control bit 5 is 0; with bit
    // 5 at 1 data reads the levels on D0-D7. Status reads the status lines.
    std::uint8_t In(std::uint16_t port) const;
    // Pulses the 8255's RESET input.
    void Reset();
    // The same for a bench put on the board: a new circuit is built with the power off, so
    // it never starts against the outputs a previous program left. The log says why.
    void ResetForNewBench();
    // The client driving the board has gone. A strobe it left asserted is written by the
    // next release, which the log then marks as a warning; a strobe held by a driver still
    // there, however long (a slow hold), is a plain write.
    void DriverLeft();

    // listener is told the lines as they are now, then every change, until removed.
    void AddListener(std::shared_ptr<LineListener> listener);
    void RemoveListener(const LineListener* listener);
    BoardLines Lines() const;
    // watcher is told of every change of the version, until removed.
    void AddWatcher(std::shared_ptr<ChangeWatcher> watcher);
    void RemoveWatcher(const ChangeWatcher* watcher);
    // Something shown with the board changed beside it (a bench put on or taken off): the
    // version moves and the watchers are told.
    void Touch();

    // What drives the 8255's inputs from outside; nullptr for nothing. The pins follow at once.
    void SetPinDriver(std::shared_ptr<PinDriver> driver);
    // The outside changed (a SET, a PRESS, the mouse): the pins follow now.
    void InputsChanged();
    // Brings the board up to now: the outside's own changes since the last access applied
    // at their own times, in order. Every Out, In, Reset and State does this first.
    void CatchUp();
    // When the outside next changes on its own, on the board's clock; a server wakes then.
    std::optional<std::int64_t> NextChange() const;
    // The board's clock, for whatever is wired to it (a bench, a capture, the window).
    const ClockPtr& Clock() const { return clock_; }

    // What STATE answers; cheap, no copy of the log.
    struct Registers {
        std::uint8_t modeWord = 0x9B;
        std::array<std::uint8_t, 3> latches{};
    };
    Registers ChipRegisters() const;

    // Cheap: only the counter, for polling.
    std::uint64_t Version() const;
    // The whole board, log included.
    Snapshot State() const;
    // The same into a caller's Snapshot, reusing its storage: once the log is full and the
    // snapshot has taken it, the copy allocates nothing and holds the lock only to copy.
    void State(Snapshot& into) const;
    // Only what came after `seen`, for a reader that keeps its own copy; the lock is held
    // for the new lines alone.
    void State(Changes& into, Seen seen) const;
    // The same, and `alongside` called under the lock after the copy: what a listener said of
    // the same changes (a bench's warnings) is taken at the same moment, so each of them has
    // its write among the lines and none of the lines is missing its words. It must be quick
    // and must not call the board.
    void State(Changes& into, Seen seen, const std::function<void()>& alongside) const;

private:
    void CopyState(Snapshot& into) const;
    void PulseReset(LogKind kind);
    // Under the lock: the outside's timed changes due now.
    void CatchUpLocked() const;
    void Notify(std::int64_t now);

    struct Impl;
    const ClockPtr clock_;
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

} // namespace Board
