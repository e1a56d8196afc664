#include "sound/ListenEngine.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

namespace varnox {
namespace {
// Blocks of 10 ms: the audio follows a turn of the dial within a block or two.
constexpr int kBlocksPerSecond = 100;
constexpr auto kReadTimeout = std::chrono::milliseconds(50);
// While waiting for the server or a device to come back, how often it looks. A server
// that is there but does not answer takes PulseConnection's timeout on top.
constexpr auto kRetryEvery = std::chrono::milliseconds(300);
// Empty for a state that has seen nothing.
std::string LearnedText(dsp::ListenChain& chain)
{
    const dsp::MirrorState state = chain.Mirror().Export();
    const bool learned = std::any_of(state.confidence.begin(), state.confidence.end(), [](float c) { return c > 0; });
    return learned ? dsp::MirrorStateToText(state) : std::string();
}
}  // namespace

ListenEngine::ListenEngine()
{
    for (std::size_t i = 0; i < sides_.size(); ++i)
        sides_[i] = std::make_unique<SideReceiver>(*this, static_cast<int>(i));
    extras_ = {&audioOut_, &iqOut_, &sides_[0]->out, &sides_[1]->out, &sides_[2]->out};
}

// The join must come before any member goes: recordRing_ and state_ are declared after thread_, so
// they would be destroyed while the worker still used them.
ListenEngine::~ListenEngine() { Stop(); }

void ListenEngine::Start(std::unique_ptr<IqSource> source, std::unique_ptr<AudioSink> sink, ListenOutputs outputs)
{
    Stop();
    std::lock_guard lock(control_);
    source_ = std::move(source);
    sink_ = std::move(sink);
    audioOut_.sink = std::move(outputs.audio);
    iqOut_.sink = std::move(outputs.iq);
    for (std::size_t i = 0; i < sides_.size(); ++i)
        sides_[i]->out.sink = std::move(outputs.side[i]);
    message_.clear();
    droppedAudio_ = 0;
    recordLost_ = 0;
    recordError_.clear();
    ran_ = false;
    state_ = ListenState::Starting;
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void ListenEngine::Stop()
{
    StopRecording();
    StopAudioRecording();
    // The thread is joined outside the lock: it takes the lock itself to report a fault.
    std::jthread thread;
    {
        std::lock_guard lock(control_);
        thread = std::move(thread_);
    }
    if (thread.joinable()) {
        thread.request_stop();
        {
            // A start under way against a server that does not answer gives up now,
            // rather than at its timeout: the window's thread waits here.
            std::lock_guard lock(control_);
            if (source_) source_->Interrupt();
            if (sink_) sink_->Interrupt();
            for (Extra* extra : extras_)
                if (extra->sink) extra->sink->Interrupt();
        }
        thread.join();
    }
    std::lock_guard lock(control_);
    if (source_) source_->Stop();
    if (sink_) sink_->Stop();
    StopOutputs();
    for (Extra* extra : extras_)
        extra->sink.reset();
    // What the correction learned goes on into the next chain, and to whoever keeps it.
    if (chain_)
        if (std::string learned = LearnedText(*chain_); !learned.empty())
            startMirror_ = std::move(learned);
    chain_.reset();
    source_.reset();
    sink_.reset();
    state_ = ListenState::Stopped;
    sampleRate_ = 0;
}

void ListenEngine::Enter(ListenState state, const std::string& message)
{
    std::lock_guard lock(control_);
    message_ = message;
    state_ = state;
    if (state == ListenState::Running)
        ran_ = true;
    if (state == ListenState::Failed || state == ListenState::Waiting) {
        // No more I/Q comes: a recording ends here, its header made true, rather than stay
        // open (and a second behind) until listening starts again or the program ends.
        // This thread is the ring's only writer, so nothing is pushed after this.
        recording_.store(false, std::memory_order_seq_cst);
        recorder_.request_stop();
        audioRecorder_.End();
    }
}

void ListenEngine::Fail(const std::string& why) { Enter(ListenState::Failed, why); }

ListenEngine::Opened ListenEngine::Open()
{
    Opened opened;
    // The output first: the input is told which monitor is our own, never to be heard.
    if (!sink_->Start(&opened.error)) {
        opened.waitingFor = sink_->WaitingFor();
        return opened;
    }
    OpenOutputs();
    source_->AvoidMonitorsOf(OwnOutputs());
    if (!source_->Start(&opened.error)) {
        opened.waitingFor = source_->WaitingFor();
        sink_->Stop();
        StopOutputs();
        return opened;
    }
    opened.ok = true;
    return opened;
}

void ListenEngine::Run(std::stop_token stop)
{
    if (!source_ || !sink_) return Fail("nothing to listen to: no input or no output");
    // Opening may take a while when the server is slow; it happens here, not on the
    // window's thread. What cannot be opened at the start is said, and that is the end:
    // the listener chose something that is not there.
    const Opened first = Open();
    if (!first.ok) {
        if (!stop.stop_requested()) Fail(first.error);
        return;
    }
    const int rate = source_->SampleRate();
    // Outside this range the blocks, the spectrum and the recording would not fit the rate.
    if (rate < kMinIqSampleRate || rate > kMaxIqSampleRate) {
        source_->Stop();
        sink_->Stop();
        StopOutputs();
        return Fail("the I/Q comes at " + std::to_string(rate) + " samples a second; listening takes " +
                    std::to_string(kMinIqSampleRate) + " to " + std::to_string(kMaxIqSampleRate));
    }
    const std::size_t block = static_cast<std::size_t>(rate / kBlocksPerSecond);
    {
        std::lock_guard lock(control_);
        dsp::ChainConfig config;
        config.sampleRate = rate;
        config.maxBlock = block;
        config.audioOut = audioOut_.sink != nullptr;
        config.iqOut = iqOut_.sink != nullptr;
        config.sides = static_cast<int>(sides_.size());
        chain_ = std::make_unique<dsp::ListenChain>(config, settings_, dialFromLoHz_);
        chain_->SetIqOutShiftHz(iqOutShiftHz_);
        chain_->SetAudioOutGain(audioOutGain_);
        for (std::size_t i = 0; i < sides_.size(); ++i) {
            const SideReceiver& side = *sides_[i];
            dsp::ReceiverChain& receiver = chain_->Side(static_cast<int>(i));
            receiver.ApplySettings(side.settings);
            receiver.SetDialFromLocalOscillatorHz(side.dialFromLoHz);
            receiver.SetAudioOutGain(side.gain);
            chain_->SetSideMixed(static_cast<int>(i), side.out.sink == nullptr);
            chain_->SetSideActive(static_cast<int>(i), side.active);
        }
        if (const std::optional<dsp::MirrorState> state = dsp::MirrorStateFromText(startMirror_))
            chain_->Mirror().Import(*state);
        recordRing_ = std::make_unique<dsp::SpscRing<std::complex<float>>>(static_cast<std::size_t>(rate));
    }
    sampleRate_ = rate;
    std::vector<std::complex<float>> iq(block);
    std::vector<float> audio(chain_->MaxAudioFrames(block));
    silence_.assign(chain_->MaxAudioFrames(block), 0.0f);

    for (;;) {
        Enter(ListenState::Running, "");
        // From here on: no allocation, no lock, no log until something fails.
        std::string why;
        std::string waitingFor;
        while (!stop.stop_requested()) {
            const long n = source_->Read(iq.data(), iq.size(), kReadTimeout);
            if (n < 0) {
                why = source_->LastError();
                waitingFor = source_->WaitingFor();
                break;
            }
            if (sink_->Failed()) {
                why = sink_->LastError();
                waitingFor = sink_->WaitingFor();
                break;
            }
            if (n == 0) continue;
            const std::span<const std::complex<float>> got(iq.data(), static_cast<std::size_t>(n));
            if (recording_.load(std::memory_order_acquire)) {
                // Said before looking again, so that StopRecording either sees the push
                // under way and waits for it, or this thread sees the recording stopped
                // and leaves the ring alone (both seq_cst: one of the two sees the other's
                // store).
                pushing_.store(true, std::memory_order_seq_cst);
                if (recording_.load(std::memory_order_seq_cst)) {
                    const std::size_t put = recordRing_->Push(got.data(), got.size());
                    if (put < got.size()) recordLost_.fetch_add(got.size() - put, std::memory_order_relaxed);
                }
                pushing_.store(false, std::memory_order_release);
            }
            const std::size_t frames = chain_->Process(got, audio);
            const std::span<const float> kept = chain_->RecordingAudio();
            audioRecorder_.Push(kept, frames - kept.size());
            if (audioHeld_.load(std::memory_order_relaxed)) std::fill_n(audio.data(), frames, 0.0f);
            const std::size_t taken = sink_->Write(audio.data(), frames);
            if (taken < frames) droppedAudio_.fetch_add(frames - taken, std::memory_order_relaxed);
            FeedOutputs(frames);
        }
        // Both ends stop at once: an output left running would count underruns for as
        // long as the fault lasts, an input left running overruns.
        source_->Stop();
        sink_->Stop();
        StopOutputs();
        if (stop.stop_requested()) return;
        if (waitingFor.empty()) return Fail(why);
        // The server or a device went away: try again now and then, until it is back.
        std::mutex napping;
        std::condition_variable_any nap;  // wakes only for Stop
        for (;;) {
            Enter(ListenState::Waiting, "waiting for " + waitingFor);
            std::unique_lock lock(napping);
            nap.wait_for(lock, stop, kRetryEvery, [] { return false; });
            lock.unlock();
            if (stop.stop_requested()) return;
            const Opened again = Open();
            if (again.ok) break;
            if (stop.stop_requested()) return;
            if (again.waitingFor.empty()) return Fail(again.error);
            waitingFor = again.waitingFor;
        }
    }
}

ListenStatus ListenEngine::Status() const
{
    std::lock_guard lock(control_);
    ListenStatus s;
    s.state = state_;
    s.message = message_;
    s.everRan = ran_;
    s.sampleRate = sampleRate_;
    if (source_) s.lostInputFrames = source_->LostFrames();
    if (sink_) s.underrunFrames = sink_->UnderrunFrames();
    if (sink_) s.outputClockPpm = sink_->ClockCorrectionPpm();
    s.droppedAudioFrames = droppedAudio_ + (sink_ ? sink_->DroppedFrames() : 0);
    s.recording = recording_;
    s.recordedFrames = recorded_;
    s.recordLostFrames = recordLost_;
    s.recordError = recordError_;
    s.audioOut = StatusOf(audioOut_);
    s.iqOut = StatusOf(iqOut_);
    for (std::size_t i = 0; i < sides_.size(); ++i)
        s.sideOut[i] = StatusOf(sides_[i]->out);
    s.audioRecording = audioRecorder_.Status();
    s.audioHeld = audioHeld_;
    return s;
}

// The settings go to the chain when there is one, and are kept for the next one.
void ListenEngine::SetDialFromLocalOscillatorHz(int hz)
{
    std::lock_guard lock(control_);
    dialFromLoHz_ = hz;
    if (chain_)
        chain_->SetDialFromLocalOscillatorHz(hz);
}

void ListenEngine::ApplySettings(const ListenSettings& settings)
{
    std::lock_guard lock(control_);
    settings_ = settings;
    if (chain_)
        chain_->ApplySettings(settings);
}

std::string ListenEngine::LearnedMirror() const
{
    std::lock_guard lock(control_);
    if (!chain_)
        return startMirror_;
    std::string learned = LearnedText(*chain_);
    return learned.empty() ? startMirror_ : learned;
}

void ListenEngine::StartMirrorFrom(const std::string& learned)
{
    std::lock_guard lock(control_);
    startMirror_ = learned;
    if (!chain_)
        return;
    // Learned at another rate, or no state at all: it starts anew.
    if (const std::optional<dsp::MirrorState> state = dsp::MirrorStateFromText(learned))
        chain_->Mirror().Import(*state);
}

std::optional<ListenReadings> ListenEngine::Readings() const
{
    std::lock_guard lock(control_);
    if (!chain_ || state_ != ListenState::Running)
        return std::nullopt;
    ListenReadings readings;
    readings.signalDbfs = chain_->Meter().Dbfs();
    readings.signalDbm = chain_->Meter().Dbm();
    readings.squelchOpen = chain_->SquelchOpen();
    readings.carrierLocked = chain_->CarrierLocked();
    readings.mirrorRejectionDb = chain_->Mirror().RejectionDb();
    return readings;
}

ListenSettings ListenEngine::Settings() const
{
    std::lock_guard lock(control_);
    return settings_;
}

int ListenEngine::DialFromLocalOscillatorHz() const
{
    std::lock_guard lock(control_);
    return chain_ ? chain_->DialFromLocalOscillatorHz() : dialFromLoHz_;
}

const dsp::SpectrumFrame* ListenEngine::LatestSpectrum()
{
    std::lock_guard lock(control_);
    if (!chain_) return nullptr;
    const auto& frame = chain_->LatestSpectrum();
    return frame.sequence > 0 ? &frame : nullptr;
}

float ListenEngine::SignalDbfs() const
{
    std::lock_guard lock(control_);
    return chain_ ? chain_->SignalDbfs() : dsp::kFloorDbfs;
}

bool ListenEngine::StartRecording(const std::string& path, WavSampleFormat format, std::string* error)
{
    StopRecording();
    std::lock_guard lock(control_);
    if (state_ != ListenState::Running || !recordRing_) {
        if (error) *error = "not listening: nothing to record";
        return false;
    }
    if (!writer_.Open(path, sampleRate_, format, error)) return false;
    // Both ends of the ring are idle (StopRecording saw to it): what a recording that
    // failed left in it goes, and the new one starts with the I/Q that comes after now.
    recordRing_->Clear();
    recordLost_ = 0;
    recorded_ = 0;
    recordError_.clear();
    recorder_ = std::jthread([this](std::stop_token stop) { RecordLoop(stop); });
    recording_.store(true, std::memory_order_release);
    return true;
}

void ListenEngine::StopRecording()
{
    recording_.store(false, std::memory_order_seq_cst);
    // A push that began before ends within the copy of one block; after it the engine's
    // thread does not touch the ring until the next recording starts.
    while (pushing_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    std::jthread recorder;
    {
        std::lock_guard lock(control_);
        recorder = std::move(recorder_);
    }
    if (recorder.joinable()) {
        recorder.request_stop();
        recorder.join();
    }
}

void ListenEngine::RecordLoop(std::stop_token stop)
{
    std::vector<std::complex<float>> block(4096);
    std::string error;
    bool ok = true;
    for (;;) {
        // Asked to stop, it still writes what the ring holds: nothing is pushed after the
        // stop, so the recording ends with the last block that came before it.
        const bool last = stop.stop_requested();
        std::size_t n;
        while (ok && (n = recordRing_->Pop(block.data(), block.size())) > 0) {
            ok = writer_.Write(block.data(), n, &error);
            recorded_.store(writer_.Frames(), std::memory_order_relaxed);
        }
        if (!ok || last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A write that failed has closed the file already, its header true to what it holds.
    if (ok) ok = writer_.Close(&error);
    if (!ok) {
        recording_.store(false, std::memory_order_release);
        std::lock_guard lock(control_);
        recordError_ = error;
    }
}

bool ListenEngine::StartAudioRecording(const std::string& path, AudioFileFormat format, const AudioFileTags& tags,
                                       std::string* error)
{
    {
        std::lock_guard lock(control_);
        if (state_ != ListenState::Running) {
            if (error) *error = "not listening: nothing to record";
            return false;
        }
    }
    return audioRecorder_.Start(path, format, tags, error);
}

void ListenEngine::StopAudioRecording() { audioRecorder_.Stop(); }

}  // namespace varnox
