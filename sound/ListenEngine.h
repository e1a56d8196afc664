// Listening as a whole: I/Q source → listening chain → audio output on a thread of its own, with faults and losses as state to poll.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demod/ListenTarget.h"
#include "dsp/ListenChain.h"
#include "sound/AudioRecorder.h"
#include "sound/AudioSink.h"
#include "sound/IqSource.h"
#include "sound/WavFile.h"

namespace varnox {

enum class ListenState {
    Stopped,   // never started, or Stop() was called
    Starting,  // the source and output are being opened
    Running,
    Waiting,   // the sound server, the input or the output went away after it ran; Status().message
               // says what it waits for ("waiting for the sound server"), and it resumes by itself
    Failed,    // stopped by itself; Status().message says why. Stop(), then Start() again to resume
};

// What listening also plays for other programs (decoders, another SDR program), beside the
// listener's output. Each is optional; one that cannot start or fails later is said in
// ListenStatus while listening goes on, and is tried again whenever listening reopens.
struct ListenOutputs {
    std::unique_ptr<AudioSink> audio;  // mono: the demodulated audio before the volume and mute
    std::unique_ptr<AudioSink> iq;     // stereo: the corrected I/Q, moved and at 48 kHz
    // Receivers 2 to 4, side[number - 2]: mono, that receiver's audio before its volume and
    // mute, times its gain (SetSideGain). Null: its audio is mixed into the listener's
    // output beside the first receiver's, after its volume and mute, times its gain.
    std::array<std::unique_ptr<AudioSink>, 3> side;
};

struct OutputStatus {
    bool asked = false;    // listening was started with this output
    bool running = false;
    std::string error;     // why it does not run, in words for the listener
    std::uint64_t droppedFrames = 0;
    std::uint64_t underrunFrames = 0;
};

struct ListenStatus {
    ListenState state = ListenState::Stopped;
    std::string message;              // why it failed, or what it waits for, in words for the listener
    bool everRan = false;             // it was listening since the last Start (a fault then is not the start's)
    int sampleRate = 0;               // of the I/Q
    std::uint64_t lostInputFrames = 0;    // I/Q the source could not deliver (overruns)
    std::uint64_t droppedAudioFrames = 0; // audio the output had no room for, or let go to keep the delay down
    std::uint64_t underrunFrames = 0;     // silence played for want of audio
    // How much faster the audio comes than the output plays it (the capture's clock against
    // the output's), in ppm: what the output's resampling makes up.
    double outputClockPpm = 0;
    bool recording = false;
    std::uint64_t recordedFrames = 0;
    std::uint64_t recordLostFrames = 0;   // I/Q the recording could not keep up with
    std::string recordError;
    OutputStatus audioOut;  // for other programs (ListenOutputs)
    OutputStatus iqOut;
    std::array<OutputStatus, 3> sideOut;  // receivers 2 to 4, sideOut[number - 2]
    AudioRecordingStatus audioRecording;  // the demodulated audio's recording
    bool audioHeld = false;               // a sweep of the band holds the audio silent
};

// Everything the window and the session do is one call here from their thread, and none
// of them waits for sound: opening the source and the output, and every sample after,
// happen on the engine's thread. The session hands over the settings and the dial's place
// (ListenTarget); they reach the chain at once while listening, and the next chain when
// stopped, so a mode chosen before listening is the one heard. A start that cannot open
// its input or output fails; once listening ran, the sound server or a device going away
// (or a server that stops answering) is waited out, and listening resumes by itself when
// it is back.
//
// Receivers 2 to 4 (session/SideReceivers) listen beside the first, on the same I/Q: what
// the whole band goes through runs once (the I/Q swap, DC removal, mirror correction and
// noise blanker by the first receiver's settings, the spectrum, the capture, the
// recording), and each receiver has its own path from the dial shift on (channel filter,
// meter, AGC, squelch, detector, notch, noise reduction, volume). Every chain is made with
// the paths of all three, so a receiver that comes while listening is heard at once, and
// one that is off costs nothing.
class ListenEngine final : public ListenTarget {
public:
    static constexpr int kFirstSide = 2;
    static constexpr int kLastSide = 4;

    ListenEngine();
    ~ListenEngine() override;  // stops
    ListenEngine(const ListenEngine&) = delete;
    ListenEngine& operator=(const ListenEngine&) = delete;

    // Starts listening from `source` to `sink` (the engine owns both). Returns at once;
    // Status() says Starting, then Running or Failed. Starting again stops first.
    void Start(std::unique_ptr<IqSource> source, std::unique_ptr<AudioSink> sink, ListenOutputs outputs = {});
    // Stops and waits for the engine's thread, which gives up whatever it is doing at once
    // (it wakes within 50 ms), even a connection to a server that does not answer. Idempotent.
    void Stop();
    ListenStatus Status() const;

    // From the session, kept across Start and Stop.
    void SetDialFromLocalOscillatorHz(int hz) override;
    void ApplySettings(const ListenSettings& settings) override;
    // The mirror correction's state, to keep by band and input (empty when it has learned
    // nothing), and one to start the running or the next chain from.
    std::string LearnedMirror() const override;
    void StartMirrorFrom(const std::string& learned) override;
    // What the chain measures now; nothing while it is not running.
    std::optional<ListenReadings> Readings() const override;
    // What the next chain starts with, and the chain has now.
    ListenSettings Settings() const;
    int DialFromLocalOscillatorHz() const;

    // Receiver `number` (2 to 4; any other is a programming error): its settings and dial's
    // place, kept across Start and Stop like the first receiver's, and its readings (none
    // while it is off or nothing listens). Attach it to the session's receiver of that
    // number: session.Side().Attach(number, engine.SideTarget(number)).
    ListenTarget& SideTarget(int number);
    std::optional<ListenReadings> SideReadings(int number) const;
    // Whether it is heard: off until turned on, kept across Start and Stop. Whoever attaches
    // it turns it on while the session has that receiver inside the passband, and off
    // when the receiver goes (SideReceivers tells its targets nothing when it is removed).
    void SetSideActive(int number, bool active);
    bool SideActive(int number) const;
    // Its level wherever it goes (its own output, or the mix into the listener's output),
    // unity unless changed; kept across Start and Stop.
    void SetSideGain(int number, float gain);

    // For the outputs to other programs, kept across Start and Stop: the frequency (from the
    // local oscillator) put at 0 Hz in the I/Q that goes out, and the audio's own gain.
    void SetIqOutShiftHz(int hz);
    void SetAudioOutGain(float gain);

    // What the window draws: the newest spectrum frame (null before the first one; valid
    // until the next call, Start or Stop) and the meter in dBFS.
    const dsp::SpectrumFrame* LatestSpectrum();
    float SignalDbfs() const;

    // For a sweep of the band (the panorama): the I/Q after the mirror correction, counted
    // and captured from a position on (see dsp/IqCapture), and the audio held silent
    // meanwhile, played as silence so the output keeps its clock. Nothing is counted or
    // captured while not running; a new chain (listening started again) counts from 0.
    std::uint64_t IqPosition() const;
    std::size_t MaxIqCapture() const;
    void AskIq(std::uint64_t ticket, std::uint64_t from, std::size_t frames);
    bool TakeIq(std::uint64_t ticket, std::vector<std::complex<float>>& iq);
    void HoldAudio(bool hold) { audioHeld_.store(hold, std::memory_order_relaxed); }

    // Records the I/Q as it comes, before any processing, at the source's rate; the
    // writing happens on a thread of its own. Fails while not running. The file is
    // playable whenever it is looked at (see WavWriter): its header is made true at every
    // stop, one on a write failure or at the engine's end included.
    bool StartRecording(const std::string& path, WavSampleFormat format, std::string* error);
    void StopRecording();

    // Records the demodulated audio as it plays (at full volume and unmuted, whatever the
    // listener has set), 48 kHz mono, as FLAC or Ogg Vorbis, on a thread of its own.
    // Fails while not running. The file is made true at every stop, one on a write failure,
    // a failure of listening or the engine's end included.
    bool StartAudioRecording(const std::string& path, AudioFileFormat format, const AudioFileTags& tags,
                             std::string* error);
    void StopAudioRecording();

private:
    struct Opened {
        bool ok = false;
        std::string error;
        std::string waitingFor;  // empty: waiting would not help
    };
    void Run(std::stop_token stop);
    Opened Open();
    void Enter(ListenState state, const std::string& message);
    void Fail(const std::string& why);
    void RecordLoop(std::stop_token stop);
    // The outputs to other programs (ListenEngineOutputs.cpp), on the engine's thread.
    struct Extra {
        std::unique_ptr<AudioSink> sink;
        std::atomic<bool> running{false};
        std::atomic<std::uint64_t> dropped{0};
        std::string error;  // under control_
    };
    // A receiver beside the first: what the session hands over, kept for the next chain.
    class SideReceiver final : public ListenTarget {
    public:
        SideReceiver(ListenEngine& engine, int index) : engine_(engine), index_(index) {}
        void SetDialFromLocalOscillatorHz(int hz) override;
        void ApplySettings(const ListenSettings& settings) override;
        std::optional<ListenReadings> Readings() const override;

        // Under the engine's control_.
        ListenSettings settings;
        int dialFromLoHz = 0;
        float gain = 1.0f;
        bool active = false;
        Extra out;

    private:
        ListenEngine& engine_;
        const int index_;
    };
    SideReceiver& SideAt(int number) const;
    void OpenOutputs();
    void FeedOutputs(std::size_t frames);
    void StopOutputs();
    void Feed(Extra& extra, const float* data, std::size_t frames);
    std::vector<std::string> OwnOutputs() const;
    static OutputStatus StatusOf(const Extra& extra);

    mutable std::mutex control_;  // the window's side only: Start, Stop, settings, status text
    // The last handed over, for the next chain.
    ListenSettings settings_;
    int dialFromLoHz_ = 0;
    std::string startMirror_;  // for the next chain
    std::unique_ptr<IqSource> source_;
    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<dsp::ListenChain> chain_;
    std::jthread thread_;

    std::atomic<ListenState> state_{ListenState::Stopped};
    std::atomic<bool> ran_{false};
    std::string message_;
    std::atomic<int> sampleRate_{0};
    std::atomic<std::uint64_t> droppedAudio_{0};
    Extra audioOut_;
    Extra iqOut_;
    std::array<std::unique_ptr<SideReceiver>, 3> sides_;
    std::array<Extra*, 5> extras_{};  // every output for other programs above
    std::vector<float> silence_;      // for a side receiver's own output while it is off
    int iqOutShiftHz_ = 0;      // under control_, for the next chain
    float audioOutGain_ = 1.0f;
    std::atomic<bool> audioHeld_{false};

    // Recording: the engine's thread pushes I/Q into the ring, the recorder's thread writes.
    std::unique_ptr<dsp::SpscRing<std::complex<float>>> recordRing_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> pushing_{false};  // the engine's thread is pushing into the ring
    std::atomic<std::uint64_t> recordLost_{0};
    std::atomic<std::uint64_t> recorded_{0};
    WavWriter writer_;
    std::jthread recorder_;
    std::string recordError_;

    // The audio's recording: the engine's thread pushes what the chain kept of each block.
    AudioRecorder audioRecorder_{dsp::ListenChain::kAudioRate};
};

}  // namespace varnox
