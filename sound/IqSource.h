// Where I/Q comes from: a stereo input (I = left, Q = right) read as complex samples, and how to open one.
#pragma once

#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varnox {

// Complex samples from a stereo input: I = left, Q = right (swapped on request). One
// thread reads; Start and Stop come from the thread that owns the source. Full scale is
// 1.0 on each channel.
class IqSource {
public:
    virtual ~IqSource() = default;
    virtual bool Start(std::string* error) = 0;   // false + reason when it cannot start
    virtual void Stop() = 0;                      // idempotent; Start again works after Stop
    // Up to maxFrames samples, waiting at most `timeout`; 0 on timeout; -1 when the source
    // failed (LastError() says why: server gone, source vanished, bad file; WaitingFor()
    // whether a later Start may get past it). A read of 0 frames returns 0 at once and
    // changes nothing: the next read goes on as if it had not been.
    virtual long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds timeout) = 0;
    virtual std::uint64_t LostFrames() const = 0; // overruns, counted, never hidden
    virtual int SampleRate() const = 0;
    virtual std::string LastError() const = 0;

    // After Read returned -1 or Start failed: what to wait for when the fault may pass (the
    // sound server or the device went away, and a later Start may find it again), as
    // "the sound server" or "the input \"x\""; empty when waiting would not help (the
    // end of a file).
    virtual std::string WaitingFor() const { return {}; }
    // The outputs this program plays into (the server's names for them: the listener's and
    // those it offers other programs). Capturing their monitors would feed our own audio
    // back in, so a capture from the server's default that lands there (at the start, or
    // moved by the server when the source goes) counts as the source gone. A source the
    // listener named is never moved. Called while stopped.
    virtual void AvoidMonitorsOf(const std::vector<std::string>& /*outputs*/) {}
    // From any thread: a Start or Read under way gives up at once, and so does every later
    // Start. For an owner that is letting the source go and must not wait meanwhile.
    virtual void Interrupt() {}
    // How often Read was woken and found nothing to return: what waiting costs beyond the
    // data itself, nought when every wake-up brings data.
    virtual std::uint64_t IdleWakes() const { return 0; }
};

// The I/Q rates the listening path takes: it resamples anything from 8 kHz to 768 kHz to
// its audio rate. Other SDR programs record at 12 kHz, 44.1 kHz, 250 kHz and the like.
inline constexpr int kMinIqSampleRate = 8000;
inline constexpr int kMaxIqSampleRate = 768000;

// The capture rates a listener can choose from.
inline constexpr int kIqSampleRates[] = {48000, 96000, 192000};

struct SoundDevice {
    std::string name;         // what the sound server calls it, to open it by
    std::string description;  // what a person reads
};

// What the sound server offers; empty with a reason in *error when there is no server.
std::vector<SoundDevice> ListCaptureSources(std::string* error);
std::vector<SoundDevice> ListOutputs(std::string* error);

// A capture source of the sound server (empty: its default) at 48000, 96000 or 192000
// samples a second. Never null: a source that cannot run says why from Start.
std::unique_ptr<IqSource> OpenPulseIqSource(const std::string& source /*empty: default*/, int sampleRate,
                                            bool swapIq, const std::string& clientName);

// A stereo WAV or RF64 file (see WavReader for what it takes). In real time it is paced by the clock
// and loops at its end; otherwise Read returns as fast as asked and -1 at the end, with
// LastError() "end of file". Null with the reason in *error when the file cannot be used.
std::unique_ptr<IqSource> OpenWavIqSource(const std::string& path, bool swapIq, bool realTime /*paced and looping*/,
                                          std::string* error);

}  // namespace varnox
