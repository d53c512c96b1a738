#include "part_types.h"

#include <algorithm>

namespace Board {

std::optional<std::size_t> PartTypeIndex(std::string_view name)
{
    const auto found = std::find(PartTypeNames.begin(), PartTypeNames.end(), name);
    if (found == PartTypeNames.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - PartTypeNames.begin());
}

bool IsLcdSize(LcdSize size)
{
    return std::find(LcdSizes.begin(), LcdSizes.end(), size) != LcdSizes.end();
}

std::string LcdSizesText()
{
    std::string text;
    for (std::size_t i = 0; i < LcdSizes.size(); ++i) {
        if (i > 0)
            text += i + 1 == LcdSizes.size() ? " y " : ", ";
        text += std::to_string(LcdSizes[i].rows) + "x" + std::to_string(LcdSizes[i].columns);
    }
    return text;
}

} // namespace Board
