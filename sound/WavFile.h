// Stereo WAV and RF64 files of I/Q: reading any PCM or float layout a listener may have, writing recordings that stay playable, and the name of a recording.
#pragma once

#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace varnox {

enum class WavSampleFormat { Pcm16, Pcm24, Pcm32, Float32, Float64 };

// Reads the frames of a stereo WAV file as complex samples (left = I, right = Q, or
// swapped), full scale 1.0, at any rate the listening path takes (kMinIqSampleRate to
// kMaxIqSampleRate): PCM of 16, 24 or 32 bits, float of 32 or 64, plain or in the
// extensible format chunk, in a RIFF or an RF64 file. Anything else is refused at Open
// with a reason a person can act on. Only a regular file is opened, and never so that it
// could wait: a named pipe, a device or a folder is refused at once.
//
// Nothing in the header is trusted for memory or for a read: the data chunk's size is
// held against the file's own length, so a file cut short plays what it holds, and a
// data size of 0 or 0xFFFFFFFF (a recording that ended in a crash, a program that never
// came back to fill it in) plays everything after the chunk's start.
class WavReader {
public:
    WavReader();
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool Open(const std::string& path, bool swapIq, std::string* error);
    void Close();

    int SampleRate() const { return static_cast<int>(sampleRate_); }
    WavSampleFormat Format() const { return format_; }
    std::uint64_t Frames() const { return frames_; }

    // Up to n frames from where the last read ended; fewer at the end of the data, 0 there.
    // -1 when the file cannot be read any more (the reason in *error). Never allocates.
    long Read(std::complex<float>* out, std::size_t n, std::string* error);
    // Back to the first frame.
    bool Rewind(std::string* error);

private:
    std::FILE* file_ = nullptr;
    bool swap_ = false;
    std::uint32_t sampleRate_ = 0;
    WavSampleFormat format_ = WavSampleFormat::Pcm16;
    unsigned frameBytes_ = 4;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t position_ = 0;
    std::unique_ptr<unsigned char[]> raw_;  // one read's bytes, of a fixed size
};

// Writes complex samples as a stereo WAV file (16-bit PCM or 32-bit float) that is
// playable at every moment:
// - the sizes in the header are brought up to date about once a second of I/Q, so a
//   crash leaves a file whose header covers all but its last second;
// - a write that fails (a full disk, a size limit, an I/O error) leaves the file cut
//   to whole frames with a header that claims exactly what it holds, and closes it;
// - past 4 GiB of samples (about 47 minutes of 192 kHz float), the file becomes RF64,
//   whose sizes have 64 bits; up to then it is a plain WAV that every reader takes (it
//   carries a JUNK chunk that becomes RF64's size chunk).
class WavWriter {
public:
    // The most sample data a plain WAV holds here; past it the file becomes RF64.
    static constexpr std::uint64_t kRiffDataLimit = 0xFFFFFFFFu - 72;

    explicit WavWriter(std::uint64_t riffDataLimit = kRiffDataLimit);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int sampleRate, WavSampleFormat format, std::string* error);
    // False when the samples could not all be written; the file is then closed, and true
    // to what it holds.
    bool Write(const std::complex<float>* in, std::size_t n, std::string* error);
    bool Close(std::string* error);
    bool IsOpen() const { return fd_ >= 0; }
    // Frames written so far (after a failure: those the file holds).
    std::uint64_t Frames() const { return frames_; }

private:
    bool Flush(std::string* error);
    bool WriteSizes();
    bool GiveUp(const std::string& why, std::string* error);

    const std::uint64_t riffDataLimit_;
    int fd_ = -1;
    WavSampleFormat format_ = WavSampleFormat::Pcm16;
    unsigned frameBytes_ = 4;
    std::uint32_t sampleRate_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t dataBytes_ = 0;     // on the disk
    std::uint64_t frames_ = 0;        // taken by Write
    std::uint64_t framesAtSizes_ = 0; // what the header last said
    bool rf64_ = false;
};

// "VarnoxSDR-IQ-20261215-180741-7050000Hz.wav": local date and time of the start and the
// local oscillator's frequency, so recordings sort by time and say where they were made.
std::string RecordingFileName(std::chrono::system_clock::time_point start, std::int64_t localOscillatorHz);

}  // namespace varnox
