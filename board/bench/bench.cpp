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
    conflicts_.resize(parts_.size());
    for (std::size_t i = 0; i < spec_.peripherals.size(); ++i) {
        const auto& part = spec_.peripherals[i].part;
        if (std::holds_alternative<SwitchesSpec>(part) || std::holds_alternative<ButtonsSpec>(part) ||
            std::holds_alternative<KeypadSpec>(part) || std::holds_alternative<AdcSpec>(part))
            inputs_.push_back(i);
    }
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

std::array<PortPins, 3> Bench::Inputs(const std::array<PortPins, 3>& chip, std::int64_t nanoseconds)
{
    BenchPorts own;
    for (std::size_t p = 0; p < own.size(); ++p)
        own[p] = {chip[p].level, chip[p].driven};
    BenchPorts all;
    std::lock_guard lock(mutex_);
    for (const std::size_t i : inputs_) {
        BenchPorts drive;
        parts_[i]->Drive(own, drive, nanoseconds, log_);
        std::string pins;
        int started = 0;
        for (std::size_t p = 0; p < all.size(); ++p) {
            // Against an 8255 output the chip's level wins; said when it starts.
            const auto clash = static_cast<std::uint8_t>(drive[p].driven & own[p].driven & (drive[p].level ^ own[p].level));
            const auto begun = static_cast<std::uint8_t>(clash & ~conflicts_[i][p]);
            conflicts_[i][p] = clash;
            for (std::uint8_t bit = 0; bit < PinsPerPort; ++bit) {
                if ((begun >> bit) & 1u) {
                    pins += (pins.empty() ? "" : ", ") + PinName({static_cast<std::uint8_t>(p), bit});
                    ++started;
                }
            }
            all[p].level &= drive[p].level; // undriven bits stay 1
            all[p].driven |= drive[p].driven;
        }
        if (started > 0)
            log_.Warn(parts_[i]->Name(), nanoseconds,
                      "conflicto en " + pins +
                          (started == 1 ? ": el 8255 lo saca como salida a otro nivel; gana el 8255"
                                        : ": el 8255 los saca como salidas a otro nivel; gana el 8255"));
    }
    std::array<PortPins, 3> inputs;
    for (std::size_t p = 0; p < inputs.size(); ++p)
        inputs[p] = {static_cast<std::uint8_t>(all[p].level | ~all[p].driven), all[p].driven};
    return inputs;
}

std::optional<std::int64_t> Bench::NextChange() const
{
    std::lock_guard lock(mutex_);
    std::optional<std::int64_t> next;
    for (const std::size_t i : inputs_) {
        const auto at = parts_[i]->NextChange();
        if (at && (!next || *at < *next))
            next = at;
    }
    return next;
}

void Bench::AdvanceTo(std::int64_t nanoseconds)
{
    std::lock_guard lock(mutex_);
    for (const std::size_t i : inputs_)
        parts_[i]->AdvanceTo(nanoseconds);
}

BenchPart* Bench::Find(std::string_view name, std::string& why) const
{
    for (const auto& part : parts_)
        if (part->Name() == name)
            return part.get();
    why = "unknown peripheral";
    return nullptr;
}

bool Bench::Set(std::string_view name, std::string_view value, std::string& why)
{
    TellBoard(); // what was due before lands before the change
    {
        std::lock_guard lock(mutex_);
        BenchPart* part = Find(name, why);
        if (!part)
            return false;
        if (auto* switches = dynamic_cast<Switches*>(part)) {
            if (!switches->Set(value, why))
                return false;
        } else if (auto* adc = dynamic_cast<Adc*>(part)) {
            if (!adc->Set(value, why))
                return false;
        } else {
            why = TypeOf(name) + "; SET es para interruptores y adc";
            return false;
        }
    }
    TellBoard();
    return true;
}

bool Bench::Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why)
{
    TellBoard();
    {
        std::lock_guard lock(mutex_);
        BenchPart* part = Find(name, why);
        if (!part)
            return false;
        if (ms && (*ms < MinPressMs || *ms > MaxPressMs)) {
            why = "la pulsación dura de " + std::to_string(MinPressMs) + " a " + std::to_string(MaxPressMs) + " ms";
            return false;
        }
        const std::int64_t now = clock_->Now();
        constexpr std::int64_t NanosecondsPerMs = 1'000'000;
        if (auto* buttons = dynamic_cast<Buttons*>(part)) {
            const auto line = buttons->Line(key, why);
            if (!line)
                return false;
            buttons->Press(*line, now, ms.value_or(DefaultButtonPressMs) * NanosecondsPerMs);
        } else if (auto* keypad = dynamic_cast<Keypad*>(part)) {
            const auto index = keypad->Key(key, why);
            if (!index)
                return false;
            keypad->Press(*index, now, ms.value_or(DefaultKeyPressMs) * NanosecondsPerMs);
        } else {
            why = TypeOf(name) + "; PRESS es para pulsadores y teclado";
            return false;
        }
    }
    TellBoard();
    return true;
}

bool Bench::Toggle(std::string_view name, std::size_t line)
{
    TellBoard();
    {
        std::lock_guard lock(mutex_);
        std::string why;
        auto* switches = dynamic_cast<Switches*>(Find(name, why));
        if (!switches || !switches->Toggle(line))
            return false;
    }
    TellBoard();
    return true;
}

bool Bench::Hold(std::string_view name, std::size_t index, bool down)
{
    TellBoard();
    {
        std::lock_guard lock(mutex_);
        std::string why;
        BenchPart* part = Find(name, why);
        if (auto* buttons = dynamic_cast<Buttons*>(part)) {
            if (!buttons->Hold(index, down))
                return false;
        } else if (auto* keypad = dynamic_cast<Keypad*>(part)) {
            if (!keypad->Hold(index, down))
                return false;
        } else {
            return false;
        }
    }
    TellBoard();
    return true;
}

bool Bench::SetVolts(std::string_view name, double volts)
{
    {
        std::lock_guard lock(mutex_);
        std::string why;
        auto* adc = dynamic_cast<Adc*>(Find(name, why));
        if (!adc || !adc->SetVolts(volts))
            return false;
    }
    // The input is sampled at inicio's rising edge only: the pins do not change now.
    return true;
}

std::string Bench::TypeOf(std::string_view name) const
{
    for (const auto& peripheral : spec_.peripherals)
        if (peripheral.name == name)
            return "«" + peripheral.name + "» es de tipo " + std::string(TypeName(peripheral.part));
    return {};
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
