// Band and count for a wanted frequency, as a remote client or the start frequency asks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
        {10016000, Row2, 15, Row2, 2000},          // 10015 kHz in three bands: the one in force
        {10016000, Row10, 15, Row10, 400},         // the same in 10...30 MHz, in force there
        {10016000, Row08, 15, Row2, 2000},         // none of them in force: the finest step
        {145500, Row2, 15, Row013, 261},           // half a kHz in the lowest band
        {145750, Row2, 15, Row013, 262},           // 261.5 goes up
        {500000, Row2, 15, Row013, 970},           // 0.13...0,8 MHz is finer than 0,4...1,6
        {500000, Row04, 15, Row04, 485},           // but the band in force wins
        {1000000, Row08, 0, Row08, 500},
        {12000000, Row10, 15, Row4, 1199},         // 11990 in force, 12005 in 4...20 MHz
        {7080000, Row4, 15, Row2, 1413},           // exact in 2...10 MHz, 7085 in force
        {7085000, Row4, 15, Row4, 707},            // exact in both: the band in force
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

// Whatever band an earlier set left in force, the plan comes as close to the frequency as
// any count of any band can; the band in force only settles a tie. Checked against every
// count of every band, from every band in force, at each band's edges and around them.
TEST(PlanFrequency, LandsAsCloseAsAnyBandCanFromEveryBandInForce)
{
    std::vector<double> frequencies;
    for (const BandRow& band : BandTable)
        for (int count : {band.Min, band.Min + 1, (band.Min + band.Max) / 2, band.Max - 1, band.Max})
            for (double nudgeHz : {-1700.0, -250.0, 0.0, 250.0, 1700.0})
                frequencies.push_back(count * band.BandFactor / 4 * 1000 + 15000 + nudgeHz);
    for (double hz : {130000.0, 3575000.0, 7080000.0, 14025000.0, 14074000.0, 30000000.0})
        frequencies.push_back(hz);
    for (int offset : {-20, 0, 15}) {
        for (double hz : frequencies) {
            if (hz < AdvertisedLowestHz() || hz > AdvertisedHighestHz())
                continue;
            double bestMiss = std::numeric_limits<double>::infinity();
            std::vector<double> missOfRow(BandTable.size(), bestMiss);
            for (std::size_t row = 0; row < BandTable.size(); ++row)
                for (int count = BandTable[row].Min; count <= BandTable[row].Max; ++count) {
                    const double miss = std::fabs(count * BandTable[row].BandFactor / 4 * 1000 + offset * 1000 - hz);
                    missOfRow[row] = std::min(missOfRow[row], miss);
                    bestMiss = std::min(bestMiss, miss);
                }
            for (std::size_t inForce = 0; inForce < BandTable.size(); ++inForce) {
                SCOPED_TRACE(testing::Message() << hz << " Hz, offset " << offset << ", row " << inForce << " in force");
                const auto plan = PlanFrequency(hz, inForce, offset);
                ASSERT_TRUE(plan.has_value());
                const BandRow& band = BandTable[plan->row];
                ASSERT_GE(plan->count, band.Min);
                ASSERT_LE(plan->count, band.Max);
                EXPECT_EQ(std::fabs(plan->count * band.BandFactor / 4 * 1000 + offset * 1000 - hz), bestMiss);
                if (missOfRow[inForce] == bestMiss) {
                    EXPECT_EQ(plan->row, inForce) << "a tie keeps the band in force";
                }
            }
        }
    }
}

// A client's sets in turn: where one lands does not depend on the one before.
TEST(PlanFrequency, ASetLandsTheSameWhateverCameBefore)
{
    for (double before : {3575000.0, 14025000.0, 25000000.0, 145500.0}) {
        SCOPED_TRACE(before);
        const auto first = PlanFrequency(before, Row2, 15);
        ASSERT_TRUE(first.has_value());
        const auto second = PlanFrequency(7080000, first->row, 15);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->row, Row2);
        EXPECT_EQ(second->count, 1413) << "7080 kHz, not 7085";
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
