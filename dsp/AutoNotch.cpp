#include "dsp/AutoNotch.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/FftwPlanner.h"

namespace varnox::dsp {
namespace {
constexpr double kPi = 3.14159265358979323846;

constexpr int kSize = 4096;  // the analysis transform: bins of 11.7 Hz at 48 kHz
constexpr int kHop = 1024;   // 47 analyses a second
// Where whistles are looked for: the audio a passband gives.
constexpr double kLowestHz = 100;
constexpr double kHighestHz = 6000;
// A bin's neighbourhood, on each side: past the window's main lobe, inside a speech
// formant's width.
constexpr int kNearBins = 6;
constexpr int kFarBins = 24;
// A frame's bin counts as standing out when 6 dB over its neighbourhood; a whistle is a
// bin that stood out in nine frames of ten lately, its average 8 dB over the neighbours.
constexpr float kStandsOut = 4.0f;
constexpr double kSteady = 0.9;
constexpr float kProminence = 6.3f;
// The averages' time; a notch's peak must have been there in half its frames, averaged
// over a shorter time, or the notch is let go.
constexpr double kAverageSeconds = 0.5;
constexpr double kPresenceSeconds = 0.3;
constexpr double kLetGo = 0.5;
// The notches: narrow enough to leave speech alone, wide enough that a frequency found
// within 1 Hz takes a whistle down by 26 dB or more.
constexpr double kAutoWidthHz = 40;
constexpr double kManualWidthHz = 50;
// Following a peak: each frame the track moves halfway to where the peak was found, and
// its drift a tenth of the way to what that says (an alpha-beta tracker). The notch sits
// where the track says the whistle is while the notch runs: the frame's centre is 2048
// samples old when it is analysed, and the notch then runs 1024 more, so 2.5 frames on.
constexpr double kFollow = 0.5;
constexpr double kFollowDrift = 0.1;
constexpr double kLeadFrames = (kSize / 2.0 + kHop / 2.0) / kHop;
// No second notch within this many bins of one.
constexpr int kApartBins = 4;

double Step(double seconds, int rate) { return 1 - std::exp(-kHop / (seconds * rate)); }
}  // namespace

void AutoNotch::Notch::Tune(double frequency, double widthHz, int rate)
{
    // The notch as half the sum of the signal and a second-order all-pass: a zero on the
    // unit circle exactly at the frequency, unity gain far from it, and -3 dB at
    // widthHz/2 on each side.
    hz = frequency;
    const double k1 = -std::cos(2 * kPi * frequency / rate);
    const double t = std::tan(kPi * widthHz / rate);
    const double k2 = (1 - t) / (1 + t);
    b0 = (1 + k2) / 2;
    b1 = a1 = k1 * (1 + k2);
    a2 = k2;
}

AutoNotch::AutoNotch(int audioRate)
    : rate_(audioRate),
      window_(kSize),
      history_(kSize),
      power_(kSize / 2 + 1),
      mean_(kSize / 2 + 1),
      present_(kSize / 2 + 1),
      prefix_(kSize / 2 + 2)
{
    for (int i = 0; i < kSize; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / kSize));
    std::lock_guard lock(FftwPlannerLock());
    in_ = fftwf_alloc_real(kSize);
    out_ = fftwf_alloc_complex(kSize / 2 + 1);
    plan_ = fftwf_plan_dft_r2c_1d(kSize, in_, static_cast<fftwf_complex*>(out_), FFTW_ESTIMATE);
}

AutoNotch::~AutoNotch()
{
    std::lock_guard lock(FftwPlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void AutoNotch::Configure(const ListenSettings& settings)
{
    const auto& notch = settings.notch;
    if (notch.automatic && !automatic_) {
        // What was seen before it was turned off may be long gone.
        std::fill(history_.begin(), history_.end(), 0.0f);
        std::fill(mean_.begin(), mean_.end(), 0.0f);
        std::fill(present_.begin(), present_.end(), 0.0f);
        sinceAnalysis_ = 0;
    }
    if (!notch.automatic)
        for (auto& n : notches_) n.active = false;
    automatic_ = notch.automatic;

    const float manual = notch.manualHz > 0 ? std::clamp(notch.manualHz, 20.0f, rate_ / 2.0f - 20) : 0;
    if (manual != manualHz_) {
        if (manual > 0) manual_.Tune(manual, kManualWidthHz, rate_);
        if (manualHz_ <= 0) manual_.Reset();
        manual_.active = manual > 0;
        manualHz_ = manual;
    }
    Publish();
}

std::size_t AutoNotch::Process(std::span<const float> in, std::span<float> out)
{
    if (!automatic_ && !manual_.active) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        return in.size();
    }
    // In pieces that end where the next analysis is due, each through every notch in turn.
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t piece = std::min(in.size() - done, static_cast<std::size_t>(kHop) - sinceAnalysis_);
        for (std::size_t i = 0; i < piece; ++i) {
            history_[historyPos_] = in[done + i];
            historyPos_ = (historyPos_ + 1) % kSize;
        }
        if (out.data() != in.data()) std::copy_n(in.begin() + done, piece, out.begin() + done);
        const auto run = [&](Notch& n) {
            double s1 = n.s1, s2 = n.s2;
            for (std::size_t i = done; i < done + piece; ++i) {
                const double x = out[i];
                const double y = n.b0 * x + s1;
                s1 = n.b1 * x - n.a1 * y + s2;
                s2 = n.b0 * x - n.a2 * y;
                out[i] = static_cast<float>(y);
            }
            // Flushed before it decays into denormals over a silence.
            n.s1 = std::abs(s1) < 1e-30 ? 0 : s1;
            n.s2 = std::abs(s2) < 1e-30 ? 0 : s2;
        };
        for (auto& n : notches_)
            if (n.active) run(n);
        if (manual_.active) run(manual_);
        done += piece;
        sinceAnalysis_ += piece;
        if (sinceAnalysis_ == static_cast<std::size_t>(kHop)) {
            sinceAnalysis_ = 0;
            if (automatic_) Analyse();
        }
    }
    return in.size();
}

double AutoNotch::Floor(int bin) const
{
    // The geometric mean of the two sides' means: on a slope (a formant's flank, the
    // passband's edge) it is the level at the bin itself, and a second whistle on one
    // side raises it by only half of what it raises that side, in dB.
    const int top = static_cast<int>(mean_.size()) - 1;
    const auto side = [&](int from, int to) {
        from = std::clamp(from, 0, top);
        to = std::clamp(to, 0, top);
        return to > from ? (prefix_[to + 1] - prefix_[from]) / (to - from + 1) : -1.0;
    };
    const double below = side(bin - kFarBins, bin - kNearBins), above = side(bin + kNearBins, bin + kFarBins);
    if (below < 0) return above;
    if (above < 0) return below;
    return std::sqrt(below * above);
}

double AutoNotch::PeakHz(const float* power, int bin) const
{
    // A parabola through the logarithms of the peak and its neighbours: a Hann window's
    // main lobe is nearly a parabola there, so this finds a steady tone within a few
    // hundredths of a bin.
    const double a = std::log(power[bin - 1] + 1e-30), b = std::log(power[bin] + 1e-30), c = std::log(power[bin + 1] + 1e-30);
    const double curve = a - 2 * b + c;
    const double offset = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0;
    return (bin + offset) * rate_ / kSize;
}

void AutoNotch::Analyse()
{
    for (int i = 0; i < kSize; ++i) in_[i] = history_[(historyPos_ + i) % kSize] * window_[i];
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const auto* spectrum = static_cast<const fftwf_complex*>(out_);

    const int low = std::max(2, static_cast<int>(kLowestHz * kSize / rate_));
    const int high = std::min(static_cast<int>(mean_.size()) - 2, static_cast<int>(kHighestHz * kSize / rate_));
    const int last = std::min(static_cast<int>(mean_.size()) - 1, high + kFarBins);
    const auto averageStep = static_cast<float>(Step(kAverageSeconds, rate_));
    prefix_[0] = 0;
    for (int k = 0; k <= last; ++k) {
        power_[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        mean_[k] += averageStep * (power_[k] - mean_[k]);
        prefix_[k + 1] = prefix_[k] + mean_[k];
    }
    for (int k = low; k <= high; ++k) {
        const float standsOut = power_[k] >= kStandsOut * Floor(k) ? 1.0f : 0.0f;
        present_[k] += averageStep * (standsOut - present_[k]);
    }
    for (auto& n : notches_)
        if (n.active) Track(n);
    Acquire();
    Publish();
}

void AutoNotch::Track(Notch& notch)
{
    // The frame's peak near the notch: followed where it stands out, counted as gone
    // where it does not.
    const int low = 2, high = static_cast<int>(kHighestHz * kSize / rate_);
    const int centre = static_cast<int>(std::lround((notch.track + notch.drift) * kSize / rate_));
    int peak = std::clamp(centre, low, high);
    for (int k = std::max(low, centre - 2); k <= std::min(high, centre + 2); ++k)
        if (power_[k] > power_[peak]) peak = k;
    const bool there = power_[peak] >= kStandsOut * Floor(peak) && power_[peak] >= power_[peak - 1] && power_[peak] >= power_[peak + 1];
    // The track: where the peak was at the frame's centre, and by how much it moves a frame.
    const double predicted = notch.track + notch.drift;
    if (there) {
        const double miss = PeakHz(power_.data(), peak) - predicted;
        notch.track = predicted + kFollow * miss;
        notch.drift += kFollowDrift * miss;
    } else {
        notch.track = predicted;
        notch.drift *= 0.8;  // masked for a frame: not run off with
    }
    notch.Tune(notch.track + kLeadFrames * notch.drift, kAutoWidthHz, rate_);
    notch.presence += Step(kPresenceSeconds, rate_) * ((there ? 1.0 : 0.0) - notch.presence);
    if (notch.presence < kLetGo) notch.active = false;
    // Two notches that came onto one whistle: one goes, the listener's stays.
    const auto apart = [&](const Notch& other) { return std::abs(other.hz - notch.hz) * kSize / rate_ >= kApartBins; };
    for (const auto& other : notches_)
        if (&other < &notch && other.active && !apart(other)) notch.active = false;
    if (manual_.active && !apart(manual_)) notch.active = false;
}

bool AutoNotch::Covered(int bin) const
{
    const auto near = [&](const Notch& n) { return n.active && std::abs(n.hz * kSize / rate_ - bin) < kApartBins; };
    return std::any_of(notches_.begin(), notches_.end(), near) || near(manual_);
}

void AutoNotch::Acquire()
{
    const int low = std::max(2, static_cast<int>(kLowestHz * kSize / rate_));
    const int high = std::min(static_cast<int>(mean_.size()) - 2, static_cast<int>(kHighestHz * kSize / rate_));
    for (int k = low; k <= high; ++k) {
        if (present_[k] < kSteady || mean_[k] < mean_[k - 1] || mean_[k] <= mean_[k + 1]) continue;
        if (mean_[k] < kProminence * Floor(k) || Covered(k)) continue;
        auto free = std::find_if(notches_.begin(), notches_.end(), [](const Notch& n) { return !n.active; });
        if (free == notches_.end()) return;
        free->track = PeakHz(mean_.data(), k);
        free->drift = 0;
        free->Tune(free->track, kAutoWidthHz, rate_);
        free->Reset();
        free->presence = 1;
        free->active = true;
    }
}

void AutoNotch::Publish()
{
    int count = 0;
    for (int i = 0; i < kMaxNotches; ++i) {
        count += notches_[i].active;
        notchHz_[i].store(notches_[i].active ? static_cast<float>(notches_[i].hz) : 0.0f, std::memory_order_relaxed);
    }
    notchCount_.store(count, std::memory_order_relaxed);
}

}  // namespace varnox::dsp
