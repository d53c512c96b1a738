#include "ppi8255.h"

namespace Board {

namespace {

constexpr std::uint8_t Bit(unsigned n)
{
    return static_cast<std::uint8_t>(1u << n);
}

} // namespace

ModeWordFields DecodeModeWord(std::uint8_t modeWord)
{
    using namespace ControlWord;
    ModeWordFields f;
    switch ((modeWord & GroupAModeMask) >> GroupAModeShift) {
    case 0: f.groupA = Mode::Mode0; break;
    case 1: f.groupA = Mode::Mode1; break;
    default: f.groupA = Mode::Mode2; break;
    }
    f.groupB = (modeWord & GroupBMode1) ? Mode::Mode1 : Mode::Mode0;
    f.portAInput = (modeWord & PortAInput) != 0;
    f.portBInput = (modeWord & PortBInput) != 0;
    f.portCUpperInput = (modeWord & PortCUpperInput) != 0;
    f.portCLowerInput = (modeWord & PortCLowerInput) != 0;
    return f;
}

Ppi8255::Ppi8255()
{
    LoadModeWord(ControlWord::ResetModeWord);
    for (int p = 0; p < 3; ++p)
        reported_[p] = PinsOf(static_cast<Port>(p));
}

std::optional<Ppi8255::Write> Ppi8255::SetBus(const BusPins& pins)
{
    const bool wasLow = !bus_.write;
    const bool readWasLow = !bus_.read;
    bus_ = pins;
    std::optional<Write> write;
    if (!reset_ && wasLow && pins.write) {
        const Register target = Addressed();
        TakeWrite(target, pins.data);
        write = Write{target, pins.data};
    }
    if (!reset_ && !readWasLow && !pins.read)
        ReadFalls(Addressed());
    if (!reset_ && readWasLow && pins.read)
        ReadRises(Addressed());
    // INTR follows /WR and /RD too, so any bus change may move a pin.
    Settle();
    return write;
}

void Ppi8255::SetReset(bool level)
{
    reset_ = level;
    if (level)
        LoadModeWord(ControlWord::ResetModeWord);
    Settle();
}

void Ppi8255::SetInputPins(Port port, std::uint8_t levels, std::uint8_t driven)
{
    PortPins& outside = outside_[static_cast<int>(port)];
    const std::uint8_t before = outside.level;
    outside = {static_cast<std::uint8_t>(levels | ~driven), driven};
    if (port == Port::C)
        HandshakeEdges(before, outside.level);
    Settle();
}

// /STB and /ACK are port C inputs; their edges set the handshake flip-flops.
void Ppi8255::HandshakeEdges(std::uint8_t before, std::uint8_t after)
{
    const auto fell = static_cast<std::uint8_t>(before & ~after);
    const auto rose = static_cast<std::uint8_t>(~before & after);
    for (unsigned bit = 0; bit < 8; ++bit) {
        const bool falling = fell & Bit(bit);
        const bool rising = rose & Bit(bit);
        switch (PortCRole(bit)) {
        case PinRole::StbA:
            if (falling)
                ibfA_ = true;
            if (rising && ibfA_)
                strobedA_ = true;
            break;
        case PinRole::StbB:
            if (falling)
                ibfB_ = true;
            if (rising && ibfB_)
                strobedB_ = true;
            break;
        case PinRole::AckA:
            if (falling)
                obfA_ = true; // the peripheral took the byte
            break;
        case PinRole::AckB:
            if (falling)
                obfB_ = true;
            break;
        default: break;
        }
    }
}

void Ppi8255::ReadFalls(Register target)
{
    if (target == Register::PortA && GroupAInputHandshake())
        strobedA_ = false;
    if (target == Register::PortB && GroupBInputHandshake())
        strobedB_ = false;
}

void Ppi8255::ReadRises(Register target)
{
    if (target == Register::PortA && GroupAInputHandshake())
        ibfA_ = false;
    if (target == Register::PortB && GroupBInputHandshake())
        ibfB_ = false;
}

// The input latch is transparent while /STB is low.
void Ppi8255::Settle()
{
    if (PinLowAs(PinRole::StbA, 4))
        inputLatch_[0] = Levels(Port::A);
    if (PinLowAs(PinRole::StbB, 2))
        inputLatch_[1] = Levels(Port::B);
    ReportPinChanges();
}

void Ppi8255::ReportPinChanges()
{
    for (int p = 0; p < 3; ++p) {
        const auto port = static_cast<Port>(p);
        const PortPins now = PinsOf(port);
        if (now == reported_[p])
            continue;
        reported_[p] = now;
        if (pinsChanged_)
            pinsChanged_(port, now);
    }
}

void Ppi8255::TakeWrite(Register target, std::uint8_t data)
{
    switch (target) {
    case Register::PortA:
        latch_[0] = data;
        if (GroupAOutputHandshake())
            obfA_ = false; // output buffer full
        break;
    case Register::PortB:
        latch_[1] = data;
        if (GroupBOutputHandshake())
            obfB_ = false;
        break;
    case Register::PortC:
        latch_[2] = data;
        break;
    case Register::Control:
        if (data & ControlWord::ModeSet)
            LoadModeWord(data);
        else
            BitSetReset(data);
        break;
    }
}

void Ppi8255::LoadModeWord(std::uint8_t word)
{
    // A mode word clears every latch, input latches too, and the handshake flip-flops.
    modeWord_ = word;
    fields_ = DecodeModeWord(word);
    latch_[0] = latch_[1] = latch_[2] = 0;
    inputLatch_[0] = inputLatch_[1] = 0;
    obfA_ = obfB_ = true;
    ibfA_ = ibfB_ = false;
    strobedA_ = strobedB_ = false;
    inteA_ = inteB_ = inte1_ = inte2_ = false;
}

void Ppi8255::BitSetReset(std::uint8_t word)
{
    const unsigned bit = (word & ControlWord::BsrBitMask) >> ControlWord::BsrBitShift;
    const bool set = (word & ControlWord::BsrSet) != 0;
    latch_[2] = static_cast<std::uint8_t>(set ? (latch_[2] | Bit(bit)) : (latch_[2] & ~Bit(bit)));
    switch (InteOfBit(bit)) {
    case Inte::A: inteA_ = set; break;
    case Inte::B: inteB_ = set; break;
    case Inte::One: inte1_ = set; break;
    case Inte::Two: inte2_ = set; break;
    case Inte::None: break;
    }
}

bool Ppi8255::GroupAOutputHandshake() const
{
    return fields_.groupA == Mode::Mode2 || (fields_.groupA == Mode::Mode1 && !fields_.portAInput);
}

bool Ppi8255::GroupBOutputHandshake() const
{
    return fields_.groupB == Mode::Mode1 && !fields_.portBInput;
}

bool Ppi8255::GroupAInputHandshake() const
{
    return fields_.groupA == Mode::Mode2 || (fields_.groupA == Mode::Mode1 && fields_.portAInput);
}

bool Ppi8255::GroupBInputHandshake() const
{
    return fields_.groupB == Mode::Mode1 && fields_.portBInput;
}

Register Ppi8255::Addressed() const
{
    return static_cast<Register>((bus_.a1 ? 2 : 0) | (bus_.a0 ? 1 : 0));
}

bool Ppi8255::WritePendingTo(Register target) const
{
    return !reset_ && !bus_.write && Addressed() == target;
}

bool Ppi8255::OutsideHigh(unsigned bit) const
{
    return (outside_[2].level & Bit(bit)) != 0;
}

bool Ppi8255::PinLowAs(PinRole role, unsigned bit) const
{
    return PortCRole(bit) == role && !OutsideHigh(bit);
}

// INTR of an output handshake is high while /ACK, /OBF and INTE are all high and falls with
// /WR; the input side's request is set by /STB and cleared by /RD.
bool Ppi8255::IntrA() const
{
    const bool outputReady = obfA_ && !PinLowAs(PinRole::AckA, 6) && !WritePendingTo(Register::PortA);
    switch (fields_.groupA) {
    case Mode::Mode1: return inteA_ && (fields_.portAInput ? strobedA_ : outputReady);
    case Mode::Mode2: return (inte1_ && outputReady) || (inte2_ && strobedA_);
    case Mode::Mode0: break;
    }
    return false;
}

bool Ppi8255::IntrB() const
{
    if (fields_.groupB != Mode::Mode1)
        return false;
    if (fields_.portBInput)
        return inteB_ && strobedB_;
    return inteB_ && obfB_ && !PinLowAs(PinRole::AckB, 2) && !WritePendingTo(Register::PortB);
}

PinRole Ppi8255::PortCRole(unsigned bit) const
{
    if (bit >= 3) {
        switch (fields_.groupA) {
        case Mode::Mode0: break;
        case Mode::Mode1:
            if (bit == 3)
                return PinRole::IntrA;
            if (!fields_.portAInput) {
                if (bit == 7) return PinRole::ObfA;
                if (bit == 6) return PinRole::AckA;
            } else {
                if (bit == 5) return PinRole::IbfA;
                if (bit == 4) return PinRole::StbA;
            }
            break;
        case Mode::Mode2:
            switch (bit) {
            case 7: return PinRole::ObfA;
            case 6: return PinRole::AckA;
            case 5: return PinRole::IbfA;
            case 4: return PinRole::StbA;
            default: return PinRole::IntrA;
            }
        }
        return PinRole::Io;
    }
    if (fields_.groupB == Mode::Mode1) {
        switch (bit) {
        case 2: return fields_.portBInput ? PinRole::StbB : PinRole::AckB;
        case 1: return fields_.portBInput ? PinRole::IbfB : PinRole::ObfB;
        default: return PinRole::IntrB;
        }
    }
    return PinRole::Io;
}

Inte Ppi8255::InteOfBit(unsigned bit) const
{
    switch (fields_.groupA) {
    case Mode::Mode0: break;
    case Mode::Mode1:
        if (bit == (fields_.portAInput ? 4u : 6u))
            return Inte::A;
        break;
    case Mode::Mode2:
        if (bit == 6) return Inte::One;
        if (bit == 4) return Inte::Two;
        break;
    }
    if (fields_.groupB == Mode::Mode1 && bit == 2)
        return Inte::B;
    return Inte::None;
}

bool Ppi8255::InteFlag(Inte which) const
{
    switch (which) {
    case Inte::A: return inteA_;
    case Inte::B: return inteB_;
    case Inte::One: return inte1_;
    case Inte::Two: return inte2_;
    case Inte::None: break;
    }
    return false;
}

std::uint8_t Ppi8255::DrivenPins(Port port) const
{
    switch (port) {
    case Port::A:
        // In mode 2 port A drives only while /ACKA is low.
        if (fields_.groupA == Mode::Mode2)
            return PinLowAs(PinRole::AckA, 6) ? 0xFF : 0x00;
        return fields_.portAInput ? 0x00 : 0xFF;
    case Port::B:
        return fields_.portBInput ? 0x00 : 0xFF;
    case Port::C: {
        std::uint8_t driven = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            bool output = false;
            switch (PortCRole(bit)) {
            case PinRole::Io:
                output = bit >= 4 ? !fields_.portCUpperInput : !fields_.portCLowerInput;
                break;
            case PinRole::ObfA:
            case PinRole::IbfA:
            case PinRole::IntrA:
            case PinRole::ObfB:
            case PinRole::IbfB:
            case PinRole::IntrB:
                output = true;
                break;
            case PinRole::AckA:
            case PinRole::StbA:
            case PinRole::AckB:
            case PinRole::StbB:
                break;
            }
            if (output)
                driven |= Bit(bit);
        }
        return driven;
    }
    }
    return 0;
}

std::uint8_t Ppi8255::Pins(Port port) const
{
    const std::uint8_t driven = DrivenPins(port);
    // TTL inputs float high.
    if (port != Port::C)
        return static_cast<std::uint8_t>((latch_[static_cast<int>(port)] & driven) | ~driven);

    std::uint8_t levels = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        bool high = true;
        switch (PortCRole(bit)) {
        case PinRole::Io: high = !(driven & Bit(bit)) || (latch_[2] & Bit(bit)); break;
        case PinRole::ObfA: high = obfA_; break;
        case PinRole::ObfB: high = obfB_; break;
        case PinRole::IbfA: high = ibfA_; break;
        case PinRole::IbfB: high = ibfB_; break;
        case PinRole::IntrA: high = IntrA(); break;
        case PinRole::IntrB: high = IntrB(); break;
        case PinRole::AckA:
        case PinRole::StbA:
        case PinRole::AckB:
        case PinRole::StbB: break;
        }
        if (high)
            levels |= Bit(bit);
    }
    return levels;
}

std::uint8_t Ppi8255::Levels(Port port) const
{
    const std::uint8_t chip = DrivenPins(port);
    const PortPins& outside = outside_[static_cast<int>(port)];
    return static_cast<std::uint8_t>((Pins(port) & chip) | (outside.level & ~chip));
}

std::uint8_t Ppi8255::Conflicts(Port port) const
{
    const PortPins& outside = outside_[static_cast<int>(port)];
    return static_cast<std::uint8_t>(DrivenPins(port) & outside.driven & (Pins(port) ^ outside.level));
}

std::optional<std::uint8_t> Ppi8255::Read(Register reg) const
{
    switch (reg) {
    case Register::PortA:
        if (GroupAInputHandshake())
            return inputLatch_[0];
        return fields_.portAInput ? Levels(Port::A) : latch_[0];
    case Register::PortB:
        if (GroupBInputHandshake())
            return inputLatch_[1];
        return fields_.portBInput ? Levels(Port::B) : latch_[1];
    case Register::PortC: {
        // The status word: each /STB and /ACK place reads its INTE flip-flop.
        std::uint8_t word = Levels(Port::C);
        for (unsigned bit = 0; bit < 8; ++bit) {
            switch (PortCRole(bit)) {
            case PinRole::StbA:
            case PinRole::AckA:
            case PinRole::StbB:
            case PinRole::AckB:
                word = static_cast<std::uint8_t>(word & ~Bit(bit));
                if (InteFlag(InteOfBit(bit)))
                    word |= Bit(bit);
                break;
            default: break;
            }
        }
        return word;
    }
    case Register::Control: break;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> Ppi8255::DataOut() const
{
    if (reset_ || bus_.read)
        return std::nullopt;
    return Read(Addressed());
}

const char* RoleName(PinRole role)
{
    switch (role) {
    case PinRole::Io: return "";
    case PinRole::ObfA: return "/OBFA";
    case PinRole::AckA: return "/ACKA";
    case PinRole::IbfA: return "IBFA";
    case PinRole::StbA: return "/STBA";
    case PinRole::IntrA: return "INTRA";
    case PinRole::ObfB: return "/OBFB";
    case PinRole::AckB: return "/ACKB";
    case PinRole::IbfB: return "IBFB";
    case PinRole::StbB: return "/STBB";
    case PinRole::IntrB: return "INTRB";
    }
    return "";
}

} // namespace Board
