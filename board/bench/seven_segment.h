#pragma once
// Seven-segment displays, three ways of wiring them:
//   one digit            segments a-g and dp on eight pins, shown as they are now
//   multiplexed digits   the digits share the segment lines; each has a select line, and a
//                        digit shows what the segments were the last time it was selected.
//                        The eye sees each digit with the brightness of its duty cycle.
//   BCD digits           four pins per digit into a 4511 decoder: 0-9 shown, 10-15 dark
// Common cathode: a segment is lit by a 1; common anode: by a 0. An undriven segment or
// select line gives no current, so it is dark / unselected either way. An undriven 4511
// input reads 1, as the 8255's floating pins do, so an undriven digit is dark.
//
// Segment bits: bit 0 = a, 1 = b, 2 = c, 3 = d, 4 = e, 5 = f, 6 = g, 7 = dp.
//
//      a
//    f   b
//      g
//    e   c
//      d   dp

#include <cstdint>
#include <deque>
#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

namespace Segment {
inline constexpr std::uint8_t A = 0x01, B = 0x02, C = 0x04, D = 0x08, E = 0x10, F = 0x20, G = 0x40,
                              Dp = 0x80;
inline constexpr std::uint8_t Shape = 0x7F; // a-g without dp
} // namespace Segment

// The eye's persistence: a multiplexed digit is drawn with its duty cycle over this time.
inline constexpr std::int64_t PersistenceNanoseconds = 40'000'000;
// SHOW's brillo= is the duty cycle over this time.
inline constexpr std::int64_t BrightnessWindowNanoseconds = 1'000'000'000;

// The segments a 4511 lights for a BCD code (0 for 10-15: blanked).
std::uint8_t Cd4511Segments(unsigned code);
// The character a person reads in a shape (a-g bits, dp ignored): '0'-'9', 'A' 'b' 'C' 'd'
// 'E' 'F', '-' for g alone, ' ' for dark, '?' for any other shape.
char ShapeCharacter(std::uint8_t segments);

struct DigitState {
    std::uint8_t segments = 0; // lit now (single, BCD) or the last time selected (multiplexed)
    bool everSelected = false; // multiplexed: a digit never selected reads as a space
    double brightness = 0.0;   // 0-1: duty cycle over the persistence time; 1 for static digits
    int code = -1;             // BCD digits: the code on the decoder's inputs, else -1
};

struct SevenSegmentState {
    CommonPole common = CommonPole::Cathode;
    bool multiplexed = false;
    bool bcd = false;
    std::vector<DigitState> digits; // leftmost first
};

class SevenSegment : public BenchPart {
public:
    using Setup = SevenSegmentSetup;

    SevenSegment(std::string name, const SevenSegmentSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `7seg "12.3 "`, and for a multiplexed display ` brillo=50,50,0` (% over the last second).
    void Show(std::string& out, std::int64_t now) const override;
    // The digits as seen at `now` (brightness over the last 40 ms before it).
    SevenSegmentState State(std::int64_t now) const;
    // Fraction of [now - window, now] that digit was selected.
    double DutyCycle(std::size_t digit, std::int64_t now, std::int64_t window) const;

private:
    // A select line's changes (time, selected after it), oldest first, pruned to what the
    // brightness window needs and bounded for a display switched faster than anyone looks.
    struct Selection {
        bool selected = false;
        std::deque<std::pair<std::int64_t, bool>> changes;
    };

    std::uint8_t SegmentsNow(const BenchPorts& ports) const;

    SevenSegmentSetup setup_;
    std::vector<DigitState> digits_;
    std::vector<Selection> selections_;
};

} // namespace Board
