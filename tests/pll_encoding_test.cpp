// Encoding of the PLL count into the clock generator's registers 0x40-0x42.
#include <gtest/gtest.h>

#include "tuning/ClockGenerator.h"

namespace varnox {
namespace {

struct Registers { int reg40, reg41, reg42; };

// Starts from a fresh state on each call, so no register value carries over from the case before.
Registers Encode(int count, bool highBand)
{
    TuningState state;
    state.PllCount = count;
    state.HighBand = highBand;
    EncodePllRegisters(state);
    return {state.PllReg40, state.PllReg41, state.PllReg42};
}

TEST(EncodePllRegisters, KnownCounts)
{
    struct Case { int count; bool highBand; Registers expected; };
    // Count 1212 traced: 1212 / 2 - 4 is 602, or 2 * 256 + 90, giving low bits 2 and register 0x41
    // = 0x5A. Pump setting 4 shifted left by two, with 0xC0 and the 2, makes 0xD2. Count 1213
    // differs only in the top bit of register 0x42, 0xB0 instead of 0x30.
    const Case cases[] = {
        // charge-pump thresholds
        {479, false, {0xC4, 0xEB, 0xB0}},
        {480, false, {0xC8, 0xEC, 0x30}},
        {639, false, {0xC9, 0x3B, 0xB0}},
        {640, false, {0xCD, 0x3C, 0x30}},
        {799, false, {0xCD, 0x8B, 0xB0}},
        {800, false, {0xD1, 0x8C, 0x30}},
        // ends of the count range
        {260, false, {0xC4, 0x7E, 0x30}},
        {2000, false, {0xD3, 0xE4, 0x30}},
        // odd counts, in and out of the high band
        {1212, false, {0xD2, 0x5A, 0x30}},
        {1213, false, {0xD2, 0x5A, 0xB0}},
        {1201, true, {0xD2, 0x54, 0x97}},
        {1200, true, {0xD2, 0x54, 0x17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << (c.highBand ? " high band" : ""));
        const Registers r = Encode(c.count, c.highBand);
        EXPECT_EQ(r.reg40, c.expected.reg40);
        EXPECT_EQ(r.reg41, c.expected.reg41);
        EXPECT_EQ(r.reg42, c.expected.reg42);
    }
}

// Rebuilds each count from its registers, so two counts sharing one encoding would fail here.
TEST(EncodePllRegisters, LosesNothingOverTheWholeCountRange)
{
    for (const bool highBand : {false, true}) {
        for (int count = 260; count <= 2000; ++count) {
            TuningState state;
            state.PllCount = count;
            state.HighBand = highBand;
            EncodePllRegisters(state);
            // The halved count less 4 spans ten bits: the low two of register 0x40, then all of
            // 0x41. The largest, 2000, gives 996 and still fits below 1024.
            const int word = (state.PllReg40 & 0x03) * 256 + state.PllReg41;
            ASSERT_EQ(2 * (word + 4) + state.PllOddBit, count);
            ASSERT_EQ(state.PllReg42 >> 7, state.PllOddBit) << count;
            ASSERT_EQ(state.PllReg42 & 0x7F, highBand ? 23 : 48) << count;
            ASSERT_EQ(state.PllReg40 & 0xE0, 0xC0) << count;  // bits 7-6 set, bit 5 clear
            const int pump = (state.PllReg40 >> 2) & 0x07;
            ASSERT_EQ(pump, count > 799 ? 4 : count > 639 ? 3 : count > 479 ? 2 : 1) << count;
            // The fields are plain ints, and the masks above would not notice a bit set beyond the
            // byte.
            for (int reg : {state.PllReg40, state.PllReg41, state.PllReg42})
                ASSERT_TRUE(reg >= 0 && reg <= 255) << count;
        }
    }
}

}  // namespace
}  // namespace varnox
