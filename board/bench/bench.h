#pragma once
// The lab bench: the peripherals of a bench file, wired to the 8255's port pins. The board
// tells it every change of its lines; each part reads its pins by its own rule for undriven
// ones and reacts to the edges it uses. The input parts drive the 8255's pins: the board asks
// the bench what they drive (PinDriver) and when they next change on their own. Thread-safe
// on its own lock: the board calls in under its lock, SHOW and the window read from their
// threads. The bench never calls the board under its lock: a change from outside (SET,
// PRESS, the mouse) tells the board once the bench's lock is let go.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench_file.h"
#include "bench_log.h"
#include "bench_parts.h"
#include "bench_pins.h"
#include "protocol_words.h"
#include "virtual_board.h"

namespace Board {

// What a PRESS may last.
inline constexpr int MinPressMs = 1;
inline constexpr int MaxPressMs = 60'000;
static_assert(MinPressMs == Wire::MinPressMs && MaxPressMs == Wire::MaxPressMs);

struct PartView {
    std::string name;
    PartState state;
};

class Bench : public LineListener, public PinDriver {
public:
    // The parts power up now on `clock` (the board's), in their data sheets' power-on state.
    Bench(BenchSetup setup, ClockPtr clock);
    ~Bench() override;

    // As loaded; never changes.
    const BenchSetup& Setup() const { return setup_; }
    // Now on the bench's clock: the time its parts are seen at when none is given.
    std::int64_t Now() const { return clock_->Now(); }
    // The peripherals' names in the file's order.
    std::vector<std::string> Names() const;

    // The parts see the ports; the input parts also hear of each read the PC begins.
    void LinesChanged(const BoardLines& lines, std::int64_t nanoseconds) override;
    // The same from the ports alone.
    void Apply(const BenchPorts& ports, std::int64_t nanoseconds);

    // Whether any part drives pins: a bench of outputs alone need not be asked at every access.
    bool HasInputs() const { return !inputs_.empty(); }
    std::array<PortPins, 3> Inputs(const std::array<PortPins, 3>& chip, std::int64_t nanoseconds) override;
    std::optional<std::int64_t> NextChange() const override;
    void AdvanceTo(std::int64_t nanoseconds) override;

    // Appends SHOW's answer after "OK " (e.g. `motor 96 360.0`) for the part of that name, as
    // seen at `now`; false when there is none.
    bool Show(std::string_view name, std::string& out, std::int64_t now) const;
    bool Show(std::string_view name, std::string& out) const { return Show(name, out, Now()); }
    // Every part as seen at `now`, in the file's order.
    std::vector<PartView> Look(std::int64_t now) const;
    std::vector<PartView> Look() const { return Look(Now()); }

    // Warnings after the first `seen`, appended oldest first; returns how many there have
    // been in all, for the next call. The bench keeps the last BenchWarningCapacity.
    std::uint64_t Warnings(std::uint64_t seen, std::vector<BenchWarning>& into) const;

    // The world outside the PC working the input parts. Thread-safe, from any thread; each
    // tells the board afterwards (outside the bench's lock) so the 8255's pins follow at once.
    //
    // SET: interruptores takes bits as SHOW gives them (line 0 last); adc takes volts 0-vref.
    // False with why (the text after "ERR ": "unknown peripheral", or a Spanish reason) and
    // nothing changed for a bad value or a part that takes no SET.
    bool Set(std::string_view name, std::string_view value, std::string& why);
    // PRESS: holds a button (its line 0-7 or its label) or a key (its character) for ms
    // (1-60000; nullopt: 100 for a button, 1000 for a key), then releases it on the bench's clock.
    bool Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why);
    // The window's mouse: a switch toggled, a button (its line) or a key (row * 4 + column) held
    // while the mouse is down and released when it comes up, the ADC's slider. False for a name
    // or an index that is not there.
    bool Toggle(std::string_view name, std::size_t line);
    bool Hold(std::string_view name, std::size_t index, bool down);
    bool SetVolts(std::string_view name, double volts);

    // Who is told when the input parts change from outside (the board on which the bench is
    // mounted); empty for nobody. Called outside the bench's lock.
    void OnInputsChanged(std::function<void()> tell);

private:
    void NoticeRead(const ConnectorLines& connector, std::int64_t nanoseconds);

    BenchSetup setup_;
    ClockPtr clock_;
    mutable std::mutex mutex_;
    std::vector<PartPointer> parts_;
    BenchLog log_;
    std::optional<BenchPorts> seen_; // the ports the parts saw last
    bool pcReading_ = false;         // /RD as last seen
    // Pins each part drives against an 8255 output, as last found: a conflict is logged when
    // it starts.
    std::vector<std::array<std::uint8_t, BenchPortCount>> conflicts_;
    // The parts that drive pins, with their place in parts_ (for conflicts_).
    std::vector<std::pair<std::size_t, InputPart*>> inputs_;
    std::mutex tellMutex_;
    std::function<void()> tell_;

    void TellBoard();
    // Toggle's and Hold's frame: `change` (given the part as its own type) under the lock,
    // the board told before and after.
    template <class Change>
    bool ChangeInput(std::string_view name, Change change);
    // The part of that name, or nullptr with why = "unknown peripheral". Under the lock.
    const PartPointer* Find(std::string_view name, std::string& why) const;
    // "«name» es de tipo leds", for a request the part does not take.
    std::string TypeOf(std::string_view name) const;
};

// Builds a bench from a file. Throws BenchFileError.
std::shared_ptr<Bench> LoadBench(const std::string& path, ClockPtr clock);

} // namespace Board
