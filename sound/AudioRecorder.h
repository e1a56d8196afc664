// The listening engine's audio written to a file as it plays: the engine's thread only copies
// into a lock-free ring; a thread of its own drains it through libsndfile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "dsp/SpscRing.h"
#include "sound/AudioFile.h"

namespace varnox {

struct AudioRecordingStatus {
    bool recording = false;
    std::uint64_t recordedFrames = 0;  // in the file
    std::uint64_t lostFrames = 0;      // the writer could not keep up with, or the chain did not keep
    std::string error;                 // why it stopped by itself; empty otherwise
};

class AudioRecorder {
public:
    explicit AudioRecorder(int sampleRate);
    ~AudioRecorder();  // stops
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Control thread. Opens the file and starts the writer; the audio pushed from now on goes
    // into it. Starting again stops the recording before.
    bool Start(const std::string& path, AudioFileFormat format, const AudioFileTags& tags, std::string* error);
    // Control thread: waits for the writer to write what the ring holds and close the file.
    void Stop();
    AudioRecordingStatus Status() const;

    // The engine's thread, never waiting: `missing` frames that never came are counted lost.
    void Push(std::span<const float> audio, std::size_t missing = 0);
    // The engine's thread, when listening fails: no more audio comes, so the writer writes
    // what it has and closes the file now rather than at Stop.
    void End();

private:
    void WriteLoop(std::stop_token stop);

    const int sampleRate_;
    // Made by the first recording, on the control thread while the engine's thread leaves
    // it alone; never again, so nothing is allocated while listening.
    std::unique_ptr<dsp::SpscRing<float>> ring_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> pushing_{false};  // the engine's thread is pushing into the ring
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<std::uint64_t> recorded_{0};
    AudioFileWriter writer_;   // the writer thread's while it runs
    std::jthread thread_;      // the control thread's
    mutable std::mutex errorLock_;
    std::string error_;
};

}  // namespace varnox
