// Where a frequency puts the receiver, against a brute force over every count of every band.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tuning/BandPlan.h"
#include "tuning/DialPlan.h"
#include "tuning/Frequency.h"

namespace varnox {
namespace {

double StepHz(std::size_t row) { return BandTable[row].BandFactor * 1000 / 4; }
double LoHz(std::size_t row, int count) { return ReadoutHz(count, BandTable[row].BandFactor, 0); }

struct Choice {
    std::size_t row;
    int count;
};

// Every count of every band that `keep` allows, the best by how far its readout at
// `offsetKhz` misses `hz`; among equal misses the band in force, then the finest step, then
// the higher count.
template <typename Keep>
std::optional<Choice> Brute(double hz, std::size_t rowInForce, int offsetKhz, Keep keep)
{
    std::optional<Choice> best;
    auto rank = [&](const Choice& c) {
        return std::make_tuple(std::fabs(ReadoutHz(c.count, BandTable[c.row].BandFactor, offsetKhz) - hz),
                               c.row != rowInForce, StepHz(c.row), -c.count);
    };
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        for (int count = BandTable[row].Min; count <= BandTable[row].Max; ++count)
            if (keep(row, count) && (!best || rank({row, count}) < rank(*best)))
                best = Choice{row, count};
    return best;
}

bool Reaches(double hz, std::size_t row, int count)
{
    const long long fromLo = std::llround(hz) - std::llround(LoHz(row, count));
    return fromLo >= -20500 && fromLo <= 20499;
}

std::vector<double> Frequencies()
{
    std::vector<double> hz;
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        for (double edge : {LoHz(row, BandTable[row].Min), LoHz(row, BandTable[row].Max)})
            for (double by : {-20000.0, -12501.0, -500.0, -1.0, 0.0, 1.0, 499.0, 12500.0, 20000.0})
                hz.push_back(edge + by);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(130000, 30000000);
    for (int i = 0; i < 100; ++i)
        hz.push_back(std::round(anywhere(random)));
    hz.push_back(130000);
    hz.push_back(30000000);
    return hz;
}

std::vector<DialState> States()
{
    std::vector<DialState> states;
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        for (int count : {BandTable[row].Min, (BandTable[row].Min + BandTable[row].Max) / 2, BandTable[row].Max})
            for (int offset : {-20, 0, 20})
                states.push_back({row, count, offset});
    return states;
}

TEST(DialPlan, EveryAimAgainstTheBruteForce)
{
    for (const DialState& now : States()) {
        for (double hz : Frequencies()) {
            SCOPED_TRACE("row " + std::to_string(now.row) + " count " + std::to_string(now.count) + " offset " +
                         std::to_string(now.offsetKhz) + " at " + std::to_string(hz));
            const bool inRange = hz >= 130000 && hz <= 30000000;
            for (DialAim aim : {DialAim::Readout, DialAim::Dial, DialAim::Centre}) {
                const std::optional<DialPlan> plan = PlanDial(hz, now, aim);
                ASSERT_EQ(plan.has_value(), inRange);
                if (!plan)
                    continue;
                if (aim == DialAim::Readout) {
                    // The readout nearest, at the offset in force, and nothing else moves.
                    const auto want = Brute(hz, now.row, now.offsetKhz, [](std::size_t, int) { return true; });
                    EXPECT_EQ(plan->row, want->row);
                    EXPECT_EQ(plan->count, want->count);
                    EXPECT_EQ(plan->offsetKhz, now.offsetKhz);
                    EXPECT_EQ(plan->fineHz, 0);
                    EXPECT_TRUE(plan->retune);
                    continue;
                }
                // The dial lands on the Hz, the offset on its bar and the fine part inside its half kHz.
                EXPECT_EQ(PlanDialHz(*plan), std::round(hz));
                EXPECT_GE(plan->offsetKhz, -20);
                EXPECT_LE(plan->offsetKhz, 20);
                EXPECT_GE(plan->fineHz, -500);
                EXPECT_LE(plan->fineHz, 499);
                const bool staysPut = aim == DialAim::Dial && Reaches(hz, now.row, now.count);
                EXPECT_EQ(plan->retune, !staysPut);
                if (staysPut) {
                    EXPECT_EQ(plan->row, now.row);
                    EXPECT_EQ(plan->count, now.count);
                    continue;
                }
                const int aimOffset = aim == DialAim::Centre ? 0 : now.offsetKhz;
                const auto want = Brute(hz, now.row, aimOffset,
                                        [&](std::size_t row, int count) { return Reaches(hz, row, count); });
                ASSERT_TRUE(want.has_value());
                EXPECT_EQ(plan->row, want->row);
                EXPECT_EQ(plan->count, want->count);
            }
        }
    }
}

TEST(DialPlan, ListeningFromTheStartTuning)
{
    // The local oscillator at 6060 kHz, the offset at +15 kHz.
    const DialState start{StartBand, StartTuningCount, StartOffsetKhz};
    struct Case {
        double hz;
        bool retune;
        double loHz;
        int offsetKhz;
        int fineHz;
    };
    const Case cases[] = {
        {6075000, false, 6060000, 15, 0},       // where it is
        {6075300, false, 6060000, 15, 300},     // the fine part alone
        {6074501, false, 6060000, 15, -499},    // rounds to the nearer kHz of the offset
        {6080499, false, 6060000, 20, 499},     // the bar's top and the fine part's top
        {6039500, false, 6060000, -20, -500},   // the bar's bottom and the fine part's bottom
        {6080500, true, 6065000, 16, -500},     // one Hz beyond: the count whose readout comes nearest
        {9500000, true, 9485000, 15, 0},        // a typed 9500 kHz: the dial exactly there
        {14074000, true, 14060000, 14, 0},      // a digital-mode user's dial, in 4...20 MHz
        {29999999, true, 30000000, 0, -1},      // at +15 kHz nothing reaches but the top count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::optional<DialPlan> plan = PlanDial(c.hz, start, DialAim::Dial);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->retune, c.retune);
        EXPECT_EQ(PlanLocalOscillatorHz(*plan), c.loHz);
        EXPECT_EQ(plan->offsetKhz, c.offsetKhz);
        EXPECT_EQ(plan->fineHz, c.fineHz);
    }
}

}  // namespace
}  // namespace varnox
