// Where the real program opens on a desktop with a window manager: at its designed place
// where the screen has room, moved just onto a screen too small for that.
#include <gtest/gtest.h>

#include <ostream>

#include "ProgramOnScreen.h"

namespace varnox::e2e {
namespace {

struct Screen {
    const char* size;
    Point frameAt;  // the outer corner of the frame
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.size; }

class ProgramOnScreenOfSize : public ProgramOnScreen, public ::testing::WithParamInterface<Screen> {
protected:
    ProgramOnScreenOfSize()
    {
        manager_ = VirtualScreen::Manager::Openbox;
        screenSize_ = GetParam().size;
    }
};

TEST_P(ProgramOnScreenOfSize, TheWholeFrameIsOnTheScreen)
{
    Launched();
    const Point want = GetParam().frameAt;
    FrameExtents frame;
    int width = 0, height = 0;
    const bool placed = WaitUntil("the frame in place", [&] {
        try {
            frame = xdo_->Frame(main_);
        } catch (const std::runtime_error&) {
            return false;  // not framed yet
        }
        origin_ = xdo_->Position(main_);
        return frame.top > 0 && origin_.x - frame.left == want.x && origin_.y - frame.top == want.y;
    });
    width = xdo_->Width(main_) + frame.left + frame.right;
    height = xdo_->Height(main_) + frame.top + frame.bottom;
    EXPECT_TRUE(placed) << "frame at " << origin_.x - frame.left << "," << origin_.y - frame.top;
    EXPECT_EQ(width, 457);
    EXPECT_EQ(height, 416);

    // The lowest row works where it now is: In8 selects its input.
    const auto sent = StreamsOf([&] { Click(In8.Centre()); }, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, StartTuning);
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramOnScreenOfSize,
                         ::testing::Values(Screen{"800x480x24", {202, 64}}, Screen{"1280x1024x24", {202, 149}}),
                         [](const auto& info) {
                             std::string name = info.param.size;
                             return name.substr(0, name.rfind('x'));
                         });

}  // namespace
}  // namespace varnox::e2e
