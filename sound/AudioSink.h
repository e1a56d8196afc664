// Where the demodulated audio goes: 48 kHz mono (or I/Q in stereo), written without ever waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace varnox {

// One thread writes (the listening engine's); the sink plays at its own pace. Audio that
// does not fit is refused and counted by the writer; silence played for want of audio is
// counted here. Both are shown to the listener, never hidden. Before the output first
// plays (a device still starting) nothing has been heard that audio could be missing
// from: a sink may then let go of what does not fit, and say it took it.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual bool Start(std::string* error) = 0;  // false + reason when it cannot start
    virtual void Stop() = 0;                     // idempotent
    // Takes up to n frames (Channels() floats each, full scale 1.0), returns how many it took.
    virtual std::size_t Write(const float* audio, std::size_t n) = 0;
    virtual int Channels() const { return 1; }
    virtual std::uint64_t UnderrunFrames() const = 0;
    // Audio it let go of to keep the delay down (the input's clock running ahead).
    virtual std::uint64_t DroppedFrames() const { return 0; }
    virtual bool Failed() const = 0;             // the server or the output went away
    virtual std::string LastError() const = 0;
    // After Failed() or a failed Start: what to wait for when the fault may pass, as
    // "the sound server" or "the output \"x\""; empty when waiting would not help.
    virtual std::string WaitingFor() const { return {}; }
    // The output it plays into, by the server's name, once started; empty when not a server's.
    virtual std::string DeviceName() const { return {}; }
    // From any thread: a Start under way gives up at once, and so does every later one.
    virtual void Interrupt() {}
    // How much faster than its nominal rate the audio comes, as the output's clock sees it,
    // and so how much it is being slowed down: the capture's and the output's clocks apart.
    virtual double ClockCorrectionPpm() const { return 0; }
};

// An output of the sound server (empty: its default) at 48 kHz. It starts playing with the
// first audio, once 50 ms of it have come: 30 ms for the server's buffer and 20 ms kept in
// hand for a block that comes late. A delay more than 20 ms beyond that which lasts a
// whole second is let go, the oldest first, so that the sound follows the dial; beyond
// 60 ms waiting, writes are refused. The audio is resampled to the output's clock
// (dsp::ClockMatch): a capture card whose clock runs apart from the output's loses
// nothing and plays no silence, however long it runs.
std::unique_ptr<AudioSink> OpenPulseAudioSink(const std::string& output, const std::string& clientName,
                                              const char* streamName = "Listening");
// The same for I/Q: 48 kHz stereo, I on the left and Q on the right, written as pairs of
// floats (std::complex<float>), with the same buffering and the same clock matching.
std::unique_ptr<AudioSink> OpenPulseIqSink(const std::string& output, const std::string& clientName,
                                           const char* streamName);

}  // namespace varnox
