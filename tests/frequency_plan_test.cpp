// Band and count for a wanted frequency, as a remote client or the start frequency asks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tuning/BandPlan.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {
namespace {

constexpr std::size_t Row013 = 0, Row04 = 1, Row08 = 2, Row2 = 3, Row4 = 4, Row10 = 5;

TEST(PlanFrequency, ChoosesBandAndNearestCount)
{
    struct Case {
        double hz;
        std::size_t inForce;
        int offset;
        std::size_t row;
        int count;
    };
    const Case cases[] = {
        {6075000, Row2, 15, Row2, 1212},           // the start-up tuning
        {7050000, Row2, 15, Row2, 1407},
        {7052000, Row2, 15, Row2, 1407},           // 1407.4
        {7052500, Row2, 15, Row2, 1408},           // a tie goes up
        {2015000, Row2, 15, Row2, 400},            // lower edge with the offset
        {10015000, Row2, 15, Row2, 2000},          // upper edge with the offset
        {10016000, Row2, 15, Row4, 1000},          // past it: 4...20 MHz (finer than 10...30)
        {145500, Row2, 15, Row013, 261},           // half a kHz in the lowest band
        {145750, Row2, 15, Row013, 262},           // 261.5 goes up
        {500000, Row2, 15, Row013, 970},           // 0.13...0,8 MHz is finer than 0,4...1,6
        {500000, Row04, 15, Row04, 485},           // but the band in force wins
        {1000000, Row08, 0, Row08, 500},
        {12000000, Row10, 15, Row10, 479},         // 479.4 in the band in force
        {12000000, Row2, 15, Row4, 1199},          // 1198.5 goes up
        {30000000, Row2, -20, Row10, 1200},        // the highest readout
        {30000000, Row2, 20, Row10, 1199},         // 1199.2
        {130000, Row2, -20, Row013, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto plan = PlanFrequency(c.hz, c.inForce, c.offset);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->row, c.row);
        EXPECT_EQ(plan->count, c.count);
    }
}

// One range whatever the offset: the one the state dump advertises, 130 kHz to 30 MHz.
TEST(PlanFrequency, RefusesWhatLiesOutsideTheAdvertisedRangeWhateverTheOffset)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int offset : {-20, 0, 15, 20}) {
        SCOPED_TRACE(offset);
        for (double hz : {129999.0, 129999.9, 30000000.1, 30000001.0, 30015000.0, 0.0, -7050000.0,
                          1e300, nan, inf, -inf})
            EXPECT_FALSE(PlanFrequency(hz, Row2, offset).has_value()) << hz;
        EXPECT_TRUE(PlanFrequency(130000, Row2, offset).has_value());
        EXPECT_TRUE(PlanFrequency(30000000, Row2, offset).has_value());
    }
    EXPECT_EQ(AdvertisedLowestHz(), 130000);
    EXPECT_EQ(AdvertisedHighestHz(), 30000000);
}

// Inside the range where the offset leaves no band: the nearest band's edge.
TEST(PlanFrequency, TunesTheNearestEdgeWhereTheOffsetLeavesNoBand)
{
    struct Case {
        double hz;
        int offset;
        std::size_t row;
        int count;
    };
    const Case cases[] = {
        {130000, 15, Row013, 260},    // reads 145 kHz
        {144999, 15, Row013, 260},
        {130000, 20, Row013, 260},
        {29990000, -20, Row10, 1200},  // reads 29980 kHz
        {30000000, -20, Row10, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto plan = PlanFrequency(c.hz, Row2, c.offset);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->row, c.row);
        EXPECT_EQ(plan->count, c.count);
    }
}

TEST(PlanFrequency, BandOfTheFactorInForce)
{
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        EXPECT_EQ(RowOfBandFactor(BandTable[row].BandFactor), row);
    EXPECT_FALSE(RowOfBandFactor(0).has_value());
}

}  // namespace
}  // namespace varnox
