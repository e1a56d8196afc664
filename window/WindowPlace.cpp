/*
 * Clamps a designed rectangle into a screen's available area, axis by axis, then takes off the
 * frame to get the client area.
 */
#include "window/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace varnox {

namespace {

// The start of a span of `length` moved the least to lie within [areaStart, areaEnd).
int Within(int start, int length, int areaStart, int areaLength)
{
    // Must precede the clamp: a longer span would put the upper bound below areaStart, which
    // std::clamp leaves undefined.
    if (length >= areaLength)
        return areaStart;
    // Start 900, length 300, area 0 to 1000: moved to 700.
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

WindowPlace PlaceWindow(const QRect& designedOuter, const QMargins& frame, const QRect& available)
{
    QRect outer = designedOuter;
    // An invalid area, as without a screen, leaves the designed place unchanged.
    if (available.isValid())
        outer.moveTopLeft({Within(designedOuter.x(), designedOuter.width(), available.x(), available.width()),
                           Within(designedOuter.y(), designedOuter.height(), available.y(), available.height())});
    return {outer, outer.marginsRemoved(frame)};
}

QRect AvailableAreaAt(const QRect& designedOuter)
{
    QScreen* screen = QGuiApplication::screenAt(designedOuter.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace varnox
