#include "dsp/MirrorEstimator.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "dsp/FftwPlanner.h"

namespace varnox::dsp {
namespace {

constexpr int N = MirrorEstimator::kFftSize;
constexpr int kPairs = N / 2;
constexpr int L = MirrorState::kTaps;
constexpr int D = MirrorState::kDelay;

// Long enough to average out speech and fading, short enough to follow a receiver warming up.
constexpr double kAveragingSeconds = 20;
constexpr double kStepSeconds = 0.1;
// The noise floor: the power of the bin a fifth of the way up, which in a busy band is still
// one between stations.
constexpr double kFloorQuantile = 0.2;
// Stations this far above the floor count in the reading (10 dB).
constexpr double kStationOverFloor = 10;
// A frame counts at most this many times a pair's average power (20 dB): above speech's
// peaks, below any click worth the name. Clicks last a frame or two; more in a row than
// this is the band changing.
constexpr double kClick = 100;
constexpr int kClickFrames = 4;

// Information: the weight of a bin in the fit, frames times its power over the floor. The
// correction's error at a bin goes as one over the square root of it, so about 1e6 is what a
// 60 dB rejection needs; that is where the confidence reads 0.5.
constexpr double kReference = 1e6;
// A saved state stays in force, untouched, until what is heard now is known as well as the
// state says it knew its band, for two seconds at most: a sound state then holds from the
// first block on, and a stale one is put right from the statistics of this band.
constexpr double kHoldSeconds = 2;
// Where nothing was heard the taps lean toward the saved state's (or none) with the weight
// of one frame at the floor per bin: enough to keep the normal matrix sound, nothing beside
// a station.
constexpr double kLeaning = N * 1.0;
// A receiver's error changes slowly across the band, and between stations nothing tells the
// fit otherwise: it would swing there, as a polynomial through scattered points does. So
// the slope of the correction across the band is held down, tap m weighing
// kSmoothness (m - D)^2: the square of the slope summed over the band. The outermost tap
// weighs as much as ten thousand frames at the floor in every bin: nothing beside a station
// whose mirror could show 60 dB down, which has ten thousand times that.
constexpr double kSmoothness = N * 1e4 / (D * D);

int BandOf(int bin)
{
    const int fromBottom = (bin < N / 2 ? bin : bin - N) + N / 2;
    return fromBottom * MirrorState::kBands / N;
}

fftw_complex* F(std::complex<double>* p) { return reinterpret_cast<fftw_complex*>(p); }

// Solves m x = b for a Hermitian positive definite m of size L (in place: m becomes its
// Cholesky factor, b the solution). False if m is not positive definite.
bool CholeskySolve(std::complex<double>* m, std::complex<double>* b)
{
    for (int j = 0; j < L; ++j) {
        double diagonal = m[j * L + j].real();
        for (int k = 0; k < j; ++k) diagonal -= std::norm(m[j * L + k]);
        if (!(diagonal > 0)) return false;
        const double root = std::sqrt(diagonal);
        m[j * L + j] = root;
        for (int i = j + 1; i < L; ++i) {
            std::complex<double> sum = m[i * L + j];
            for (int k = 0; k < j; ++k) sum -= m[i * L + k] * std::conj(m[j * L + k]);
            m[i * L + j] = sum / root;
        }
    }
    for (int i = 0; i < L; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= m[i * L + k] * b[k];
        b[i] /= m[i * L + i].real();
    }
    for (int i = L - 1; i >= 0; --i) {
        for (int k = i + 1; k < L; ++k) b[i] -= std::conj(m[k * L + i]) * b[k];
        b[i] /= m[i * L + i].real();
    }
    return true;
}

}  // namespace

MirrorEstimator::MirrorEstimator(int sampleRate)
    : framesPerStep_(std::max(1, static_cast<int>(std::lround(kStepSeconds * sampleRate / N)))),
      decay_(std::exp(-N / (kAveragingSeconds * sampleRate))),
      holdFrames_(kHoldSeconds * sampleRate / N),
      rejectionDb_(std::numeric_limits<float>::quiet_NaN())
{
    for (int n = 0; n < N; ++n) window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / N));
    std::lock_guard lock(FftwPlannerLock());
    frame_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(N));
    spectrum_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(N));
    framePlan_ = fftwf_plan_dft_1d(N, reinterpret_cast<fftwf_complex*>(frame_),
                                   reinterpret_cast<fftwf_complex*>(spectrum_), FFTW_FORWARD, FFTW_ESTIMATE);
    auto alloc = [] { return reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(N)); };
    taps_ = alloc();
    response_ = alloc();
    for (int i = 0; i < 3; ++i) {
        sums_[i] = alloc();
        lags_[i] = alloc();
    }
    tapsPlan_ = fftw_plan_dft_1d(N, F(taps_), F(response_), FFTW_FORWARD, FFTW_ESTIMATE);
    lagsPlan_ = fftw_plan_dft_1d(N, F(sums_[0]), F(lags_[0]), FFTW_BACKWARD, FFTW_ESTIMATE);
}

MirrorEstimator::~MirrorEstimator()
{
    std::lock_guard lock(FftwPlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(framePlan_));
    fftw_destroy_plan(static_cast<fftw_plan>(tapsPlan_));
    fftw_destroy_plan(static_cast<fftw_plan>(lagsPlan_));
    fftwf_free(frame_);
    fftwf_free(spectrum_);
    for (auto* p : {taps_, response_, sums_[0], sums_[1], sums_[2], lags_[0], lags_[1], lags_[2]})
        fftw_free(p);
}

void MirrorEstimator::Feed(const std::complex<float>* iq, std::size_t n)
{
    while (n > 0) {
        const std::size_t take = std::min<std::size_t>(n, N - filled_);
        for (std::size_t i = 0; i < take; ++i) frame_[filled_ + i] = iq[i] * window_[filled_ + i];
        filled_ += static_cast<int>(take);
        iq += take;
        n -= take;
        if (filled_ == N) {
            Frame();
            filled_ = 0;
        }
    }
}

// A click (lightning, a motor, a jump where the sound card lost samples) is one strong,
// improper frame across the whole band: E[Y(k) Y(-k)] of an impulse is as large as its
// power in every bin. At a station's mirror it also multiplies the station itself, as
// noise a thousand times the floor's. So a frame in which most pairs stand kClick times
// above their average is left out; a few such frames in a row are no click but the band
// itself changing (the attenuator, a new band), and are taken. Otherwise a frame counts in
// a pair at most kClick times its average, so that a station that starts weighs in within
// a second or two and a narrow burst no more than that.
void MirrorEstimator::Frame()
{
    fftwf_execute(static_cast<fftwf_plan>(framePlan_));
    // Digital silence (a stream starting, a source gone) says nothing, and counts for nothing.
    double energy = 0, band = 0;
    for (int k = 0; k < N; ++k) energy += std::norm(spectrum_[k]);
    if (!(energy > 0)) return;
    for (int k = 1; k < kPairs; ++k) band += plus_[k] + minus_[k];
    // The average of a bin that was all but silent is no measure: the band's counts there.
    const double quiet = 1e-6 * band / (2 * (kPairs - 1));
    const double limit = frames_ > 0 && band > 0 ? kClick / frames_ : 0;
    int loud = 0;
    for (int k = 1; k < kPairs; ++k) {
        const double up = std::norm(spectrum_[k]), down = std::norm(spectrum_[N - k]);
        excess_[k] = limit > 0 ? std::max(up / (limit * std::max(plus_[k], quiet)), down / (limit * std::max(minus_[k], quiet))) : 0;
        if (excess_[k] > 1) ++loud;
    }
    if (2 * loud > kPairs && clickFrames_ < kClickFrames) {
        ++clickFrames_;
        return;
    }
    clickFrames_ = 0;
    for (int k = 1; k < kPairs; ++k) {
        const std::complex<double> up(spectrum_[k]), down(spectrum_[N - k]);
        const double weight = excess_[k] > 1 ? 1 / excess_[k] : 1;
        // Written out: std::complex's operator* checks for infinities on every call.
        plus_[k] = decay_ * plus_[k] + weight * std::norm(up);
        minus_[k] = decay_ * minus_[k] + weight * std::norm(down);
        cross_[k] = {decay_ * cross_[k].real() + weight * (up.real() * down.real() - up.imag() * down.imag()),
                     decay_ * cross_[k].imag() + weight * (up.real() * down.imag() + up.imag() * down.real())};
    }
    frames_ = decay_ * frames_ + 1;
    framesSquared_ = decay_ * decay_ * framesSquared_ + 1;
    ++framesSinceStep_;
}

void MirrorEstimator::Response(const Taps& taps, std::complex<double>* out)
{
    std::fill_n(taps_, N, 0.0);
    for (int m = 0; m < L; ++m) taps_[(m - D + N) % N] = std::complex<double>(taps[m]);
    fftw_execute_dft(static_cast<fftw_plan>(tapsPlan_), F(taps_), F(out));
}

// What the I/Q would look like through `taps`, pair by pair, from the raw statistics. With
// A the response, the corrected bins are
//   Z(k)  = (1 + A(k))  Y(k)  - conj(A(-k)) conj(Y(-k))
//   Z(-k) = (1 + A(-k)) Y(-k) - conj(A(k))  conj(Y(k))
// and their powers and correlation follow from |Y(k)|^2, |Y(-k)|^2 and Y(k) Y(-k).
bool MirrorEstimator::Prepare(const Taps& taps)
{
    framesSinceStep_ = 0;
    if (frames_ <= 0) return false;
    Response(taps, response_);

    int count = 0;
    for (int k = 1; k < kPairs; ++k) {
        scratch_[count++] = plus_[k] / frames_;
        scratch_[count++] = minus_[k] / frames_;
    }
    auto quantile = scratch_.begin() + static_cast<long>(kFloorQuantile * count);
    std::nth_element(scratch_.begin(), quantile, scratch_.begin() + count);
    floor_ = *quantile;
    if (!(floor_ > 0)) return false;
    const double effectiveFrames = frames_ * frames_ / framesSquared_;
    double known = 0;

    for (int k = 1; k < kPairs; ++k) {
        const double up = plus_[k] / frames_, down = minus_[k] / frames_;
        const std::complex<double> cross = cross_[k] / frames_;
        const auto gUp = 1.0 + response_[k], gDown = 1.0 + response_[N - k];
        const auto hUp = -std::conj(response_[N - k]), hDown = -std::conj(response_[k]);
        outPlus_[k] = std::norm(gUp) * up + std::norm(hUp) * down + 2 * (gUp * std::conj(hUp) * cross).real();
        outMinus_[k] = std::norm(gDown) * down + std::norm(hDown) * up + 2 * (gDown * std::conj(hDown) * cross).real();
        outCross_[k] = gUp * gDown * cross + gUp * hDown * up + hUp * gDown * down + hUp * hDown * std::conj(cross);
        weight_[k] = effectiveFrames * std::max(0.0, up + down - 2 * floor_) / floor_;
        const double total = outPlus_[k] + outMinus_[k];
        information_[k] = total > 0 ? weight_[k] * std::pow(outPlus_[k] / total, 2) : 0;
        information_[N - k] = total > 0 ? weight_[k] * std::pow(outMinus_[k] / total, 2) : 0;
        known = std::max({known, information_[k], information_[N - k]});
    }
    if (held_ && (known >= heldInformation_ || frames_ >= holdFrames_)) held_ = false;
    return true;
}

float MirrorEstimator::Measure(const Taps& taps)
{
    double signal = 0, image = 0;
    if (Prepare(taps)) {
        for (int k = 1; k < kPairs; ++k) {
            const double strong = std::max(outPlus_[k], outMinus_[k]);
            if (strong < kStationOverFloor * floor_) continue;
            signal += strong - floor_;
            image += std::norm(outCross_[k]) / strong;
        }
    }
    rejectionDb_ = signal <= 0 ? std::numeric_limits<float>::quiet_NaN()
                               : static_cast<float>(std::min(150.0, 10 * std::log10(signal / std::max(image, 1e-300))));
    return rejectionDb_;
}

// One Gauss-Newton step. To first order a further correction with response B changes the
// correlation of pair k by -(conj(B(k)) S+ + conj(B(-k)) S-), so B is the least-squares
// solution of B(k) S+ + B(-k) S- = conj(C) over the pairs, each row divided by S+ + S- and
// weighted by its information. With B(k) = sum over m of b_m exp(-j w_k (m - D)), the
// normal matrix is T(m - n) + H(m + n - 2D), and T, H and the right-hand side are inverse
// FFTs of per-bin sums.
void MirrorEstimator::Refine(Taps& taps)
{
    Measure(taps);
    if (!(floor_ > 0) || frames_ <= 0 || held_) return;
    for (auto* s : sums_) std::fill_n(s, N, 0.0);
    for (int k = 1; k < kPairs; ++k) {
        const double up = outPlus_[k], down = outMinus_[k], total = up + down;
        if (!(total > 0) || weight_[k] <= 0) continue;
        const double mu = weight_[k] / (total * total);
        const auto target = std::conj(outCross_[k]);
        sums_[0][k] += mu * up * up;
        sums_[0][N - k] += mu * down * down;
        sums_[1][k] += mu * up * down;
        sums_[1][N - k] += mu * up * down;
        sums_[2][k] += mu * up * target;
        sums_[2][N - k] += mu * down * target;
    }
    for (int i = 0; i < 3; ++i) fftw_execute_dft(static_cast<fftw_plan>(lagsPlan_), F(sums_[i]), F(lags_[i]));

    for (int m = 0; m < L; ++m) {
        for (int n = 0; n < L; ++n)
            normal_[m * L + n] = lags_[0][(m - n + N) % N] + lags_[1][(m + n - 2 * D + 2 * N) % N].real();
        const double lean = kLeaning + kSmoothness * (m - D) * (m - D);
        normal_[m * L + m] += lean;
        rhs_[m] = lags_[2][(m - D + N) % N] + lean * (std::complex<double>(prior_[m]) - std::complex<double>(taps[m]));
    }
    if (!CholeskySolve(normal_.data(), rhs_.data())) return;

    // The step B is a correction after the one in force, A; the two together are
    //   A + B + A B + A conj(B(-f)),
    // not A + B: the sum would carry B's loosely fitted side, where only noise is heard, over
    // to the station's side in proportion to A, a few tenths of a percent of error at 60 dB.
    // The product is taken bin by bin and brought back to kTaps taps.
    std::fill_n(taps_, N, 0.0);
    for (int m = 0; m < L; ++m) taps_[(m - D + N) % N] = rhs_[m];
    auto* step = sums_[0];
    auto* both = sums_[1];
    auto* now = sums_[2];
    fftw_execute_dft(static_cast<fftw_plan>(tapsPlan_), F(taps_), F(step));
    std::copy_n(response_, N, now);
    // Far from the answer (a saved state that was wrong) the linear step can overshoot where
    // little was heard; a step that would make a mirror is taken shorter, or not at all.
    for (double length = 1; length > 0.01; length /= 4) {
        for (int j = 0; j < N; ++j) {
            const auto a = now[j], b = length * step[j];
            both[j] = a + b + a * (b + length * std::conj(step[(N - j) % N]));
        }
        fftw_execute_dft(static_cast<fftw_plan>(lagsPlan_), F(both), F(lags_[0]));
        Taps next;
        for (int m = 0; m < L; ++m) next[m] = std::complex<float>(lags_[0][(m - D + N) % N] / double(N));
        Response(next, response_);
        if (MakesNoMirror(response_, N)) {
            taps = next;
            return;
        }
    }
}

void MirrorEstimator::Restart(const MirrorState& state)
{
    plus_.fill(0);
    minus_.fill(0);
    cross_.fill(0);
    frames_ = framesSquared_ = 0;
    filled_ = 0;
    clickFrames_ = 0;
    framesSinceStep_ = 0;
    floor_ = 0;
    information_.fill(0);
    prior_ = state.taps;
    heldInformation_ = 0;
    for (int b = 0; b < MirrorState::kBands; ++b) {
        const double c = std::clamp<double>(state.confidence[b], 0, 0.999);
        heldConfidence_[b] = static_cast<float>(c);
        heldInformation_ = std::max(heldInformation_, kReference * c / (1 - c));
    }
    held_ = heldInformation_ > 0;
    rejectionDb_ = std::numeric_limits<float>::quiet_NaN();
}

// The best known bin of each slice speaks for it: a station is a few bins wide, and the
// filter carries what was learned there to its neighbours.
std::array<float, MirrorState::kBands> MirrorEstimator::Confidence() const
{
    std::array<double, MirrorState::kBands> best{};
    for (int j = 0; j < N; ++j) best[BandOf(j)] = std::max(best[BandOf(j)], information_[j]);
    std::array<float, MirrorState::kBands> confidence{};
    for (int b = 0; b < MirrorState::kBands; ++b) {
        confidence[b] = static_cast<float>(best[b] / (best[b] + kReference));
        if (held_) confidence[b] = std::max(confidence[b], heldConfidence_[b]);  // its taps are the state's
    }
    return confidence;
}

}  // namespace varnox::dsp
