#pragma once
// Where the board's window goes so it never covers the control window: beside it, on the
// side with room, top edges level. The control window stays where it is (centred).

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <string_view>

namespace Board {

// The top-left corner for a window of frame size `board` beside `avoid` inside `available`,
// or nullopt when neither side has room (the window system places it then).
std::optional<QPoint> BesidePosition(const QRect& avoid, const QSize& board, const QRect& available);

// "x,y,width,height", as the control window passes its frame; nullopt for anything else.
std::optional<QRect> ParseRect(std::string_view text);

} // namespace Board
