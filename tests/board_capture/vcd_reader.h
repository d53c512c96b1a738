#pragma once
// A strict reader of the dumps the board writes, for tests: the header's wires by name, the
// levels at #0, and the body, which may hold nothing but time lines and one-bit changes.
// Throws std::runtime_error naming the line that breaks the form.

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

struct VcdChange {
    std::int64_t time = 0;
    std::string wire;
    bool level = false;
};

struct VcdCapture {
    std::string timescale;
    std::map<std::string, std::string> scopeOf; // wire name -> scope
    std::vector<std::string> wires;             // in declaration order
    std::map<std::string, bool> initial;        // levels dumped at #0
    std::vector<VcdChange> changes;             // after #0, in order
    std::int64_t endTime = 0;                   // the last time line
    bool endsWithTime = false;                  // the last line is a time line

    // A wire's level at time t (after the changes at t).
    bool LevelAt(const std::string& wire, std::int64_t t) const
    {
        bool level = initial.at(wire);
        for (const VcdChange& c : changes) {
            if (c.time > t)
                break;
            if (c.wire == wire)
                level = c.level;
        }
        return level;
    }
};

inline VcdCapture ReadVcd(const std::string& text)
{
    VcdCapture capture;
    std::map<std::string, std::string> nameOf; // identifier -> name
    std::istringstream in(text);
    std::string line;
    std::string scope;
    int number = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("line " + std::to_string(number) + " (" + line + "): " + why);
    };
    // Header: one $keyword ... $end per line, as the board writes them.
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "$timescale") {
            std::string unit, end;
            words >> capture.timescale >> unit >> end;
            capture.timescale += " " + unit;
        } else if (keyword == "$scope") {
            std::string kind, end;
            words >> kind >> scope >> end;
        } else if (keyword == "$var") {
            std::string type, size, id, name, end;
            words >> type >> size >> id >> name >> end;
            if (type != "wire" || size != "1" || end != "$end")
                fail("not a one-bit wire");
            nameOf[id] = name;
            capture.scopeOf[name] = scope;
            capture.wires.push_back(name);
        } else if (keyword == "$enddefinitions") {
            break;
        } else if (keyword != "$comment" && keyword != "$upscope" && keyword != "$date" &&
                   keyword != "$version") {
            fail("unexpected in the header");
        }
    }
    std::getline(in, line), ++number;
    if (line != "#0")
        fail("the dump must start at #0");
    std::getline(in, line), ++number;
    if (line != "$dumpvars")
        fail("expected $dumpvars");
    while (std::getline(in, line) && line != "$end") {
        ++number;
        if (line.size() < 2 || (line[0] != '0' && line[0] != '1') || !nameOf.contains(line.substr(1)))
            fail("not a level in $dumpvars");
        capture.initial[nameOf[line.substr(1)]] = line[0] == '1';
    }
    ++number;
    if (capture.initial.size() != nameOf.size())
        fail("$dumpvars does not list every wire");
    std::int64_t time = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line[0] == '#') {
            const std::int64_t next = std::stoll(line.substr(1));
            if (next <= time)
                fail("time does not advance");
            time = next;
            capture.endsWithTime = true;
        } else if (line.size() >= 2 && (line[0] == '0' || line[0] == '1') && nameOf.contains(line.substr(1))) {
            capture.changes.push_back({time, nameOf[line.substr(1)], line[0] == '1'});
            capture.endsWithTime = false;
        } else {
            fail("neither a time nor a one-bit change");
        }
    }
    capture.endTime = time;
    return capture;
}

} // namespace TestSupport
