/*
 * Reads a two-channel WAV or RF64 file as complex float samples, from the first frame to the last.
 * Open walks the chunks once, notes the sample format and where the sound data lies, and leaves
 * the file at its first frame. Read then pulls whole frames into a raw buffer and turns each half
 * into a float through Sample, while Rewind seeks back to the data's start. Read and Rewind need a
 * successful Open before them and report an error without one. The frame count and position they
 * share with Open keep reading inside the sound data, short of chunks that follow it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "sound/IqSource.h"
#include "sound/WavFile.h"
#include "sound/WavLayout.h"

namespace varnox {
namespace {

using namespace wav;

// One fread moves at most this much: 4096 frames of the widest samples (two doubles).
constexpr std::size_t kRawBytes = 4096 * 16;

// Returns false in each case, so a caller can report and leave in one statement; a null error just
// drops the reason.
bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// Reads errno, so it has to run before another call can overwrite it.
std::string SystemError() { return std::strerror(errno); }

// What a path names when it is not a file, in the listener's words.
std::string NotAFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

std::string BitsTaken() { return "use 16-, 24- or 32-bit PCM or 32- or 64-bit float"; }

// A NaN or an infinity would stay in every filter after it for as long as the listening
// lasts; such a sample is no signal, so it is heard as silence.
float Finite(double v)
{
    // Narrowed first and tested afterwards: a double such as 1e300 is finite but becomes infinity
    // as a float, and the test has to catch that too.
    const auto f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Takes one little-endian sample at p, which need not be aligned. PCM is scaled by its most
// negative value, so 16-bit -32768 gives -1.0 and 16384 gives 0.5; float samples keep their own
// scale.
float Sample(WavSampleFormat format, const unsigned char* p)
{
    switch (format) {
    case WavSampleFormat::Pcm16: return static_cast<std::int16_t>(Le16(p)) / 32768.0f;
    case WavSampleFormat::Pcm24: {
        const std::int32_t v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16);
        // Extends the sign of a 24-bit value: 0xFFFFFF becomes 0x7FFFFF after the exclusive or,
        // and -1 after the subtraction, while 0x000001 comes back as 1.
        return static_cast<float>((v ^ 0x800000) - 0x800000) / 8388608.0f;
    }
    // The division is done in double and is exact; only the cast rounds, so the largest value,
    // 2147483647, comes out as 1.0.
    case WavSampleFormat::Pcm32: return static_cast<float>(static_cast<std::int32_t>(Le32(p)) / 2147483648.0);
    case WavSampleFormat::Float32: {
        const std::uint32_t bits = Le32(p);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return Finite(v);
    }
    case WavSampleFormat::Float64: {
        const std::uint64_t bits = Le64(p);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return Finite(v);
    }
    }
    return 0.0f;
}

}  // namespace

// The buffer is allocated once and serves each file opened later, since its size does not depend
// on the format.
WavReader::WavReader() : raw_(new unsigned char[kRawBytes]) {}

WavReader::~WavReader() { Close(); }

// Clearing file_ makes a second Close harmless and lets Read and Rewind see that nothing is open.
void WavReader::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool WavReader::Open(const std::string& path, bool swapIq, std::string* error)
{
    Close();
    swap_ = swapIq;
    // Closes only what file_ holds. Until fdopen succeeds the bare descriptor is not covered, so
    // those paths close it themselves first.
    const auto fail = [&](const std::string& why) {
        Close();
        return Fail(error, path + ": " + why);
    };

    // Never blocking: opened so, a named pipe would wait for a writer for ever, and the
    // window with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        // Kept before stat runs, which may set errno itself.
        const std::string why = SystemError();
        // A socket cannot be opened at all; say what it is rather than "no such device".
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return fail(NotAFile(info.st_mode));
        return fail(why);
    }
    if (::fstat(fd, &info) != 0) {
        const std::string why = SystemError();
        ::close(fd);
        return fail(why);
    }
    // Asked of the open descriptor, not the path, so the answer is about the very file that will
    // be read.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(NotAFile(info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor, and fclose in Close releases both.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        const std::string why = SystemError();
        ::close(fd);
        return fail(why);
    }
    const auto fileBytes = static_cast<std::uint64_t>(info.st_size);

    unsigned char riff[12];
    const std::size_t got = std::fread(riff, 1, sizeof riff, file_);
    if (got == 0) return fail("the file is empty");
    // The length is tested first, so a file shorter than twelve bytes never has unread bytes
    // compared.
    const bool rf64 = got == sizeof riff && std::memcmp(riff, "RF64", 4) == 0;
    if (got < sizeof riff || (!rf64 && std::memcmp(riff, "RIFF", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");

    // Chunks in any order, each where the one before says it ends; "fmt " must come
    // before "data" to know how to read it. RF64 keeps its sizes in a "ds64" chunk that
    // must come first.
    bool haveFormat = false;
    bool knownSubformat = true;
    std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint64_t ds64DataBytes = 0;
    std::uint64_t dataBytes = 0;
    // Here at is the offset of a chunk's header. A 16-byte "fmt " chunk at 12 has its body at 20
    // and the next header at 36. Each turn moves on by at least eight bytes, so the walk ends at
    // "data" or at the end of the file.
    for (std::uint64_t at = sizeof riff;;) {
        unsigned char header[8];
        if (at + sizeof header > fileBytes || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(header, 1, sizeof header, file_) != sizeof header)
            return fail(haveFormat ? "the file has no sound data" : "the file has no format chunk");
        const std::uint32_t size = Le32(header + 4);
        const std::uint64_t body = at + sizeof header;
        if (rf64 && at == sizeof riff) {
            unsigned char ds64[24];
            if (std::memcmp(header, "ds64", 4) != 0 || size < sizeof ds64)
                return fail("an RF64 file without the ds64 chunk that holds its sizes");
            if (std::fread(ds64, 1, sizeof ds64, file_) != sizeof ds64) return fail("the file is cut short");
            // Stays 0 if the file never had its sizes filled in, which the data chunk below treats
            // as unknown.
            ds64DataBytes = Le64(ds64 + 8);
        } else if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < 16) return fail("the format chunk is damaged");
            // Zeroed because a plain format chunk may fill only the first 16 bytes; a longer one
            // is read to 40 and the rest skipped.
            unsigned char fmt[40] = {};
            const std::size_t want = std::min<std::size_t>(size, sizeof fmt);
            if (std::fread(fmt, 1, want, file_) != want) return fail("the format chunk is cut short");
            format = Le16(fmt);
            channels = Le16(fmt + 2);
            sampleRate_ = Le32(fmt + 4);
            blockAlign = Le16(fmt + 12);
            bits = Le16(fmt + 14);
            if (format == kFormatExtensible) {
                if (size < 40) return fail("the extensible format chunk is cut short");
                // The sample format's GUID: the old format code, then the family's tail.
                knownSubformat = std::memcmp(fmt + 26, kSubformatTail, sizeof kSubformatTail) == 0;
                // Replaces the extensible code, so the checks below treat such a file like a plain
                // PCM or float one.
                format = Le16(fmt + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) return fail("the sound data comes before its format");
            // Cannot wrap below zero: the loop has just checked that this header ends inside the
            // file.
            const std::uint64_t there = fileBytes - body;
            const std::uint64_t claimed = rf64 && size == kSizeUnknown ? ds64DataBytes : size;
            // A size of 0 or "unknown" is a recording cut short before it was filled in.
            const bool unknown = claimed == 0 || (!rf64 && size == kSizeUnknown);
            // With 1000 bytes left in the file, a claim of 600 gives 600, while a claim of 5000 or
            // 0 gives 1000.
            dataBytes = unknown ? there : std::min(claimed, there);
            dataOffset_ = body;
            break;
        }
        // Chunks start on even offsets, so a body of 5 bytes takes 6. The sum is 64-bit, and a
        // size near the 32-bit limit does not wrap.
        const std::uint64_t next = body + size + (size & 1);
        // The pad byte of the file's last chunk is often left out.
        if (next > fileBytes + (size & 1)) return fail("a chunk claims more than the file holds: the file is damaged");
        at = next;
    }

    if (channels == 1) return fail("the file is mono; I/Q needs two channels (I left, Q right)");
    if (channels != 2) return fail("the file has " + std::to_string(channels) + " channels; I/Q needs two");
    if (!knownSubformat) return fail("the format chunk names a sample format that is neither PCM nor float");
    if (format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) {
        format_ = bits == 16 ? WavSampleFormat::Pcm16 : bits == 24 ? WavSampleFormat::Pcm24 : WavSampleFormat::Pcm32;
    } else if (format == kFormatFloat && (bits == 32 || bits == 64)) {
        format_ = bits == 32 ? WavSampleFormat::Float32 : WavSampleFormat::Float64;
    } else if (format == kFormatPcm || format == kFormatFloat) {
        return fail(std::to_string(bits) + "-bit " + (format == kFormatFloat ? "float " : "") +
                    "samples are not supported; " + BitsTaken());
    } else {
        return fail("compressed WAV (format " + std::to_string(format) + ") is not supported; " + BitsTaken());
    }
    // Two samples a frame: 4 bytes for 16-bit, 6 for 24-bit, 16 for 64-bit.
    frameBytes_ = 2u * bits / 8;
    // Read finds the right sample at exactly half a frame, so padded frames have to be refused
    // here.
    if (blockAlign != frameBytes_)
        return fail("the format chunk says a frame takes " + std::to_string(blockAlign) + " bytes, but two " +
                    std::to_string(bits) + "-bit samples take " + std::to_string(frameBytes_));
    if (sampleRate_ < std::uint32_t{kMinIqSampleRate} || sampleRate_ > std::uint32_t{kMaxIqSampleRate})
        return fail("the sample rate is " + std::to_string(sampleRate_) + " samples a second; files from " +
                    std::to_string(kMinIqSampleRate) + " to " + std::to_string(kMaxIqSampleRate) + " can be heard");
    // Rounds down: 1003 bytes of 4-byte frames are 250 frames, and the last 3 bytes are left out.
    frames_ = dataBytes / frameBytes_;
    if (frames_ == 0) return fail("the file holds no samples");
    if (fseeko(file_, static_cast<off_t>(dataOffset_), SEEK_SET) != 0) return fail(SystemError());
    position_ = 0;
    return true;
}

// Gives the number of frames put in out, which needs room for n: fewer than n near the end, 0 once
// there, and -1 with a reason on failure.
long WavReader::Read(std::complex<float>* out, std::size_t n, std::string* error)
{
    if (!file_) {
        if (error) *error = "no file is open";
        return -1;
    }
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, frames_ - position_));
    // Whole frames only: with 6-byte frames the 65536-byte buffer takes 10922 of them.
    const std::size_t perRead = kRawBytes / frameBytes_;
    const std::size_t half = frameBytes_ / 2;
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = std::min(perRead, n - done);
        const std::size_t got = std::fread(raw_.get(), frameBytes_, want, file_);
        for (std::size_t i = 0; i < got; ++i) {
            const unsigned char* frame = raw_.get() + i * frameBytes_;
            const float left = Sample(format_, frame), right = Sample(format_, frame + half);
            out[done + i] = swap_ ? std::complex<float>(right, left) : std::complex<float>(left, right);
        }
        done += got;
        if (got < want) {
            // A short fread means either an error or the end of the file, and only the stream's
            // error flag tells them apart.
            if (std::ferror(file_)) {
                if (error) *error = "reading the file failed: " + SystemError();
                return -1;
            }
            break;  // the file is shorter now than when it was opened
        }
    }
    position_ += done;
    return static_cast<long>(done);
}

bool WavReader::Rewind(std::string* error)
{
    if (!file_ || fseeko(file_, static_cast<off_t>(dataOffset_), SEEK_SET) != 0)
        return Fail(error, "cannot go back to the start");
    position_ = 0;
    return true;
}

}  // namespace varnox
