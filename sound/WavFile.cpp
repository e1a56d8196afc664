/*
 * Turns stereo WAV data into complex float samples and back. The reader's Open walks the chunks,
 * checks the format and notes where the data starts and how many frames it holds; Read then goes
 * on from the last position, and Rewind returns to the start. The writer's Open puts down a
 * 44-byte header with both sizes still 0, Write appends frames, and Close goes back to fill the
 * sizes in. Each object owns one FILE with one position, so its calls must not overlap.
 */
#include "sound/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace varnox {
namespace {

// Format tags of the WAV standard. The extensible one says only that the real tag stands further
// on in the chunk.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Built byte by byte, so the host's byte order does not matter: 44 AC 00 00 (hex) gives 44100. The
// top byte is widened to unsigned first, as shifting 0x80 or more by 24 would not fit an int.
std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

bool Fail(std::string* error, const std::string& why)
{
    // Returns false so that callers can report and leave in one statement.
    if (error) *error = why;
    return false;
}

std::string SystemError() { return std::strerror(errno); }

}  // namespace

WavReader::~WavReader() { Close(); }

void WavReader::Close()
{
    // Cleared after closing, so a second Close, or the destructor after it, does nothing.
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool WavReader::Open(const std::string& path, bool swapIq, std::string* error)
{
    Close();
    swap_ = swapIq;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return Fail(error, path + ": " + SystemError());
    // Closes before reporting, so after a refusal Read and Rewind find no open file. The rate may
    // already be the refused file's: the getters count only after Open succeeds.
    const auto fail = [&](const std::string& why) {
        Close();
        return Fail(error, path + ": " + why);
    };

    // "RIFF", a 4-byte size that is not looked at, then "WAVE".
    unsigned char riff[12];
    const std::size_t got = std::fread(riff, 1, sizeof riff, file_);
    if (got == 0) return fail("the file is empty");
    if (got < sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");

    // Chunks in any order; "fmt " must come before "data" to know how to read it.
    bool haveFormat = false;
    std::uint16_t format = 0, channels = 0, bits = 0;
    for (;;) {
        unsigned char header[8];
        // Running out of chunks ends the search; whether a format was seen decides which message
        // fits.
        if (std::fread(header, 1, sizeof header, file_) != sizeof header)
            return fail(haveFormat ? "the file has no sound data" : "the file has no format chunk");
        const std::uint32_t size = Le32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 15, so 16 is the least; 64 is what the buffer
            // holds.
            if (size < 16 || size > 64) return fail("the format chunk is damaged");
            unsigned char fmt[64];
            if (std::fread(fmt, 1, size, file_) != size) return fail("the format chunk is cut short");
            format = Le16(fmt);
            channels = Le16(fmt + 2);
            sampleRate_ = static_cast<int>(Le32(fmt + 4));
            bits = Le16(fmt + 14);
            // The extensible header carries the real format in the first two bytes of its GUID.
            if (format == kFormatExtensible && size >= 26) format = Le16(fmt + 24);
            // A chunk of odd length is followed by a pad byte that its size does not count.
            if (size % 2) std::fgetc(file_);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) return fail("the sound data comes before its format");
            break;
        } else {
            // Other chunks are skipped with their pad byte: a size of 27 moves on by 28. Seeking
            // beyond the end succeeds, so a chunk that claims too much shows up at the next header
            // read.
            if (std::fseek(file_, static_cast<long>(size + size % 2), SEEK_CUR) != 0) return fail("damaged chunk");
        }
        if (std::feof(file_)) return fail("the file has no sound data");
    }
    // The data chunk's size: a recording cut short may claim more than is there, so
    // the file's own length decides.
    dataOffset_ = std::ftell(file_);
    unsigned char sizeBytes[4];
    // The size read in the loop is out of scope here, so it is fetched again from the 4 bytes just
    // ahead of the data.
    std::fseek(file_, dataOffset_ - 4, SEEK_SET);
    if (std::fread(sizeBytes, 1, 4, file_) != 4) return fail("the file is cut short");
    std::fseek(file_, 0, SEEK_END);
    const long end = std::ftell(file_);
    std::uint64_t dataBytes = Le32(sizeBytes);
    // If the header claims 1000000 bytes and 400 follow, 400 count. A size of 0 stays 0 and is
    // refused below as holding no samples.
    dataBytes = std::min<std::uint64_t>(dataBytes, static_cast<std::uint64_t>(end - dataOffset_));
    std::fseek(file_, dataOffset_, SEEK_SET);

    if (channels == 1) return fail("the file is mono; I/Q needs two channels (I left, Q right)");
    if (channels != 2) return fail("the file has " + std::to_string(channels) + " channels; I/Q needs two");
    if (format == kFormatPcm && bits == 16) {
        format_ = WavSampleFormat::Pcm16;
    } else if (format == kFormatFloat && bits == 32) {
        // A known tag with another sample size and an unknown tag get different messages below, as
        // the user has different things to change.
        format_ = WavSampleFormat::Float32;
    } else if (format == kFormatPcm || format == kFormatFloat) {
        return fail(std::to_string(bits) + "-bit samples are not supported; use 16-bit PCM or 32-bit float");
    } else {
        return fail("compressed WAV (format " + std::to_string(format) +
                    ") is not supported; use 16-bit PCM or 32-bit float");
    }
    if (sampleRate_ <= 0) return fail("the sample rate is 0");
    // The division drops a last frame that is cut: 403 bytes of 16-bit data make 100 frames.
    frames_ = dataBytes / (format_ == WavSampleFormat::Pcm16 ? 4 : 8);
    if (frames_ == 0) return fail("the file holds no samples");
    position_ = 0;
    return true;
}

long WavReader::Read(std::complex<float>* out, std::size_t n, std::string* error)
{
    if (!file_) {
        if (error) *error = "no file is open";
        return -1;
    }
    // position_ never passes frames_, so the difference cannot wrap. The limit also keeps chunks
    // behind the data from being read as samples.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, frames_ - position_));
    if (n == 0) return 0;
    // 16-bit frames take 4 bytes, float frames 8: reading floats straight into the
    // complex array needs no scratch buffer; 16-bit samples are widened in place from
    // the back so that nothing is overwritten before it is read.
    const std::size_t frameBytes = format_ == WavSampleFormat::Pcm16 ? 4 : 8;
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    // Counts whole frames. Fewer than asked for without a read error is not a failure: the caller
    // gets what there was.
    const std::size_t got = std::fread(bytes, frameBytes, n, file_);
    if (got < n && std::ferror(file_)) {
        if (error) *error = "reading the file failed: " + SystemError();
        return -1;
    }
    if (format_ == WavSampleFormat::Pcm16) {
        // With 3 frames, frame 2 is read from bytes 8 to 11 and written to 16 to 23. Frame 0 is
        // written over its own bytes, so both halves are held in locals first.
        for (std::size_t i = got; i-- > 0;) {
            const auto left = static_cast<std::int16_t>(Le16(bytes + 4 * i));
            const auto right = static_cast<std::int16_t>(Le16(bytes + 4 * i + 2));
            // -32768 becomes -1.0 and 32767 just under 1.0.
            out[i] = {left / 32768.0f, right / 32768.0f};
        }
    }
    if (swap_)
        for (std::size_t i = 0; i < got; ++i) out[i] = {out[i].imag(), out[i].real()};
    position_ += got;
    return static_cast<long>(got);
}

bool WavReader::Rewind(std::string* error)
{
    // The seek also clears the end-of-file mark, so reading can go on after the end was reached.
    if (!file_ || std::fseek(file_, dataOffset_, SEEK_SET) != 0) return Fail(error, "cannot go back to the start");
    position_ = 0;
    return true;
}

WavWriter::~WavWriter()
{
    // A destructor cannot report a failure; a caller who wants to know calls Close first.
    std::string ignored;
    Close(&ignored);
}

bool WavWriter::Open(const std::string& path, int sampleRate, WavSampleFormat format, std::string* error)
{
    std::string ignored;
    // Must come before format_ and frames_ are set: Close works out the earlier recording's sizes
    // from them.
    Close(&ignored);
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return Fail(error, path + ": " + SystemError());
    format_ = format;
    frames_ = 0;
    const bool isFloat = format == WavSampleFormat::Float32;
    const std::uint16_t bits = isFloat ? 32 : 16;
    // Bytes per frame: 2 * 16 / 8 = 4, or 2 * 32 / 8 = 8.
    const std::uint16_t blockAlign = 2 * bits / 8;
    // Bytes not named here are 0, among them the sizes at 4 and 40 that Close fills in.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe32(header + 16, 16);
    PutLe16(header + 20, isFloat ? kFormatFloat : kFormatPcm);
    PutLe16(header + 22, 2);
    PutLe32(header + 24, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: 48000 frames of 4 bytes make 192000.
    PutLe32(header + 28, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    PutLe16(header + 32, blockAlign);
    PutLe16(header + 34, bits);
    std::memcpy(header + 36, "data", 4);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        // Put together before Close, whose own calls may change errno.
        const std::string why = path + ": " + SystemError();
        Close(&ignored);
        return Fail(error, why);
    }
    return true;
}

bool WavWriter::Write(const std::complex<float>* in, std::size_t n, std::string* error)
{
    if (!file_) return Fail(error, "no recording is open");
    unsigned char block[4096];
    const std::size_t frameBytes = format_ == WavSampleFormat::Pcm16 ? 4 : 8;
    // 1024 frames of 16 bits or 512 of float, so 1500 16-bit frames go out as 1024 and 476.
    const std::size_t perBlock = sizeof block / frameBytes;
    for (std::size_t done = 0; done < n;) {
        const std::size_t count = std::min(perBlock, n - done);
        for (std::size_t i = 0; i < count; ++i) {
            const float re = in[done + i].real(), im = in[done + i].imag();
            if (format_ == WavSampleFormat::Float32) {
                std::uint32_t a, b;
                // Copies the float's bits unchanged into an integer, so that PutLe32 can set the
                // byte order.
                std::memcpy(&a, &re, 4);
                std::memcpy(&b, &im, 4);
                PutLe32(block + 8 * i, a);
                PutLe32(block + 8 * i + 4, b);
            } else {
                // Clipped, not wrapped: an overdriven input stays an overdriven input.
                const auto pcm = [](float v) {
                    // 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 would be 32768, so it is
                    // held at 32767. The step through int16_t keeps the bit pattern of negative
                    // values.
                    return static_cast<std::uint16_t>(
                        static_cast<std::int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
                };
                PutLe16(block + 4 * i, pcm(re));
                PutLe16(block + 4 * i + 2, pcm(im));
            }
        }
        if (std::fwrite(block, frameBytes, count, file_) != count)
            return Fail(error, "writing the recording failed: " + SystemError());
        done += count;
    }
    // Reached only when all blocks went out; a failed call adds nothing to the count.
    frames_ += n;
    return true;
}

bool WavWriter::Close(std::string* error)
{
    if (!file_) return true;
    const std::size_t frameBytes = format_ == WavSampleFormat::Pcm16 ? 4 : 8;
    // A WAV file stops at 4 GiB; a longer recording keeps its samples but its header
    // says the most it can.
    const std::uint64_t dataBytes = std::min<std::uint64_t>(frames_ * frameBytes, 0xFFFFFFFFu - 36);
    unsigned char size[4];
    bool ok = true;
    // The RIFF size leaves out its own first 8 bytes, so it is the data plus 44 - 8 = 36. For 100
    // 16-bit frames, 436 goes to offset 4 and 400 to offset 40.
    PutLe32(size, static_cast<std::uint32_t>(dataBytes + 36));
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    PutLe32(size, static_cast<std::uint32_t>(dataBytes));
    ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    // Kept now, because fclose may change errno.
    const std::string why = ok ? std::string() : SystemError();
    // fclose stands first so that it runs even after a failed step. It also writes out what is
    // still buffered, so a full disk may show only here.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok ? true : Fail(error, "finishing the recording failed: " + (why.empty() ? SystemError() : why));
}

std::string RecordingFileName(std::chrono::system_clock::time_point start, std::int64_t localOscillatorHz)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    // Fills our own struct rather than one shared between threads.
    localtime_r(&t, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    return "VarnoxSDR-IQ-" + std::string(when) + "-" + std::to_string(localOscillatorHz) + "Hz.wav";
}

}  // namespace varnox
