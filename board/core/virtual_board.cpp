#include "virtual_board.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "ring.h"
#include "write_text.h"

namespace Board {

namespace {

constexpr std::uint8_t StrobeBit = Wire::ControlBit::Strobe;       // pin 1 inverted
constexpr std::uint8_t AutoFdBit = Wire::ControlBit::AutoFd;       // pin 14 inverted
constexpr std::uint8_t InitBit = Wire::ControlBit::Init;           // pin 16 direct
constexpr std::uint8_t SelectInBit = Wire::ControlBit::SelectIn;   // pin 17 inverted
constexpr std::uint8_t DirectionBit = Wire::ControlBit::Direction; // 1 = the PC does not drive the data lines

// Pulled up: lines nobody drives read 1.
constexpr std::uint8_t Floating = 0xFF;

// Lets go of the one of `all` held at `one`.
template <class T>
void EraseHeld(std::vector<std::shared_ptr<T>>& all, const T* one)
{
    all.erase(std::remove_if(all.begin(), all.end(), [one](const auto& held) { return held.get() == one; }), all.end());
}

} // namespace

struct VirtualBoard::Impl {
    Impl() : log(LogCapacity)
    {
        lines.connector = Connector();
        RefreshPorts();
        notified = lines;
    }

    // The port pins with both sides counted: what the 8255 drives wins, the outside's level
    // where it does not.
    void RefreshPorts()
    {
        for (int p = 0; p < 3; ++p) {
            const auto port = static_cast<Port>(p);
            lines.ports[p] = {chip.Levels(port), static_cast<std::uint8_t>(chip.DrivenPins(port) | chip.InputPins(port).driven)};
        }
    }

    // The lines as they are now told, then the outside's answer to them, until the two agree
    // (a keypad's columns follow the rows the 8255 drives; an ADC's fin follows its inicio).
    void Settle(std::int64_t now)
    {
        for (int round = 0; round < MaxSettleRounds; ++round) {
            RefreshPorts();
            Notify(now);
            if (!outside)
                return;
            std::array<PortPins, 3> own;
            for (int p = 0; p < 3; ++p)
                own[p] = chip.PinsOf(static_cast<Port>(p));
            // Most accesses move neither the 8255's outputs nor the pins (a read, a byte on
            // the data lines): what the outside drives then is what it drove.
            if (!askAgain && own == askedOwn && lines.ports == askedPorts)
                return;
            askAgain = false;
            askedOwn = own;
            askedPorts = lines.ports;
            const std::array<PortPins, 3> inputs = outside->Inputs(own, now);
            const auto next = outside->NextChange();
            nextChange.store(next.value_or(NoChange), std::memory_order_release);
            if (inputs == applied)
                return;
            applied = inputs;
            // A and B before C: a byte is on its port before the /STB that latches it moves.
            for (int p = 0; p < 3; ++p)
                chip.SetInputPins(static_cast<Port>(p), inputs[p].level, inputs[p].driven);
        }
        RefreshPorts();
        Notify(now);
        const auto next = outside->NextChange();
        nextChange.store(next.value_or(NoChange), std::memory_order_release);
    }

    // The outside's own changes due by `now`, each at its time. True when any came.
    bool CatchUp(std::int64_t now)
    {
        bool any = false;
        while (outside) {
            // As the outside last said, whenever it was asked what it drives: every change
            // of its timing (a press, a conversion started, one ended) comes with one.
            const std::int64_t next = nextChange.load(std::memory_order_relaxed);
            if (next == NoChange || next > now)
                break;
            outside->AdvanceTo(next);
            askAgain = true;
            Settle(next);
            any = true;
        }
        return any;
    }

    bool PcDrives() const { return !(control & DirectionBit); }

    // The pins the control register sets, with D0-D7 as the PC leaves them.
    ConnectorLines PcSide() const
    {
        ConnectorLines c;
        c.data = PcDrives() ? data : Floating;
        c.dataDriver = PcDrives() ? DataDriver::Pc : DataDriver::Nobody;
        c.pin1 = !(control & StrobeBit);
        c.pin14 = !(control & AutoFdBit);
        c.pin16 = (control & InitBit) != 0;
        c.pin17 = !(control & SelectInBit);
        return c;
    }

    // The connector as it is now: the PC's side, then what the 8255 drives while it reads.
    ConnectorLines Connector() const
    {
        ConnectorLines c = PcSide();
        if (const auto out = chip.DataOut()) {
            if (PcDrives()) {
                c.dataDriver = DataDriver::Both;
            } else {
                c.data = *out;
                c.dataDriver = DataDriver::Chip;
            }
        }
        return c;
    }

    void AddLog(std::int64_t now, LogKind kind, Register target, std::uint8_t value, bool warning)
    {
        LogLine& entry = log.Next();
        entry.nanoseconds = now;
        entry.kind = kind;
        entry.target = target;
        entry.data = value;
        entry.modeWord = chip.ModeWord();
        entry.warning = warning;
    }

    // Drives the 8255's bus pins from the connector and logs a byte it takes, a read it
    // answers, and two bus drivers or a read of the control register.
    void DriveChip(std::int64_t now)
    {
        const ConnectorLines pc = PcSide();
        const bool readWasLow = !chip.Bus().read;
        const ConnectorLines before = lines.connector;
        const Register addressed = static_cast<Register>((pc.pin16 ? 2 : 0) | (pc.pin17 ? 1 : 0));
        const auto held = chip.DataOut();
        const auto write = chip.SetBus({pc.data, pc.pin16, pc.pin17, pc.pin1, pc.pin14});
        if (write) {
            AddLog(now, LogKind::Write, write->target, write->data, strobeOrphaned);
            strobeOrphaned = false;
        } else if (pc.pin1) {
            strobeOrphaned = false;
        }
        const ConnectorLines after = Connector();
        if (!chip.InReset()) {
            if (!readWasLow && !pc.pin14 && addressed == Register::Control)
                AddLog(now, LogKind::ControlRead, Register::Control, Floating, true);
            // The byte the PC read is the one the 8255 held up to /RD's rising edge.
            if (readWasLow && pc.pin14 && addressed != Register::Control)
                AddLog(now, LogKind::Read, addressed, held.value_or(Floating), false);
            if (after.dataDriver == DataDriver::Both && before.dataDriver != DataDriver::Both)
                AddLog(now, LogKind::Conflict, addressed, data, true);
        }
        lines.connector = after;
    }

    // Tells the listeners when a line moved since they were last told.
    void Notify(std::int64_t now)
    {
        if (lines == notified)
            return;
        notified = lines;
        for (const auto& listener : listeners)
            listener->LinesChanged(lines, now);
    }

    // The version moves with every change, and whoever shows the board is told.
    void Changed()
    {
        version.fetch_add(1, std::memory_order_release);
        for (const auto& watcher : watchers)
            watcher->BoardChanged();
    }

    std::uint8_t data = 0;
    std::uint8_t control = 0;
    Ppi8255 chip;
    bool strobeOrphaned = false;
    std::atomic<std::uint64_t> version{0};
    Ring<LogLine> log;
    BoardLines lines;    // as they are now
    BoardLines notified; // as the listeners were last told
    std::vector<std::shared_ptr<LineListener>> listeners;
    std::vector<std::shared_ptr<ChangeWatcher>> watchers;
    std::shared_ptr<PinDriver> outside;
    std::array<PortPins, 3> applied{}; // what the outside was last found driving
    // What the outside was last asked with; askAgain when it changed on its own or was told to.
    std::array<PortPins, 3> askedOwn{};
    std::array<PortPins, 3> askedPorts{};
    bool askAgain = true;
    // The outside's next change of its own, readable without the lock; NoChange for none.
    static constexpr std::int64_t NoChange = INT64_MAX;
    std::atomic<std::int64_t> nextChange{NoChange};
    // A part whose drive follows the lines settles in a round or two; this bounds a loop
    // through pins wired back on themselves.
    static constexpr int MaxSettleRounds = 8;
};

VirtualBoard::VirtualBoard(ClockPtr clock) : clock_(std::move(clock)), impl_(std::make_unique<Impl>()) {}
VirtualBoard::~VirtualBoard() = default;

void VirtualBoard::Out(std::uint16_t port, std::uint8_t value)
{
    if (port != DataPort && port != ControlPort)
        return;
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_->Now();
    impl_->CatchUp(now);
    (port == DataPort ? impl_->data : impl_->control) = value;
    impl_->DriveChip(now);
    impl_->Settle(now);
    impl_->Changed();
}

std::uint8_t VirtualBoard::In(std::uint16_t port) const
{
    if (port == StatusPort)
        return StatusIdle;
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    if (port == DataPort)
        return impl_->PcDrives() ? impl_->data : impl_->Connector().data;
    if (port == ControlPort)
        return impl_->control;
    return 0xFF;
}

void VirtualBoard::Reset()
{
    PulseReset(LogKind::Reset);
}

void VirtualBoard::ResetForNewBench()
{
    PulseReset(LogKind::BenchReset);
}

void VirtualBoard::PulseReset(LogKind kind)
{
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_->Now();
    impl_->CatchUp(now);
    impl_->chip.SetReset(true);
    impl_->chip.SetReset(false);
    impl_->AddLog(now, kind, Register::Control, ControlWord::ResetModeWord, false);
    impl_->lines.connector = impl_->Connector();
    impl_->Settle(now);
    impl_->Changed();
}

void VirtualBoard::DriverLeft()
{
    std::lock_guard lock(mutex_);
    if (!impl_->chip.Bus().write)
        impl_->strobeOrphaned = true;
}

void VirtualBoard::AddListener(std::shared_ptr<LineListener> listener)
{
    std::lock_guard lock(mutex_);
    listener->LinesChanged(impl_->lines, clock_->Now());
    impl_->listeners.push_back(std::move(listener));
}

void VirtualBoard::RemoveListener(const LineListener* listener)
{
    std::lock_guard lock(mutex_);
    EraseHeld(impl_->listeners, listener);
}

void VirtualBoard::SetPinDriver(std::shared_ptr<PinDriver> driver)
{
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_->Now();
    impl_->CatchUp(now);
    impl_->outside = std::move(driver);
    impl_->askAgain = true;
    impl_->nextChange.store(Impl::NoChange, std::memory_order_release);
    if (!impl_->outside) {
        impl_->applied = {};
        for (int p = 0; p < 3; ++p)
            impl_->chip.SetInputPins(static_cast<Port>(p), 0xFF, 0);
    }
    impl_->Settle(now);
    impl_->Changed();
}

void VirtualBoard::InputsChanged()
{
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_->Now();
    impl_->CatchUp(now);
    impl_->askAgain = true;
    impl_->Settle(now);
    impl_->Changed();
}

void VirtualBoard::CatchUp()
{
    std::lock_guard lock(mutex_);
    CatchUpLocked();
}

void VirtualBoard::CatchUpLocked() const
{
    if (impl_->CatchUp(clock_->Now()))
        impl_->Changed();
}

std::optional<std::int64_t> VirtualBoard::NextChange() const
{
    const std::int64_t next = impl_->nextChange.load(std::memory_order_acquire);
    if (next == Impl::NoChange)
        return std::nullopt;
    return next;
}

void VirtualBoard::AddWatcher(std::shared_ptr<ChangeWatcher> watcher)
{
    std::lock_guard lock(mutex_);
    impl_->watchers.push_back(std::move(watcher));
}

void VirtualBoard::RemoveWatcher(const ChangeWatcher* watcher)
{
    std::lock_guard lock(mutex_);
    EraseHeld(impl_->watchers, watcher);
}

void VirtualBoard::Touch()
{
    std::lock_guard lock(mutex_);
    impl_->Changed();
}

BoardLines VirtualBoard::Lines() const
{
    std::lock_guard lock(mutex_);
    return impl_->lines;
}

VirtualBoard::Registers VirtualBoard::ChipRegisters() const
{
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    const Ppi8255& chip = impl_->chip;
    return {chip.ModeWord(), {chip.Latch(Port::A), chip.Latch(Port::B), chip.Latch(Port::C)}};
}

std::uint64_t VirtualBoard::Version() const
{
    return impl_->version.load(std::memory_order_acquire);
}

// Everything but the log, which the callers copy their own way.
void VirtualBoard::CopyState(Snapshot& s) const
{
    const Ppi8255& chip = impl_->chip;
    s.version = impl_->version.load(std::memory_order_relaxed);
    s.dataRegister = impl_->data;
    s.controlRegister = impl_->control;
    s.statusRegister = StatusIdle;
    s.lines = impl_->Connector();
    s.modeWord = chip.ModeWord();
    const ModeWordFields fields = chip.Fields();
    const bool strobedIn[2] = {fields.groupA == Mode::Mode1 && fields.portAInput,
                               fields.groupB == Mode::Mode1 && fields.portBInput};
    for (int p = 0; p < 2; ++p) {
        const auto port = static_cast<Port>(p);
        s.inputLatches[p] = strobedIn[p] ? std::optional<std::uint8_t>(chip.InputLatch(port)) : std::nullopt;
    }
    for (int p = 0; p < 3; ++p) {
        const auto port = static_cast<Port>(p);
        s.latches[p] = chip.Latch(port);
        const std::uint8_t levels = chip.Levels(port);
        const std::uint8_t driven = chip.DrivenPins(port);
        for (unsigned bit = 0; bit < 8; ++bit) {
            PinView& pin = s.pins[p][bit];
            pin.level = (levels >> bit) & 1u;
            pin.output = (driven >> bit) & 1u;
            // Role names are short enough to stay inside the string: no allocation.
            const PinRole role = port == Port::C ? chip.PortCRole(bit) : PinRole::Io;
            if (role == PinRole::Io) {
                const char name[] = {'P', static_cast<char>('A' + p), static_cast<char>('0' + bit)};
                pin.role.assign(name, sizeof name);
            } else {
                pin.role.assign(RoleName(role));
            }
        }
    }
    TextLine mode;
    AppendModeWord(mode, chip.ModeWord());
    s.modeText.assign(mode.View());
    s.logCount = impl_->log.Written();
}

Snapshot VirtualBoard::State() const
{
    // Room for a full log made before the lock, so the lock covers the copy alone.
    Snapshot s;
    s.logLines.reserve(LogCapacity);
    s.log.resize(LogCapacity);
    for (LogEntry& entry : s.log)
        entry.text.reserve(LogTextCapacity);
    State(s);
    return s;
}

void VirtualBoard::State(Snapshot& into) const
{
    into.modeText.reserve(LogTextCapacity);
    into.logLines.reserve(LogCapacity);
    {
        std::lock_guard lock(mutex_);
        CatchUpLocked();
        CopyState(into);
        into.logLines.clear();
        Append(into.logLines, impl_->log.Since(0));
    }
    // Words are made outside the lock. resize keeps the entries already there; each string
    // gets room for any line once, so a snapshot taken again and again stops allocating once
    // the log is full.
    into.log.resize(into.logLines.size());
    for (std::size_t i = 0; i < into.logLines.size(); ++i) {
        const LogLine& line = into.logLines[i];
        LogEntry& entry = into.log[i];
        TextLine text;
        AppendLogText(text, line);
        entry.text.reserve(LogTextCapacity);
        entry.nanoseconds = line.nanoseconds;
        entry.text.assign(text.View());
        entry.warning = line.Warns();
    }
}

void VirtualBoard::State(Changes& into, Seen seen) const
{
    State(into, seen, {});
}

void VirtualBoard::State(Changes& into, Seen seen, const std::function<void()>& alongside) const
{
    into.log.clear();
    into.state.modeText.reserve(LogTextCapacity);
    std::lock_guard lock(mutex_);
    CatchUpLocked();
    CopyState(into.state);
    const auto log = impl_->log.Since(seen.log);
    into.logGap = log.gap;
    Append(into.log, log);
    if (alongside)
        alongside();
}

} // namespace Board
