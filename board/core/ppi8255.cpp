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
    bus_ = pins;
    std::optional<Write> write;
    if (!reset_ && wasLow && pins.write) {
        const auto target = static_cast<Register>((pins.a1 ? 2 : 0) | (pins.a0 ? 1 : 0));
        TakeWrite(target, pins.data);
        write = Write{target, pins.data};
    }
    // INTR follows /WR too, so any bus change may move a pin.
    ReportPinChanges();
    return write;
}

void Ppi8255::SetReset(bool level)
{
    reset_ = level;
    if (level)
        LoadModeWord(ControlWord::ResetModeWord);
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
            obfA_ = false;  // output buffer full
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
    // A mode word clears every output latch and the handshake flip-flops.
    modeWord_ = word;
    fields_ = DecodeModeWord(word);
    latch_[0] = latch_[1] = latch_[2] = 0;
    obfA_ = obfB_ = true;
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

bool Ppi8255::WritePendingTo(Register target) const
{
    const auto addressed = static_cast<Register>((bus_.a1 ? 2 : 0) | (bus_.a0 ? 1 : 0));
    return !reset_ && !bus_.write && addressed == target;
}

// INTR of an output handshake rises when /ACK, /OBF and INTE are all high and falls with
// /WR; /ACK floats high here. The input side needs IBF, which never sets.
bool Ppi8255::IntrA() const
{
    const bool outputReady = obfA_ && !WritePendingTo(Register::PortA);
    switch (fields_.groupA) {
    case Mode::Mode1: return !fields_.portAInput && inteA_ && outputReady;
    case Mode::Mode2: return inte1_ && outputReady;
    case Mode::Mode0: break;
    }
    return false;
}

bool Ppi8255::IntrB() const
{
    return GroupBOutputHandshake() && inteB_ && obfB_ && !WritePendingTo(Register::PortB);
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
        // In mode 2 port A drives only while /ACKA is low, and /ACKA floats high.
        return (fields_.groupA != Mode::Mode2 && !fields_.portAInput) ? 0xFF : 0x00;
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
            case PinRole::ObfA: case PinRole::IbfA: case PinRole::IntrA:
            case PinRole::ObfB: case PinRole::IbfB: case PinRole::IntrB:
                output = true;
                break;
            case PinRole::AckA: case PinRole::StbA: case PinRole::AckB: case PinRole::StbB:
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
        case PinRole::IbfA: case PinRole::IbfB: high = false; break;
        case PinRole::IntrA: high = IntrA(); break;
        case PinRole::IntrB: high = IntrB(); break;
        case PinRole::AckA: case PinRole::StbA: case PinRole::AckB: case PinRole::StbB: break;
        }
        if (high)
            levels |= Bit(bit);
    }
    return levels;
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
