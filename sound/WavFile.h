// Stereo WAV files of I/Q: reading 16-bit PCM or 32-bit float, writing either, and the name of a recording.
#pragma once

#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace varnox {

enum class WavSampleFormat { Pcm16, Float32 };

// Reads the frames of a stereo WAV file as complex samples (left = I, right = Q, or
// swapped), full scale 1.0. Anything else is refused at Open with a reason a person can
// act on: an empty file, a mono file, 8- or 24-bit samples, a compressed format.
class WavReader {
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool Open(const std::string& path, bool swapIq, std::string* error);
    void Close();

    int SampleRate() const { return sampleRate_; }
    WavSampleFormat Format() const { return format_; }
    std::uint64_t Frames() const { return frames_; }

    // Up to n frames from where the last read ended; fewer at the end of the data, 0 there.
    // -1 when the file cannot be read any more (the reason in *error).
    long Read(std::complex<float>* out, std::size_t n, std::string* error);
    // Back to the first frame.
    bool Rewind(std::string* error);

private:
    std::FILE* file_ = nullptr;
    bool swap_ = false;
    int sampleRate_ = 0;
    WavSampleFormat format_ = WavSampleFormat::Pcm16;
    long dataOffset_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t position_ = 0;
};

// Writes complex samples as a stereo WAV file. The sizes in the header are written at
// Close, so a recording cut short by a crash still holds its samples (readers that trust
// the header see none; most audio editors recover them).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int sampleRate, WavSampleFormat format, std::string* error);
    bool Write(const std::complex<float>* in, std::size_t n, std::string* error);
    bool Close(std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    std::uint64_t Frames() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    WavSampleFormat format_ = WavSampleFormat::Pcm16;
    std::uint64_t frames_ = 0;
};

// "VarnoxSDR-IQ-20261215-180741-7050000Hz.wav": local date and time of the start and the
// local oscillator's frequency, so recordings sort by time and say where they were made.
std::string RecordingFileName(std::chrono::system_clock::time_point start, std::int64_t localOscillatorHz);

}  // namespace varnox
