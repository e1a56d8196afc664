#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "sound/IqSource.h"
#include "sound/WavFile.h"
#include "sound/WavLayout.h"

namespace varnox {
namespace {

using namespace wav;

// Samples go to the disk in pieces of this size: about a third of a second of 48 kHz
// float, so a crash loses little beyond the second the header has not caught up with.
constexpr std::size_t kBufferBytes = 64 * 1024;

// The header: "RIFF" or "RF64", "WAVE", a 28-byte JUNK chunk that RF64 turns into its
// ds64 chunk (RIFF's size, the data's size and the frame count in 64 bits), "fmt ",
// then "data" with the samples right after it.
constexpr std::size_t kHeaderBytes = 80;
constexpr off_t kDs64At = 12;
constexpr off_t kDataSizeAt = 76;
constexpr std::uint64_t kRiffOverhead = kHeaderBytes - 8;  // RIFF's size counts from "WAVE"

bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

std::string SystemError() { return std::strerror(errno); }

// The whole of it, or false with errno set; *written says how much went out either way.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t n, std::size_t* written)
{
    *written = 0;
    while (*written < n) {
        const ssize_t put = ::write(fd, bytes + *written, n - *written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        *written += static_cast<std::size_t>(put);
    }
    return true;
}

bool PutAt(int fd, const unsigned char* bytes, std::size_t n, off_t at)
{
    return ::pwrite(fd, bytes, n, at) == static_cast<ssize_t>(n);
}

std::uint16_t Pcm16(float v)
{
    // Clipped, not wrapped: an overdriven input stays an overdriven input.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
}

std::uint32_t FloatBits(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

WavWriter::WavWriter(std::uint64_t riffDataLimit) : riffDataLimit_(riffDataLimit) {}

WavWriter::~WavWriter()
{
    std::string ignored;
    Close(&ignored);
}

bool WavWriter::Open(const std::string& path, int sampleRate, WavSampleFormat format, std::string* error)
{
    std::string ignored;
    Close(&ignored);
    if (format != WavSampleFormat::Pcm16 && format != WavSampleFormat::Float32)
        return Fail(error, "recordings are written as 16-bit PCM or 32-bit float");
    if (sampleRate < kMinIqSampleRate || sampleRate > kMaxIqSampleRate)
        return Fail(error, "a recording at " + std::to_string(sampleRate) + " samples a second could not be played");
    // Not blocking, and only a file: a named pipe in its place would wait for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(error, path + ": " + SystemError());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(error, path + ": not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    format_ = format;
    sampleRate_ = static_cast<std::uint32_t>(sampleRate);
    const bool isFloat = format == WavSampleFormat::Float32;
    const std::uint16_t bits = isFloat ? 32 : 16;
    frameBytes_ = 2u * bits / 8;
    buffer_.reset(new unsigned char[kBufferBytes]);
    buffered_ = 0;
    dataBytes_ = 0;
    frames_ = 0;
    framesAtSizes_ = 0;
    rf64_ = false;

    unsigned char header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, static_cast<std::uint32_t>(kRiffOverhead));
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + kDs64At, "JUNK", 4);
    PutLe32(header + kDs64At + 4, 28);
    std::memcpy(header + 48, "fmt ", 4);
    PutLe32(header + 52, 16);
    PutLe16(header + 56, isFloat ? kFormatFloat : kFormatPcm);
    PutLe16(header + 58, 2);
    PutLe32(header + 60, sampleRate_);
    PutLe32(header + 64, sampleRate_ * frameBytes_);
    PutLe16(header + 68, static_cast<std::uint16_t>(frameBytes_));
    PutLe16(header + 70, bits);
    std::memcpy(header + 72, "data", 4);
    std::size_t written = 0;
    if (!WriteAll(fd, header, sizeof header, &written)) {
        const std::string why = path + ": " + SystemError();
        ::close(fd);
        ::unlink(path.c_str());  // nothing of a recording is in it
        return Fail(error, why);
    }
    fd_ = fd;
    return true;
}

bool WavWriter::Write(const std::complex<float>* in, std::size_t n, std::string* error)
{
    if (fd_ < 0) return Fail(error, "no recording is open");
    for (std::size_t done = 0; done < n;) {
        const std::size_t room = (kBufferBytes - buffered_) / frameBytes_;
        if (room == 0) {
            if (!Flush(error)) return false;
            continue;
        }
        const std::size_t untilSizes = sampleRate_ - static_cast<std::size_t>(frames_ - framesAtSizes_);
        const std::size_t count = std::min({room, n - done, untilSizes});
        unsigned char* out = buffer_.get() + buffered_;
        for (std::size_t i = 0; i < count; ++i) {
            const std::complex<float> s = in[done + i];
            if (format_ == WavSampleFormat::Float32) {
                PutLe32(out + 8 * i, FloatBits(s.real()));
                PutLe32(out + 8 * i + 4, FloatBits(s.imag()));
            } else {
                PutLe16(out + 4 * i, Pcm16(s.real()));
                PutLe16(out + 4 * i + 2, Pcm16(s.imag()));
            }
        }
        buffered_ += count * frameBytes_;
        frames_ += count;
        done += count;
        // A second of I/Q since the header last caught up: it catches up again.
        if (frames_ - framesAtSizes_ >= sampleRate_) {
            if (!Flush(error)) return false;
            if (!WriteSizes()) return GiveUp("writing the recording failed: " + SystemError(), error);
        }
    }
    return true;
}

bool WavWriter::Flush(std::string* error)
{
    std::size_t written = 0;
    const bool ok = WriteAll(fd_, buffer_.get(), buffered_, &written);
    dataBytes_ += written;
    buffered_ = 0;
    return ok || GiveUp("writing the recording failed: " + SystemError(), error);
}

// The header claims what is on the disk, never more: a crash or a later failure leaves a
// file that plays to where the header says.
bool WavWriter::WriteSizes()
{
    if (dataBytes_ > std::min(riffDataLimit_, kRiffDataLimit)) rf64_ = true;
    const std::uint64_t riffBytes = kRiffOverhead + dataBytes_;
    unsigned char start[8];
    unsigned char ds64[36];
    unsigned char dataSize[4];
    if (rf64_) {
        std::memcpy(start, "RF64", 4);
        PutLe32(start + 4, kSizeUnknown);
        std::memcpy(ds64, "ds64", 4);
        PutLe32(ds64 + 4, 28);
        PutLe64(ds64 + 8, riffBytes);
        PutLe64(ds64 + 16, dataBytes_);
        PutLe64(ds64 + 24, dataBytes_ / frameBytes_);
        PutLe32(ds64 + 32, 0);  // no table of other chunks' sizes
        PutLe32(dataSize, kSizeUnknown);
    } else {
        std::memcpy(start, "RIFF", 4);
        PutLe32(start + 4, static_cast<std::uint32_t>(riffBytes));
        PutLe32(dataSize, static_cast<std::uint32_t>(dataBytes_));
    }
    // The ds64 chunk first: a file that says RF64 has its sizes in place.
    const bool ok = (!rf64_ || PutAt(fd_, ds64, sizeof ds64, kDs64At)) && PutAt(fd_, dataSize, sizeof dataSize, kDataSizeAt) &&
                    PutAt(fd_, start, sizeof start, 0);
    if (ok) framesAtSizes_ = dataBytes_ / frameBytes_;
    return ok;
}

bool WavWriter::GiveUp(const std::string& why, std::string* error)
{
    // The file keeps what reached the disk in whole frames, and its header says so.
    dataBytes_ -= dataBytes_ % frameBytes_;
    frames_ = dataBytes_ / frameBytes_;
    buffered_ = 0;
    if (::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_)) == 0) WriteSizes();
    ::close(fd_);
    fd_ = -1;
    return Fail(error, why);
}

bool WavWriter::Close(std::string* error)
{
    if (fd_ < 0) return true;
    if (!Flush(error)) return false;
    bool ok = WriteSizes();
    std::string why = ok ? std::string() : SystemError();
    if (::close(fd_) != 0 && ok) {
        ok = false;
        why = SystemError();
    }
    fd_ = -1;
    return ok || Fail(error, "finishing the recording failed: " + why);
}

std::string RecordingFileName(std::chrono::system_clock::time_point start, std::int64_t localOscillatorHz)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    localtime_r(&t, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    return "VarnoxSDR-IQ-" + std::string(when) + "-" + std::to_string(localOscillatorHz) + "Hz.wav";
}

}  // namespace varnox
