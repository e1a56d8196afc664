// WAV files of I/Q: what is written reads back, files that cannot be I/Q say why, and the
// file source loops in real time or ends once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/IqSource.h"
#include "sound/WavFile.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using test::ScratchDir;

// A WAV header with the given format fields, then `dataBytes` bytes of zeros.
std::string WavBytes(std::uint16_t format, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataBytes)
{
    std::string s = "RIFF0000WAVEfmt ";
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(16, 4);
    le(format, 2);
    le(channels, 2);
    le(48000, 4);
    le(48000u * channels * bits / 8, 4);
    le(channels * bits / 8, 2);
    le(bits, 2);
    s += "data";
    le(dataBytes, 4);
    s += std::string(dataBytes, '\0');
    return s;
}

std::vector<std::complex<float>> Ramp(std::size_t n)
{
    std::vector<std::complex<float>> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = {(float(i % 200) - 100) / 128.0f, -(float(i % 70) - 35) / 64.0f};
    return v;
}

TEST(WavFile, FilesThatCannotBeIqSayWhy)
{
    ScratchDir dir;
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "empty"},
        {"mono", WavBytes(1, 1, 16, 400), "mono"},
        {"three channels", WavBytes(1, 3, 16, 600), "3 channels"},
        {"8-bit", WavBytes(1, 2, 8, 400), "8-bit"},
        {"24-bit", WavBytes(1, 2, 24, 600), "24-bit"},
        {"64-bit float", WavBytes(3, 2, 64, 800), "64-bit"},
        {"A-law", WavBytes(6, 2, 8, 400), "compressed"},
        {"no samples", WavBytes(1, 2, 16, 0), "no samples"},
        {"not a WAV file", "RIFF0000AVI LIST", "not a WAV"},
        {"no data chunk", WavBytes(1, 2, 16, 0).substr(0, 36), "no sound data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".wav", c.bytes);
        std::string error;
        EXPECT_EQ(OpenWavIqSource(path, false, true, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << "the message names the file: " << error;
    }
    std::string error;
    EXPECT_EQ(OpenWavIqSource((dir.Path() / "missing.wav").string(), false, true, &error), nullptr);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(WavFile, WhatIsWrittenReadsBackInBothFormatsAndSwapped)
{
    ScratchDir dir;
    const auto samples = Ramp(5000);
    for (auto format : {WavSampleFormat::Pcm16, WavSampleFormat::Float32}) {
        const bool isFloat = format == WavSampleFormat::Float32;
        SCOPED_TRACE(isFloat ? "float" : "16-bit");
        const std::string path = (dir.Path() / (isFloat ? "f.wav" : "i.wav")).string();
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path, 96000, format, &error)) << error;
        ASSERT_TRUE(writer.Write(samples.data(), 3000, &error));
        ASSERT_TRUE(writer.Write(samples.data() + 3000, 2000, &error));
        ASSERT_TRUE(writer.Close(&error)) << error;

        for (bool swap : {false, true}) {
            WavReader reader;
            ASSERT_TRUE(reader.Open(path, swap, &error)) << error;
            EXPECT_EQ(reader.SampleRate(), 96000);
            EXPECT_EQ(reader.Format(), format);
            ASSERT_EQ(reader.Frames(), samples.size());
            std::vector<std::complex<float>> back(6000);
            ASSERT_EQ(reader.Read(back.data(), back.size(), &error), 5000);
            const float tolerance = isFloat ? 0.0f : 1.0f / 32768;
            for (std::size_t i = 0; i < samples.size(); i += 37) {
                const auto want = swap ? std::complex<float>(samples[i].imag(), samples[i].real()) : samples[i];
                ASSERT_NEAR(back[i].real(), want.real(), tolerance) << i;
                ASSERT_NEAR(back[i].imag(), want.imag(), tolerance) << i;
            }
            EXPECT_EQ(reader.Read(back.data(), back.size(), &error), 0);
        }
    }
}

TEST(WavFile, SixteenBitClipsInsteadOfWrapping)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "loud.wav").string();
    const std::complex<float> loud[] = {{1.5f, -1.5f}, {1.0f, -1.0f}};
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, 48000, WavSampleFormat::Pcm16, &error));
    ASSERT_TRUE(writer.Write(loud, 2, &error));
    ASSERT_TRUE(writer.Close(&error));
    WavReader reader;
    ASSERT_TRUE(reader.Open(path, false, &error));
    std::complex<float> back[2];
    ASSERT_EQ(reader.Read(back, 2, &error), 2);
    for (const auto& s : back) {
        EXPECT_GT(s.real(), 0.999f);
        EXPECT_EQ(s.imag(), -1.0f);
    }
}

TEST(WavFile, RealTimeSourceLoopsAndAFileReadOnceEnds)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "short.wav").string();
    const auto samples = Ramp(480);  // 10 ms at 48 kHz
    {
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path, 48000, WavSampleFormat::Float32, &error));
        ASSERT_TRUE(writer.Write(samples.data(), samples.size(), &error));
    }  // closed by the destructor

    std::string error;
    auto looping = OpenWavIqSource(path, false, true, &error);
    ASSERT_NE(looping, nullptr) << error;
    EXPECT_EQ(looping->SampleRate(), 48000);
    ASSERT_TRUE(looping->Start(&error)) << error;
    std::vector<std::complex<float>> got;
    std::complex<float> block[256];
    while (got.size() < 3 * samples.size()) {
        const long n = looping->Read(block, 256, std::chrono::milliseconds(100));
        ASSERT_GE(n, 0) << looping->LastError();
        got.insert(got.end(), block, block + n);
    }
    for (std::size_t i = 0; i < got.size(); i += 13) ASSERT_EQ(got[i], samples[i % samples.size()]) << i;
    looping->Stop();
    EXPECT_EQ(looping->Read(block, 256, std::chrono::milliseconds(1)), 0) << "a stopped source only times out";
    ASSERT_TRUE(looping->Start(&error)) << "starts again after Stop";
    long n = 0;
    while ((n = looping->Read(block, 256, std::chrono::milliseconds(100))) == 0) {}
    EXPECT_EQ(block[0], samples[0]) << "a new start begins at the start of the file";

    auto once = OpenWavIqSource(path, true, false, &error);
    ASSERT_NE(once, nullptr);
    ASSERT_TRUE(once->Start(&error));
    std::vector<std::complex<float>> all(1000);
    ASSERT_EQ(once->Read(all.data(), all.size(), std::chrono::milliseconds(0)), 480);
    EXPECT_EQ(all[5], std::complex<float>(samples[5].imag(), samples[5].real()));
    EXPECT_EQ(once->Read(all.data(), all.size(), std::chrono::milliseconds(0)), -1);
    EXPECT_EQ(once->LastError(), "end of file");
}

// A host may ask for 0 samples. The file reader's 0 is also its end of file, which once
// ended the file source until the next Start. An hour's time-out: a read that waited
// would show as the test's own time-out.
TEST(WavFile, AReadOfNothingReturnsAtOnceAndTheNextReadGoesOn)
{
    ScratchDir dir;
    const std::string path = (dir.Path() / "short.wav").string();
    const auto samples = Ramp(480);
    {
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path, 48000, WavSampleFormat::Float32, &error));
        ASSERT_TRUE(writer.Write(samples.data(), samples.size(), &error));
    }
    for (const bool realTime : {true, false}) {
        SCOPED_TRACE(realTime ? "real time" : "read once");
        std::string error;
        auto source = OpenWavIqSource(path, false, realTime, &error);
        ASSERT_NE(source, nullptr) << error;
        std::complex<float> block[256];
        EXPECT_EQ(source->Read(block, 0, std::chrono::hours(1)), 0) << "stopped";
        ASSERT_TRUE(source->Start(&error)) << error;
        std::vector<std::complex<float>> got;
        while (got.size() < samples.size()) {
            EXPECT_EQ(source->Read(block, 0, std::chrono::hours(1)), 0);
            const long n = source->Read(block, 256, std::chrono::milliseconds(100));
            ASSERT_GE(n, 0) << source->LastError();
            got.insert(got.end(), block, block + n);
        }
        EXPECT_EQ(got[0], samples[0]);
        EXPECT_EQ(got[479], samples[479]);
        EXPECT_EQ(source->LastError(), "");
    }
}

TEST(WavFile, RecordingNameCarriesTheLocalTimeAndTheOscillator)
{
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 18;
    when.tm_min = 7;
    when.tm_sec = 41;
    when.tm_isdst = -1;
    const auto start = std::chrono::system_clock::from_time_t(std::mktime(&when));
    EXPECT_EQ(RecordingFileName(start, 7050000), "VarnoxSDR-IQ-20261215-180741-7050000Hz.wav");
}

}  // namespace
}  // namespace varnox
