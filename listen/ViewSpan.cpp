#include "listen/ViewSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varnox {

int ZoomSteps(int sampleRate)
{
    int steps = 1;
    for (double span = sampleRate / 2.0; span >= MinSpanHz && steps < 16; span /= 2)
        ++steps;
    return steps;
}

double SpanHz(int sampleRate, int zoom)
{
    return std::ldexp(static_cast<double>(sampleRate), -std::clamp(zoom, 0, ZoomSteps(sampleRate) - 1));
}

int ZoomNearest(int sampleRate, double spanHz)
{
    if (!(spanHz > 0) || sampleRate <= 0)
        return 0;
    const int step = static_cast<int>(std::lround(std::log2(sampleRate / spanHz)));
    return std::clamp(step, 0, ZoomSteps(sampleRate) - 1);
}

FrequencyView ViewAround(const ViewTuning& tuning, int sampleRate, int zoom, int width)
{
    const double span = SpanHz(sampleRate, zoom);
    const double low = tuning.dialHz + std::min(tuning.passLowHz, tuning.passHighHz);
    const double high = tuning.dialHz + std::max(tuning.passLowHz, tuning.passHighHz);
    const double half = span / 2;
    double centre = tuning.dialHz;
    if (high - low + span / 10 <= span) {
        // Fits with a twentieth of the span to spare on either side: move the least.
        const double margin = std::min(span / 20, (span - (high - low)) / 2);
        centre = std::clamp(centre, high + margin - half, low - margin + half);
    } else {
        // Wider than the view: its middle, as long as the dial stays in sight.
        centre = std::clamp((low + high) / 2, tuning.dialHz - half * 0.9, tuning.dialHz + half * 0.9);
    }
    const double iqLow = tuning.loHz - sampleRate / 2.0;
    const double iqHigh = tuning.loHz + sampleRate / 2.0;
    centre = std::clamp(centre, iqLow + half, iqHigh - half);
    return {centre - half, span, std::max(1, width)};
}

void MapColumns(const FrequencyView& view, double loHz, int sampleRate, std::size_t bins,
                std::vector<BinRun>& columns)
{
    columns.assign(static_cast<std::size_t>(std::max(0, view.width)), BinRun{});
    if (bins == 0 || sampleRate <= 0)
        return;
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(bins);
    const double half = static_cast<double>(bins / 2);
    const double last = static_cast<double>(bins) - 1;
    // In bins: bin i's centre at i; a column is `perColumn` bins wide.
    const double left = (view.leftHz - loHz) / binHz + half;
    const double perColumn = view.spanHz / view.width / binHz;
    for (int x = 0; x < view.width; ++x) {
        const double from = left + x * perColumn;
        const double to = left + (x + 1) * perColumn;
        double first = std::ceil(from);
        double end = std::ceil(to);
        if (end <= first) {
            // The I/Q runs from -rate/2 (bin 0's centre) up to just below +rate/2 (half a
            // bin above the last one's); beyond that the column shows nothing.
            const double middle = (from + to) / 2;
            if (middle < -0.5 || middle >= last + 1)
                continue;
            first = std::min(std::floor(middle + 0.5), last);
            end = first + 1;
        }
        first = std::max(first, 0.0);
        end = std::min(end, last + 1);
        if (end <= first)
            continue;
        columns[static_cast<std::size_t>(x)] = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end)};
    }
}

std::vector<FrequencyMark> FrequencyMarks(const FrequencyView& view, int minSpacing)
{
    const double pixelsPerHz = view.width / view.spanHz;
    double step = 0;
    for (double decade = 100; step == 0 && decade < 1e9; decade *= 10)
        for (double each : {1.0, 2.0, 5.0})
            if (each * decade * pixelsPerHz >= minSpacing) {
                step = each * decade;
                break;
            }
    std::vector<FrequencyMark> marks;
    if (step == 0)
        return marks;
    const int decimals = step < 1000 ? 1 : 0;
    // Counted in steps, not summed, so that a mark lands on its round frequency.
    for (double k = std::ceil(view.leftHz / step); k * step < view.RightHz(); ++k) {
        const double hz = k * step;
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, hz / 1000.0);
        marks.push_back({hz, view.XAt(hz), text});
    }
    return marks;
}

}  // namespace varnox
