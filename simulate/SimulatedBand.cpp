/*
 * Mixes the stations near the local oscillator into one IQ stream, made in blocks of 10 ms as the
 * reader asks for them. Read copies from the current block and calls MakeBlock when it is used up;
 * MakeBlock follows the oscillator's feed, lays down noise, adds each transmitter in view through
 * its track and distorts the sum. Start must come before Read delivers anything. Two sample counts
 * run side by side, one at the emitters' rate for UTC and one at the output rate for the retune
 * delay.
 */
#include "simulate/SimulatedBand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "simulate/Emitter.h"
#include "simulate/Upmixer.h"

namespace varnox {

namespace {

// A block is 10 ms: the time a new tuning takes to be heard, as a receiver's PLL settles.
constexpr int kBlocksPerSecond = 100;

struct Transmitter {
    Transmitter(double hz, double lowHz, double highHz, std::unique_ptr<Emitter> emitter, const Interpolator& interpolator,
                int rate, std::size_t maxInput)
        : hz(hz), lowHz(lowHz), highHz(highHz), emitter(std::move(emitter)), track(interpolator, rate, maxInput)
    {
    }
    double hz;
    double lowHz, highHz;  // what it occupies around hz
    std::unique_ptr<Emitter> emitter;
    Track track;
    // As of the last tuning; Tune needs it to tell a transmitter coming into view from one that
    // stays.
    bool inView = false;
};

// Only running_ is atomic. Start sets the rest of the reading state without a lock, so it must not
// overlap a Read; Stop may come from another thread.
class SimulatedBandSource final : public IqSource {
public:
    // At 48000 Hz a block is 480 frames, and a retune delay of 50 ms is 2400 frames; a negative
    // delay counts as none. The band is read only during construction.
    SimulatedBandSource(const SimulatedBand& band, int sampleRate, std::shared_ptr<const LocalOscillatorFeed> lo,
                        const SimulationOptions& options)
        : rate_(sampleRate),
          options_(options),
          lo_(std::move(lo)),
          interpolator_(sampleRate),
          frontEnd_(sampleRate, options.seed, options.flaws),
          blockFrames_(static_cast<std::size_t>(sampleRate / kBlocksPerSecond)),
          blockInputs_(blockFrames_ / static_cast<std::size_t>(interpolator_.Factor())),
          block_(blockFrames_),
          retuneFrames_(static_cast<std::uint64_t>(std::max(0, options.retuneDelayMs)) * static_cast<std::uint64_t>(sampleRate) / 1000)
    {
        // FT8 signals on one dial share a transmitter; every other station has its own.
        std::map<double, std::vector<const Station*>> ft8;
        // Spaced by 1000 so that neighbouring seeds share no voices up to 1000 stations: seed 1
        // hands out 1001, 1002 and so on, seed 2 starts at 2001.
        std::uint64_t seed = options.seed * 1000;
        for (const Station& s : band.stations) {
            if (s.mode == StationMode::Ft8) {
                // The key is the exact double, so only dials that are equal to the last bit share
                // a transmitter.
                ft8[s.hz].push_back(&s);
                continue;
            }
            Add(s.hz, s.LowestHz(), s.HighestHz(), MakeEmitter(s, ++seed, blockInputs_));
        }
        for (const auto& [dial, signals] : ft8) {
            // The extremes give way to the first signal; the group then spans from its lowest edge
            // to its highest.
            double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
            for (const Station* s : signals) {
                low = std::min(low, s->LowestHz());
                high = std::max(high, s->HighestHz());
            }
            Add(dial, low, high, MakeFt8Emitter(signals));
        }
        inView_.reserve(transmitters_.size());
    }

    bool Start(std::string*) override
    {
        const auto utc = options_.startUtcSeconds.value_or(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        // FT8's cycle hangs on this number: 15 s of UTC is sample 240000, just one cycle at 16000
        // Hz.
        nextInput_ = std::llround(utc * kEmitterRate);
        // NaN differs from every number, so the first block takes the feed's value as new, and
        // without the retune delay.
        tunedHz_ = std::numeric_limits<double>::quiet_NaN();
        seenHz_ = tunedHz_;
        made_ = 0;
        // Makes the first Tune clear the track of each transmitter in view, dropping what an
        // earlier run left. Emitters and noise are not rewound.
        for (auto& t : transmitters_)
            t->inView = false;
        // Marks the block as used up, so the first Read makes a fresh one.
        blockAt_ = blockFrames_;
        started_ = std::chrono::steady_clock::now();
        delivered_ = 0;
        // Last, so that a thread seeing true also sees the state set above.
        running_ = true;
        return true;
    }

    void Stop() override { running_ = false; }

    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) override
    {
        if (maxFrames == 0)
            return 0;  // asks for nothing: at once, and nothing changes
        // The short sleep keeps a caller that polls a stopped source from spinning.
        if (!running_) {
            std::this_thread::sleep_for(std::min(timeout, std::chrono::microseconds(10000)));
            return 0;
        }
        if (options_.realTime) {
            // What the clock says is due since Start, in pieces of at least 10 ms (or what
            // was asked for, if less), as a sound card hands them over.
            const auto due = [&] {
                const auto elapsed = std::chrono::steady_clock::now() - started_;
                const auto frames =
                    static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed).count() * rate_);
                // The min keeps the unsigned difference from wrapping below zero.
                return frames - std::min(frames, delivered_);
            };
            const std::uint64_t piece = std::min<std::uint64_t>(maxFrames, blockFrames_);
            std::uint64_t n = due();
            if (n < piece) {
                // With 200 of 480 frames due at 48000 Hz this waits 280 frames, about 5.8 ms. A
                // shorter timeout yields what is due by then.
                const auto wait = std::chrono::duration<double>(static_cast<double>(piece - n) / rate_);
                std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(timeout, wait));
                n = due();
                if (n == 0)
                    return 0;
            }
            // A late reader loses nothing: what it does not take now stays due.
            maxFrames = static_cast<std::size_t>(std::min<std::uint64_t>(maxFrames, n));
        }
        for (std::size_t done = 0; done < maxFrames;) {
            if (blockAt_ == blockFrames_)
                MakeBlock();
            // Reads need not match blocks: 700 frames take one block of 480 and 220 of the next,
            // leaving 260 for the next call.
            const std::size_t n = std::min(maxFrames - done, blockFrames_ - blockAt_);
            std::copy_n(block_.data() + blockAt_, n, out + done);
            blockAt_ += n;
            done += n;
        }
        delivered_ += maxFrames;
        return static_cast<long>(maxFrames);
    }

    std::uint64_t LostFrames() const override { return 0; }  // made when asked for: nothing to overrun
    int SampleRate() const override { return rate_; }
    std::string LastError() const override { return {}; }

private:
    void Add(double hz, double lowHz, double highHz, std::unique_ptr<Emitter> emitter)
    {
        transmitters_.push_back(std::make_unique<Transmitter>(hz, lowHz, highHz, std::move(emitter), interpolator_,
                                                              rate_, blockInputs_));
    }

    // Which transmitters the passband holds at this tuning, and where.
    void Tune(double lo)
    {
        tunedHz_ = lo;
        frontEnd_.Tune(lo);
        inView_.clear();  // within its capacity: no allocation
        const double edge = rate_ / 2.0;
        for (auto& t : transmitters_) {
            const double offset = t->hz - lo;
            // The whole signal must fit. At 48000 Hz, one reaching 4500 Hz to both sides is in
            // view at an offset of 19000 Hz but not at 20000, where its top would pass 24000.
            const bool inView = offset + t->lowHz > -edge && offset + t->highHz < edge;
            // Only on entry: a transmitter that stays in view keeps its track's state and just
            // moves.
            if (inView && !t->inView)
                t->track.Clear();
            t->inView = inView;
            if (inView) {
                t->track.SetOffsetHz(offset);
                inView_.push_back(t.get());
            }
        }
    }

    void MakeBlock()
    {
        // A new tuning is heard after the retune delay; the first one at once.
        if (const double lo = lo_->Hz(); lo != seenHz_) {
            seenHz_ = lo;
            // Seen at frame 4800 with a delay of 2400, a tuning is heard from 7200. Another change
            // meanwhile replaces it and restarts the wait.
            dueAt_ = std::isnan(tunedHz_) ? made_ : made_ + retuneFrames_;
        }
        if (seenHz_ != tunedHz_ && made_ >= dueAt_)
            Tune(seenHz_);
        // Noise overwrites the block, so it comes before the stations; Distort comes last so that
        // its flaws touch both.
        frontEnd_.Noise(block_.data(), blockFrames_);
        // Out of view nothing is generated: a voice pauses, while Morse and FT8 return in step
        // with the clock.
        for (Transmitter* t : inView_) {
            t->emitter->Generate(nextInput_, t->track.Input(), blockInputs_);
            t->track.AddTo(block_.data(), blockInputs_);
        }
        frontEnd_.Distort(block_.data(), blockFrames_);
        nextInput_ += static_cast<std::int64_t>(blockInputs_);
        made_ += blockFrames_;
        blockAt_ = 0;
    }

    // Members are initialised in this order: blockInputs_ needs interpolator_ and blockFrames_,
    // and block_ needs blockFrames_, so they must stay below them.
    const int rate_;
    const SimulationOptions options_;
    const std::shared_ptr<const LocalOscillatorFeed> lo_;
    const Interpolator interpolator_;
    FrontEnd frontEnd_;
    const std::size_t blockFrames_;
    const std::size_t blockInputs_;
    std::vector<std::unique_ptr<Transmitter>> transmitters_;
    std::vector<Transmitter*> inView_;

    // The reading thread's.
    std::vector<std::complex<float>> block_;
    std::size_t blockAt_ = 0;
    std::int64_t nextInput_ = 0;  // the next emitter sample's number since 1970 UTC
    double tunedHz_ = 0;
    double seenHz_ = 0;          // the newest local oscillator in the feed
    std::uint64_t dueAt_ = 0;    // the sample it is heard from
    std::uint64_t made_ = 0;     // samples made since Start
    const std::uint64_t retuneFrames_;
    std::atomic<bool> running_{false};
    std::chrono::steady_clock::time_point started_;
    std::uint64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<IqSource> OpenSimulatedBand(const SimulatedBand& band, int sampleRate,
                                            std::shared_ptr<const LocalOscillatorFeed> lo,
                                            const SimulationOptions& options)
{
    // A null feed or a rate not in kIqSampleRates gives a null source; the constructor relies on
    // both having been checked.
    if (!lo || std::find(std::begin(kIqSampleRates), std::end(kIqSampleRates), sampleRate) == std::end(kIqSampleRates))
        return nullptr;
    return std::make_unique<SimulatedBandSource>(band, sampleRate, std::move(lo), options);
}

}  // namespace varnox
