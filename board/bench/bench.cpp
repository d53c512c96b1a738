#include "bench.h"

namespace Board {
namespace {

std::unique_ptr<BenchPart> MakePart(const PeripheralSpec& peripheral, std::int64_t powerUp)
{
    return std::visit(
        [&](const auto& setup) -> std::unique_ptr<BenchPart> {
            using Setup = std::decay_t<decltype(setup)>;
            if constexpr (std::is_same_v<Setup, LedsSpec>)
                return std::make_unique<Leds>(peripheral.name, setup);
            else if constexpr (std::is_same_v<Setup, SevenSegmentSpec>)
                return std::make_unique<SevenSegment>(peripheral.name, setup);
            else if constexpr (std::is_same_v<Setup, LcdSpec>)
                return std::make_unique<Lcd>(peripheral.name, setup, powerUp);
            else if constexpr (std::is_same_v<Setup, MotorSpec>)
                return std::make_unique<Motor>(peripheral.name, setup);
            else if constexpr (std::is_same_v<Setup, DacSpec>)
                return std::make_unique<Dac>(peripheral.name, setup, powerUp);
            else if constexpr (std::is_same_v<Setup, SwitchesSpec>)
                return std::make_unique<Switches>(peripheral.name, setup);
            else if constexpr (std::is_same_v<Setup, ButtonsSpec>)
                return std::make_unique<Buttons>(peripheral.name, setup);
            else if constexpr (std::is_same_v<Setup, KeypadSpec>)
                return std::make_unique<Keypad>(peripheral.name, setup);
            else
                return std::make_unique<Adc>(peripheral.name, setup);
        },
        peripheral.part);
}

PartState StateOf(const BenchPart& part, std::int64_t now)
{
    if (const auto* leds = dynamic_cast<const Leds*>(&part))
        return leds->State();
    if (const auto* display = dynamic_cast<const SevenSegment*>(&part))
        return display->State(now);
    if (const auto* lcd = dynamic_cast<const Lcd*>(&part))
        return lcd->State(now);
    if (const auto* motor = dynamic_cast<const Motor*>(&part))
        return motor->State();
    if (const auto* dac = dynamic_cast<const Dac*>(&part))
        return dac->State();
    if (const auto* switches = dynamic_cast<const Switches*>(&part))
        return switches->State();
    if (const auto* buttons = dynamic_cast<const Buttons*>(&part))
        return buttons->State();
    if (const auto* keypad = dynamic_cast<const Keypad*>(&part))
        return keypad->State();
    return static_cast<const Adc&>(part).State();
}

bool SamePorts(const BenchPorts& a, const BenchPorts& b)
{
    for (std::size_t p = 0; p < a.size(); ++p)
        if (a[p].level != b[p].level || a[p].driven != b[p].driven)
            return false;
    return true;
}

} // namespace

Bench::Bench(BenchSpec setup, ClockPtr clock) : spec_(std::move(setup)), clock_(std::move(clock))
{
    const std::int64_t powerUp = clock_->Now();
    parts_.reserve(spec_.peripherals.size());
    for (const auto& peripheral : spec_.peripherals)
        parts_.push_back(MakePart(peripheral, powerUp));
}

Bench::~Bench() = default;

std::vector<std::string> Bench::Names() const
{
    std::vector<std::string> names;
    for (const auto& peripheral : spec_.peripherals)
        names.push_back(peripheral.name);
    return names;
}

void Bench::LinesChanged(const BoardLines& lines, std::int64_t nanoseconds)
{
    BenchPorts ports;
    for (std::size_t p = 0; p < ports.size(); ++p)
        ports[p] = {lines.ports[p].level, lines.ports[p].driven};
    Apply(ports, nanoseconds);
}

void Bench::Apply(const BenchPorts& ports, std::int64_t nanoseconds)
{
    std::lock_guard lock(mutex_);
    // Most changes of the board's lines are the connector's alone (a byte on the data lines,
    // /WR falling); the parts see only the ports, and react to nothing else.
    if (seen_ && SamePorts(*seen_, ports))
        return;
    seen_ = ports;
    for (const auto& part : parts_)
        part->Update(ports, nanoseconds, log_);
}

bool Bench::Show(std::string_view name, std::string& out, std::int64_t now) const
{
    std::lock_guard lock(mutex_);
    for (const auto& part : parts_) {
        if (part->Name() == name) {
            part->Show(out, now);
            return true;
        }
    }
    return false;
}

std::vector<PartView> Bench::Look(std::int64_t now) const
{
    std::vector<PartView> views;
    views.reserve(parts_.size());
    std::lock_guard lock(mutex_);
    for (const auto& part : parts_)
        views.push_back({part->Name(), StateOf(*part, now)});
    return views;
}

std::uint64_t Bench::Warnings(std::uint64_t seen, std::vector<BenchWarning>& into) const
{
    std::lock_guard lock(mutex_);
    return log_.Since(seen, into);
}

bool Bench::Set(std::string_view, std::string_view, std::string& why)
{
    why = "unknown peripheral";
    return false;
}

bool Bench::Press(std::string_view, std::string_view, std::optional<int>, std::string& why)
{
    why = "unknown peripheral";
    return false;
}

bool Bench::Toggle(std::string_view, std::size_t)
{
    return false;
}

bool Bench::Hold(std::string_view, std::size_t, bool)
{
    return false;
}

bool Bench::SetVolts(std::string_view, double)
{
    return false;
}

void Bench::OnInputsChanged(std::function<void()> tell)
{
    std::lock_guard lock(tellMutex_);
    tell_ = std::move(tell);
}

void Bench::TellBoard()
{
    std::lock_guard lock(tellMutex_);
    if (tell_)
        tell_();
}

std::shared_ptr<Bench> LoadBench(const std::string& path, ClockPtr clock)
{
    return std::make_shared<Bench>(LoadBenchFile(path), std::move(clock));
}

} // namespace Board
