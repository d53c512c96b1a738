#include "write_text.h"

#include <cstring>

#include "numbers.h"

namespace Board {

TextLine& TextLine::operator<<(std::string_view text)
{
    const std::size_t room = buffer_.size() - size_;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer_.data() + size_, text.data(), n);
    size_ += n;
    return *this;
}

TextLine& TextLine::operator<<(char c)
{
    if (size_ < buffer_.size())
        buffer_[size_++] = c;
    return *this;
}

TextLine& TextLine::Digit(unsigned n)
{
    return *this << static_cast<char>('0' + n % 10);
}

TextLine& TextLine::Hex(std::uint8_t value)
{
    const auto digits = Wire::ByteDigits(value);
    return *this << std::string_view(digits.data(), digits.size());
}

namespace {

// One item of a direction list: a port or a group of port C pins.
struct Item {
    const char* name;
    bool input;
    bool plural; // several pins, as "PC4-PC5"
};

// "A y C salidas, B entrada": outputs first, then inputs, each joined in Spanish.
void AppendDirections(TextLine& line, const Item* items, std::size_t count)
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

} // namespace

void AppendModeWord(TextLine& line, std::uint8_t modeWord)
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

namespace {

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

// A chip that has just taken modeWord: the roles and directions a byte met.
Ppi8255 ChipInMode(std::uint8_t modeWord)
{
    Ppi8255 chip;
    chip.SetBus({modeWord, true, true, false});
    chip.SetBus({modeWord, true, true, true});
    return chip;
}

// Port A or B in an output handshake: a byte written there fills the buffer, /OBF falls.
bool OutputHandshake(const ModeWordFields& f, Port port)
{
    if (port == Port::A)
        return f.groupA == Mode::Mode2 || (f.groupA == Mode::Mode1 && !f.portAInput);
    return f.groupB == Mode::Mode1 && !f.portBInput;
}

// The PC-side port bits of port C that are plain outputs in this mode.
std::uint8_t PortCOutputs(const Ppi8255& chip)
{
    std::uint8_t outputs = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (chip.PortCRole(bit) == PinRole::Io)
            outputs = static_cast<std::uint8_t>(outputs | (chip.DrivenPins(Port::C) & (1u << bit)));
    }
    return outputs;
}

void AppendWrite(TextLine& line, const LogLine& write)
{
    const Ppi8255 chip = ChipInMode(write.modeWord);
    const bool toAnInput = WritesAnInput(write);
    switch (write.target) {
    case Register::PortA:
    case Register::PortB: {
        const auto port = static_cast<Port>(write.target);
        line << RegisterName(write.target) << " ← ";
        line.Hex(write.data);
        if (OutputHandshake(chip.Fields(), port))
            line << (port == Port::A ? " (/OBFA ← 0)" : " (/OBFB ← 0)");
        else if (toAnInput)
            line << (port == Port::A ? " (A es entrada)" : " (B es entrada)");
        break;
    }
    case Register::PortC:
        line << "PORTC ← ";
        line.Hex(write.data);
        if (toAnInput)
            line << " (C es entrada)";
        break;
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
        else if (toAnInput)
            line << " (PC" << static_cast<char>('0' + bit) << " es entrada)";
        break;
    }
    }
}

// Port A or B in an input handshake: a read gives the input latch, not the pins.
bool InputHandshake(const ModeWordFields& f, Port port)
{
    if (port == Port::A)
        return f.groupA == Mode::Mode2 || (f.groupA == Mode::Mode1 && f.portAInput);
    return f.groupB == Mode::Mode1 && f.portBInput;
}

// "lectura de PORTB: 0x5A", with what the byte is when it is not the port's pins.
void AppendRead(TextLine& line, const LogLine& read)
{
    const Ppi8255 chip = ChipInMode(read.modeWord);
    line << "lectura de " << RegisterName(read.target) << ": ";
    line.Hex(read.data);
    if (read.target == Register::PortC) {
        bool handshake = false;
        for (unsigned bit = 0; bit < 8; ++bit)
            handshake = handshake || chip.PortCRole(bit) != PinRole::Io;
        if (handshake)
            line << " (palabra de estado)";
        return;
    }
    const auto port = static_cast<Port>(read.target);
    if (InputHandshake(chip.Fields(), port))
        line << " (latch de entrada)";
    else if (chip.DrivenPins(port) != 0 || OutputHandshake(chip.Fields(), port))
        line << (port == Port::A ? " (A es salida: su latch)" : " (B es salida: su latch)");
}

} // namespace

bool WritesAnInput(const LogLine& write)
{
    if (write.kind != LogKind::Write)
        return false;
    const Ppi8255 chip = ChipInMode(write.modeWord);
    switch (write.target) {
    case Register::PortA:
    case Register::PortB: {
        const auto port = static_cast<Port>(write.target);
        return !OutputHandshake(chip.Fields(), port) && chip.DrivenPins(port) == 0;
    }
    case Register::PortC:
        return PortCOutputs(chip) == 0;
    case Register::Control: {
        if (write.data & ControlWord::ModeSet)
            return false;
        const unsigned bit = (write.data & ControlWord::BsrBitMask) >> ControlWord::BsrBitShift;
        return chip.PortCRole(bit) == PinRole::Io && !(chip.DrivenPins(Port::C) & (1u << bit));
    }
    }
    return false;
}

void AppendLogText(TextLine& line, const LogLine& entry)
{
    switch (entry.kind) {
    case LogKind::Reset:
        line << "RESET";
        return;
    case LogKind::BenchReset:
        line << "banco cargado: 8255 reiniciado";
        return;
    case LogKind::Read:
        AppendRead(line, entry);
        return;
    case LogKind::Conflict:
        line << "conflicto en D0-D7: /RD activa con el PC poniendo las líneas (bit 5 de control a 0); gana "
                "el byte del PC, ";
        line.Hex(entry.data);
        return;
    case LogKind::ControlRead:
        line << "lectura de CONTROL: el 8255 no deja leerlo y nadie pone D0-D7 (0xFF)";
        return;
    case LogKind::Write:
        break;
    }
    AppendWrite(line, entry);
    if (entry.warning)
        line << " · escrito al liberar un /WR que había quedado activo";
}

std::string ModeText(std::uint8_t modeWord)
{
    TextLine line;
    AppendModeWord(line, modeWord);
    return std::string(line.View());
}

std::string LogLine::Text() const
{
    TextLine line;
    AppendLogText(line, *this);
    return std::string(line.View());
}

bool LogLine::Warns() const
{
    return warning || WritesAnInput(*this);
}

} // namespace Board
