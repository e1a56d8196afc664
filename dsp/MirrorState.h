// What the mirror correction has learned about one receiver input: a plain value, one line of text, and the test that it makes no mirror of its own.
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <string_view>

namespace varnox::dsp {

// The correction keeps I and rebuilds Q from both channels through two short filters, the
// real and imaginary parts of `taps`:
//   I'(n) = I(n - kDelay)
//   Q'(n) = Q(n - kDelay) + 2 * sum over m of (Re taps[m] * Q(n - m) + Im taps[m] * I(n - m))
// All taps zero is no correction. Analogue paths are real filters, so a real filter on each
// channel is all it takes, at every frequency of the passband.
//
// `confidence` says, for each of kBands equal slices of the passband from -sampleRate/2 up,
// how well the taps are known there: 0 nothing seen, 0.5 about enough for a 60 dB image
// rejection, approaching 1 beyond. A session keeps one of these per band and input, and hands
// it back to a block at the same sample rate.
struct MirrorState {
    static constexpr int kTaps = 32;
    static constexpr int kDelay = kTaps / 2;  // of the corrected I/Q, in samples
    static constexpr int kBands = 16;
    using Taps = std::array<std::complex<float>, kTaps>;

    int sampleRate = 0;  // of the I/Q it was learned from; 0 for a state that knows nothing
    Taps taps{};
    std::array<float, kBands> confidence{};

    bool operator==(const MirrorState&) const = default;
};

// "mirror1 192000 " then the taps' real and imaginary parts, then the confidences, separated
// by spaces and exact to the last bit whatever the locale. Anything else, a number that is
// not finite, a confidence outside 0..1 or a rate not above 0 reads as nothing.
std::string MirrorStateToText(const MirrorState& state);
std::optional<MirrorState> MirrorStateFromText(std::string_view text);

// The correction's response on a grid of `bins` frequencies (FFT order: 0 Hz, up to just
// below +rate/2, then from -rate/2 up): A(f) = sum over m of taps[m] * exp(-j 2 pi f (m - kDelay)).
// A signal at f leaves with (1 + A(f)) and puts -conj(A(-f)) of itself, conjugated, at -f.
void MirrorResponse(const MirrorState::Taps& taps, std::complex<double>* response, int bins);

// A correction that, anywhere in the passband, would leave more than half as much mirror as
// signal is no receiver's error undone: it is refused. One that mirrors the whole band (the
// channels taken the wrong way round) is refused too; Unmirrored() turns it the right way.
bool MakesNoMirror(const std::complex<double>* response, int bins);
bool MirrorsTheBand(const std::complex<double>* response, int bins);
MirrorState::Taps Unmirrored(const MirrorState::Taps& taps);

}  // namespace varnox::dsp
