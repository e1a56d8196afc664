#include "window/StationsPlacement.h"

#include <algorithm>
#include <array>

namespace varnox {

namespace {

int Clamp(int at, int length, int low, int high)
{
    // A window longer than the screen keeps its top or left edge on it.
    return std::max(low, std::min(at, high - length + 1));
}

long long Covered(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : static_cast<long long>(both.width()) * both.height();
}

}  // namespace

QPoint PlaceStations(const QRect& mainFrame, const QSize& frame, const QRect& available)
{
    const std::array<QPoint, 8> wanted = {
        QPoint(mainFrame.right() + 1, mainFrame.top()),       // right
        QPoint(mainFrame.left(), mainFrame.bottom() + 1),     // below
        QPoint(mainFrame.left() - frame.width(), mainFrame.top()),    // left
        QPoint(mainFrame.left(), mainFrame.top() - frame.height()),   // above
        // The screen's corners, for a small screen where none of the sides has room.
        available.topLeft(), QPoint(available.right(), available.top()),
        QPoint(available.left(), available.bottom()), available.bottomRight(),
    };
    QPoint best;
    long long least = -1;
    for (const QPoint& want : wanted) {
        const QPoint at(Clamp(want.x(), frame.width(), available.left(), available.right()),
                        Clamp(want.y(), frame.height(), available.top(), available.bottom()));
        const long long covered = Covered(QRect(at, frame), mainFrame);
        if (least < 0 || covered < least) {
            best = at;
            least = covered;
        }
        if (covered == 0)
            break;
    }
    return best;
}

}  // namespace varnox
