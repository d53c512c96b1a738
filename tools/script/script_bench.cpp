#include "script_bench.h"

#include <algorithm>
#include <memory>

#include "bench.h"
#include "bench_file.h"

namespace PpiWrite {
namespace {

bool IsBits(std::string_view field)
{
    return !field.empty() && field.find_first_not_of("01") == std::string_view::npos;
}

// The characters between a quoted field's quotes, an escape (\" or \3) as one, as a display
// shows them; points left out where they light a digit's point.
std::size_t Cells(std::string_view quoted, bool pointsApart)
{
    std::size_t cells = 0;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        const auto c = static_cast<unsigned char>(quoted[i]);
        if (c == '\\')
            ++i;
        else if ((c & 0xC0) == 0x80 || (pointsApart && c == '.'))
            continue; // a UTF-8 continuation byte, or a digit's point
        ++cells;
    }
    return cells;
}

std::string Plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One field of the TEXT against the same field of what the part shows.
std::string FieldCannotShow(std::string_view name, std::string_view type, std::string_view shown,
                            std::string_view expected)
{
    // Parts that show one bit a line; a motor's 0 is a number.
    const bool lines = type == "leds" || type == "interruptores" || type == "pulsadores";
    if (lines && IsBits(shown) && !expected.starts_with('"') && expected.find("..") == std::string_view::npos) {
        if (IsBits(expected) && expected.size() == shown.size())
            return {};
        return std::string(expected) + " no es lo que muestra " + std::string(name) + ": " +
               Plural(shown.size(), "bit", "bits") + " de 0 y 1 (p. ej. " + std::string(shown) + ")";
    }
    const bool row = type == "lcd";
    if (!(row || type == "7seg") || !shown.starts_with('"'))
        return {};
    if (!expected.starts_with('"'))
        return std::string(expected) + ": el texto que muestra " + std::string(name) +
               " va entre comillas (p. ej. " + std::string(shown) + ")";
    const std::size_t room = Cells(shown, !row);
    if (Cells(expected, !row) <= room)
        return {};
    return std::string(expected) + " no cabe en " + std::string(name) + ": " +
           (row ? Plural(room, "carácter", "caracteres") + " por fila" : Plural(room, "cifra", "cifras"));
}

} // namespace

std::string CannotShow(std::string_view name, std::string_view shown, std::string_view expected)
{
    const auto want = SplitFields(expected);
    const auto got = SplitFields(ShownFields(shown));
    if (!want || !got)
        return {};
    const std::string_view type = shown.substr(0, shown.find(' '));
    if (want->size() > got->size())
        return "sobran palabras tras " + Joined({want->begin(), want->begin() + static_cast<long>(got->size())}, 0) +
               ": " + Joined(*want, got->size()) + " (" + std::string(name) + " muestra " +
               Plural(got->size(), "campo", "campos") + ", p. ej. " + std::string(ShownFields(shown)) + ")";
    for (std::size_t i = 0; i < want->size(); ++i)
        if (auto why = FieldCannotShow(name, type, (*got)[i], (*want)[i]); !why.empty())
            return why;
    return {};
}

BenchNames ReadBench(const std::string& path)
{
    BenchNames bench;
    try {
        Board::BenchSetup setup = Board::LoadBenchFile(path);
        std::vector<std::string> names;
        for (const auto& peripheral : setup.peripherals)
            names.push_back(peripheral.name);
        bench.names = std::move(names);
        // The bench's own parts say what they take and show, on a bench of their own that no
        // board sees.
        auto parts = std::make_shared<Board::Bench>(std::move(setup), std::make_shared<Board::ManualClock>());
        bench.refusal = [parts](const Step& step) {
            std::string why;
            switch (step.kind) {
            case Step::Kind::Set:
                return parts->Set(step.name, step.text, why) ? std::string() : why;
            case Step::Kind::Press:
                return parts->Press(step.name, step.text, step.pressMs, why) ? std::string() : why;
            case Step::Kind::Check: {
                std::string shown;
                return parts->Show(step.name, shown) ? CannotShow(step.name, shown, step.text) : std::string();
            }
            default:
                return std::string();
            }
        };
    } catch (const Board::BenchFileError& failure) {
        bench.error = failure.what();
    }
    return bench;
}

} // namespace PpiWrite
