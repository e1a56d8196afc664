// What part of the band the view shows at each zoom step, and which bins each pixel
// column draws: at 48, 96 and 192 kHz and at rates files have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "demod/Mode.h"
#include "listen/ViewSpan.h"

namespace varnox {
namespace {

TEST(ViewSpan, ZoomStepsGoFromTheWholePassbandDownToAFewKilohertz)
{
    const struct {
        int rate;
        std::vector<double> spans;
    } cases[] = {
        {48000, {48000, 24000, 12000, 6000, 3000}},
        {96000, {96000, 48000, 24000, 12000, 6000, 3000}},
        {192000, {192000, 96000, 48000, 24000, 12000, 6000, 3000}},
        {44100, {44100, 22050, 11025, 5512.5, 2756.25}},
        {250000, {250000, 125000, 62500, 31250, 15625, 7812.5, 3906.25}},
        {8000, {8000, 4000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(ZoomSteps(c.rate), static_cast<int>(c.spans.size()));
        for (std::size_t zoom = 0; zoom < c.spans.size(); ++zoom) {
            EXPECT_EQ(SpanHz(c.rate, static_cast<int>(zoom)), c.spans[zoom]);
            EXPECT_EQ(ZoomNearest(c.rate, c.spans[zoom]), static_cast<int>(zoom)) << "a span kept comes back";
        }
        EXPECT_EQ(SpanHz(c.rate, 99), c.spans.back()) << "no deeper than the last step";
    }
    // A span saved at another rate: the nearest step here; none, the whole passband.
    EXPECT_EQ(SpanHz(192000, ZoomNearest(192000, 5000)), 6000);
    EXPECT_EQ(ZoomNearest(48000, 0), 0);
    EXPECT_EQ(ZoomNearest(48000, 96000), 0);
    EXPECT_EQ(ZoomNearest(48000, 100), 4);
}

// The bins under each column of a view: every bin whose centre is in view drawn by one
// column, and each column's bins under it (or, where bins are wider than columns, the
// one nearest it).
void ExpectColumnsDrawTheirBins(const FrequencyView& view, double loHz, int rate, std::size_t bins)
{
    std::vector<BinRun> columns;
    MapColumns(view, loHz, rate, bins, columns);
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(view.width));
    const double binHz = static_cast<double>(rate) / bins;
    const auto centre = [&](std::uint32_t bin) { return loHz + (static_cast<double>(bin) - bins / 2.0) * binHz; };
    std::set<std::uint32_t> drawn;
    for (int x = 0; x < view.width; ++x) {
        const BinRun run = columns[static_cast<std::size_t>(x)];
        ASSERT_LT(run.first, run.end) << "column " << x << " draws nothing inside the I/Q";
        ASSERT_LE(run.end, bins);
        for (std::uint32_t b = run.first; b < run.end; ++b) {
            drawn.insert(b);
            // The last bin also stands for the half bin above it, up to +rate/2.
            const double reach = b + 1 == bins ? binHz : binHz / 2;
            EXPECT_GE(centre(b), view.HzAt(x) - reach) << "column " << x << " bin " << b;
            EXPECT_LE(centre(b), view.HzAt(x + 1) + binHz / 2) << "column " << x << " bin " << b;
        }
    }
    std::size_t inView = 0;
    for (std::uint32_t b = 0; b < bins; ++b)
        if (centre(b) >= view.leftHz && centre(b) < view.RightHz()) {
            ++inView;
            EXPECT_TRUE(drawn.count(b)) << "bin " << b << " in view but drawn by no column";
        }
    // As many bins as the span holds, give or take the one at either edge.
    EXPECT_NEAR(static_cast<double>(inView), view.spanHz / binHz, 1.0);
    EXPECT_LE(drawn.size(), inView + 2);
}

TEST(ViewSpan, EachZoomStepMapsTheBinsOfItsSpanAroundTheDial)
{
    const struct {
        int rate;
        std::size_t bins;  // as the listening path makes them at this rate
    } rates[] = {{48000, 1024}, {96000, 2048}, {192000, 4096}};
    const double lo = 6060000;
    const double dial = 6075000;
    const Passband am = PassbandEdges(Mode::Am, 6000);
    for (const auto& r : rates)
        for (int width : {660, 1660})
            for (int zoom = 0; zoom < ZoomSteps(r.rate); ++zoom) {
                SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << width << " columns, zoom " << zoom);
                const FrequencyView view = ViewAround({lo, dial, am.lowHz, am.highHz}, r.rate, zoom, width);
                EXPECT_EQ(view.spanHz, r.rate / std::pow(2.0, zoom));
                EXPECT_GE(view.leftHz, lo - r.rate / 2.0) << "inside the I/Q";
                EXPECT_LE(view.RightHz(), lo + r.rate / 2.0) << "inside the I/Q";
                EXPECT_GT(dial, view.leftHz);
                EXPECT_LT(dial, view.RightHz());
                ExpectColumnsDrawTheirBins(view, lo, r.rate, r.bins);
            }
}

TEST(ViewSpan, TheViewFollowsTheDialAndKeepsThePassbandInSight)
{
    const double lo = 6060000;
    const auto edges = [](Mode mode, int width) { return PassbandEdges(mode, width); };
    const struct {
        const char* what;
        double dial;
        Passband pass;
        int zoom;
        double left;
    } cases[] = {
        {"the whole passband, wherever the dial", 6075000, edges(Mode::Am, 6000), 0, 6036000},
        // 3 kHz at 48 kHz: AM wider than the view stays centred on its carrier.
        {"AM wider than the view", 6075000, edges(Mode::Am, 6000), 4, 6073500},
        {"CW, centred", 6075000, edges(Mode::Cw, 500), 4, 6073500},
        // USB 300...2700 Hz above the dial: moved up just enough for 150 Hz to spare.
        {"USB, all above the dial", 6075000, edges(Mode::Usb, 2400), 4, 6074850},
        {"LSB, all below the dial", 6075000, edges(Mode::Lsb, 2400), 4, 6072150},
        // 12 kHz around a dial 0.5 kHz from the top of the I/Q (6084 kHz): the view stops there.
        {"the dial near the edge of the I/Q", 6083500, edges(Mode::Am, 6000), 2, 6072000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrequencyView view = ViewAround({lo, c.dial, c.pass.lowHz, c.pass.highHz}, 48000, c.zoom, 660);
        EXPECT_DOUBLE_EQ(view.leftHz, c.left);
        EXPECT_GT(c.dial, view.leftHz);
        EXPECT_LT(c.dial, view.RightHz());
    }
}

TEST(ViewSpan, TheAxisMarksRoundFrequenciesInKilohertzSpacedForTheirLabels)
{
    const struct {
        FrequencyView view;
        double stepHz;
        const char* first;
        const char* second;
    } cases[] = {
        {{6036000, 48000, 660}, 5000, "6040", "6045"},
        {{5964000, 192000, 660}, 20000, "5980", "6000"},
        {{5964000, 192000, 1660}, 10000, "5970", "5980"},
        {{6073500, 3000, 660}, 500, "6073.5", "6074.0"},
        {{6073500, 3000, 1660}, 200, "6073.6", "6073.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.spanHz << " Hz across " << c.view.width);
        const std::vector<FrequencyMark> marks = FrequencyMarks(c.view, 60);
        ASSERT_GE(marks.size(), 2u);
        EXPECT_EQ(marks[0].label, c.first);
        EXPECT_EQ(marks[1].label, c.second);
        EXPECT_DOUBLE_EQ(marks[1].hz - marks[0].hz, c.stepHz);
        EXPECT_GE(marks[1].x - marks[0].x, 60);
        EXPECT_GE(marks.front().hz, c.view.leftHz);
        EXPECT_LT(marks.back().hz, c.view.RightHz());
        EXPECT_NEAR(marks[0].x, c.view.XAt(marks[0].hz), 1e-9);
    }
}

}  // namespace
}  // namespace varnox
