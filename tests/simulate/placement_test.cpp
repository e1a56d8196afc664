// The simulated band where the receiver is tuned: each station of the list at its RF
// frequency less the local oscillator, to the bin, at its level, and nothing else above
// the noise; a new tuning heard after the receiver's retune delay; stations at the passband's edges
// left out whole, never folded back; the noise of each band.
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <sstream>

#include "BandRig.h"

namespace varnox {
namespace {

using test::Look;
using test::Picture;
using test::Take;
using test::Tune;

// How far past what a station occupies its filters' skirts and the spectrum's window
// reach above the noise.
constexpr double kSkirtHz = 1000;
// Above the averaged noise by this much is a signal: the noise's own bins stay within a
// few dB of its median.
constexpr float kAboveNoiseDb = 10;

bool InView(const Station& s, double lo, int rate)
{
    return s.hz - lo + s.LowestHz() > -rate / 2.0 && s.hz - lo + s.HighestHz() < rate / 2.0;
}

// What the band shows at a tuning against what the list has there: every station in view
// where it belongs and at its level, and no bin above the noise outside a station.
void ExpectTheListAt(const SimulatedBand& band, const Picture& p, double lo)
{
    const float threshold = p.Floor() + kAboveNoiseDb;
    std::vector<const Station*> inView;
    for (const Station& s : band.stations)
        if (InView(s, lo, p.rate)) inView.push_back(&s);
    for (const Station* s : inView) {
        const double at = s->hz - lo;
        SCOPED_TRACE(testing::Message() << s->hz / 1000 << " kHz, " << at << " Hz from the local oscillator");
        switch (s->mode) {
        case StationMode::Am: {
            const auto [level, where] = p.Strongest(at - 150, at + 150);
            EXPECT_EQ(where, at) << "the carrier in its bin";
            EXPECT_NEAR(level, s->dbfs, 0.5) << "the carrier at its level";
            break;
        }
        case StationMode::Cw: {
            const auto [level, where] = p.Strongest(at - 150, at + 150);
            EXPECT_EQ(where, at) << "the keyed carrier in its bin";
            EXPECT_GT(level, threshold);
            EXPECT_LT(level, s->dbfs) << "keyed, not a steady carrier";
            break;
        }
        case StationMode::Usb:
        case StationMode::Lsb: {
            const double side = s->mode == StationMode::Usb ? 1 : -1;
            const auto [level, where] = p.Strongest(std::min(at + side * 300, at + side * 2800),
                                                    std::max(at + side * 300, at + side * 2800));
            EXPECT_GT(level, threshold) << "a voice on its side band";
            EXPECT_LT(p.Strongest(std::min(at - side * 2800, at - side * 600), std::max(at - side * 2800, at - side * 600)).first,
                      threshold)
                << "nothing on the other side band";
            break;
        }
        case StationMode::Ft8: {
            // Weak signals, as FT8's are: the weakest a few dB above the noise in a bin.
            const auto [level, where] = p.Strongest(at + s->audioHz, at + s->audioHz + 50);
            EXPECT_GT(level, p.Floor() + 2) << s->text;
            break;
        }
        }
    }
    std::ostringstream stray;
    for (std::size_t b = 0; b < p.dbfs.size(); ++b) {
        if (p.dbfs[b] <= threshold) continue;
        const double offset = p.OffsetHz(b);
        const bool belongs = std::any_of(inView.begin(), inView.end(), [&](const Station* s) {
            return offset >= s->hz - lo + s->LowestHz() - kSkirtHz && offset <= s->hz - lo + s->HighestHz() + kSkirtHz;
        });
        if (!belongs) stray << " " << offset << " Hz (" << p.dbfs[b] - p.Floor() << " dB above the noise)";
    }
    EXPECT_EQ(stray.str(), "") << "signals where the list has none";
}

TEST(SimulatedBand, TheListsStationsAreWhereTheReceiverIsTunedAndNothingElse)
{
    const SimulatedBand& band = BuiltInBand();
    const struct {
        int rate;
        double lo;
    } cases[] = {
        {48000, 6060000},    // the start tuning
        {192000, 6060000},   // the 49 m band, full of broadcasts
        {96000, 7040000},    // CW and LSB
        {96000, 14064000},   // CW and FT8
        {192000, 14150000},  // FT8 and USB
        {192000, 1000000},   // medium wave
        {48000, 160000},     // long wave at the bottom of the range
        {192000, 21600000},  // the 13 m band's edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " samples a second, local oscillator " << c.lo << " Hz");
        auto tuned = Tune(band, c.rate, c.lo);
        ExpectTheListAt(band, Look(Take(*tuned.source, 3), c.rate), c.lo);
    }
}

SimulatedBand Band(const char* text)
{
    std::string error;
    std::optional<SimulatedBand> band = ParseBand(text, &error);
    EXPECT_TRUE(band) << error;
    return band.value_or(SimulatedBand{});
}

// The carrier of a station `offsetHz` from the local oscillator, as the I/Q holds it: its
// amplitude in a block, with the noise averaged away.
double CarrierIn(const test::Iq& block, int rate, double offsetHz)
{
    std::complex<double> sum;
    for (std::size_t n = 0; n < block.size(); ++n)
        sum += std::complex<double>(block[n]) * std::polar(1.0, -2 * std::numbers::pi * offsetHz * n / rate);
    return std::abs(sum) / block.size();
}

TEST(SimulatedBand, ANewTuningIsHeardAfterTheReceiversRetuneDelay)
{
    const SimulatedBand& band = BuiltInBand();
    auto tuned = Tune(band, 48000, 6060000);
    Take(*tuned.source, 0.5);
    // The 6075 kHz broadcast (-30 dBFS) sits at +15 kHz now; after the tuning, nothing is there.
    const double before = CarrierIn(Take(*tuned.source, 0.01), 48000, 15000);
    EXPECT_NEAR(20 * std::log10(before), -30, 0.5);
    tuned.lo->Set(7040000);
    // The tuning's pause before its stream and the PLL's settling: 20 ms of the old band.
    EXPECT_NEAR(20 * std::log10(CarrierIn(Take(*tuned.source, 0.02), 48000, 15000)), -30, 0.5)
        << "a new tuning is not heard before the receiver could have settled on it";
    const double after = CarrierIn(Take(*tuned.source, 0.01), 48000, 15000);
    EXPECT_LT(20 * std::log10(after), -70) << "the station has gone in the block after";
    ExpectTheListAt(band, Look(Take(*tuned.source, 3), 48000), 7040000);

    // And back: the station is there again, at its level.
    tuned.lo->Set(6060000);
    Take(*tuned.source, 0.02);
    EXPECT_NEAR(20 * std::log10(CarrierIn(Take(*tuned.source, 0.01), 48000, 15000)), -30, 0.5);
}

// A station is in view only while all of it fits in the passband: one that reaches over
// an edge, or lies beyond it, is not there at all, and shows nowhere else (a sound card's
// anti-alias filter takes it; a digital mixer would fold it back from the other edge).
TEST(SimulatedBand, StationsAtThePassbandsEdgesAreLeftOutWholeNeverFoldedBack)
{
    // Around 6060 kHz: AM 4.5 kHz either side of its carrier, CW 100 Hz.
    const SimulatedBand band = Band(
        "6078    AM  -30\n"    // +18 kHz: whole inside ±24 kHz
        "6081    AM  -30\n"    // +21 kHz: its upper side band reaches over +24 kHz
        "6084    AM  -30\n"    // on the 48 kHz passband's edge
        "6110    AM  -30\n"    // +50 kHz: in view from 96 kHz up; folded back, it would be at +2 kHz
        "6036.2  CW  -40  20  CQ\n"  // -23.8 kHz: inside by 100 Hz
        "6035.9  CW  -40  20  CQ\n"  // -24.1 kHz: beyond
        "5963    AM  -30\n"    // -97 kHz: beyond even 192 kHz's ±96
        "6152    AM  -30\n");  // +92 kHz: inside 192 kHz's passband, but its side band is not
    for (int rate : kIqSampleRates) {
        SCOPED_TRACE(rate);
        auto tuned = Tune(band, rate, 6060000);
        ExpectTheListAt(band, Look(Take(*tuned.source, 3), rate), 6060000);
    }
}

// As a sound card: never more than the clock has made since Start, a stopped source only
// times out, and a new Start goes on from there.
TEST(SimulatedBand, InRealTimeItKeepsToTheClockAndStoppedItOnlyTimesOut)
{
    auto lo = std::make_shared<LocalOscillatorFeed>(6060000);
    auto source = OpenSimulatedBand(BuiltInBand(), 96000, lo);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(OpenSimulatedBand(BuiltInBand(), 44100, lo), nullptr) << "only the capture rates";
    std::string error;
    ASSERT_TRUE(source->Start(&error));
    std::vector<std::complex<float>> block(96000);
    const auto start = std::chrono::steady_clock::now();
    std::size_t frames = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        const long n = source->Read(block.data(), block.size(), std::chrono::milliseconds(20));
        ASSERT_GE(n, 0);
        frames += static_cast<std::size_t>(n);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(frames, 96000 * elapsed + 960) << "no more than is due";
    EXPECT_GT(frames, 96000 * elapsed / 2) << "and it keeps up";
    source->Stop();
    EXPECT_EQ(source->Read(block.data(), block.size(), std::chrono::milliseconds(1)), 0);
    ASSERT_TRUE(source->Start(&error));
    long n = 0;
    for (int i = 0; i < 20 && n == 0; ++i) n = source->Read(block.data(), block.size(), std::chrono::milliseconds(50));
    EXPECT_GT(n, 0) << "started again";
    EXPECT_EQ(source->LostFrames(), 0u);
}

// The noise floor follows the band tuned, as the band's noise does: much higher on the
// long and medium waves than on the high bands.
TEST(SimulatedBand, TheNoiseIsTheBandsNoiseWhereverItIsTuned)
{
    auto tuned = Tune(SimulatedBand{}, 96000, 200000);
    // In a bin of 50 Hz under the spectrum's Blackman-Harris window, which takes in the
    // noise of about two bins.
    const double binDb = 10 * std::log10(Picture::kBinHz * 2.0);
    for (double lo : {200000.0, 1000000.0, 6000000.0, 14000000.0, 29000000.0}) {
        SCOPED_TRACE(lo);
        tuned.lo->Set(lo);
        Take(*tuned.source, 0.02);
        EXPECT_NEAR(Look(Take(*tuned.source, 2), 96000).Floor(), NoiseFloorDbfsPerHz(lo) + binDb, 1.0);
    }
    EXPECT_GT(NoiseFloorDbfsPerHz(200000), NoiseFloorDbfsPerHz(1000000) + 10);
    EXPECT_GT(NoiseFloorDbfsPerHz(1000000), NoiseFloorDbfsPerHz(14000000) + 10);
}

}  // namespace
}  // namespace varnox
