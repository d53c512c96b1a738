#include "lcd.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "lcd_rom.h"

namespace Board {
namespace {

namespace Instruction {
inline constexpr std::uint8_t Clear = 0x01;
inline constexpr std::uint8_t Home = 0x02;
inline constexpr std::uint8_t EntryMode = 0x04;
inline constexpr std::uint8_t EntryIncrement = 0x02;
inline constexpr std::uint8_t EntryShift = 0x01;
inline constexpr std::uint8_t Display = 0x08;
inline constexpr std::uint8_t DisplayOn = 0x04;
inline constexpr std::uint8_t CursorOn = 0x02;
inline constexpr std::uint8_t BlinkOn = 0x01;
inline constexpr std::uint8_t Shift = 0x10;
inline constexpr std::uint8_t ShiftDisplay = 0x08;
inline constexpr std::uint8_t ShiftRight = 0x04;
inline constexpr std::uint8_t FunctionSet = 0x20;
inline constexpr std::uint8_t EightBit = 0x10;
inline constexpr std::uint8_t TwoLines = 0x08;
inline constexpr std::uint8_t CgramAddress = 0x40;
inline constexpr std::uint8_t DdramAddress = 0x80;
} // namespace Instruction

constexpr std::uint8_t Space = 0x20;
constexpr int OneLineLength = 80;
constexpr int TwoLineLength = 40;
constexpr std::uint8_t SecondLine = 0x40;

std::string Hex(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Whole microseconds, rounded up: a wait of 0.2 µs still had to be waited.
std::string Microseconds(std::int64_t nanoseconds)
{
    return std::to_string((nanoseconds + 999) / 1000) + " µs";
}

std::string OnOff(bool on, const char* what)
{
    return std::string(what) + (on ? " encendido" : " apagado");
}

// An instruction as the data sheet names it, with its flags in words.
std::string InstructionText(std::uint8_t instruction)
{
    using namespace Instruction;
    if (instruction & DdramAddress)
        return "dirección DDRAM " + Hex(static_cast<std::uint8_t>(instruction & 0x7F));
    if (instruction & CgramAddress)
        return "dirección CGRAM " + Hex(static_cast<std::uint8_t>(instruction & 0x3F));
    if (instruction & FunctionSet)
        return std::string("función ") + (instruction & EightBit ? "8 bits" : "4 bits") + ", " +
               (instruction & TwoLines ? "2 líneas" : "1 línea") + ", " + (instruction & 0x04 ? "5x10" : "5x8") +
               " puntos";
    if (instruction & Shift)
        return std::string(instruction & ShiftDisplay ? "desplaza la pantalla" : "mueve el cursor") + " a la " +
               (instruction & ShiftRight ? "derecha" : "izquierda");
    if (instruction & Display)
        return std::string("pantalla ") + (instruction & DisplayOn ? "encendida" : "apagada") + ", " +
               OnOff(instruction & CursorOn, "cursor") + ", " + OnOff(instruction & BlinkOn, "parpadeo");
    if (instruction & EntryMode)
        return std::string("modo de entrada: ") + (instruction & EntryIncrement ? "incrementa" : "decrementa") +
               (instruction & EntryShift ? ", desplaza la pantalla" : ", sin desplazar la pantalla");
    if (instruction & Home)
        return "volver al inicio";
    if (instruction & Clear)
        return "borrar";
    return "instrucción 0x00, que no hace nada";
}

// A data byte: the character it shows, or its code where the character says little.
std::string DataText(std::uint8_t byte)
{
    if (byte >= 0x20 && byte <= 0x7D && byte != 0x5C)
        return std::string("dato '") + static_cast<char>(byte) + "'";
    const std::string_view shown = LcdShowText(byte);
    if (byte >= 0x10 && shown != " ")
        return "dato " + Hex(byte) + " '" + std::string(shown) + "'";
    return "dato " + Hex(byte);
}

} // namespace

Lcd::Lcd(std::string name, const LcdSetup& setup, std::int64_t powerUp) : BenchPart(std::move(name)), setup_(setup)
{
    state_.rows = setup.rows;
    state_.columns = setup.columns;
    // The power-on reset: display clear, 8-bit, one line, display off, increment.
    state_.ddram.fill(Space);
    busyUntil_ = powerUp + LcdTiming::PowerOnNanoseconds;
    blinkStart_ = powerUp;
}

void Lcd::Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log)
{
    const bool e = ReadPin(ports, setup_.e, Undriven::Low);
    const bool rs = ReadPin(ports, setup_.rs, Undriven::High);
    // In 4-bit wiring D0-D3 are not connected and their pull-ups read 1.
    std::uint8_t data = 0;
    if (setup_.FourBit())
        data = static_cast<std::uint8_t>(0x0F | (ReadPins(ports, setup_.data, Undriven::High) << 4));
    else
        data = static_cast<std::uint8_t>(ReadPins(ports, setup_.data, Undriven::High));

    if (started_ && e_ && !e) {
        // Taken at the levels before this change: the part latches on the edge itself.
        if (rs != rs_ || data != data_)
            log.Warn(Name(), nanoseconds,
                     "RS o los datos cambiaron en la misma escritura en que bajó E: no se respetó el "
                     "tiempo de mantenimiento; el LCD toma los valores de antes");
        if (state_.eightBit) {
            Take(rs_, data_, nanoseconds, log);
        } else if (!haveHighNibble_) {
            haveHighNibble_ = true;
            highNibble_ = static_cast<std::uint8_t>(data_ & 0xF0);
        } else {
            haveHighNibble_ = false;
            Take(rs_, static_cast<std::uint8_t>(highNibble_ | (data_ >> 4)), nanoseconds, log);
        }
    }
    started_ = true;
    e_ = e;
    rs_ = rs;
    data_ = data;
}

void Lcd::Take(bool rs, std::uint8_t byte, std::int64_t nanoseconds, BenchLog& log)
{
    if (nanoseconds < busyUntil_) {
        log.Warn(Name(), nanoseconds,
                 "ignorada, ocupada (faltaban " + Microseconds(busyUntil_ - nanoseconds) + "): " +
                     (rs ? DataText(byte) : InstructionText(byte)));
        return;
    }
    if (rs) {
        log.Note(Name(), nanoseconds,
                 DataText(byte) + " en " + (state_.addressingCgram ? "CGRAM " : "DDRAM ") +
                     Hex(state_.addressCounter));
        WriteData(byte);
        busyUntil_ = nanoseconds + LcdTiming::OtherNanoseconds;
        return;
    }
    log.Note(Name(), nanoseconds, InstructionText(byte));
    Execute(byte, nanoseconds);
}

int Lcd::LineLength() const
{
    return state_.twoLines ? TwoLineLength : OneLineLength;
}

void Lcd::MoveAddress(bool forward)
{
    std::uint8_t& ac = state_.addressCounter;
    if (state_.addressingCgram) {
        ac = static_cast<std::uint8_t>((ac + (forward ? 1 : CgramSize - 1)) % CgramSize);
        return;
    }
    if (!state_.twoLines) {
        const int next = (ac + (forward ? 1 : OneLineLength - 1)) % OneLineLength;
        ac = static_cast<std::uint8_t>(next);
        return;
    }
    // Two lines: 0x27 goes on to 0x40 and 0x67 to 0x00, and back the same way.
    int line = ac >= SecondLine ? 1 : 0;
    int offset = (ac & 0x3F) % TwoLineLength;
    if (forward) {
        if (++offset == TwoLineLength) {
            offset = 0;
            line ^= 1;
        }
    } else if (offset-- == 0) {
        offset = TwoLineLength - 1;
        line ^= 1;
    }
    ac = static_cast<std::uint8_t>(line * SecondLine + offset);
}

void Lcd::WriteData(std::uint8_t byte)
{
    if (state_.addressingCgram) {
        state_.cgram[state_.addressCounter % CgramSize] = static_cast<std::uint8_t>(byte & 0x1F);
        MoveAddress(state_.increment);
        return;
    }
    state_.ddram[state_.addressCounter % DdramSize] = byte;
    MoveAddress(state_.increment);
    if (state_.shiftOnWrite) {
        const int length = LineLength();
        state_.displayShift = (state_.displayShift + (state_.increment ? 1 : length - 1)) % length;
    }
}

void Lcd::Execute(std::uint8_t instruction, std::int64_t nanoseconds)
{
    using namespace Instruction;
    std::int64_t busy = LcdTiming::OtherNanoseconds;
    if (instruction & DdramAddress) {
        state_.addressingCgram = false;
        state_.addressCounter = static_cast<std::uint8_t>(instruction & 0x7F);
    } else if (instruction & CgramAddress) {
        state_.addressingCgram = true;
        state_.addressCounter = static_cast<std::uint8_t>(instruction & 0x3F);
    } else if (instruction & FunctionSet) {
        const bool eightBit = (instruction & EightBit) != 0;
        if (eightBit != state_.eightBit)
            haveHighNibble_ = false;
        state_.eightBit = eightBit;
        const bool twoLines = (instruction & TwoLines) != 0;
        if (twoLines != state_.twoLines) {
            state_.twoLines = twoLines;
            state_.displayShift %= LineLength();
        }
    } else if (instruction & Shift) {
        const bool right = (instruction & ShiftRight) != 0;
        if (instruction & ShiftDisplay) {
            const int length = LineLength();
            state_.displayShift = (state_.displayShift + (right ? length - 1 : 1)) % length;
        } else {
            MoveAddress(right);
        }
    } else if (instruction & Display) {
        state_.displayOn = (instruction & DisplayOn) != 0;
        state_.cursorOn = (instruction & CursorOn) != 0;
        const bool blink = (instruction & BlinkOn) != 0;
        if (blink && !state_.blinkOn)
            blinkStart_ = nanoseconds;
        state_.blinkOn = blink;
    } else if (instruction & EntryMode) {
        state_.increment = (instruction & EntryIncrement) != 0;
        state_.shiftOnWrite = (instruction & EntryShift) != 0;
    } else if (instruction & Home) {
        state_.addressingCgram = false;
        state_.addressCounter = 0;
        state_.displayShift = 0;
        busy = LcdTiming::ClearHomeNanoseconds;
    } else if (instruction & Clear) {
        state_.ddram.fill(Space);
        state_.addressingCgram = false;
        state_.addressCounter = 0;
        state_.displayShift = 0;
        state_.increment = true;
        busy = LcdTiming::ClearHomeNanoseconds;
    }
    busyUntil_ = nanoseconds + busy;
}

int Lcd::AddressAt(int row, int column) const
{
    // Rows 3 and 4 of a 4-row module go on from rows 1 and 2 of the same line.
    const int line = row % 2;
    const int start = (row / 2) * setup_.columns;
    if (!state_.twoLines) {
        if (line == 1)
            return -1; // the second line's commons are not driven in one-line mode
        return (start + column + state_.displayShift) % OneLineLength;
    }
    return line * SecondLine + (start + column + state_.displayShift) % TwoLineLength;
}

std::uint8_t Lcd::ShownCode(int row, int column) const
{
    const int address = AddressAt(row, column);
    if (!state_.displayOn || address < 0)
        return Space;
    return state_.ddram[static_cast<std::size_t>(address)];
}

LcdState Lcd::State(std::int64_t now) const
{
    LcdState state = state_;
    state.shown.assign(static_cast<std::size_t>(setup_.rows), std::vector<std::uint8_t>(static_cast<std::size_t>(setup_.columns)));
    for (int r = 0; r < setup_.rows; ++r)
        for (int c = 0; c < setup_.columns; ++c)
            state.shown[r][c] = ShownCode(r, c);
    if (!state_.addressingCgram && state_.displayOn) {
        for (int r = 0; r < setup_.rows && state.cursorRow < 0; ++r)
            for (int c = 0; c < setup_.columns; ++c)
                if (AddressAt(r, c) == state_.addressCounter) {
                    state.cursorRow = r;
                    state.cursorColumn = c;
                    break;
                }
    }
    state.blinkPhase = state_.blinkOn && ((now - blinkStart_) / LcdTiming::BlinkNanoseconds) % 2 == 0;
    return state;
}

void Lcd::Show(std::string& out, std::int64_t) const
{
    out.append("lcd");
    for (int r = 0; r < setup_.rows; ++r) {
        out.append(" \"");
        for (int c = 0; c < setup_.columns; ++c)
            out.append(LcdShowText(ShownCode(r, c)));
        out.push_back('"');
    }
}

} // namespace Board
