#include "window_placement.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Board {
namespace {

constexpr int Gap = 8;  // between the two frames

} // namespace

std::optional<QPoint> BesidePosition(const QRect& avoid, const QSize& board, const QRect& available)
{
    if (!avoid.isValid() || board.isEmpty() || board.height() > available.height())
        return std::nullopt;
    const int top = std::clamp(avoid.top(), available.top(), available.bottom() + 1 - board.height());
    const int right = avoid.right() + 1 + Gap;
    if (right + board.width() <= available.right() + 1)
        return QPoint(right, top);
    const int left = avoid.left() - Gap - board.width();
    if (left >= available.left())
        return QPoint(left, top);
    return std::nullopt;
}

std::optional<QRect> ParseRect(std::string_view text)
{
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
        if (ec != std::errc{})
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (i + 1 < values.size()) {
            if (text.empty() || text.front() != ',')
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty() || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace Board
