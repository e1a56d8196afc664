// A signal's strength as the listener reads it and as a rig client asks for it.
#include <gtest/gtest.h>

#include "demod/SignalStrength.h"

namespace varnox {
namespace {

TEST(SignalStrength, SUnitsAndHamlibsStrength)
{
    struct Case {
        float dbm;
        const char* text;
        int strength;
    };
    const Case cases[] = {
        {-150, "S0, -150 dBm", -77},
        {-122, "S0, -122 dBm", -49},       // below S1
        {-121, "S1, -121 dBm", -48},
        {-121.4f, "S1, -121 dBm", -48},    // the whole dBm shown is what counts
        {-115.6f, "S1, -116 dBm", -43},
        {-115, "S2, -115 dBm", -42},
        {-74, "S8, -74 dBm", -1},
        {-73, "S9, -73 dBm", 0},
        {-72.6f, "S9, -73 dBm", 0},
        {-72, "S9+1, -72 dBm", 1},
        {-63, "S9+10, -63 dBm", 10},
        {-13, "S9+60, -13 dBm", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbm);
        EXPECT_EQ(SignalText(c.dbm), c.text);
        EXPECT_EQ(StrengthDb(c.dbm), c.strength);
    }
}

TEST(SignalStrength, RawCountInHalfDecibelsBelowFullScale)
{
    const std::pair<float, int> cases[] = {{6, 255}, {0, 255}, {-0.5f, 254}, {-60, 135}, {-127.5f, 0}, {-150, 0}};
    for (auto [dbfs, raw] : cases) {
        SCOPED_TRACE(dbfs);
        EXPECT_EQ(RawStrength(dbfs), raw);
    }
}

}  // namespace
}  // namespace varnox
