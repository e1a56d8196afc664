// The demodulator's modes: the names a listener and a client use, the default widths, and
// where each passband lies around the dial.
#include <gtest/gtest.h>

#include <string>

#include "demod/Mode.h"

namespace varnox {
namespace {

TEST(Modes, NamesDefaultWidthsAndPassbandEdges)
{
    struct Case {
        Mode mode;
        const char* name;
        int defaultHz;
        int widthHz;
        Passband edges;
    };
    const Case cases[] = {
        {Mode::Am, "AM", 6000, 6000, {-3000, 3000}},
        {Mode::Usb, "USB", 2400, 2400, {300, 2700}},
        {Mode::Lsb, "LSB", 2400, 2400, {-2700, -300}},
        {Mode::Cw, "CW", 500, 500, {-250, 250}},
        {Mode::Cwr, "CWR", 500, 500, {-250, 250}},
        {Mode::Sam, "SAM", 6000, 6000, {-3000, 3000}},
        {Mode::Sal, "SAL", 4000, 4000, {-4000, 300}},
        {Mode::Sah, "SAH", 4000, 4000, {-300, 4000}},
        // However narrow, one sideband keeps the carrier in its channel.
        {Mode::Sal, "SAL", 4000, 100, {-100, 300}},
        {Mode::Sah, "SAH", 4000, 50, {-300, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.widthHz));
        EXPECT_EQ(ModeName(c.mode), c.name);
        EXPECT_EQ(ModeFromName(c.name), c.mode);
        EXPECT_EQ(DefaultPassbandHz(c.mode), c.defaultHz);
        const Passband edges = PassbandEdges(c.mode, c.widthHz);
        EXPECT_EQ(edges.lowHz, c.edges.lowHz);
        EXPECT_EQ(edges.highHz, c.edges.highHz);
    }
}

}  // namespace
}  // namespace varnox
