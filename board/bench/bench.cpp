#include "bench.h"

#include "alternative.h"

namespace Board {

PartPointer MakePart(const PeripheralSetup& peripheral, std::int64_t powerUp)
{
    return MakeAlternative<PartPointer>(peripheral.part.index(), [&](auto index) {
        using Part = typename std::variant_alternative_t<decltype(index)::value, PartPointer>::element_type;
        const auto& setup = std::get<decltype(index)::value>(peripheral.part);
        // A part with a power-on sequence (the LCD's, the DAC's output) takes the time it powers up at.
        if constexpr (std::is_constructible_v<Part, std::string, const typename Part::Setup&, std::int64_t>)
            return std::make_unique<Part>(peripheral.name, setup, powerUp);
        else
            return std::make_unique<Part>(peripheral.name, setup);
    });
}

namespace {

BenchPart& Base(const PartPointer& part)
{
    return *std::visit([](const auto& typed) -> BenchPart* { return typed.get(); }, part);
}

bool SamePorts(const BenchPorts& a, const BenchPorts& b)
{
    for (std::size_t p = 0; p < a.size(); ++p)
        if (a[p].level != b[p].level || a[p].driven != b[p].driven)
            return false;
    return true;
}

} // namespace

Bench::Bench(BenchSetup setup, ClockPtr clock) : setup_(std::move(setup)), clock_(std::move(clock))
{
    const std::int64_t powerUp = clock_->Now();
    parts_.reserve(setup_.peripherals.size());
    for (const auto& peripheral : setup_.peripherals) {
        parts_.push_back(MakePart(peripheral, powerUp));
        std::visit(
            [&](const auto& part) {
                if constexpr (std::is_base_of_v<InputPart, typename std::decay_t<decltype(part)>::element_type>)
                    inputs_.emplace_back(parts_.size() - 1, part.get());
            },
            parts_.back());
    }
    conflicts_.resize(parts_.size());
}

Bench::~Bench() = default;

std::vector<std::string> Bench::Names() const
{
    std::vector<std::string> names;
    for (const auto& peripheral : setup_.peripherals)
        names.push_back(peripheral.name);
    return names;
}

void Bench::LinesChanged(const BoardLines& lines, std::int64_t nanoseconds)
{
    BenchPorts ports;
    for (std::size_t p = 0; p < ports.size(); ++p)
        ports[p] = {lines.ports[p].level, lines.ports[p].driven};
    NoticeRead(lines.connector, nanoseconds);
    Apply(ports, nanoseconds);
}

void Bench::NoticeRead(const ConnectorLines& connector, std::int64_t nanoseconds)
{
    std::lock_guard lock(mutex_);
    const bool reading = !connector.pin14;
    const bool began = reading && !pcReading_;
    pcReading_ = reading;
    const auto address = static_cast<std::uint8_t>((connector.pin16 ? 2 : 0) | (connector.pin17 ? 1 : 0));
    // A1 A0 = 11 is the control register, which the 8255 does not let the PC read.
    if (!began || address == 3)
        return;
    for (const auto& [index, part] : inputs_)
        part->PortRead(address, nanoseconds, log_);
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
        Base(part).Update(ports, nanoseconds, log_);
}

bool Bench::Show(std::string_view name, std::string& out, std::int64_t now) const
{
    std::lock_guard lock(mutex_);
    std::string why;
    const PartPointer* part = Find(name, why);
    if (part)
        Base(*part).Show(out, now);
    return part != nullptr;
}

std::vector<PartView> Bench::Look(std::int64_t now) const
{
    std::vector<PartView> views;
    views.reserve(parts_.size());
    std::lock_guard lock(mutex_);
    for (const auto& part : parts_)
        views.push_back({Base(part).Name(), std::visit([&](const auto& typed) -> PartState { return StateOf(*typed, now); }, part)});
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
    for (const auto& [i, part] : inputs_) {
        BenchPorts drive;
        part->Drive(own, drive, nanoseconds, log_);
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
            log_.Warn(part->Name(), nanoseconds,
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
    for (const auto& [i, part] : inputs_) {
        const auto at = part->NextChange();
        if (at && (!next || *at < *next))
            next = at;
    }
    return next;
}

void Bench::AdvanceTo(std::int64_t nanoseconds)
{
    std::lock_guard lock(mutex_);
    for (const auto& [i, part] : inputs_)
        part->AdvanceTo(nanoseconds);
}

const PartPointer* Bench::Find(std::string_view name, std::string& why) const
{
    for (const auto& part : parts_)
        if (Base(part).Name() == name)
            return &part;
    why = "unknown peripheral";
    return nullptr;
}

bool Bench::Set(std::string_view name, std::string_view value, std::string& why)
{
    TellBoard(); // what was due before lands before the change
    {
        std::lock_guard lock(mutex_);
        const PartPointer* part = Find(name, why);
        if (!part)
            return false;
        const bool set = std::visit(
            [&](const auto& typed) {
                if constexpr (requires { typed->Set(value, why); })
                    return typed->Set(value, why);
                why = TypeOf(name) + ", que no se pone: sólo se ponen interruptores y adc";
                return false;
            },
            *part);
        if (!set)
            return false;
    }
    TellBoard();
    return true;
}

bool Bench::Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why)
{
    TellBoard();
    {
        std::lock_guard lock(mutex_);
        const PartPointer* part = Find(name, why);
        if (!part)
            return false;
        if (ms && (*ms < MinPressMs || *ms > MaxPressMs)) {
            why = "la pulsación dura de " + std::to_string(MinPressMs) + " a " + std::to_string(MaxPressMs) + " ms";
            return false;
        }
        const std::int64_t now = clock_->Now();
        const bool pressed = std::visit(
            [&](const auto& typed) {
                if constexpr (requires { typed->Press(key, now, ms, why); })
                    return typed->Press(key, now, ms, why);
                why = TypeOf(name) + ", que no se pulsa: sólo se pulsan pulsadores y teclados";
                return false;
            },
            *part);
        if (!pressed)
            return false;
    }
    TellBoard();
    return true;
}

template <class Change>
bool Bench::ChangeInput(std::string_view name, Change change)
{
    TellBoard();
    {
        std::lock_guard lock(mutex_);
        std::string why;
        const PartPointer* part = Find(name, why);
        if (!part || !std::visit(change, *part))
            return false;
    }
    TellBoard();
    return true;
}

bool Bench::Toggle(std::string_view name, std::size_t line)
{
    return ChangeInput(name, [&](const auto& typed) {
        if constexpr (requires { typed->Toggle(line); })
            return typed->Toggle(line);
        return false;
    });
}

bool Bench::Hold(std::string_view name, std::size_t index, bool down)
{
    return ChangeInput(name, [&](const auto& typed) {
        if constexpr (requires { typed->Hold(index, down); })
            return typed->Hold(index, down);
        return false;
    });
}

bool Bench::SetVolts(std::string_view name, double volts)
{
    std::lock_guard lock(mutex_);
    std::string why;
    const PartPointer* part = Find(name, why);
    // The input is sampled at inicio's rising edge only: the pins do not change now.
    return part && std::visit(
                       [&](const auto& typed) {
                           if constexpr (requires { typed->SetVolts(volts); })
                               return typed->SetVolts(volts);
                           return false;
                       },
                       *part);
}

std::string Bench::TypeOf(std::string_view name) const
{
    for (const auto& peripheral : setup_.peripherals)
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
