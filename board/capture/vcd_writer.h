#pragma once
// The board's lines as a value change dump (IEEE 1364) that logic-analyser software opens:
// PulseView and sigrok-cli, GTKWave.
//
//   $timescale 1 us $end
//   $scope module conector $end  D0..D7 nWR nRD A1 A0  $upscope $end
//   $scope module ppi $end       PA0..PC7          $upscope $end
//   #0 $dumpvars <every wire> $end
//   #t and one-bit 0/1 changes only, then a last #t at the capture's end
//
// Debian's sigrok VCD reader skips vectors and stops at anything else in the body, so the
// body holds nothing else. Times are whole microseconds from the capture's start; two
// changes that fall in the same microsecond go one microsecond apart, so no edge is lost.
// The D lines move 1 us after an nRD edge that moves them: the 8255's drive and release.
// The text goes into a buffer the caller drains, so a writer on its own thread can format
// outside any lock and write when it likes.

#include <cstdint>
#include <string>

#include "capture_lines.h"
#include "line_history.h"

namespace Capture {

class VcdWriter {
public:
    // How long after /RD's edge the 8255 takes or lets go of the D lines.
    static constexpr std::int64_t DriveDelayNs = 1'000;

    // Starts a capture at `startNs` with the lines as they stand then: the header and
    // the dump of every wire at #0.
    VcdWriter(std::int64_t startNs, LineWord lines);

    void Change(std::int64_t nanoseconds, LineWord lines);
    // Closes the capture at `endNs` (at least one microsecond after its last change).
    void End(std::int64_t endNs);

    // The text written so far and not yet taken.
    std::string& Buffer() { return buffer_; }

private:
    void Time(std::int64_t nanoseconds, bool after);
    void AppendChanges(LineWord lines, LineWord wires);

    std::string buffer_;
    std::int64_t startNs_;
    std::int64_t lastUs_ = 0;
    LineWord lines_;
};

// A whole capture of what a history holds, from its oldest change to `endNs` (no earlier
// than its newest).
std::string VcdOf(const LineHistory& history, std::int64_t endNs);

} // namespace Capture
