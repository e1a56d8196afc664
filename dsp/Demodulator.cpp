#include "dsp/Demodulator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>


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
constexpr unsigned kSections = kOrder / 2;
constexpr float kRippleDb = 0.1f;
constexpr float kStopbandDb = 70.0f;
}  // namespace

Demodulator::Demodulator(Mode mode, int passbandHz, int channelRate)
    : mode_(mode),
      passbandHz_(passbandHz > 0 ? passbandHz : DefaultPassbandHz(mode)),
      toCentre_(channelRate),
      fromCentre_(channelRate),
      bfo_(channelRate)
{
    // A low-pass as wide as half the passband, around the passband's centre: the channel
    // is moved down by the centre, filtered, and moved back, so that one side of the dial
    // can pass and the other not.
    const Passband edges = PassbandEdges(mode_, passbandHz_);
    const double halfWidth = (edges.highHz - edges.lowHz) / 2.0;
    const int centre = (edges.highHz + edges.lowHz) / 2;
    const float cutoff = static_cast<float>(halfWidth / channelRate);
    float b[3 * kSections];
    float a[3 * kSections];
    liquid_iirdes(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, kOrder, cutoff, 0.0f, kRippleDb,
                  kStopbandDb, b, a);
    sections_ = std::make_unique<SosCascade>(b, a);
    // The same design as a filter object, only for its group delay.
    filter_ = iirfilt_crcf_create_prototype(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, kOrder,
                                            cutoff, 0.0f, kRippleDb, kStopbandDb);
    toCentre_.SetShiftHz(centre);
    fromCentre_.SetShiftHz(-centre);

    switch (mode_) {
    // The synchronous modes have a detector of their own (SyncAmDetector); here, where
    // nothing else is at hand, they are heard by their envelope.
    case Mode::Am:
    case Mode::Sam:
    case Mode::Sal:
    case Mode::Sah: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_DSB, 0); break;
    case Mode::Usb: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_USB, 1); break;
    case Mode::Lsb: detector_ = ampmodem_create(1.0f, LIQUID_AMPMODEM_LSB, 1); break;
    case Mode::Cw:
    case Mode::Cwr: bfo_.SetShiftHz(mode_ == Mode::Cw ? -CwToneHz : CwToneHz); break;
    }
}

Demodulator::~Demodulator()
{
    iirfilt_crcf_destroy(filter_);
    if (detector_) ampmodem_destroy(detector_);
}

float Demodulator::FilterDelay() const { return iirfilt_crcf_groupdelay(filter_, 0.0f); }

void Demodulator::filter(std::span<const std::complex<float>> in, std::span<std::complex<float>> out)
{
    toCentre_.process(in, out);
    sections_->Process(out.first(in.size()));
    fromCentre_.process(out, out);
}

void Demodulator::demodulate(std::span<const std::complex<float>> in, std::span<float> audio)
{
    if (detector_) {
        ampmodem_demodulate_block(detector_, L(in.data()), static_cast<unsigned>(in.size()), audio.data());
        return;
    }
    // CW: the carrier moved 700 Hz up (CWR: down) and its real part is the tone.
    for (std::size_t done = 0; done < in.size(); done += kScratch) {
        const std::size_t n = std::min(kScratch, in.size() - done);
        bfo_.process(in.subspan(done, n), {scratch_, n});
        for (std::size_t i = 0; i < n; ++i) audio[done + i] = scratch_[i].real();
    }
}

}  // namespace varnox::dsp
