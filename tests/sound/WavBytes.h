// WAV files byte by byte, as other programs write them and as they go wrong: the tests' own encoder, apart from the program's.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace varnox::test {

inline void PutLe(std::string& s, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

inline std::string Chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> size = {})
{
    std::string s = id;
    PutLe(s, size.value_or(static_cast<std::uint32_t>(body.size())), 4);
    s += body;
    if (body.size() % 2) s.push_back('\0');
    return s;
}

// The sample layouts a file may carry; `code` is the format tag (1 PCM, 3 float).
struct SampleLayout {
    std::uint16_t code = 1;
    std::uint16_t bits = 16;
};
inline constexpr SampleLayout kPcm16{1, 16}, kPcm24{1, 24}, kPcm32{1, 32}, kFloat32{3, 32}, kFloat64{3, 64};

// One sample as a file holds it: PCM rounded and clipped to its full scale, float as is.
inline std::string EncodeSample(SampleLayout layout, double v)
{
    std::string s;
    if (layout.code == 3 && layout.bits == 32) {
        const auto f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        PutLe(s, bits, 4);
    } else if (layout.code == 3) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        PutLe(s, bits, 8);
    } else {
        const double full = std::ldexp(1.0, layout.bits - 1);
        const double clipped = std::fmin(std::fmax(std::round(v * full), -full), full - 1);
        PutLe(s, static_cast<std::uint64_t>(static_cast<std::int64_t>(clipped)), layout.bits / 8);
    }
    return s;
}

inline std::string EncodeFrames(SampleLayout layout, const std::vector<std::complex<double>>& frames)
{
    std::string s;
    for (const auto& f : frames) s += EncodeSample(layout, f.real()) + EncodeSample(layout, f.imag());
    return s;
}

// Everything a header says, right unless a test makes it wrong, one setter a field:
// WavHeader().Layout(kPcm24).Rate(12000).
struct WavHeader {
    SampleLayout layout = kPcm16;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
    std::optional<std::uint16_t> blockAlign;   // unset: channels * bits / 8
    bool extensible = false;                   // the format in a WAVE_FORMAT_EXTENSIBLE chunk
    std::string subformatTail = std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    bool rf64 = false;                         // "RF64" with a ds64 chunk holding the data's size
    bool ds64 = true;                          // an RF64 file's ds64 chunk there
    std::optional<std::uint64_t> ds64DataSize; // what it says of the data; unset: the true size
    std::optional<std::uint32_t> dataSize;     // what the data chunk says; unset: its true size (RF64: 0xFFFFFFFF)
    std::string before;                        // chunks between the format and the data

    WavHeader& Layout(SampleLayout v) { return layout = v, *this; }
    WavHeader& Channels(std::uint16_t v) { return channels = v, *this; }
    WavHeader& Rate(std::uint32_t v) { return rate = v, *this; }
    WavHeader& BlockAlign(std::uint16_t v) { return blockAlign = v, *this; }
    WavHeader& Extensible(std::string tail = {}) { return extensible = true, tail.empty() ? *this : (subformatTail = tail, *this); }
    WavHeader& Rf64(bool withDs64 = true) { return rf64 = true, ds64 = withDs64, *this; }
    WavHeader& Ds64DataSize(std::uint64_t v) { return ds64DataSize = v, *this; }
    WavHeader& DataSize(std::uint32_t v) { return dataSize = v, *this; }
    WavHeader& Before(std::string v) { return before = std::move(v), *this; }
};

inline std::string FormatChunk(const WavHeader& h)
{
    const std::uint16_t align = h.blockAlign.value_or(static_cast<std::uint16_t>(h.channels * h.layout.bits / 8));
    std::string body;
    PutLe(body, h.extensible ? 0xFFFE : h.layout.code, 2);
    PutLe(body, h.channels, 2);
    PutLe(body, h.rate, 4);
    PutLe(body, static_cast<std::uint64_t>(h.rate) * align, 4);
    PutLe(body, align, 2);
    PutLe(body, h.layout.bits, 2);
    if (h.extensible) {
        PutLe(body, 22, 2);             // the extension's size
        PutLe(body, h.layout.bits, 2);  // valid bits
        PutLe(body, 3, 4);              // front left and right
        PutLe(body, h.layout.code, 2);
        body += h.subformatTail;
    }
    return Chunk("fmt ", body);
}

inline std::string WavFile(const WavHeader& h, const std::string& samples)
{
    const std::uint32_t dataSize = h.dataSize.value_or(h.rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(samples.size()));
    std::string chunks;
    if (h.rf64 && h.ds64) {
        std::string ds64;
        PutLe(ds64, 4 + 36 + 8 + 8 + samples.size(), 8);  // RIFF's size: not read
        PutLe(ds64, h.ds64DataSize.value_or(samples.size()), 8);
        PutLe(ds64, 0, 8);  // the frame count: not read
        PutLe(ds64, 0, 4);
        chunks += Chunk("ds64", ds64);
    }
    chunks += FormatChunk(h) + h.before + "data";
    PutLe(chunks, dataSize, 4);
    chunks += samples;
    std::string file = h.rf64 ? "RF64" : "RIFF";
    PutLe(file, h.rf64 ? 0xFFFFFFFFu : 4 + chunks.size(), 4);
    return file + "WAVE" + chunks;
}

}  // namespace varnox::test
