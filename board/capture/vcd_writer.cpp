#include "vcd_writer.h"

#include <charconv>

namespace Capture {

namespace {

// Wire i's identifier in the dump: one printable character each, from '!'.
char Identifier(std::size_t wire) { return static_cast<char>('!' + wire); }

void AppendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendLevel(std::string& out, bool level, std::size_t wire)
{
    out += level ? '1' : '0';
    out += Identifier(wire);
    out += '\n';
}

void AppendHeader(std::string& out)
{
    out += "$comment Placa PPI 8255 virtual (ppi-board) $end\n";
    out += "$timescale 1 us $end\n";
    std::string_view scope;
    for (std::size_t wire = 0; wire < WireCount; ++wire) {
        const CaptureWire& w = Wires()[wire];
        if (w.scope != scope) {
            if (!scope.empty())
                out += "$upscope $end\n";
            out += "$scope module ";
            out += w.scope;
            out += " $end\n";
            scope = w.scope;
        }
        out += "$var wire 1 ";
        out += Identifier(wire);
        out += ' ';
        out += w.name;
        out += " $end\n";
    }
    out += "$upscope $end\n$enddefinitions $end\n";
}

} // namespace

VcdWriter::VcdWriter(std::int64_t startNs, LineWord lines) : startNs_(startNs), lines_(lines & AllWires)
{
    buffer_.reserve(4096);
    AppendHeader(buffer_);
    buffer_ += "#0\n$dumpvars\n";
    for (std::size_t wire = 0; wire < WireCount; ++wire)
        AppendLevel(buffer_, Level(lines_, static_cast<unsigned>(wire)), wire);
    buffer_ += "$end\n";
}

void VcdWriter::Time(std::int64_t nanoseconds, bool after)
{
    std::int64_t us = (nanoseconds - startNs_) / 1000;
    // Strictly after the last time line: a change in the same microsecond as the one before
    // goes one later, so a short pulse keeps both its edges.
    if (us <= lastUs_ && after)
        us = lastUs_ + 1;
    else if (us < lastUs_)
        us = lastUs_;
    lastUs_ = us;
    buffer_ += '#';
    AppendNumber(buffer_, us);
    buffer_ += '\n';
}

void VcdWriter::Change(std::int64_t nanoseconds, LineWord lines)
{
    lines &= AllWires;
    const LineWord changed = lines ^ lines_;
    if (changed == 0)
        return;
    // The 8255 takes the D lines 1 us after /RD falls and lets go of them 1 us after it
    // rises (its access and float times), so a read's byte is on the lines at nRD's rising
    // edge, where a decoder clocked by nRD samples it.
    const bool readEdge = Level(changed, ReadBit);
    const LineWord now = readEdge ? changed & ~DataMask : changed;
    Time(nanoseconds, true);
    AppendChanges(lines, now);
    if (readEdge && (changed & DataMask)) {
        Time(nanoseconds + DriveDelayNs, true);
        AppendChanges(lines, changed & DataMask);
    }
    lines_ = lines;
}

void VcdWriter::AppendChanges(LineWord lines, LineWord wires)
{
    for (std::size_t wire = 0; wire < WireCount; ++wire) {
        if (Level(wires, static_cast<unsigned>(wire)))
            AppendLevel(buffer_, Level(lines, static_cast<unsigned>(wire)), wire);
    }
}

void VcdWriter::End(std::int64_t endNs)
{
    Time(endNs, true);
}

std::string VcdOf(const LineHistory& history, std::int64_t endNs)
{
    if (history.Empty()) {
        VcdWriter writer(endNs, AllWires);
        writer.End(endNs);
        return std::move(writer.Buffer());
    }
    VcdWriter writer(history.Front().nanoseconds, history.Front().lines);
    // About a dozen bytes a change: a time line and a line or two of levels.
    writer.Buffer().reserve(writer.Buffer().size() + 16 * history.Size());
    for (std::size_t i = 1; i < history.Size(); ++i)
        writer.Change(history[i].nanoseconds, history[i].lines);
    writer.End(endNs);
    return std::move(writer.Buffer());
}

} // namespace Capture
