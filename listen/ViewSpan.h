// The part of the passband the view shows: the zoom steps, the span around the dial, pixels to Hz and back, the bins under each pixel column and the marks of the kHz axis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnox {

// Zoom step 0 shows the whole passband (as wide as the sample rate); each step halves the
// span, down to the last one still MinSpanHz wide or more: 48, 24, 12, 6 and 3 kHz at
// 48 kHz, down to the same 3 kHz from 192 kHz. A 2.4 kHz SSB passband fills most of that.
inline constexpr double MinSpanHz = 2500;
int ZoomSteps(int sampleRate);
double SpanHz(int sampleRate, int zoom);
// The step whose span is nearest spanHz (by ratio): a span kept from another rate, or
// saved; 0, the whole passband, for 0 or less.
int ZoomNearest(int sampleRate, double spanHz);

// `spanHz` of the band from `leftHz` across `width` pixel columns. A column x covers the
// pixels' width from x to x + 1; its frequency is that at its middle.
struct FrequencyView {
    double leftHz = 0;
    double spanHz = 48000;
    int width = 1;

    double RightHz() const { return leftHz + spanHz; }
    double HzAt(double x) const { return leftHz + x * spanHz / width; }
    double XAt(double hz) const { return (hz - leftHz) * width / spanHz; }
    double ColumnHz(int column) const { return HzAt(column + 0.5); }
    bool operator==(const FrequencyView&) const = default;
};

// Where the receiver is tuned, in Hz of the band: the I/Q's centre, the dial, and the
// passband's edges around the dial.
struct ViewTuning {
    double loHz = 0;
    double dialHz = 0;
    int passLowHz = 0;
    int passHighHz = 0;
    bool operator==(const ViewTuning&) const = default;
};

// The view at a zoom step: centred on the dial, moved only as far as it takes to keep the
// passband in sight with a margin (an SSB passband lies all on one side of the dial), and
// kept inside the I/Q, the local oscillator ± rate / 2.
FrequencyView ViewAround(const ViewTuning& tuning, int sampleRate, int zoom, int width);

// The bins under one pixel column, first up to before end; none where the column lies
// beyond the I/Q.
struct BinRun {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    bool operator==(const BinRun&) const = default;
};

// For a frame of `bins` bins taken at loHz (bin i centred i - bins / 2 bins from it):
// each column takes every bin whose centre lies under it, so no bin is missed however
// narrow the columns; where no centre does (a bin wider than a column), the one nearest
// the column's middle.
void MapColumns(const FrequencyView& view, double loHz, int sampleRate, std::size_t bins,
                std::vector<BinRun>& columns);

// The kHz axis: a mark every 1, 2 or 5 times a power of ten of Hz (100 Hz at least), the
// smallest that keeps marks `minSpacing` pixels apart; labels in kHz with the one decimal
// a step below 1 kHz needs ("6075", "6075.5").
struct FrequencyMark {
    double hz;
    double x;
    std::string label;
};
std::vector<FrequencyMark> FrequencyMarks(const FrequencyView& view, int minSpacing);

}  // namespace varnox
