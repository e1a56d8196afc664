/*
 * Turns captured I/Q into averaged power spectra, pieces them together into one picture of a swept
 * range and picks out the signals standing above the noise. StepSpectrum::Dbfs() yields the bin
 * order that a Step expects; Lay() copies part of it into the picture and keeps the whole Step,
 * because the search later looks at both. kFloorDbfs doubles as the mark of a bin with no reading,
 * so the search passes over such bins. Channel powers come out right only if the picture was given
 * the NoiseBins() of the spectrum that filled it.
 */
#include "dsp/Panorama.h"

#include <fftw3.h>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/Blocks.h"
#include "dsp/FftwPlanner.h"

namespace varnox::dsp {

namespace {

// The noise is read over stretches this wide: the band's noise changes little across
// one (at 150 kHz, where it changes fastest, some 1.5 dB), and a crowded broadcast band
// still leaves a fifth of its bins between the stations.
constexpr double kFloorStretchHz = 20000;
constexpr double kFloorPercentile = 0.2;

double Power(float dbfs) { return std::pow(10.0, dbfs / 10.0); }

// Zero power has no logarithm, so it reads kFloorDbfs, and so does whatever would fall below that.
float Db(double power) { return power > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(power))) : kFloorDbfs; }

}  // namespace

StepSpectrum::StepSpectrum(int fftSize) : size_(std::max(16, fftSize)), window_(static_cast<std::size_t>(size_))
{
    {
        // FFTW's planner keeps global state and may run in one thread at a time; only executing a
        // plan is free of that.
        std::lock_guard lock(FftwPlannerLock());
        in_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size_));
        out_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size_));
        // The plan is tied to these two buffers, so each frame has to be copied into in_ before it
        // is executed.
        plan_ = fftwf_plan_dft_1d(size_, reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(out_),
                                  FFTW_FORWARD, FFTW_ESTIMATE);
    }
    // Blackman-Harris, as the Listen window's spectrum: a weak station shows beside a strong one.
    double sum = 0, squares = 0;
    for (int i = 0; i < size_; ++i) {
        window_[i] = liquid_blackmanharris(static_cast<unsigned>(i), static_cast<unsigned>(size_));
        sum += window_[i];
        squares += window_[i] * window_[i];
    }
    // A tone of amplitude 1 in the middle of a bin adds up to the sum of the window there, so
    // dividing its power by that sum squared gives 1, or 0 dBFS.
    scale_ = 1.0 / (sum * sum);
    // A flat window would give size * size / size², exactly 1; the tapered one used here gives
    // about 2.
    noiseBins_ = size_ * squares / (sum * sum);
}

StepSpectrum::~StepSpectrum()
{
    // Destroying a plan touches the planner's state as well, so it takes the same lock.
    std::lock_guard lock(FftwPlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

std::vector<float> StepSpectrum::Dbfs(std::span<const std::complex<float>> iq)
{
    std::vector<double> sum(static_cast<std::size_t>(size_));
    const std::size_t hop = static_cast<std::size_t>(size_) / 2;
    int transforms = 0;
    // With 1024 bins, 2048 samples give three transforms, at 0, 512 and 1024. Fewer samples than
    // one transform give none, and the result is kFloorDbfs throughout.
    for (std::size_t at = 0; at + size_ <= iq.size(); at += hop, ++transforms) {
        for (int i = 0; i < size_; ++i) in_[i] = iq[at + i] * window_[i];
        fftwf_execute(static_cast<fftwf_plan>(plan_));
        for (int k = 0; k < size_; ++k) sum[k] += std::norm(out_[k]);
    }
    std::vector<float> dbfs(static_cast<std::size_t>(size_), kFloorDbfs);
    if (transforms == 0)
        return dbfs;
    const int half = size_ / 2;
    // With 1024 bins, 0 Hz moves from k = 0 to 512 and k = 512 moves to 0. Lay() and IsMirror()
    // count from the local oscillator at n / 2 and depend on this order.
    for (int k = 0; k < size_; ++k)
        dbfs[(k + half) % size_] = Db(sum[k] * scale_ / transforms);  // FFT order to -rate/2 up
    return dbfs;
}

PanoramaPicture::PanoramaPicture(double lowHz, double highHz, double binHz, double noiseBins)
    : lowHz_(lowHz), highHz_(highHz), binHz_(binHz), noiseBins_(noiseBins)
{
    // Rounded up so the top of the range is covered: 10 kHz in bins of 3 kHz takes 4, the last
    // reaching past highHz.
    const auto bins = static_cast<std::size_t>(std::max(1.0, std::ceil((highHz - lowHz) / binHz)));
    dbfs_.assign(bins, kFloorDbfs);
    stepOf_.assign(bins, -1);
}

std::size_t PanoramaPicture::BinOf(double hz) const
{
    // A frequency outside the picture gets the nearest end bin, so callers check HzOf() again. The
    // picture must have at least one bin.
    const double bin = std::floor((hz - lowHz_) / binHz_);
    return static_cast<std::size_t>(std::clamp(bin, 0.0, static_cast<double>(dbfs_.size() - 1)));
}

void PanoramaPicture::Lay(Step step)
{
    const int n = static_cast<int>(step.dbfs.size());
    if (n == 0 || step.sampleRate <= 0)
        return;
    const double stepBinHz = static_cast<double>(step.sampleRate) / n;
    const int index = static_cast<int>(steps_.size());
    // A bin belongs to the step if its centre lies from fromHz up to, but not including, toHz, so
    // steps laid edge to edge never both claim one. Where parts do overlap, the later step wins.
    for (std::size_t bin = BinOf(step.fromHz); bin < dbfs_.size() && HzOf(bin) < step.toHz; ++bin) {
        const double hz = HzOf(bin);
        if (hz < step.fromHz)
            continue;
        // At 192 kHz and n = 1024 a step bin is 187.5 Hz wide: a centre 1500 Hz above loHz is 8
        // bins up, index 520.
        const long k = std::lround((hz - step.loHz) / stepBinHz) + n / 2;
        if (k < 0 || k >= n)
            continue;
        dbfs_[bin] = step.dbfs[static_cast<std::size_t>(k)];
        stepOf_[bin] = index;
    }
    // Lands at the index already written to stepOf_. The vector may move as it grows, so a pointer
    // from StepAt() holds only until the next Lay().
    steps_.push_back(std::move(step));
}

const PanoramaPicture::Step* PanoramaPicture::StepAt(std::size_t bin) const
{
    return bin < stepOf_.size() && stepOf_[bin] >= 0 ? &steps_[static_cast<std::size_t>(stepOf_[bin])] : nullptr;
}

namespace {

// The noise under each bin: a low percentile of its stretch.
std::vector<float> Floors(const PanoramaPicture& picture)
{
    const std::vector<float>& dbfs = picture.Dbfs();
    // Bins of 187.5 Hz make stretches of 106; very wide bins still get 8, enough for a percentile
    // to mean something.
    const std::size_t stretch = std::max<std::size_t>(8, static_cast<std::size_t>(kFloorStretchHz / picture.BinHz()));
    std::vector<float> floors(dbfs.size(), kFloorDbfs);
    std::vector<float> part;
    for (std::size_t begin = 0; begin < dbfs.size(); begin += stretch) {
        const std::size_t end = std::min(dbfs.size(), begin + stretch);
        part.assign(dbfs.begin() + static_cast<std::ptrdiff_t>(begin), dbfs.begin() + static_cast<std::ptrdiff_t>(end));
        std::erase(part, kFloorDbfs);  // not swept
        if (part.empty())
            continue;
        // Of 106 swept bins this takes index 21 in rising order; stations fill the upper places
        // and hardly move it.
        const auto nth = part.begin() + static_cast<std::ptrdiff_t>(kFloorPercentile * (part.size() - 1));
        std::nth_element(part.begin(), nth, part.end());
        std::fill(floors.begin() + static_cast<std::ptrdiff_t>(begin), floors.begin() + static_cast<std::ptrdiff_t>(end), *nth);
    }
    return floors;
}

// The strongest bin from lowHz to highHz, and which.
std::pair<float, std::size_t> Strongest(const PanoramaPicture& picture, double lowHz, double highHz)
{
    const std::vector<float>& dbfs = picture.Dbfs();
    // If nothing in the range has a reading, this start value is returned, and callers recognise
    // it by kFloorDbfs.
    std::pair<float, std::size_t> best{kFloorDbfs, picture.BinOf(lowHz)};
    for (std::size_t b = picture.BinOf(lowHz); b < dbfs.size() && picture.HzOf(b) <= highHz; ++b)
        if (picture.HzOf(b) >= lowHz && dbfs[b] > best.first)
            best = {dbfs[b], b};
    return best;
}

// The power a meter would read with a passband from lowHz to highHz.
float ChannelDbfs(const PanoramaPicture& picture, double lowHz, double highHz)
{
    double sum = 0;
    const std::vector<float>& dbfs = picture.Dbfs();
    for (std::size_t b = picture.BinOf(lowHz); b < dbfs.size() && picture.HzOf(b) <= highHz; ++b)
        if (picture.HzOf(b) >= lowHz && dbfs[b] > kFloorDbfs)
            sum += Power(dbfs[b]);
    // The window spreads a tone over several bins, and their sum exceeds its power by NoiseBins(),
    // just as for noise, so one division corrects both.
    return Db(sum / picture.NoiseBins());
}

// Whether the signal is the mirror image of a stronger one in its own step.
bool IsMirror(const PanoramaPicture& picture, std::size_t bin, float peakDbfs, float marginDb)
{
    // The mirror is looked up in the step's own spectrum, since the picture may show that
    // frequency from another step, with its oscillator elsewhere.
    const PanoramaPicture::Step* step = picture.StepAt(bin);
    if (step == nullptr)
        return false;
    const int n = static_cast<int>(step->dbfs.size());
    const double stepBinHz = static_cast<double>(step->sampleRate) / n;
    const long offset = std::lround((picture.HzOf(bin) - step->loHz) / stepBinHz);
    if (std::labs(offset) < 2)
        return false;  // at the oscillator its own mirror
    // A signal 40 bins above the oscillator, index 552 of 1024, has its mirror at 472. One bin
    // either side is read too, as rounding can shift it.
    const long k = -offset + n / 2;
    float image = kFloorDbfs;
    for (long j = std::max(0L, k - 1); j <= std::min<long>(n - 1, k + 1); ++j)
        image = std::max(image, step->dbfs[static_cast<std::size_t>(j)]);
    return image >= peakDbfs + marginDb;
}

}  // namespace

std::vector<PanoramaSignal> FindPanoramaSignals(const PanoramaPicture& picture, const PanoramaSearch& search)
{
    std::vector<PanoramaSignal> found;
    const std::vector<float>& dbfs = picture.Dbfs();
    if (dbfs.empty())
        return found;
    const std::vector<float> floors = Floors(picture);
    const auto keep = [&](double hz, std::size_t bin, float peak, float channel) {
        if (!search.dropMirrors || !IsMirror(picture, bin, peak, search.mirrorDb))
            found.push_back({hz, peak, channel});
    };
    // Keeps the second pass out of the channel ranges, where the first has already decided what
    // counts as a station.
    const auto inChannels = [&](double hz) {
        return std::any_of(search.channels.begin(), search.channels.end(),
                           [hz](const ChannelRange& r) { return hz >= r.lowHz && hz <= r.highHz; });
    };

    for (const ChannelRange& range : search.channels) {
        const double low = std::max(range.lowHz, picture.LowHz());
        const double high = std::min(range.highHz, picture.HighHz());
        // Channels are multiples of rasterHz counted from 0 Hz, not from the range's start: with
        // 9000, a low of 526500 begins at 531000. rasterHz must be above zero or the loop would
        // not advance.
        for (double c = std::ceil(low / range.rasterHz) * range.rasterHz; c <= high; c += range.rasterHz) {
            const auto [peak, bin] = Strongest(picture, c - search.catchHz, c + search.catchHz);
            if (peak <= kFloorDbfs || peak < floors[bin] + search.aboveFloorDb)
                continue;
            // The strongest of its half of the raster either side, or a neighbour's skirt.
            if (Strongest(picture, c - range.rasterHz / 2, c + range.rasterHz / 2).first > peak)
                continue;
            // The channel's own frequency is reported, not the bin's: a carrier found at 999.8 kHz
            // on a 5 kHz raster is listed at 1000 kHz.
            keep(c, bin, peak, ChannelDbfs(picture, c - search.channelHalfHz, c + search.channelHalfHz));
        }
    }

    const std::size_t spacing = static_cast<std::size_t>(std::max(1.0, search.minSpacingHz / picture.BinHz()));
    for (std::size_t b = 0; b < dbfs.size(); ++b) {
        const float v = dbfs[b];
        if (v <= kFloorDbfs || v < floors[b] + search.aboveFloorDb || inChannels(picture.HzOf(b)))
            continue;
        const std::size_t from = b > spacing ? b - spacing : 0;
        const std::size_t to = std::min(dbfs.size() - 1, b + spacing);
        bool strongest = true;
        // Among equal bins within the spacing the lowest wins, so a flat top gives one signal
        // rather than several or none.
        for (std::size_t j = from; j <= to && strongest; ++j)
            strongest = dbfs[j] < v || (dbfs[j] == v && j >= b);
        if (!strongest)
            continue;
        const double hz = picture.HzOf(b);
        keep(hz, b, v, ChannelDbfs(picture, hz - search.peakHalfHz, hz + search.peakHalfHz));
    }
    // The two passes append one after the other, so only sorting puts channels and other signals
    // in one order by frequency.
    std::sort(found.begin(), found.end(), [](const PanoramaSignal& a, const PanoramaSignal& b) { return a.hz < b.hz; });
    return found;
}

}  // namespace varnox::dsp
