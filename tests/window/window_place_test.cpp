// Where the window opens on screens of every size: at its designed place where that is on
// the screen, moved just onto it where not.
#include <gtest/gtest.h>

#include "window/WindowPlace.h"

namespace varnox {
namespace {

// Checks the placing arithmetic on plain rectangles, so no real window or screen is involved. One
// designed rectangle is run against many available areas with no frame, and then with a frame to
// see how the client area follows. The size stays as designed throughout; only the position gives
// way.
constexpr QRect Designed(202, 149, 457, 416);

TEST(WindowPlace, MovesOnlyAsFarAsTheAvailableAreaNeeds)
{
    struct Case {
        const char* screen;
        QRect available;
        QPoint outerAt;
    };
    // The designed right edge is 202 + 457 = 659 and the bottom 149 + 416 = 565. On 800 x 480 the
    // width fits, but the top must rise to 480 - 416 = 64. Where the area is too small, its left
    // or top edge wins, and an empty area changes nothing.
    const Case cases[] = {
        {"1280 x 1024", {0, 0, 1280, 1024}, {202, 149}},
        {"1024 x 768", {0, 0, 1024, 768}, {202, 149}},
        {"1024 x 600, bottom edge exactly", {0, 0, 1024, 565}, {202, 149}},
        {"800 x 480", {0, 0, 800, 480}, {202, 64}},
        {"1920 x 1080 at scale 2", {0, 0, 960, 540}, {202, 124}},
        {"640 x 480, both axes", {0, 0, 640, 480}, {183, 64}},
        {"a panel on top and one on the left", {100, 30, 700, 450}, {202, 64}},
        {"left of the designed place", {300, 200, 1000, 800}, {300, 200}},
        {"too small either way", {10, 20, 400, 300}, {10, 20}},
        {"too narrow only", {0, 0, 420, 900}, {0, 149}},
        {"a second screen to the right", {1280, 0, 1024, 768}, {1280, 149}},
        {"no screen", {}, {202, 149}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowPlace place = PlaceWindow(Designed, {}, c.available);
        EXPECT_EQ(place.outer, QRect(c.outerAt, Designed.size()));
        EXPECT_EQ(place.client, place.outer);
    }
}

TEST(WindowPlace, TheFrameIsTheOuterRectangle)
{
    const QMargins frame(1, 22, 1, 1);
    const WindowPlace fits = PlaceWindow(Designed, frame, {0, 0, 1280, 1024});
    EXPECT_EQ(fits.outer, Designed);
    // The margins come off the inside: 149 + 22 = 171 for the top, 416 - 22 - 1 = 393 for the
    // height.
    EXPECT_EQ(fits.client, QRect(203, 171, 455, 393));
    const WindowPlace moved = PlaceWindow(Designed, frame, {0, 0, 800, 480});
    EXPECT_EQ(moved.outer, QRect(202, 64, 457, 416));
    EXPECT_EQ(moved.client, QRect(203, 86, 455, 393));
}

}  // namespace
}  // namespace varnox
