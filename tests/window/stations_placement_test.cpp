// Where the Stations window opens against the main window and the screen.
#include <gtest/gtest.h>

#include "window/StationsPlacement.h"

namespace varnox {
namespace {

TEST(StationsPlacement, BesideOrBelowWhereThereIsRoomElseCoveringLeast)
{
    struct Case {
        const char* name;
        QRect main;
        QSize frame;
        QRect screen;
        QPoint at;
    };
    // The first case has room below as well and still goes right, so right comes first. The one
    // pulled up ends at 768 - 300 = 468; the covering one sits in the lower right corner, at 1366
    // - 760 = 606 and 768 - 460 = 308.
    const Case cases[] = {
        {"right of it", {0, 0, 500, 400}, {400, 300}, {0, 0, 1920, 1080}, {500, 0}},
        {"below it, no room on the right", {0, 0, 1000, 400}, {1000, 300}, {0, 0, 1366, 768}, {0, 400}},
        {"left of it", {800, 0, 500, 700}, {400, 300}, {0, 0, 1366, 768}, {400, 0}},
        {"above it", {0, 400, 1366, 368}, {1366, 300}, {0, 0, 1366, 768}, {0, 100}},
        {"right, pulled up onto the screen", {0, 500, 500, 200}, {400, 300}, {0, 0, 1366, 768}, {500, 468}},
        {"a small screen: the corner that covers least", {0, 0, 900, 600}, {760, 460}, {0, 0, 1366, 768},
         {606, 308}},
        {"a second screen's offsets", {1920, 0, 500, 400}, {400, 300}, {1920, 0, 1920, 1080}, {2420, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = PlaceStations(c.main, c.frame, c.screen);
        EXPECT_EQ(at, c.at);
        // Holds for the covering case too: the whole frame has to lie on the screen.
        EXPECT_TRUE(c.screen.contains(QRect(at, c.frame)));
    }
}

}  // namespace
}  // namespace varnox
