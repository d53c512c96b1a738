#pragma once
// What board protocol 1 asks of the lab bench: the names BENCH lists, the text SHOW gives,
// the file LOAD puts on the board, and the inputs SET and PRESS work. The protocol core knows the bench through this alone.

#include <optional>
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
    // Puts the bench file at path on the board in place of the bench there. False, with why
    // set and the bench as it was, for a file that cannot be used.
    virtual bool LoadFile(const std::string& path, std::string& why) = 0;
    // SET and PRESS on the bench's inputs. False with why (after "ERR ") and nothing changed.
    virtual bool Set(std::string_view name, std::string_view value, std::string& why) = 0;
    virtual bool Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why) = 0;
};

} // namespace Board
