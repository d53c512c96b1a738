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

// The side of `avoid` with more room inside `available` (the right one when they are equal),
// less the gap between the frames; all of `available` when there is nothing to avoid.
QRect RoomBeside(const std::optional<QRect>& avoid, const QRect& available);

// `frame` moved as little as it takes to be inside `room` (its top-left corner inside, for a
// frame larger than the room).
QRect FrameInside(const QRect& frame, const QRect& room);

// "x,y,width,height", as the control window passes its frame; nullopt for anything else.
std::optional<QRect> ParseRect(std::string_view text);

} // namespace Board
