#include "dsp/StrongestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace varnox::dsp {

std::vector<SignalPeak> FindStrongestSignals(const SpectrumFrame& frame, const PeakSearch& search)
{
    const auto& db = frame.dbfs;
    const std::size_t n = db.size();
    if (n < 3 || frame.sequence == 0) return {};
    const double binHz = static_cast<double>(frame.sampleRate) / n;

    // Bins inside the search range; the edges of the band (where the sound card's own
    // filter rolls off) are not searched beyond what was asked.
    std::size_t first = 1, last = n - 2;
    while (first <= last && frame.BinHz(first) < search.lowHz) ++first;
    while (last >= first && frame.BinHz(last) > search.highHz) --last;
    if (first > last) return {};

    std::vector<float> levels(db.begin() + first, db.begin() + last + 1);
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const float threshold = levels[levels.size() / 2] + search.aboveFloorDb;

    struct Candidate {
        double hz;
        float dbfs;
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = first; k <= last; ++k) {
        if (db[k] < threshold || db[k] < db[k - 1] || db[k] <= db[k + 1]) continue;
        // The top of a parabola through the peak and its neighbours: a station between
        // two bins lands on its own frequency, not on a bin's.
        const double a = db[k - 1], b = db[k], c = db[k + 1];
        const double denom = a - 2 * b + c;
        const double shift = denom != 0 ? std::clamp(0.5 * (a - c) / denom, -0.5, 0.5) : 0.0;
        candidates.push_back({frame.BinHz(k) + shift * binHz, db[k]});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.dbfs > y.dbfs;
    });

    std::vector<SignalPeak> peaks;
    for (const auto& c : candidates) {
        if (static_cast<int>(peaks.size()) >= search.maxCount) break;
        const bool sideband = std::any_of(peaks.begin(), peaks.end(), [&](const SignalPeak& p) {
            return std::abs(p.offsetHz - c.hz) < search.minSpacingHz;
        });
        if (!sideband) peaks.push_back({static_cast<int>(std::lround(c.hz)), c.dbfs});
    }
    return peaks;
}

}  // namespace varnox::dsp
