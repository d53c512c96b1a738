#pragma once
// What board protocol 1 asks of the lab bench: the names BENCH lists and the text SHOW
// gives. The protocol core knows the bench through this alone.

#include <string>
#include <string_view>

namespace Board {

class BenchAnswers {
public:
    virtual ~BenchAnswers() = default;

    // Appends " <name>" for each peripheral, in the bench file's order; nothing for none.
    virtual void AppendNames(std::string& out) const = 0;
    // Appends what the peripheral of that name shows now, SHOW's fields after "OK "
    // (`motor 96 360.0`); false when the bench has none of that name.
    virtual bool AppendShow(std::string_view name, std::string& out) const = 0;
};

} // namespace Board
