// Where the Stations window opens: beside or below the main window, covering as little of it as the screen allows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace varnox {

// The top-left corner for a window whose frame has the given size: right of the main window's
// frame, else below it, left of it, above it, wherever it fits on the screen's available area
// without covering it; on a screen too small for that, the place that covers the least.
QPoint PlaceStations(const QRect& mainFrame, const QSize& frame, const QRect& available);

}  // namespace varnox
