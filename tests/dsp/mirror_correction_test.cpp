// The mirror correction on a receiver whose I and Q paths differ: every station's mirror
// 60 dB down within seconds, never the band handed out mirrored, noise left as it was, Off
// untouched, Manual as set, and what was learned carried to another block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "dsp/MirrorCorrection.h"
#include "tests/dsp/ReceiverPaths.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::AddAm;
using test::AddNoise;
using test::IqBuffer;
using test::ReceiverPaths;
using test::ToneDb;

struct Station {
    double hz;
    double amplitude;
};

// From 1 kHz off the oscillator to near the band's edge (90 kHz at 192 kHz), -10 to -30
// dBFS, none on another's mirror.
std::vector<Station> Stations(int rate)
{
    return {{1000, 0.3}, {-0.038 * rate, 0.1}, {0.12 * rate, 0.03}, {-0.238 * rate, 0.1}, {0.469 * rate, 0.05}};
}

// AM stations with noise from the antenna, through the receiver, and the sound card's own
// noise after it: a floor about 85 dB below the strongest station in each bin of the block.
IqBuffer Band(const ReceiverPaths& paths, int rate, double seconds, const std::vector<Station>& stations, unsigned seed = 1)
{
    IqBuffer ideal(static_cast<std::size_t>(seconds * rate));
    for (std::size_t s = 0; s < stations.size(); ++s)
        AddAm(ideal, rate, stations[s].hz, stations[s].amplitude, 300 + 170 * s, 0.5);
    AddNoise(ideal, 1e-3, seed);
    auto iq = paths.Apply(ideal);
    AddNoise(iq, 3e-4, seed + 100);
    return iq;
}

IqBuffer Correct(MirrorCorrection& block, const IqBuffer& iq, std::size_t blockSize)
{
    IqBuffer out(iq.size());
    for (std::size_t i = 0; i < iq.size(); i += blockSize) {
        const std::size_t n = std::min(blockSize, iq.size() - i);
        block.Process({iq.data() + i, n}, {out.data() + i, n});
    }
    return out;
}

ListenSettings Mirror(MirrorMode mode, float gainDb = 0, float phaseDeg = 0)
{
    ListenSettings settings;
    settings.mirror = {mode, gainDb, phaseDeg};
    return settings;
}

// A third of a second, whatever the rate: bins of 3 Hz at 192 kHz.
std::size_t Window(int rate) { return std::size_t{1} << 16 >> (rate == 48000 ? 2 : rate == 96000 ? 1 : 0); }

// Each station's level against its mirror's, in dB, over `count` samples from `from`.
std::vector<double> Rejections(const IqBuffer& iq, std::size_t from, std::size_t count, int rate, const std::vector<Station>& stations)
{
    std::vector<double> db;
    for (const auto& s : stations) db.push_back(ToneDb(iq, from, count, s.hz, rate) - ToneDb(iq, from, count, -s.hz, rate));
    return db;
}

void ExpectAllAtLeast(const std::vector<double>& db, double least, const std::vector<Station>& stations, const char* when)
{
    for (std::size_t s = 0; s < stations.size(); ++s)
        EXPECT_GE(db[s], least) << "station at " << stations[s].hz << " Hz, " << when;
}

// Up to 3 dB and 10 degrees, flat or changing across the passband as analogue paths do.
struct PathsCase {
    const char* name;
    ReceiverPaths paths;
};
const PathsCase kPaths[] = {
    {"flat, 1.5 dB and 4 degrees", {.gainDb = 1.5, .phaseDeg = 4}},
    {"flat, 3 dB and 10 degrees", {.gainDb = -3, .phaseDeg = 10}},
    {"phase from 2 to 10 degrees across the band", {.gainDb = 1, .phaseDeg = 2, .allPass = 0.07}},
    {"gain and phase both changing across the band", {.gainDb = -1, .phaseDeg = -2, .fir = {0, 0.93, 0.07}, .allPass = -0.04}},
};

struct LearnCase {
    int paths;  // index into kPaths
    int rate;
    std::size_t block;  // samples per Process
};

void PrintTo(const LearnCase& c, std::ostream* os)
{
    *os << kPaths[c.paths].name << " at " << c.rate << " Hz in blocks of " << c.block;
}

class MirrorLearning : public testing::TestWithParam<LearnCase> {};

TEST_P(MirrorLearning, EveryStationsMirrorIs60dBDownWithinFiveSeconds)
{
    const auto [which, rate, blockSize] = GetParam();
    const auto& paths = kPaths[which].paths;
    SCOPED_TRACE(kPaths[which].name);
    const auto stations = Stations(rate);
    const auto iq = Band(paths, rate, 5, stations);
    const std::size_t count = Window(rate);
    for (std::size_t s = 0; s < stations.size(); ++s)
        ASSERT_LT(paths.RejectionDb(stations[s].hz, rate), 25) << "the receiver makes a mirror to cancel";

    MirrorCorrection block(rate, std::max<std::size_t>(blockSize, rate / 100));
    block.Configure(Mirror(MirrorMode::Automatic));
    const auto out = Correct(block, iq, blockSize);
    ExpectAllAtLeast(Rejections(out, out.size() - count, count, rate, stations), 60, stations, "after 5 s");
    ASSERT_TRUE(block.RejectionDb().has_value());
    EXPECT_GE(*block.RejectionDb(), 60) << "the reading";
}

std::vector<LearnCase> LearnCases()
{
    std::vector<LearnCase> cases;
    for (int rate : {48000, 96000, 192000})
        for (int p = 0; p < static_cast<int>(std::size(kPaths)); ++p) cases.push_back({p, rate, static_cast<std::size_t>(rate / 100)});
    // Runs that are no multiple of anything: frames and filter lanes straddle the blocks.
    cases.push_back({3, 96000, 333});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MirrorCorrection, MirrorLearning, testing::ValuesIn(LearnCases()), [](const auto& info) {
    return "Paths" + std::to_string(info.param.paths) + "At" + std::to_string(info.param.rate) + "In" +
           std::to_string(info.param.block);
});

// The loudest station at +f must come out at +f in every part of the output: a correction
// that swapped the channels would cancel the mirrors just as well, with the band mirrored.
void ExpectNeverMirrored(const IqBuffer& out, int rate, const Station& loudest)
{
    const std::size_t chunk = 4096;
    for (std::size_t from = 0; from + chunk <= out.size(); from += chunk)
        ASSERT_GT(ToneDb(out, from, chunk, loudest.hz, rate), ToneDb(out, from, chunk, -loudest.hz, rate) + 10)
            << "at " << double(from) / rate << " s";
}

TEST(MirrorCorrection, NeverHandsOutTheBandMirroredNotEvenFromAWrongWayStart)
{
    const int rate = 96000;
    const auto& paths = kPaths[1].paths;  // the worst: the mirror only 14 dB down
    const auto stations = Stations(rate);
    const auto iq = Band(paths, rate, 5, stations);
    const std::size_t count = Window(rate);

    MirrorCorrection learner(rate, rate / 100);
    learner.Configure(Mirror(MirrorMode::Automatic));
    const auto learnedOut = Correct(learner, iq, rate / 100);
    ExpectNeverMirrored(learnedOut, rate, stations[0]);
    const MirrorState learned = learner.Export();

    // States that hand out the band mirrored: Q turned over, as channels taken the wrong way
    // round give, alone and with everything learned above.
    MirrorState turnedOver = learned;
    turnedOver.taps = {};
    turnedOver.taps[MirrorState::kDelay] = -1;
    MirrorState learnedTurnedOver = learned;
    for (auto& tap : learnedTurnedOver.taps) tap = -tap;
    learnedTurnedOver.taps[MirrorState::kDelay] -= 1;

    for (const auto& [start, startsCorrected] : {std::pair{turnedOver, false}, std::pair{learnedTurnedOver, true}}) {
        SCOPED_TRACE(startsCorrected ? "learned, turned over" : "Q turned over");
        MirrorCorrection block(rate, rate / 100);
        block.Configure(Mirror(MirrorMode::Automatic));
        ASSERT_TRUE(block.Import(start));
        const auto out = Correct(block, iq, rate / 100);
        ExpectNeverMirrored(out, rate, stations[0]);
        if (startsCorrected) ExpectAllAtLeast(Rejections(out, 0, count, rate, stations), 60, stations, "from the start");
        ExpectAllAtLeast(Rejections(out, out.size() - count, count, rate, stations), 60, stations, "after 5 s");
    }
}

TEST(MirrorCorrection, NoiseAloneLeavesTheCorrectionAsItWas)
{
    const int rate = 96000;
    const auto& paths = kPaths[0].paths;
    const Station station{-20000, 0.3};
    struct {
        const char* name;
        double antennaNoise;    // through the receiver's paths
        double soundCardNoise;  // after them, the same in I and Q
    } const kinds[] = {{"noise from the antenna", 0.01, 0}, {"the sound card's noise", 0, 0.01}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        IqBuffer ideal(15 * rate);
        AddNoise(ideal, kind.antennaNoise, 5);
        IqBuffer tone(5 * rate);
        AddAm(tone, rate, station.hz, station.amplitude, 400, 0.5);
        std::copy(tone.begin(), tone.end(), ideal.begin() + 10 * rate);  // the station comes after 10 s
        auto iq = paths.Apply(ideal);
        AddNoise(iq, kind.soundCardNoise, 6);

        MirrorCorrection block(rate, rate / 100);
        block.Configure(Mirror(MirrorMode::Automatic));
        const IqBuffer noise(iq.begin(), iq.begin() + 10 * rate);
        const auto quiet = Correct(block, noise, rate / 100);
        EXPECT_FALSE(block.RejectionDb().has_value()) << "nothing to measure by";
        const auto tail = std::span(quiet).last(rate);
        const auto tailIn = std::span(noise).last(rate);
        // Noise from the antenna went through the receiver's error too, and may lose it.
        EXPECT_NEAR(PowerDbfs(tail), PowerDbfs(tailIn), 1.0) << "no divergence";

        const IqBuffer rest(iq.begin() + 10 * rate, iq.end());
        const auto out = Correct(block, rest, rate / 100);
        const std::size_t first = 4096;  // the first 43 ms of the station: the correction the noise left
        const double uncorrected = Rejections(rest, 0, first, rate, {station})[0];
        EXPECT_GE(Rejections(out, 0, first, rate, {station})[0], uncorrected - 0.5);
        EXPECT_GE(Rejections(out, out.size() - Window(rate), Window(rate), rate, {station})[0], 60) << "after 5 s of the station";
    }
}

// Impulses from the band (a crackle of lightning, a motor) and a jump where the sound card
// lost samples: each is one improper frame across the whole band, and must not be learned.
TEST(MirrorCorrection, ClicksDoNotUndoWhatWasLearned)
{
    const int rate = 48000;
    const auto stations = Stations(rate);
    const auto& paths = kPaths[2].paths;
    IqBuffer ideal(static_cast<std::size_t>(6 * rate));
    for (std::size_t s = 0; s < stations.size(); ++s) AddAm(ideal, rate, stations[s].hz, stations[s].amplitude, 300 + 170 * s, 0.5);
    AddNoise(ideal, 1e-3, 3);
    // Crashes 20 dB above the loudest station, one every 100 ms from 4 s on.
    for (int click = 0; click < 10; ++click)
        for (int n = 0; n < 3; ++n) ideal[4 * rate + click * rate / 10 + n] += std::polar(3.0f, 0.7f * click);
    auto iq = paths.Apply(ideal);
    std::copy(iq.begin() + 2 * rate, iq.begin() + 2 * rate + rate / 10, iq.begin() + 4 * rate + rate / 2);  // and a jump
    MirrorCorrection block(rate, rate / 100);
    block.Configure(Mirror(MirrorMode::Automatic));
    const auto out = Correct(block, iq, rate / 100);
    const std::size_t count = Window(rate);
    ExpectAllAtLeast(Rejections(out, 4 * rate - count, count, rate, stations), 60, stations, "before the clicks");
    ExpectAllAtLeast(Rejections(out, out.size() - count, count, rate, stations), 60, stations, "a second after them");
}

TEST(MirrorCorrection, OffPassesTheIqThroughBitForBit)
{
    const int rate = 48000;
    IqBuffer iq(rate / 2);
    AddNoise(iq, 0.5, 9);
    iq[1234] = {1e-42f, -0.0f};  // a denormal and a negative zero stay what they are
    for (bool after : {false, true}) {
        SCOPED_TRACE(after ? "after Automatic" : "from the start");
        MirrorCorrection block(rate, 1000);
        if (after) {
            block.Configure(Mirror(MirrorMode::Automatic));
            Correct(block, iq, 1000);
        }
        block.Configure(Mirror(MirrorMode::Off, 3, 10));
        const auto out = Correct(block, iq, 777);
        EXPECT_EQ(std::memcmp(out.data(), iq.data(), iq.size() * sizeof(iq[0])), 0);
        IqBuffer inPlace = iq;
        block.Process(inPlace, inPlace);
        EXPECT_EQ(std::memcmp(inPlace.data(), iq.data(), iq.size() * sizeof(iq[0])), 0);
        EXPECT_FALSE(block.RejectionDb().has_value());
    }
}

TEST(MirrorCorrection, ManualUndoesTheErrorTheListenerGives)
{
    const int rate = 96000;
    const auto stations = Stations(rate);
    const std::size_t count = Window(rate);
    struct {
        float gainDb, phaseDeg;
    } const errors[] = {{1.5f, 4}, {-3, 10}, {0.5f, -6}};
    for (const auto [gainDb, phaseDeg] : errors) {
        SCOPED_TRACE(testing::Message() << gainDb << " dB, " << phaseDeg << " degrees");
        const ReceiverPaths paths{.gainDb = gainDb, .phaseDeg = phaseDeg};
        const auto iq = Band(paths, rate, 1, stations);
        const double uncorrected = paths.RejectionDb(10000, rate);

        MirrorCorrection undone(rate, rate / 100);
        undone.Configure(Mirror(MirrorMode::Manual, gainDb, phaseDeg));
        const auto out = Correct(undone, iq, rate / 100);
        ExpectAllAtLeast(Rejections(out, 0, count, rate, stations), 60, stations, "at once");
        ASSERT_TRUE(undone.RejectionDb().has_value());
        EXPECT_GE(*undone.RejectionDb(), 60) << "the reading";

        // Nothing set: the mirror stays where the receiver put it, and the reading says where.
        MirrorCorrection none(rate, rate / 100);
        none.Configure(Mirror(MirrorMode::Manual));
        const auto plain = Correct(none, iq, rate / 100);
        for (double db : Rejections(plain, 0, count, rate, stations)) EXPECT_NEAR(db, uncorrected, 0.5);
        ASSERT_TRUE(none.RejectionDb().has_value());
        EXPECT_NEAR(*none.RejectionDb(), uncorrected, 1.0) << "the reading";
    }
}

TEST(MirrorCorrection, ALearnedStateStartsAnotherBlockCorrected)
{
    const int rate = 192000;
    const auto& paths = kPaths[3].paths;
    const auto stations = Stations(rate);
    const auto iq = Band(paths, rate, 5, stations, 1);
    MirrorCorrection learner(rate, rate / 100);
    EXPECT_EQ(learner.Export(), MirrorState{.sampleRate = rate}) << "nothing learned yet";
    learner.Configure(Mirror(MirrorMode::Automatic));
    Correct(learner, iq, rate / 100);
    const MirrorState learned = learner.Export();
    const int loudestBand = static_cast<int>((stations[0].hz + rate / 2) * MirrorState::kBands / rate);
    EXPECT_GE(learned.confidence[loudestBand], 0.5f);

    // Kept as text by the session, read back at the next start.
    const auto text = MirrorStateToText(learned);
    const auto read = MirrorStateFromText(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, learned);

    MirrorCorrection next(rate, rate / 100);
    next.Configure(Mirror(MirrorMode::Automatic));
    ASSERT_TRUE(next.Import(*read));
    const auto later = Band(paths, rate, 0.5, stations, 2);  // other noise, another moment
    const auto out = Correct(next, later, rate / 100);
    ExpectAllAtLeast(Rejections(out, 0, Window(rate), rate, stations), 60, stations, "in the first third of a second");
    ExpectAllAtLeast(Rejections(out, out.size() - Window(rate), Window(rate), rate, stations), 60, stations, "after 0.5 s");
}

TEST(MirrorCorrection, RefusesAStateThatDoesNotFitAndGoesOnAsBefore)
{
    const int rate = 48000;
    MirrorState halfMirrored{.sampleRate = rate};
    halfMirrored.taps[MirrorState::kDelay] = -0.6f;  // more mirror than signal, either way round
    MirrorState otherRate{.sampleRate = 96000};
    MirrorState overConfident{.sampleRate = rate};
    overConfident.confidence[3] = 1.5f;

    MirrorCorrection block(rate, rate / 100);
    block.Configure(Mirror(MirrorMode::Automatic));
    const auto stations = Stations(rate);
    const auto iq = Band(kPaths[0].paths, rate, 3.1, stations);
    Correct(block, IqBuffer(iq.begin(), iq.begin() + 3 * rate), rate / 100);
    const auto before = block.Export();
    for (const auto& state : {halfMirrored, otherRate, overConfident}) EXPECT_FALSE(block.Import(state));
    Correct(block, IqBuffer(iq.begin() + 3 * rate, iq.end()), rate / 100);
    const auto after = block.Export();
    EXPECT_NE(after.taps[MirrorState::kDelay], 0.0f) << "still what it learned";
    EXPECT_LT(std::abs(after.taps[MirrorState::kDelay] - before.taps[MirrorState::kDelay]), 1e-3f);
}

TEST(MirrorState, TextReadsBackExactlyAndNothingElseReads)
{
    MirrorState state{.sampleRate = 96000};
    state.taps[0] = {1e-42f, -0.0f};
    state.taps[MirrorState::kDelay] = {-0.0742187523f, 0.0313919f};
    state.taps[31] = {3.4e38f, -1.17549435e-38f};
    state.confidence = {0, 1, 0.5f, 0.999999f};
    const auto text = MirrorStateToText(state);
    EXPECT_EQ(MirrorStateFromText(text), state) << text;

    const auto replace = [&](std::string_view from, std::string_view to) {
        auto changed = text;
        const auto at = changed.find(from);
        return at == std::string::npos ? std::string("not found") : changed.replace(at, from.size(), to);
    };
    const std::string bad[] = {
        "",
        "mirror2" + text.substr(7),
        replace(" 96000 ", " 0 "),
        replace(" 96000 ", " -96000 "),
        replace(" 0.5 ", " 1.5 "),
        replace(" 0.5 ", " -0.5 "),
        replace(" 0.5 ", " 0,5 "),  // as a German locale would print it
        replace(" 0.5 ", " nan "),
        replace(" 3.4e+38 ", " inf "),
        text.substr(0, text.rfind(' ')),  // one number short
        text + " 0",
        text + " x",
    };
    for (const auto& line : bad) EXPECT_FALSE(MirrorStateFromText(line).has_value()) << line;
}

// The session takes states out and puts them back while the audio thread runs.
TEST(MirrorCorrection, StatesGoBackAndForthWhileItRuns)
{
    const int rate = 48000;
    const auto stations = Stations(rate);
    const auto iq = Band(kPaths[2].paths, rate, 6, stations);
    MirrorCorrection block(rate, rate / 100);
    block.Configure(Mirror(MirrorMode::Automatic));
    std::atomic<std::size_t> heard{0};
    IqBuffer out(iq.size());
    std::thread audio([&] {
        const std::size_t n = rate / 100;
        for (std::size_t i = 0; i < iq.size(); i += n) {
            block.Process({iq.data() + i, n}, {out.data() + i, n});
            heard = i + n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // a fiftieth of real time
        }
    });
    int exports = 0;
    while (heard < iq.size()) {
        const auto state = block.Export();
        ASSERT_EQ(state.sampleRate, rate);
        for (const auto& tap : state.taps) {
            ASSERT_TRUE(std::isfinite(tap.real()) && std::isfinite(tap.imag()));
        }
        // Handing back what it had, as a band change back and forth does, in the first half.
        if (++exports % 20 == 0 && heard < iq.size() / 2) {
            EXPECT_TRUE(block.Import(state));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    audio.join();
    EXPECT_GT(exports, 20);
    const std::size_t count = Window(rate);
    ExpectAllAtLeast(Rejections(out, out.size() - count, count, rate, stations), 60, stations, "after 6 s");
}

}  // namespace
}  // namespace varnox::dsp
