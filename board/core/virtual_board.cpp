#include "virtual_board.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>

#include "ppi8255.h"

namespace Board {

namespace {

constexpr std::uint8_t StrobeBit = PpiBus::ControlBit::Strobe;        // pin 1 inverted
constexpr std::uint8_t InitBit = PpiBus::ControlBit::Init;            // pin 16 direct
constexpr std::uint8_t SelectInBit = PpiBus::ControlBit::SelectIn;    // pin 17 inverted
constexpr std::uint8_t DirectionBit = PpiBus::ControlBit::Direction;  // 1 = the PC does not drive the data lines

std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A line of text in a fixed buffer: building a log line allocates nothing.
class Line {
public:
    Line& operator<<(std::string_view text)
    {
        const std::size_t room = buffer_.size() - size_;
        const std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.data() + size_, text.data(), n);
        size_ += n;
        return *this;
    }
    Line& operator<<(char c)
    {
        if (size_ < buffer_.size())
            buffer_[size_++] = c;
        return *this;
    }
    Line& Digit(unsigned n) { return *this << static_cast<char>('0' + n % 10); }
    Line& Hex(std::uint8_t value)
    {
        static constexpr char Digits[] = "0123456789ABCDEF";
        return *this << "0x" << Digits[value >> 4] << Digits[value & 0x0F];
    }
    const char* Data() const { return buffer_.data(); }
    std::size_t Size() const { return size_; }
    std::string Text() const { return std::string(buffer_.data(), size_); }

private:
    std::array<char, LogTextCapacity> buffer_{};
    std::size_t size_ = 0;
};

// One item of a direction list: a port or a group of port C pins.
struct Item {
    const char* name;
    bool input;
    bool plural;  // several pins, as "PC4-PC5"
};

// "A y C salidas, B entrada": outputs first, then inputs, each joined in Spanish.
void AppendDirections(Line& line, const Item* items, std::size_t count)
{
    bool first = true;
    for (const bool input : {false, true}) {
        std::size_t matching = 0;
        bool plural = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i].input == input) {
                ++matching;
                plural = plural || items[i].plural;
            }
        }
        if (matching == 0)
            continue;
        if (!first)
            line << ", ";
        first = false;
        std::size_t written = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i].input != input)
                continue;
            if (written > 0)
                line << (written + 1 == matching ? " y " : ", ");
            line << items[i].name;
            ++written;
        }
        plural = plural || matching > 1;
        line << (input ? (plural ? " entradas" : " entrada") : (plural ? " salidas" : " salida"));
    }
}

void AppendModeWord(Line& line, std::uint8_t modeWord)
{
    const ModeWordFields f = DecodeModeWord(modeWord);
    if (f.groupA == Mode::Mode0 && f.groupB == Mode::Mode0) {
        line << "modo 0: ";
        if (f.portCUpperInput == f.portCLowerInput) {
            const Item items[] = {{"A", f.portAInput, false},
                                  {"B", f.portBInput, false},
                                  {"C", f.portCUpperInput, false}};
            AppendDirections(line, items, 3);
        } else {
            const Item items[] = {{"A", f.portAInput, false},
                                  {"B", f.portBInput, false},
                                  {"C alta", f.portCUpperInput, false},
                                  {"C baja", f.portCLowerInput, false}};
            AppendDirections(line, items, 4);
        }
        return;
    }

    line << "grupo A modo ";
    line.Digit(static_cast<unsigned>(f.groupA)) << ": ";
    switch (f.groupA) {
    case Mode::Mode0: {
        const Item items[] = {{"A", f.portAInput, false}, {"C alta", f.portCUpperInput, false}};
        AppendDirections(line, items, 2);
        break;
    }
    case Mode::Mode1: {
        // The two upper pins the handshake leaves free stay I/O of port C upper.
        const Item items[] = {{"A", f.portAInput, false},
                              {f.portAInput ? "PC6-PC7" : "PC4-PC5", f.portCUpperInput, true}};
        AppendDirections(line, items, 2);
        break;
    }
    case Mode::Mode2:
        line << "A bidireccional";
        break;
    }

    // PC3 belongs to group A's handshake whenever group A is not in mode 0.
    const bool pc3Free = f.groupA == Mode::Mode0;
    line << "; grupo B modo ";
    line.Digit(static_cast<unsigned>(f.groupB)) << ": ";
    if (f.groupB == Mode::Mode0) {
        const Item items[] = {{"B", f.portBInput, false},
                              {pc3Free ? "C baja" : "PC0-PC2", f.portCLowerInput, !pc3Free}};
        AppendDirections(line, items, 2);
    } else if (pc3Free) {
        const Item items[] = {{"B", f.portBInput, false}, {"PC3", f.portCLowerInput, false}};
        AppendDirections(line, items, 2);
    } else {
        const Item items[] = {{"B", f.portBInput, false}};
        AppendDirections(line, items, 1);
    }
}

const char* InteName(Inte inte)
{
    switch (inte) {
    case Inte::A: return "INTE A";
    case Inte::B: return "INTE B";
    case Inte::One: return "INTE 1";
    case Inte::Two: return "INTE 2";
    case Inte::None: break;
    }
    return "";
}

// The decoded text of a byte the 8255 took, read from the chip just after it took it.
void AppendWrite(Line& line, const Ppi8255& chip, const Ppi8255::Write& write)
{
    switch (write.target) {
    case Register::PortA:
    case Register::PortB: {
        const auto port = static_cast<Port>(write.target);
        line << RegisterName(write.target) << " ← ";
        line.Hex(write.data);
        const bool handshake = port == Port::A ? !chip.ObfAPin() : !chip.ObfBPin();
        if (handshake)
            line << (port == Port::A ? " (/OBFA ← 0)" : " (/OBFB ← 0)");
        else if (chip.DrivenPins(port) == 0)
            line << (port == Port::A ? " (A es entrada)" : " (B es entrada)");
        break;
    }
    case Register::PortC: {
        line << "PORTC ← ";
        line.Hex(write.data);
        std::uint8_t ioOutputs = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (chip.PortCRole(bit) == PinRole::Io)
                ioOutputs = static_cast<std::uint8_t>(ioOutputs | (chip.DrivenPins(Port::C) & (1u << bit)));
        }
        if (ioOutputs == 0)
            line << " (C es entrada)";
        break;
    }
    case Register::Control: {
        if (write.data & ControlWord::ModeSet) {
            AppendModeWord(line, write.data);
            break;
        }
        const unsigned bit = (write.data & ControlWord::BsrBitMask) >> ControlWord::BsrBitShift;
        const unsigned value = write.data & ControlWord::BsrSet;
        const Inte inte = chip.InteOfBit(bit);
        if (inte != Inte::None) {
            line << InteName(inte) << " ← ";
            line.Digit(value) << " (PC";
            line.Digit(bit) << ')';
            break;
        }
        line << "PC";
        line.Digit(bit) << " ← ";
        line.Digit(value);
        const PinRole role = chip.PortCRole(bit);
        if (role != PinRole::Io)
            line << " (" << RoleName(role) << ": sin efecto en el pin)";
        else if (!(chip.DrivenPins(Port::C) & (1u << bit)))
            line << " (PC" << static_cast<char>('0' + bit) << " es entrada)";
        break;
    }
    }
}

// A fixed ring of slots, filled once and then overwritten oldest first. Slots are numbered
// by the count of all ever written, so a reader can ask for what came after its last look.
template <typename T>
class Ring {
public:
    explicit Ring(std::size_t capacity) : slots_(capacity) {}
    T& Next()
    {
        T& slot = slots_[next_];
        next_ = next_ + 1 == slots_.size() ? 0 : next_ + 1;
        ++written_;
        return slot;
    }
    std::uint64_t Written() const { return written_; }
    std::size_t Held() const { return written_ < slots_.size() ? static_cast<std::size_t>(written_) : slots_.size(); }

    // The slots numbered `from` on that are still held, oldest first, as at most two
    // contiguous runs. `gap` tells that some after `from` were already overwritten; a `from`
    // past the newest is a reader out of step, given everything held.
    struct Runs {
        const T* first = nullptr;
        std::size_t firstSize = 0;
        const T* second = nullptr;
        std::size_t secondSize = 0;
        bool gap = false;
        std::size_t Size() const { return firstSize + secondSize; }
    };
    Runs Since(std::uint64_t from) const
    {
        const std::uint64_t oldest = written_ - Held();
        Runs runs;
        runs.gap = from < oldest || from > written_;
        const std::size_t count =
            runs.gap ? Held() : static_cast<std::size_t>(written_ - from);
        // next_ is one past the newest; the run starts count slots before it.
        const std::size_t start = (next_ + slots_.size() - count) % slots_.size();
        const std::size_t tail = slots_.size() - start;
        runs.first = slots_.data() + start;
        runs.firstSize = count < tail ? count : tail;
        runs.second = slots_.data();
        runs.secondSize = count - runs.firstSize;
        return runs;
    }

private:
    std::vector<T> slots_;
    std::size_t next_ = 0;
    std::uint64_t written_ = 0;
};

// Copies trivially copyable slots to the end of out; reuses its storage.
template <typename T>
void Append(std::vector<T>& out, const typename Ring<T>::Runs& runs)
{
    out.insert(out.end(), runs.first, runs.first + runs.firstSize);
    out.insert(out.end(), runs.second, runs.second + runs.secondSize);
}

} // namespace

struct VirtualBoard::Impl {
    Impl() : trace(TraceCapacity), log(LogCapacity) {}

    ConnectorLines Lines() const
    {
        ConnectorLines lines;
        lines.data = (control & DirectionBit) ? std::uint8_t{0xFF} : data;
        lines.pin1 = !(control & StrobeBit);
        lines.pin16 = (control & InitBit) != 0;
        lines.pin17 = !(control & SelectInBit);
        return lines;
    }

    void AddLog(std::int64_t now, const Line& line, bool warning)
    {
        LogLine& entry = log.Next();
        entry.nanoseconds = now;
        entry.warning = warning;
        entry.size = static_cast<std::uint8_t>(line.Size());
        std::memcpy(entry.text.data(), line.Data(), line.Size());
    }

    // Drives the 8255's bus pins from the connector and logs a byte it takes.
    void DriveChip(std::int64_t now)
    {
        const ConnectorLines lines = Lines();
        const bool wasLow = !chip.Bus().write;
        const auto write = chip.SetBus({lines.data, lines.pin16, lines.pin17, lines.pin1});
        if (!wasLow && !lines.pin1)
            strobeLowSince = now;
        if (write) {
            const bool stale = strobeOrphaned || now - strobeLowSince > StaleStrobeNanoseconds;
            strobeOrphaned = false;
            Line line;
            AppendWrite(line, chip, *write);
            if (stale)
                line << " · escrito al liberar un /WR que había quedado activo";
            AddLog(now, line, stale);
        } else if (lines.pin1) {
            strobeOrphaned = false;
        }
        BusSample& sample = trace.Next();
        sample.nanoseconds = now;
        sample.lines = lines;
    }

    BoardLines AllLines() const
    {
        BoardLines all;
        all.connector = Lines();
        for (std::size_t p = 0; p < all.ports.size(); ++p) {
            const auto port = static_cast<Port>(p);
            all.ports[p] = {chip.Pins(port), chip.DrivenPins(port)};
        }
        return all;
    }

    void TellListeners(std::int64_t now) const
    {
        if (listeners.empty())
            return;
        const BoardLines all = AllLines();
        for (const auto& listener : listeners)
            listener->LinesChanged(all, now);
    }

    std::uint8_t data = 0;
    std::uint8_t control = 0;
    Ppi8255 chip;
    std::vector<std::shared_ptr<LineListener>> listeners;
    std::int64_t strobeLowSince = 0;
    bool strobeOrphaned = false;
    std::atomic<std::uint64_t> version{0};
    Ring<BusSample> trace;
    Ring<LogLine> log;
};

VirtualBoard::VirtualBoard() : impl_(std::make_unique<Impl>()) {}
VirtualBoard::~VirtualBoard() = default;

void VirtualBoard::Out(std::uint16_t port, std::uint8_t value)
{
    if (port != DataPort && port != ControlPort)
        return;
    std::lock_guard lock(mutex_);
    (port == DataPort ? impl_->data : impl_->control) = value;
    const std::int64_t now = NowNanoseconds();
    impl_->DriveChip(now);
    impl_->TellListeners(now);
    impl_->version.fetch_add(1, std::memory_order_release);
}

std::uint8_t VirtualBoard::In(std::uint16_t port) const
{
    if (port == StatusPort)
        return StatusIdle;
    std::lock_guard lock(mutex_);
    if (port == DataPort)
        return impl_->data;
    if (port == ControlPort)
        return impl_->control;
    return 0xFF;
}

void VirtualBoard::Reset()
{
    std::lock_guard lock(mutex_);
    impl_->chip.SetReset(true);
    impl_->chip.SetReset(false);
    Line line;
    line << "RESET";
    const std::int64_t now = NowNanoseconds();
    impl_->AddLog(now, line, false);
    impl_->TellListeners(now);
    impl_->version.fetch_add(1, std::memory_order_release);
}

void VirtualBoard::DriverLeft()
{
    std::lock_guard lock(mutex_);
    if (!impl_->chip.Bus().write)
        impl_->strobeOrphaned = true;
}

VirtualBoard::Registers VirtualBoard::ChipRegisters() const
{
    std::lock_guard lock(mutex_);
    const Ppi8255& chip = impl_->chip;
    return {chip.ModeWord(), {chip.Latch(Port::A), chip.Latch(Port::B), chip.Latch(Port::C)}};
}

void VirtualBoard::AddListener(std::shared_ptr<LineListener> listener)
{
    std::lock_guard lock(mutex_);
    listener->LinesChanged(impl_->AllLines(), NowNanoseconds());
    impl_->listeners.push_back(std::move(listener));
}

void VirtualBoard::RemoveListener(const LineListener* listener)
{
    std::lock_guard lock(mutex_);
    std::erase_if(impl_->listeners, [&](const auto& kept) { return kept.get() == listener; });
}

BoardLines VirtualBoard::Lines() const
{
    std::lock_guard lock(mutex_);
    return impl_->AllLines();
}

std::uint64_t VirtualBoard::Version() const
{
    return impl_->version.load(std::memory_order_acquire);
}

// Everything but the trace and the log, which the callers copy their own way.
void VirtualBoard::CopyState(Snapshot& s) const
{
    const Ppi8255& chip = impl_->chip;
    s.version = impl_->version.load(std::memory_order_relaxed);
    s.dataRegister = impl_->data;
    s.controlRegister = impl_->control;
    s.statusRegister = StatusIdle;
    s.lines = impl_->Lines();
    s.modeWord = chip.ModeWord();
    for (int p = 0; p < 3; ++p) {
        const auto port = static_cast<Port>(p);
        s.latches[p] = chip.Latch(port);
        const std::uint8_t levels = chip.Pins(port);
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
    Line mode;
    AppendModeWord(mode, chip.ModeWord());
    s.modeText.assign(mode.Data(), mode.Size());
    s.traceCount = impl_->trace.Written();
    s.logCount = impl_->log.Written();
}

Snapshot VirtualBoard::State() const
{
    // Room for a full trace and log made before the lock, so the lock covers the copy alone.
    Snapshot s;
    s.trace.reserve(TraceCapacity);
    s.log.resize(LogCapacity);
    for (LogEntry& entry : s.log)
        entry.text.reserve(LogTextCapacity);
    State(s);
    return s;
}

void VirtualBoard::State(Snapshot& into) const
{
    into.modeText.reserve(LogTextCapacity);
    std::lock_guard lock(mutex_);
    CopyState(into);
    into.trace.clear();
    Append(into.trace, impl_->trace.Since(0));
    const auto runs = impl_->log.Since(0);
    // resize keeps the entries already there; each string gets room for any line once, so
    // a snapshot taken again and again stops allocating once the log is full.
    into.log.resize(runs.Size());
    std::size_t i = 0;
    for (const auto& [first, size] : {std::pair{runs.first, runs.firstSize}, std::pair{runs.second, runs.secondSize}}) {
        for (const LogLine* line = first; line != first + size; ++line, ++i) {
            LogEntry& entry = into.log[i];
            entry.text.reserve(LogTextCapacity);
            entry.nanoseconds = line->nanoseconds;
            entry.text.assign(line->text.data(), line->size);
            entry.warning = line->warning;
        }
    }
}

void VirtualBoard::State(Changes& into, Seen seen) const
{
    into.trace.clear();
    into.log.clear();
    into.state.modeText.reserve(LogTextCapacity);
    std::lock_guard lock(mutex_);
    CopyState(into.state);
    const auto trace = impl_->trace.Since(seen.trace);
    const auto log = impl_->log.Since(seen.log);
    into.traceGap = trace.gap;
    into.logGap = log.gap;
    Append(into.trace, trace);
    Append(into.log, log);
}

} // namespace Board
