#include "seven_segment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace Board {
namespace {

using namespace Segment;

// More changes than this in one brightness window are dropped from its start.
constexpr std::size_t MaxSelectionChanges = 8192;

struct ShapeName {
    std::uint8_t segments;
    char character;
};

constexpr std::array<ShapeName, 20> Shapes = {{
    {A | B | C | D | E | F, '0'},
    {B | C, '1'},
    {A | B | D | E | G, '2'},
    {A | B | C | D | G, '3'},
    {B | C | F | G, '4'},
    {A | C | D | F | G, '5'},
    {A | C | D | E | F | G, '6'},
    {A | B | C, '7'},
    {A | B | C | F, '7'}, // the 7 with a hook
    {A | B | C | D | E | F | G, '8'},
    {A | B | C | D | F | G, '9'},
    {A | B | C | F | G, '9'}, // the 9 without its tail
    {A | B | C | E | F | G, 'A'},
    {C | D | E | F | G, 'b'},
    {A | D | E | F, 'C'},
    {B | C | D | E | G, 'd'},
    {A | D | E | F | G, 'E'},
    {A | E | F | G, 'F'},
    {G, '-'},
    {0, ' '},
}};

// The 4511's shapes: 6 and 9 without tails, 10-15 blanked.
constexpr std::array<std::uint8_t, 10> DecoderShapes = {
    A | B | C | D | E | F,
    B | C,
    A | B | D | E | G,
    A | B | C | D | G,
    B | C | F | G,
    A | C | D | F | G,
    C | D | E | F | G,
    A | B | C,
    A | B | C | D | E | F | G,
    A | B | C | F | G,
};

bool Selected(const BenchPorts& ports, BenchPin pin, DigitSelect select)
{
    const BenchPort& port = ports[pin.port];
    const auto mask = static_cast<std::uint8_t>(1u << pin.bit);
    if ((port.driven & mask) == 0)
        return false; // an undriven select line gives no current either way
    return ((port.level & mask) != 0) == (select == DigitSelect::High);
}

} // namespace

std::uint8_t Cd4511Segments(unsigned code)
{
    return code < DecoderShapes.size() ? DecoderShapes[code] : 0;
}

char ShapeCharacter(std::uint8_t segments)
{
    segments &= Shape;
    for (const auto& shape : Shapes)
        if (shape.segments == segments)
            return shape.character;
    return '?';
}

SevenSegment::SevenSegment(std::string name, const SevenSegmentSetup& setup)
    : BenchPart(std::move(name)), setup_(setup), digits_(setup.DigitCount()), selections_(setup.digits.size())
{
    if (!setup_.Multiplexed())
        for (auto& digit : digits_)
            digit.brightness = 1.0;
    // An undriven 4511 input reads 1: code 15, dark.
    if (setup_.Bcd())
        for (auto& digit : digits_)
            digit.code = 15;
}

std::uint8_t SevenSegment::SegmentsNow(const BenchPorts& ports) const
{
    std::uint8_t lit = 0;
    for (std::size_t i = 0; i < setup_.segments.size(); ++i) {
        const BenchPin pin = setup_.segments[i];
        const BenchPort& port = ports[pin.port];
        const auto mask = static_cast<std::uint8_t>(1u << pin.bit);
        if ((port.driven & mask) == 0)
            continue;
        const bool high = (port.level & mask) != 0;
        if (high == (setup_.common == CommonPole::Cathode))
            lit = static_cast<std::uint8_t>(lit | (1u << i));
    }
    return lit;
}

void SevenSegment::Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog&)
{
    if (setup_.Bcd()) {
        for (std::size_t d = 0; d < digits_.size(); ++d) {
            const auto code = static_cast<int>(ReadPins(ports, setup_.bcd[d], Undriven::High));
            digits_[d].code = code;
            digits_[d].segments = Cd4511Segments(static_cast<unsigned>(code));
        }
        return;
    }
    const std::uint8_t lit = SegmentsNow(ports);
    if (!setup_.Multiplexed()) {
        digits_[0].segments = lit;
        return;
    }
    for (std::size_t d = 0; d < digits_.size(); ++d) {
        const bool selected = Selected(ports, setup_.digits[d], setup_.select);
        Selection& selection = selections_[d];
        if (selected != selection.selected) {
            selection.selected = selected;
            selection.changes.emplace_back(nanoseconds, selected);
            // Keep one change from before the longest window, to know the level at its start.
            while (selection.changes.size() > MaxSelectionChanges ||
                   (selection.changes.size() > 1 &&
                    selection.changes[1].first <= nanoseconds - BrightnessWindowNanoseconds))
                selection.changes.pop_front();
        }
        if (selected) {
            digits_[d].segments = lit;
            digits_[d].everSelected = true;
        }
    }
}

double SevenSegment::DutyCycle(std::size_t digit, std::int64_t now, std::int64_t window) const
{
    if (!setup_.Multiplexed())
        return 1.0;
    const auto& changes = selections_[digit].changes;
    const std::int64_t start = now - window;
    std::int64_t on = 0;
    // Level and time of the piece under way, walking the changes forwards.
    bool level = changes.empty() ? selections_[digit].selected : !changes.front().second;
    std::int64_t from = start;
    for (const auto& [time, selected] : changes) {
        if (time > now)
            break;
        if (time > from) {
            if (level)
                on += time - from;
            from = time;
        }
        level = selected;
    }
    if (level && now > from)
        on += now - from;
    return window > 0 ? std::clamp(static_cast<double>(on) / static_cast<double>(window), 0.0, 1.0) : 0.0;
}

SevenSegmentState SevenSegment::State(std::int64_t now) const
{
    SevenSegmentState state;
    state.common = setup_.common;
    state.multiplexed = setup_.Multiplexed();
    state.bcd = setup_.Bcd();
    state.digits = digits_;
    if (state.multiplexed)
        for (std::size_t d = 0; d < state.digits.size(); ++d)
            state.digits[d].brightness = DutyCycle(d, now, PersistenceNanoseconds);
    return state;
}

void SevenSegment::Show(std::string& out, std::int64_t now) const
{
    out.append("7seg \"");
    for (const DigitState& digit : digits_) {
        if (setup_.Multiplexed() && !digit.everSelected) {
            out.push_back(' ');
            continue;
        }
        // A 4511 shows only digits: its tail-less 6 reads as the 6 it is.
        if (setup_.Bcd())
            out.push_back(digit.code >= 0 && digit.code <= 9 ? static_cast<char>('0' + digit.code) : ' ');
        else
            out.push_back(ShapeCharacter(digit.segments));
        if (digit.segments & Dp)
            out.push_back('.');
    }
    out.push_back('"');
    if (setup_.Multiplexed()) {
        out.append(" brillo=");
        for (std::size_t d = 0; d < digits_.size(); ++d) {
            if (d > 0)
                out.push_back(',');
            const double percent = std::round(100.0 * DutyCycle(d, now, BrightnessWindowNanoseconds));
            char text[8];
            const auto end = std::to_chars(text, text + sizeof text, static_cast<int>(percent)).ptr;
            out.append(text, end);
        }
    }
}

} // namespace Board
