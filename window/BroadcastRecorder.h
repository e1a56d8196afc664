// What a planned recording asks of listening: to listen, record into a file, and stop. The
// Listen window does it, from its module; the scheduler finds it with qobject_cast.
#pragma once

#include <QtPlugin>

#include <cstdint>
#include <functional>
#include <string>

#include "stations/RecordingPlan.h"

namespace varnox {

struct RecordingOrder {
    std::string path;  // a file not there yet
    RecordingFormat format = RecordingFormat::Flac;
    RecordingTags tags;  // for the audio's file; a WAV of I/Q has none
};

// What listening tells of a recording it was asked for.
struct RecordingNews {
    enum class Kind {
        Started,  // it records
        Stopped,  // it stopped by itself, or never started: `why` says why
    };
    Kind kind = Kind::Started;
    std::string why;
};

struct RecordingResult {
    std::uint64_t frames = 0;      // in the file
    std::uint64_t lostFrames = 0;  // that could not be kept, counted
    int sampleRate = 0;            // of the frames
};

class BroadcastRecorder {
public:
    virtual ~BroadcastRecorder() = default;
    // Listens where it does not listen yet, and records once it hears. `news` is told on the
    // event thread, never from inside this call: Started once it records, Stopped when it
    // cannot or when the recording stops by itself (a full disk, the sound server gone, the
    // window closed). Nothing more after Stopped.
    virtual void BeginRecording(const RecordingOrder& order, std::function<void(const RecordingNews&)> news) = 0;
    // Ends the recording asked for, or the wait for listening to start; the file made true to
    // what it holds. Listening goes on. Nothing is told after it.
    virtual RecordingResult EndRecording() = 0;
};

}  // namespace varnox

Q_DECLARE_INTERFACE(varnox::BroadcastRecorder, "org.varnoxsdr.BroadcastRecorder/1")
