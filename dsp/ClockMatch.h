// Plays audio from one clock on another: a slow loop on the output buffer's fill sets the
// resampling rate, so neither clock's drift is made up by dropping audio or playing silence.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

struct resamp_rrrf_s;
struct resamp_crcf_s;

namespace varnox::dsp {

// A capture card and a playback card each run from their own crystal, up to 100 ppm
// apart: left alone, the buffer between them fills or empties by up to 0.1 ms a second,
// and after a few minutes audio is dropped or silence played. The writer calls Update
// after each block it hands the buffer, with how full the buffer is then; Update returns
// by how much to stretch the next block (output frames per input frame).
//
// The level it holds is the one the fill settles at in the first two seconds, within the
// bounds given: where it sits depends on how the server takes its audio (lumps of 10 ms
// from PulseAudio, a quantum of 21 ms from PipeWire), and any other level would take a
// minute of correction to reach. Then a proportional-integral loop on the fill, smoothed
// over 2 s first (the fill is a saw-tooth): the integral settles on the two clocks'
// difference, the proportional part brings the fill back to its level. Its natural
// frequency is 0.07 rad/s, critically damped: a step of the clocks' difference settles
// within about a minute and moves the fill by 0.5 ms per 100 ppm. The rate follows slowly
// enough that its changes are far below hearing (a cent is 578 ppm), and never by more
// than kLimitPpm. A fill more than 10 ms away from its level (a burst, an output that
// stalled) is brought back by the proportional part alone, so that the integral keeps
// the clocks' difference rather than learn the burst.
class ClockMatch {
public:
    static constexpr double kLimitPpm = 2000;

    // `rate`: the output's frames a second; the level to hold lies between the two bounds.
    ClockMatch(int rate, double lowestLevelFrames, double highestLevelFrames);
    // Starts anew: no correction, the level measured again.
    void Reset();
    // After a block of `frames` was written, the buffer holding `fillFrames`.
    double Update(double fillFrames, std::size_t frames);
    double Ratio() const { return 1.0 - correction_; }
    double CorrectionPpm() const { return correction_ * 1e6; }  // > 0: the input runs fast
    double SmoothedFillFrames() const { return smoothed_; }
    double LevelFrames() const { return level_; }

private:
    const double rate_;
    const double lowest_;
    const double highest_;
    double settling_ = 0;  // seconds of the level's measurement so far
    double sum_ = 0;
    double level_ = 0;
    double smoothed_ = 0;
    double integral_ = 0;    // the clocks' difference, as far as it has learned it
    double correction_ = 0;  // integral plus proportional part, limited
};

// A resampler whose rate can be nudged between blocks without a click: liquid-dsp's
// polyphase resampler, its filter flat to 20 kHz at 48 kHz. Mono audio or I/Q.
class NudgedResampler {
public:
    explicit NudgedResampler(bool complexSamples);
    ~NudgedResampler();
    NudgedResampler(const NudgedResampler&) = delete;
    NudgedResampler& operator=(const NudgedResampler&) = delete;

    void SetRatio(double ratio);  // output frames per input frame, within 1 ± kLimitPpm
    // Room the output needs for n input frames.
    std::size_t MaxOutput(std::size_t n) const { return n + n / 256 + 4; }
    std::size_t Process(std::span<const float> in, std::span<float> out);
    std::size_t Process(std::span<const std::complex<float>> in, std::span<std::complex<float>> out);
    void Reset();

private:
    ::resamp_rrrf_s* real_ = nullptr;
    ::resamp_crcf_s* complex_ = nullptr;
};

}  // namespace varnox::dsp
