// WAV files of I/Q: every layout other programs write reads back, files that cannot be I/Q
// and paths that are no file say why, what is written reads back, and the file source
// loops in real time or ends once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <vector>

#include "sound/IqSource.h"
#include "sound/WavFile.h"
#include "tests/sound/WavBytes.h"
#include "tests/support/ScratchDir.h"

namespace varnox {
namespace {

using test::ScratchDir;

// Builds stereo sample files, either byte by byte from a described header or through WavWriter,
// and checks what WavReader and the sources from OpenWavIqSource make of them. One generator gives
// values that 16-bit PCM and float both hold exactly, for round trips; the other spans the scale
// down to 24-bit steps, for files laid out by hand. Tests that touch files work in a scratch
// folder of their own, and a writer is closed before its file is opened for reading. End of data
// differs by layer: the reader returns 0, while a source returns 0 for nothing yet and -1 at its
// end.
std::vector<std::complex<float>> Ramp(std::size_t n)
{
    std::vector<std::complex<float>> v(n);
    // The remainders become float before the subtraction: i is unsigned, and 0 - 100 would wrap.
    // The divisors are powers of two, so nothing is rounded: frame 0 is {-0.78125, 0.546875},
    // which is exactly -25600 and 17920 steps of 1/32768.
    for (std::size_t i = 0; i < n; ++i) v[i] = {(float(i % 200) - 100) / 128.0f, -(float(i % 70) - 35) / 64.0f};
    return v;
}

// Values across the whole scale, full scale and the smallest steps included; more than
// one read's worth, so that the reads' seams are crossed.
std::vector<std::complex<double>> Values(std::size_t n)
{
    // The leading -1.0 is also what the decoding test looks for after a rewind. -0.0000001 is less
    // than one 24-bit step, and the last pair is one 16-bit step up and one 24-bit step down.
    // These four frames are there even when n is smaller.
    std::vector<std::complex<double>> v{{-1.0, 0.99999}, {0.0, -0.0000001}, {0.5, -0.25}, {1.0 / 32768, -1.0 / 8388608}};
    std::uint32_t x = 12345;
    while (v.size() < n) {
        // A linear congruential generator from a fixed seed: each run gets the same values. The
        // product is meant to wrap modulo 2^32, which unsigned arithmetic defines.
        x = x * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 0 to 16777215, so the result goes from -1.0 to 1 -
        // 1/8388608 in steps of 24-bit PCM and never reaches +1.0.
        const double a = (x >> 8) / 8388608.0 - 1.0;
        x = x * 1664525u + 1013904223u;
        v.push_back({a, (x >> 8) / 8388608.0 - 1.0});
    }
    return v;
}

// Other programs' I/Q files: every sample layout, plain and extensible, RIFF and RF64, at
// the rates they are made at, and the sizes a crash or a careless writer leaves.
TEST(WavFile, EveryLayoutAndRateDecodesToTheValuesWritten)
{
    ScratchDir dir;
    using test::WavHeader;
    const auto values = Values(5000);
    const std::string list = test::Chunk("LIST", "INFOx");  // odd-sized, so padded
    // Whatever the header claims, each case must give the same 5000 frames. The size beyond the
    // end claims 80000 bytes where 20000 follow; with 0 or 0xFFFFFFFF the count can come only from
    // the file's length. The LIST chunk after the data must not be decoded as samples.
    const struct {
        const char* name;
        WavHeader header;
        std::size_t extraBytes;  // after the samples, inside the data chunk
        std::string after;       // chunks after the data chunk
    } cases[] = {
        {"16-bit PCM at 48 kHz", WavHeader().Layout(test::kPcm16), 0, ""},
        {"24-bit PCM at 12 kHz", WavHeader().Layout(test::kPcm24).Rate(12000), 0, ""},
        {"32-bit PCM at 44.1 kHz", WavHeader().Layout(test::kPcm32).Rate(44100), 0, ""},
        {"32-bit float at 250 kHz", WavHeader().Layout(test::kFloat32).Rate(250000), 0, ""},
        {"64-bit float at 768 kHz", WavHeader().Layout(test::kFloat64).Rate(768000), 0, ""},
        {"extensible 16-bit PCM at 8 kHz", WavHeader().Layout(test::kPcm16).Rate(8000).Extensible(), 0, ""},
        {"extensible 24-bit PCM", WavHeader().Layout(test::kPcm24).Rate(192000).Extensible(), 0, ""},
        {"extensible 32-bit PCM", WavHeader().Layout(test::kPcm32).Extensible(), 0, ""},
        {"extensible 32-bit float", WavHeader().Layout(test::kFloat32).Rate(96000).Extensible(), 0, ""},
        {"extensible 64-bit float", WavHeader().Layout(test::kFloat64).Extensible(), 0, ""},
        {"RF64, 32-bit float", WavHeader().Layout(test::kFloat32).Rf64(), 0, ""},
        {"RF64, extensible 24-bit PCM", WavHeader().Layout(test::kPcm24).Extensible().Rf64(), 0, ""},
        {"a LIST chunk before the data", WavHeader().Before(list), 0, ""},
        {"a LIST chunk after the data", WavHeader(), 0, list},
        {"a data size beyond the file's end", WavHeader().DataSize(20000 * 4), 0, ""},
        {"a data size of 0, cut by a crash", WavHeader().DataSize(0), 0, ""},
        {"a data size of 0xFFFFFFFF", WavHeader().DataSize(0xFFFFFFFFu), 0, ""},
        {"RF64 whose ds64 says 0", WavHeader().Layout(test::kFloat32).Rf64().Ds64DataSize(0), 0, ""},
        {"a part of a frame at the end", WavHeader().Layout(test::kPcm24), 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::SampleLayout layout = c.header.layout;
        // For the 24-bit case the 5 extra bytes are one short of a 6-byte frame: 30005 bytes still
        // have to count as 5000 frames, the rest being dropped.
        const std::string samples = test::EncodeFrames(layout, values) + std::string(c.extraBytes, '\x7f');
        const std::string path = dir.File("good.wav", test::WavFile(c.header, samples) + c.after);
        WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(path, false, &error)) << error;
        EXPECT_EQ(reader.SampleRate(), static_cast<int>(c.header.rate));
        ASSERT_EQ(reader.Frames(), values.size());
        // Ten frames more than the file holds, so that the read has to stop at the data's end and
        // return what it got, not what was asked for.
        std::vector<std::complex<float>> back(values.size() + 10);
        ASSERT_EQ(reader.Read(back.data(), back.size(), &error), static_cast<long>(values.size())) << error;
        // One step of the sample's own scale, or a float's rounding.
        const double step = std::max(1.2e-7, layout.code == 3 ? 0.0 : std::ldexp(1.0, 1 - layout.bits));
        // The allowed error for 16 bits is 2^-15, about 0.00003. For 24 bits, 2^-23 lies just
        // under 1.2e-7, so that floor takes over, as it does for 32-bit PCM and both floats,
        // because the values come back as float.
        for (std::size_t i = 0; i < values.size(); ++i) {
            // PCM has no +1.0: its highest value is one step below. For 16 bits the 0.99999 in the
            // first frame is therefore expected as 1 - 1/32768, about 0.99997.
            ASSERT_NEAR(back[i].real(), std::min(values[i].real(), 1.0 - step), step) << i;
            ASSERT_NEAR(back[i].imag(), std::min(values[i].imag(), 1.0 - step), step) << i;
        }
        EXPECT_EQ(reader.Read(back.data(), back.size(), &error), 0) << "and nothing after them";
        // The reader has just reported its end; a rewind has to clear that as well as move back to
        // the first sample, past the header.
        ASSERT_TRUE(reader.Rewind(&error));
        ASSERT_EQ(reader.Read(back.data(), 1, &error), 1);
        EXPECT_NEAR(back[0].real(), -1.0, step);
    }

    // A float that is no number is no signal: it would stay in every filter after it.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Both widths are needed: 1e300 is an ordinary finite number in a 64-bit file and leaves
    // float's range only when the reader narrows it.
    for (const test::SampleLayout layout : {test::kFloat32, test::kFloat64}) {
        const std::string path =
            dir.File("nan.wav", test::WavFile(WavHeader().Layout(layout), test::EncodeFrames(layout, {{nan, inf}, {-inf, 0.25}, {1e300, 0.5}})));
        WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(path, false, &error)) << error;
        std::complex<float> back[3];
        ASSERT_EQ(reader.Read(back, 3, &error), 3);
        EXPECT_EQ(back[0], std::complex<float>(0, 0));
        // The bad half of a frame becomes 0 and its good half stays, so the frame count and the
        // timing do not change.
        EXPECT_EQ(back[1], std::complex<float>(0, 0.25f));
        EXPECT_EQ(back[2].imag(), 0.5f);
        // Asks only for a finite value, which leaves the reader free to choose between 0 and a
        // limit for what float cannot hold.
        EXPECT_TRUE(std::isfinite(back[2].real()));
    }
}

// Each is refused with the reason, naming the file, and the file is not read beyond its
// header: no rate or size in it decides an allocation.
TEST(WavFile, FilesThatCannotBeIqSayWhy)
{
    ScratchDir dir;
    using test::WavHeader;
    const std::string frames = test::EncodeFrames(test::kPcm16, Values(100));
    // The samples stay 16-bit PCM whatever layout the header names. That is enough, since these
    // files are to be refused on the header, before a sample is decoded.
    const auto wav = [&](const WavHeader& h) { return test::WavFile(h, frames); };
    // The cuts and splices below count on this plain layout: 12 bytes of RIFF header, the format
    // chunk at 12 with its 16-byte body at 20, the data chunk at 36 and the first sample at 44.
    // Cut at 47, it keeps 3 bytes, less than one 4-byte frame.
    const std::string good = wav(WavHeader());
    const std::string riff = good.substr(0, 12);
    // The rates mark the limits from outside: 7999 and 768001 are refused here, while 8000 and
    // 768000 are read in the test above. 4000000000 must appear as it is, though in a signed
    // 32-bit number it would turn negative. A size of 0xFFFFFFFF, accepted for the data chunk
    // above, is an error in a LIST or format chunk.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"not a WAV file", "RIFF0000AVI LIST", "not a WAV"},
        {"a RIFF header alone", good.substr(0, 12), "no format chunk"},
        {"cut in a chunk's header", good.substr(0, 16), "no format chunk"},
        {"cut in the format chunk", good.substr(0, 30), "the format chunk is cut short"},
        {"no data chunk", good.substr(0, 36), "no sound data"},
        {"the data before its format", riff + test::Chunk("data", frames) + test::FormatChunk(WavHeader()),
         "the sound data comes before its format"},
        {"a format chunk of 8 bytes", riff + test::Chunk("fmt ", std::string(8, '\1')) + good.substr(36),
         "the format chunk is damaged"},
        {"a chunk of 0xFFFFFFFF bytes", riff + test::Chunk("LIST", "x", 0xFFFFFFFFu) + good.substr(12),
         "a chunk claims more than the file holds"},
        {"a format chunk of 0xFFFFFFFF bytes",
         riff + test::Chunk("fmt ", good.substr(20, 16), 0xFFFFFFFFu) + good.substr(36),
         "a chunk claims more than the file holds"},
        {"sample rate 0", wav(WavHeader().Rate(0)), "the sample rate is 0 samples a second"},
        {"sample rate 1", wav(WavHeader().Rate(1)), "the sample rate is 1 samples a second"},
        {"sample rate 99", wav(WavHeader().Rate(99)), "the sample rate is 99 samples"},
        {"sample rate 7999", wav(WavHeader().Rate(7999)), "the sample rate is 7999 samples"},
        {"sample rate 768001", wav(WavHeader().Rate(768001)), "the sample rate is 768001 samples"},
        {"sample rate 2^31-1", wav(WavHeader().Rate(2147483647)), "the sample rate is 2147483647 samples"},
        {"sample rate 4 GHz", wav(WavHeader().Rate(4000000000u)), "the sample rate is 4000000000 samples"},
        {"mono", wav(WavHeader().Channels(1)), "mono"},
        {"three channels", wav(WavHeader().Channels(3)), "3 channels"},
        {"8-bit", wav(WavHeader().Layout(test::SampleLayout{1, 8})), "8-bit samples are not supported"},
        {"12-bit", wav(WavHeader().Layout(test::SampleLayout{1, 12})), "12-bit samples"},
        {"64-bit PCM", wav(WavHeader().Layout(test::SampleLayout{1, 64})), "64-bit samples"},
        {"16-bit float", wav(WavHeader().Layout(test::SampleLayout{3, 16})), "16-bit float samples"},
        {"A-law", wav(WavHeader().Layout(test::SampleLayout{6, 8})), "compressed WAV (format 6)"},
        {"an odd block align", wav(WavHeader().BlockAlign(5)), "a frame takes 5 bytes, but two 16-bit samples take 4"},
        {"a block align of 0", wav(WavHeader().BlockAlign(0)), "a frame takes 0 bytes"},
        {"extensible with an unknown GUID", wav(WavHeader().Extensible(std::string(14, '\x55'))),
         "neither PCM nor float"},
        {"extensible ADPCM", wav(WavHeader().Layout(test::SampleLayout{2, 16}).Extensible()), "compressed WAV (format 2)"},
        {"extensible cut short", riff + test::Chunk("fmt ", test::FormatChunk(WavHeader().Extensible()).substr(8, 30)) +
                                     good.substr(36), "the extensible format chunk is cut short"},
        {"RF64 without ds64", wav(WavHeader().Rf64(false)), "without the ds64 chunk"},
        {"RF64 cut in ds64", wav(WavHeader().Rf64()).substr(0, 30), "the file is cut short"},
        {"no samples", wav(WavHeader()).substr(0, 44), "the file holds no samples"},
        {"less than a frame", wav(WavHeader()).substr(0, 47), "the file holds no samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes the file's name, so names in the table must differ and must not
        // contain a slash.
        const std::string path = dir.File(std::string(c.name) + ".wav", c.bytes);
        std::string error;
        EXPECT_EQ(OpenWavIqSource(path, false, true, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << "the message names the file: " << error;
    }
    std::string error;
    EXPECT_EQ(OpenWavIqSource((dir.Path() / "missing.wav").string(), false, true, &error), nullptr);
    // This is the system's own text for ENOENT, passed on in the message.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Opening a named pipe to read waits for a writer; a device may never end. Each is
// refused at once, before anything is read from it.
TEST(WavFile, WhatIsNotAFileIsRefusedAtOnce)
{
    ScratchDir dir;
    const std::string fifo = (dir.Path() / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = (dir.Path() / "socket.wav").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and one byte is left free, so the name stays terminated. A scratch
    // path too long for sun_path would be cut, and the socket would then not be at the path the
    // case opens.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the file system. Nothing has to listen on it,
    // as the case needs only a path of that type.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "it is a named pipe, not a file"},
        {dir.Path().string(), "it is a folder"},
        {"/dev/zero", "it is a device, not a file"},
        {socket, "it is a socket, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The open runs in a thread of its own, so that one which blocks can be timed and reported
        // instead of hanging the test. A source that does open yields "opened", which fails the
        // comparison below.
        auto opening = std::async(std::launch::async, [&] {
            std::string error;
            return OpenWavIqSource(c.path, false, true, &error) == nullptr ? error : "opened";
        });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits";
            ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));  // lets the open go on
            // A future from std::async waits in its destructor, so the blocked open has to be
            // released before this one goes out of scope.
            opening.wait();
            continue;
        }
        const std::string error = opening.get();
        // The whole message is compared here: the path, a colon and the reason, with nothing
        // before or after.
        EXPECT_EQ(error, c.path + ": " + c.reason);
    }
    ::close(listener);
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
        // Two writes of unequal length: the samples must join without a seam at frame 3000, and
        // the header must count both.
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
            // Float samples must return bit for bit equal in value; 16-bit ones may be off by one
            // step.
            const float tolerance = isFloat ? 0.0f : 1.0f / 32768;
            // 37 shares no factor with the ramp's periods of 200 and 70, so the frames checked
            // keep moving through both instead of meeting the same values.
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
    // Scaled by 32768, 1.5 is 49152 and would wrap to -16384, heard as -0.5; even 1.0 gives 32768,
    // one more than 16 bits hold. Both must stop at 32767. On the other side -1.0 is -32768, which
    // fits, so exactly -1.0 is expected for both frames.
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
    // Three times through the file, so the loop's seam is passed at least twice. Blocks of 256 do
    // not divide 480, so the seam does not fall on a block's edge when blocks come full. A read
    // that times out adds 0 frames and is simply repeated.
    while (got.size() < 3 * samples.size()) {
        const long n = looping->Read(block, 256, std::chrono::milliseconds(100));
        ASSERT_GE(n, 0) << looping->LastError();
        got.insert(got.end(), block, block + n);
    }
    // A frame lost or doubled at the seam would shift all that follow. The step of 13 lands on
    // frame 481, for one, which must equal frame 1 of the file.
    for (std::size_t i = 0; i < got.size(); i += 13) ASSERT_EQ(got[i], samples[i % samples.size()]) << i;
    looping->Stop();
    EXPECT_EQ(looping->Read(block, 256, std::chrono::milliseconds(1)), 0) << "a stopped source only times out";
    ASSERT_TRUE(looping->Start(&error)) << "starts again after Stop";
    long n = 0;
    // 0 means that no frames were due within the time-out, so the source is asked again until the
    // first block is there.
    while ((n = looping->Read(block, 256, std::chrono::milliseconds(100))) == 0) {}
    EXPECT_EQ(block[0], samples[0]) << "a new start begins at the start of the file";

    auto once = OpenWavIqSource(path, true, false, &error);
    ASSERT_NE(once, nullptr);
    ASSERT_TRUE(once->Start(&error));
    std::vector<std::complex<float>> all(1000);
    // A source that is not paced hands over the whole file at once, even with a time-out of 0, and
    // returns the 480 frames there are instead of the 1000 asked for.
    ASSERT_EQ(once->Read(all.data(), all.size(), std::chrono::milliseconds(0)), 480);
    // This source was opened with the swap: frame 5 is {-0.7421875, 0.46875} in the file and must
    // arrive as {0.46875, -0.7421875}.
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
    // The paced and the unpaced source are both tried, since they treat the end of the file
    // differently: one loops, the other ends.
    for (const bool realTime : {true, false}) {
        SCOPED_TRACE(realTime ? "real time" : "read once");
        std::string error;
        auto source = OpenWavIqSource(path, false, realTime, &error);
        ASSERT_NE(source, nullptr) << error;
        std::complex<float> block[256];
        // Before Start, too, an empty read must come back without waiting out its hour.
        EXPECT_EQ(source->Read(block, 0, std::chrono::hours(1)), 0) << "stopped";
        ASSERT_TRUE(source->Start(&error)) << error;
        std::vector<std::complex<float>> got;
        // An empty read goes before each real one and must neither use up frames nor end the
        // source. The loop stops as soon as 480 frames are in, so the read-once source is not
        // asked for more, which would make it report the end of the file.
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
    // Months count from 0 in std::tm, so 11 appears as 12 in the name, and minute 7 is padded to
    // 07.
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 18;
    when.tm_min = 7;
    when.tm_sec = 41;
    // Lets mktime work out whether summer time applies. The 0 left by the initializer would claim
    // standard time, and where summer time is in force the hour in the name would be off.
    when.tm_isdst = -1;
    // mktime reads the fields as local time and the name is written in local time, so the expected
    // text holds in whatever zone the test runs.
    const auto start = std::chrono::system_clock::from_time_t(std::mktime(&when));
    EXPECT_EQ(RecordingFileName(start, 7050000), "VarnoxSDR-IQ-20261215-180741-7050000Hz.wav");
}

}  // namespace
}  // namespace varnox
