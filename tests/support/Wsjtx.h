// WSJT-X's own tools as the tests' judges: FT8 cycles made by ft8sim and decoded by jt9, each run in a folder of the test's own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnox::test {

inline constexpr int kFt8Rate = 12000;  // what ft8sim writes and jt9 reads
inline constexpr int kFt8CycleSamples = 15 * kFt8Rate;

inline bool HaveProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Mono 16-bit PCM, full scale 1.0, clipped there: what jt9 reads.
inline void WriteMono16Wav(const std::string& path, const std::vector<float>& audio, int rate)
{
    std::ofstream out(path, std::ios::binary);
    const auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    const auto dataBytes = static_cast<std::uint32_t>(audio.size() * 2);
    out << "RIFF";
    le(36 + dataBytes, 4);
    out << "WAVEfmt ";
    le(16, 4);
    le(1, 2);  // PCM
    le(1, 2);  // mono
    le(static_cast<std::uint32_t>(rate), 4);
    le(static_cast<std::uint32_t>(rate * 2), 4);
    le(2, 2);
    le(16, 2);
    out << "data";
    le(dataBytes, 4);
    for (float s : audio)
        le(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))), 2);
}

// The samples of a mono 16-bit WAV file (ft8sim's), full scale 1.0; throws on anything else.
inline std::vector<float> ReadMono16Wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error(path + " is not a WAV file");
    bool mono16 = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = le(at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 16)
            mono16 = le(body, 2) == 1 && le(body + 2, 2) == 1 && le(body + 14, 2) == 16;
        if (id == "data") {
            if (!mono16) throw std::runtime_error(path + " is not mono 16-bit PCM");
            std::vector<float> samples;
            for (std::size_t i = body; i + 2 <= std::min<std::size_t>(bytes.size(), body + size); i += 2)
                samples.push_back(static_cast<std::int16_t>(le(i, 2)) / 32768.0f);
            return samples;
        }
        at = body + size + (size & 1);
    }
    throw std::runtime_error(path + " has no samples");
}

// The messages jt9 decodes from 15 s of 12 kHz audio, one a line after its time, SNR, DT,
// frequency and "~". jt9 leaves its own files beside the WAV, hence a folder of its own.
inline std::set<std::string> Jt9Decode(const std::filesystem::path& folder, const std::vector<float>& audio)
{
    const std::string wav = (folder / "000000_000000.wav").string();
    WriteMono16Wav(wav, audio, kFt8Rate);
    std::set<std::string> messages;
    const std::string command = "cd '" + folder.string() + "' && jt9 -8 '" + wav + "' 2>&1";
    FILE* jt9 = ::popen(command.c_str(), "r");
    if (jt9 == nullptr) return messages;
    char line[256];
    while (std::fgets(line, sizeof line, jt9) != nullptr) {
        std::string text(line);
        const std::size_t mark = text.find(" ~ ");
        if (mark == std::string::npos) continue;
        text = text.substr(mark + 3);
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(" \r\n") + 1);
        messages.insert(text);
    }
    ::pclose(jt9);
    return messages;
}

struct Ft8Message {
    std::string text;
    double hz;     // audio frequency of the lowest tone
    double dtS;    // start after 0.5 s into the cycle, as WSJT-X counts it
    double snrDb;  // in 2500 Hz, as WSJT-X reports it
};

// One 15 s cycle carrying all the messages at their SNRs in one noise, at 12 kHz, full
// scale 1.0. ft8sim makes one message a run, each in Gaussian noise of its own (a run's
// noise is uncorrelated with the last one's): k runs summed hold k times the noise power,
// so each message is made 10 log10(k) dB stronger than wanted and the sum holds each at
// its SNR.
inline std::vector<float> Ft8Cycle(const std::filesystem::path& folder, const std::vector<Ft8Message>& messages)
{
    std::vector<float> sum(kFt8CycleSamples, 0.0f);
    const double lift = 10 * std::log10(static_cast<double>(messages.size()));
    for (const Ft8Message& m : messages) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " %.1f %.2f 0 0 1 %.1f", m.hz, m.dtS, m.snrDb + lift);
        const std::string command =
            "cd '" + folder.string() + "' && ft8sim '" + m.text + "'" + numbers + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("ft8sim failed: " + command);
        const std::filesystem::path made = folder / "000000_000001.wav";
        const std::vector<float> one = ReadMono16Wav(made.string());
        if (one.size() != sum.size()) throw std::runtime_error("ft8sim wrote other than one 15 s cycle at 12 kHz");
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
        std::filesystem::remove(made);
    }
    return sum;
}

}  // namespace varnox::test
