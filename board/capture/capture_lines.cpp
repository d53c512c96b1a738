#include "capture_lines.h"

namespace Capture {

const std::array<CaptureWire, WireCount>& Wires()
{
    static const std::array<CaptureWire, WireCount> wires = [] {
        // Names live in static storage: string literals, one per wire.
        static constexpr std::array<std::string_view, WireCount> Names = {
            "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "nWR", "nRD", "A1", "A0",
            "PA0", "PA1", "PA2", "PA3", "PA4", "PA5", "PA6", "PA7", "PB0", "PB1", "PB2", "PB3",
            "PB4", "PB5", "PB6", "PB7", "PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7"};
        std::array<CaptureWire, WireCount> table{};
        for (std::size_t i = 0; i < WireCount; ++i)
            table[i] = {i < PortBit ? std::string_view("conector") : std::string_view("ppi"), Names[i]};
        return table;
    }();
    return wires;
}

LineWord LineWordOf(const Board::BoardLines& lines)
{
    const Board::ConnectorLines& connector = lines.connector;
    LineWord word = LineWord{connector.data} << DataBit;
    word |= LineWord{connector.pin1} << WriteBit;
    word |= LineWord{connector.pin14} << ReadBit;
    word |= LineWord{connector.pin16} << A1Bit;
    word |= LineWord{connector.pin17} << A0Bit;
    for (unsigned port = 0; port < 3; ++port)
        word |= LineWord{lines.ports[port].level} << (PortBit + 8 * port);
    return word;
}

} // namespace Capture
