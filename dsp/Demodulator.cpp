#include "dsp/Demodulator.h"

#include <liquid/liquid.h>

#include <cmath>

#include "dsp/PhaseStep.h"

namespace varnox::dsp {
namespace {
liquid_float_complex* L(const std::complex<float>* p)
{
    return const_cast<liquid_float_complex*>(reinterpret_cast<const liquid_float_complex*>(p));
}

// An elliptic low-pass of order 8: 70 dB down within about a fifth of its width beyond
// the edge, whatever the width, for a few multiplications a sample. A FIR filter as sharp
// for a 250 Hz CW passband at 48 kHz would need some two thousand taps. The phase is not
// linear near the edges, which the ear does not mind.
constexpr unsigned kOrder = 8;
constexpr float kRippleDb = 0.1f;
constexpr float kStopbandDb = 70.0f;
}  // namespace

Demodulator::Demodulator(Mode mode, int passbandHz, int channelRate)
    : mode_(mode), passbandHz_(passbandHz > 0 ? passbandHz : DefaultPassbandHz(mode))
{
    // A low-pass as wide as half the passband, around the passband's centre: the channel
    // is moved down by the centre, filtered, and moved back, so that one side of the dial
    // can pass and the other not.
    const Passband edges = PassbandEdges(mode_, passbandHz_);
    const double halfWidth = (edges.highHz - edges.lowHz) / 2.0;
    const int centre = (edges.highHz + edges.lowHz) / 2;
    filter_ = iirfilt_crcf_create_prototype(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, kOrder,
                                            static_cast<float>(halfWidth / channelRate), 0.0f, kRippleDb, kStopbandDb);
    if (centre != 0) {
        centreShift_ = nco_crcf_create(LIQUID_NCO);
        nco_crcf_set_frequency(centreShift_, PhaseStep(centre, channelRate));
    }

    switch (mode_) {
    case Mode::Am: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_DSB, 0); break;
    case Mode::Usb: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_USB, 1); break;
    case Mode::Lsb: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_LSB, 1); break;
    case Mode::Cw:
    case Mode::Cwr:
        bfo_ = nco_crcf_create(LIQUID_NCO);
        nco_crcf_set_frequency(bfo_, PhaseStep(mode_ == Mode::Cw ? kCwToneHz : -kCwToneHz, channelRate));
        break;
    }
}

Demodulator::~Demodulator()
{
    iirfilt_crcf_destroy(filter_);
    if (centreShift_) nco_crcf_destroy(centreShift_);
    if (detector_) ampmodem_destroy(detector_);
    if (bfo_) nco_crcf_destroy(bfo_);
}

float Demodulator::FilterDelay() const { return iirfilt_crcf_groupdelay(filter_, 0.0f); }

void Demodulator::filter(std::span<const std::complex<float>> in, std::span<std::complex<float>> out)
{
    if (!centreShift_) {
        iirfilt_crcf_execute_block(filter_, L(in.data()), static_cast<unsigned>(in.size()), L(out.data()));
        return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::complex<float> down, filtered;
        nco_crcf_mix_down(centreShift_, in[i], &down);
        iirfilt_crcf_execute(filter_, down, &filtered);
        nco_crcf_mix_up(centreShift_, filtered, &out[i]);
        nco_crcf_step(centreShift_);
    }
}

void Demodulator::demodulate(std::span<const std::complex<float>> in, std::span<float> audio)
{
    if (detector_) {
        ampmodem_demodulate_block(detector_, L(in.data()), static_cast<unsigned>(in.size()), audio.data());
        return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        liquid_float_complex beat;
        nco_crcf_mix_up(bfo_, *L(&in[i]), &beat);
        nco_crcf_step(bfo_);
        audio[i] = beat.real();
    }
}

}  // namespace varnox::dsp
