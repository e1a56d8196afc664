// Where the window goes: its designed place, moved just enough to be seen whole.
#pragma once

#include <QMargins>
#include <QRect>

namespace varnox {

struct WindowPlace {
    QRect outer;   // the frame, title bar included; the whole window without a frame
    QRect client;  // the window's own area inside the frame
};

// The designed rectangle is the outer one. Where it lies inside the available area (the
// screen less panels and docks) it stays; otherwise it moves along each axis just far
// enough to lie inside, or to the area's left or top edge where it is larger than the
// area. The size never changes.
WindowPlace PlaceWindow(const QRect& designedOuter, const QMargins& frame, const QRect& available);

// The available area of the screen that holds the centre of the designed rectangle, or of
// the primary screen; empty without a screen.
QRect AvailableAreaAt(const QRect& designedOuter);

}  // namespace varnox
