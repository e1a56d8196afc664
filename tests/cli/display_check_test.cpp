// Which settings only an X server can serve, so that a missing one is said plainly; every
// other platform is Qt's to try.
#include <gtest/gtest.h>

#include "cli/DisplayCheck.h"

namespace varnox {
namespace {

TEST(DisplayCheck, OnlyAnXServerWillDo)
{
    struct Case {
        const char* platform;
        bool waylandSession;
        bool waylandSocket;
        bool onlyX;
    };
    const Case cases[] = {
        {"", false, false, true},          // Qt's default, X11
        {"", false, true, true},           // a compositor's socket, but no Wayland session
        {"", true, false, true},           // a Wayland session whose socket is not there
        {"", true, true, false},           // Qt tries Wayland first
        {"xcb", true, true, true},         // X11 chosen outright
        {"xcb:nograb", false, false, true},
        {"wayland;xcb", true, false, true},
        {"wayland;xcb", false, true, false},
        {"wayland", false, false, false},  // Qt's own error then
        {"offscreen", false, false, false},
        {"offscreen;xcb", false, false, false},
        {"vnc", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.platform << "\" session " << c.waylandSession
                                        << " socket " << c.waylandSocket);
        DisplaySetting setting;
        setting.platform = QString::fromLatin1(c.platform);
        setting.waylandSession = c.waylandSession;
        setting.waylandSocket = c.waylandSocket;
        EXPECT_EQ(OnlyAnXServerWillDo(setting), c.onlyX);
    }
}

TEST(DisplayCheck, OtherPlatformsAreNeverProbed)
{
    DisplaySetting setting;
    setting.platform = QStringLiteral("offscreen");
    EXPECT_EQ(NoDisplayMessage(setting), QString());
}

}  // namespace
}  // namespace varnox
