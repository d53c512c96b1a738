#include "window_placement.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Board {
namespace {

constexpr int Gap = 8; // between the two frames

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

QRect RoomBeside(const std::optional<QRect>& avoid, const QRect& available)
{
    if (!avoid || !avoid->isValid() || !avoid->intersects(available))
        return available;
    const int rightWidth = available.right() - avoid->right() - Gap;
    const int leftWidth = avoid->left() - available.left() - Gap;
    if (rightWidth <= 0 && leftWidth <= 0)
        return available;
    if (rightWidth >= leftWidth)
        return QRect(avoid->right() + 1 + Gap, available.top(), rightWidth, available.height());
    return QRect(available.left(), available.top(), leftWidth, available.height());
}

QRect FrameInside(const QRect& frame, const QRect& room)
{
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    return QRect(QPoint(x, y), frame.size());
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
