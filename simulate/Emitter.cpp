/*
 * Makes one transmitter's samples at kEmitterRate, with a class for each kind of modulation behind
 * two factory functions. Generate overwrites out with a block whose frequencies are relative to
 * the station's own. The voice emitters ignore firstSample and run on from where their last call
 * ended, while Morse and FT8 take their place in time from it. Scratch buffers get their size in
 * the constructors, so n must not exceed maxBlock.
 */
#include "simulate/Emitter.h"

#include <algorithm>
#include <cmath>

#include "simulate/Ft8Signal.h"
#include "simulate/Hilbert.h"
#include "simulate/Morse.h"
#include "simulate/Voice.h"

namespace varnox {

namespace {

// Decibels of amplitude, hence the 20: -40 dBFS gives 0.01.
double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// A carrier modulated by a voice, 80 % at the voice's peaks, as broadcasters run it.
class AmEmitter final : public Emitter {
public:
    AmEmitter(const Station& station, std::uint64_t seed, std::size_t maxBlock)
        : carrier_(static_cast<float>(Amplitude(station.dbfs))),
          voice_(kEmitterRate, seed, Voice::Audio::Broadcast),
          audio_(maxBlock)
    {
    }
    void Generate(std::int64_t, std::complex<float>* out, std::size_t n) override
    {
        voice_.Generate(audio_.data(), n);
        // For audio within -1 to 1 the envelope stays between 0.2 and 1.8 times the carrier, so it
        // does not reach zero and turn over.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {carrier_ * (1 + 0.8f * audio_[i]), 0};
    }

private:
    float carrier_;
    Voice voice_;
    std::vector<float> audio_;
};

// A voice on one side band, the carrier suppressed: the analytic voice above the carrier
// (USB) or its mirror image below it (LSB).
class SsbEmitter final : public Emitter {
public:
    SsbEmitter(const Station& station, std::uint64_t seed, std::size_t maxBlock)
        : peak_(static_cast<float>(Amplitude(station.dbfs))),
          lower_(station.mode == StationMode::Lsb),
          voice_(kEmitterRate, seed, Voice::Audio::Communication),
          audio_(maxBlock)
    {
    }
    void Generate(std::int64_t, std::complex<float>* out, std::size_t n) override
    {
        voice_.Generate(audio_.data(), n);
        hilbert_.Process(audio_.data(), out, n);
        // Conjugating negates the frequencies: a voice tone at +1000 Hz goes to -1000 Hz, below
        // the carrier.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = peak_ * (lower_ ? std::conj(out[i]) : out[i]);
    }

private:
    float peak_;
    bool lower_;
    Voice voice_;
    HilbertTransformer hilbert_;
    std::vector<float> audio_;
};

// The keyed carrier, in time with the clock so that it is the same wherever it is tuned in.
class CwEmitter final : public Emitter {
public:
    CwEmitter(const Station& station, std::size_t maxBlock)
        : carrier_(static_cast<float>(Amplitude(station.dbfs))),
          key_(station.text, station.wordsPerMinute, kEmitterRate),
          envelope_(maxBlock)
    {
    }
    void Generate(std::int64_t firstSample, std::complex<float>* out, std::size_t n) override
    {
        // firstSample must not be negative: the cast would make it a huge count and shift the
        // key's place in its round.
        key_.Envelope(static_cast<std::uint64_t>(firstSample), envelope_.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {carrier_ * envelope_[i], 0};
    }

private:
    float carrier_;
    MorseKey key_;
    std::vector<float> envelope_;
};

class Ft8Emitter final : public Emitter {
public:
    explicit Ft8Emitter(const std::vector<const Station*>& signals)
    {
        // Tones and levels are copied here, so the stations need not outlive the constructor.
        for (const Station* s : signals)
            signals_.emplace_back(s->tones, s->audioHz, Amplitude(s->dbfs), kEmitterRate);
    }
    void Generate(std::int64_t firstSample, std::complex<float>* out, std::size_t n) override
    {
        // Add only adds, and skips the samples between transmissions, so the block must start from
        // zero.
        std::fill(out, out + n, std::complex<float>());
        for (Ft8Signal& s : signals_)
            s.Add(firstSample, out, n);
    }

private:
    std::vector<Ft8Signal> signals_;
};

}  // namespace

std::unique_ptr<Emitter> MakeEmitter(const Station& station, std::uint64_t seed, std::size_t maxBlock)
{
    switch (station.mode) {
    case StationMode::Am: return std::make_unique<AmEmitter>(station, seed, maxBlock);
    case StationMode::Usb:
    case StationMode::Lsb: return std::make_unique<SsbEmitter>(station, seed, maxBlock);
    case StationMode::Cw: return std::make_unique<CwEmitter>(station, maxBlock);
    case StationMode::Ft8: return MakeFt8Emitter({&station});
    }
    return nullptr;
}

std::unique_ptr<Emitter> MakeFt8Emitter(const std::vector<const Station*>& signals)
{
    return std::make_unique<Ft8Emitter>(signals);
}

}  // namespace varnox
