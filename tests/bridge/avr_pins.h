#pragma once
// The ATmega328P's pins as the bridge's pin map joins them to a PC's port: the AVR's port
// registers (PORTx, DDRx) read as the PC's data and control registers, and what the board's
// lines put back on its input pins (PINx). An input pin that nobody drives reads 1 only with
// its pull-up on (PORTx at 1); without it the harness reads 0, so a pull-up left off shows.

#include <array>
#include <cstdint>

#include "pin_map.h"

namespace AvrBridge {

// ATmega328P ports B, C and D in that order.
enum class AvrPort : std::uint8_t { B = 0,
                                    C = 1,
                                    D = 2 };
inline constexpr int AvrPortCount = 3;

struct PinMapLine {
    const char* name;
    int reg; // PPI_DATA, PPI_STATUS, PPI_CONTROL
    int bit;
    bool inverted;
    int db25;
    const char* chip;
    const char* arduino;
    AvrPort port;
    int avrBit;
};

#define PPI_LINE_ENTRY(name, reg, bit, inv, db25, chip, ard, port, abit) \
    PinMapLine{#name, reg, bit, inv != 0, db25, chip, ard, AvrPort::port, abit},
inline constexpr std::array PinMap{PPI_PIN_MAP(PPI_LINE_ENTRY)};
#undef PPI_LINE_ENTRY

// The AVR's own registers for its three ports, as its data space holds them.
struct AvrPorts {
    std::array<std::uint8_t, AvrPortCount> port{}; // PORTx
    std::array<std::uint8_t, AvrPortCount> ddr{};  // DDRx
    friend bool operator==(const AvrPorts&, const AvrPorts&) = default;
};

// What the PC side of the board sees from the AVR's pins.
struct PcSide {
    std::uint8_t control = 0; // bits 0-3 from the pins, bit 5 set while D0-D7 are not all outputs
    std::uint8_t data = 0;    // the levels the AVR drives on D0-D7
    friend bool operator==(const PcSide&, const PcSide&) = default;
};

inline bool Bit(std::uint8_t value, int bit) { return ((value >> bit) & 1u) != 0; }

inline bool ExternalPullUp(const PinMapLine& line) { return line.reg == PPI_CONTROL && line.bit <= 1; }

inline PcSide PcSideOf(const AvrPorts& avr)
{
    PcSide side;
    bool allDataOut = true;
    for (const PinMapLine& line : PinMap) {
        const auto p = static_cast<int>(line.port);
        const bool output = Bit(avr.ddr[p], line.avrBit);
        // An input with its pull-up reads high; without, it floats and reads low here. The
        // 10 kOhm pull-ups the wiring puts on /WR and /RD hold them high while the AVR's pins
        // float (at reset, in the boot loader).
        const bool level = Bit(avr.port[p], line.avrBit) || (!output && ExternalPullUp(line));
        const bool value = level != line.inverted;
        if (line.reg == PPI_CONTROL && value)
            side.control = static_cast<std::uint8_t>(side.control | (1u << line.bit));
        if (line.reg == PPI_DATA) {
            allDataOut = allDataOut && output;
            if (level)
                side.data = static_cast<std::uint8_t>(side.data | (1u << line.bit));
        }
    }
    if (!allDataOut)
        side.control |= 0x20;
    return side;
}

// The input pins' levels for PINx: each port's input bits from what the board puts on the
// lines (data: the levels on D0-D7, or nobody's; status: the status register), each line
// that nobody drives high only through its pull-up. Output bits are left 0: the AVR reads
// those from PORTx.
inline std::array<std::uint8_t, AvrPortCount> InputLevels(const AvrPorts& avr, std::uint8_t dataLevels,
                                                          bool dataDriven, std::uint8_t status)
{
    std::array<std::uint8_t, AvrPortCount> pins{};
    for (const PinMapLine& line : PinMap) {
        const auto p = static_cast<int>(line.port);
        if (line.reg == PPI_CONTROL || Bit(avr.ddr[p], line.avrBit))
            continue;
        const bool pulledUp = Bit(avr.port[p], line.avrBit);
        bool level;
        if (line.reg == PPI_DATA)
            level = dataDriven ? Bit(dataLevels, line.bit) : pulledUp;
        else // the status lines are not wired on the board: they float high
            level = pulledUp && (Bit(status, line.bit) != line.inverted);
        if (level)
            pins[p] = static_cast<std::uint8_t>(pins[p] | (1u << line.avrBit));
    }
    return pins;
}

} // namespace AvrBridge
