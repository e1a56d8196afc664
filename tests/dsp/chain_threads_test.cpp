// A listener turning knobs while the audio runs: every change reaches the audio thread, and
// nothing is freed under it or leaked (the sanitizer build checks both).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/ListenChain.h"
#include "dsp/SpscRing.h"
#include "dsp/TripleBuffer.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

// Puts the chain, the ring and the triple buffer under a second thread, apart from one
// single-threaded check of the ring's counts. In the chain tests one thread runs the same 10 ms
// block over and over while the test's own thread changes settings; the test feeds its final
// signal only after joining that thread, so the audio side has one caller at a time. The pitch of
// a known tone, which depends on the last mode and dial, then tells whether the last change
// arrived. The ring and buffer tests pass numbered values, so disorder or a half-written value
// shows.
TEST(ChainThreads, SettingsFromAnotherThreadWhileAudioRunsAllArrive)
{
    const int rate = 96000;
    test::IqBuffer iq(rate / 100);
    test::AddTone(iq, rate, 10000 + 200, 0.1);
    ListenChain chain({.sampleRate = rate}, SettingsFor(Mode::Am), 0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(chain.MaxAudioFrames(iq.size()));
        while (!done) chain.Process(iq, out);
    });
    const Mode modes[] = {Mode::Am, Mode::Usb, Mode::Lsb, Mode::Cw, Mode::Cwr};
    for (int i = 0; i < 300; ++i) {
        ListenSettings settings = SettingsFor(modes[i % 5]);
        settings.passbandHz = ResolvePassbandHz(settings.mode, (i % 3) * 1000, settings.passbandHz);
        settings.volume = (i % 10) / 10.0f;
        settings.agc = i % 2;
        chain.ApplySettings(settings);
        // The dial climbs 37 Hz a turn, from 0 to 11063 Hz at i = 299, so each turn hands over a
        // new value along with the new mode.
        chain.SetDialFromLocalOscillatorHz(i * 37 % 20000);
        chain.LatestSpectrum();
        chain.SignalDbfs();
        // Changes come in bursts of 50 with a short pause between, so some pile up within one
        // block and others meet a running audio thread.
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ListenSettings last = SettingsFor(Mode::Cw);
    last.volume = 1;
    chain.ApplySettings(last);
    chain.SetDialFromLocalOscillatorHz(10000);
    // Leaves the audio thread time for blocks with the last settings before it is told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    audio.join();

    // The last settings are the ones heard: a CW tone of 700 + 200 Hz.
    test::IqBuffer second(rate);
    test::AddTone(second, rate, 10000 + 200, 0.1);
    const auto audioOut = test::Listen(chain, second);
    EXPECT_NEAR(test::ToneFrequency(audioOut, audioOut.size() / 2, ListenChain::kAudioRate), 900, 1);
    EXPECT_EQ(chain.Settings().mode, Mode::Cw);
}

// The same for the receivers beside the first: each turned on and off, moved between the
// mix and its own output, retuned and reset while the audio runs; the last of each heard.
TEST(ChainThreads, SideReceiversSetWhileAudioRunsAllArrive)
{
    const int rate = 96000;
    test::IqBuffer iq(rate / 100);
    test::AddTone(iq, rate, -20000 + 200, 0.1);
    ListenChain chain({.sampleRate = rate, .sides = ListenChain::kMaxSides}, SettingsFor(Mode::Am), 0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(chain.MaxAudioFrames(iq.size()));
        while (!done) {
            chain.Process(iq, out);
            // The side outputs are read on the thread that runs Process, between two blocks, while
            // the other thread switches the sides on and off.
            for (int i = 0; i < chain.Sides(); ++i) (void)chain.SideAudio(i).size();
        }
    });
    const Mode modes[] = {Mode::Am, Mode::Usb, Mode::Lsb, Mode::Cw, Mode::Sam};
    for (int i = 0; i < 300; ++i) {
        const int side = i % chain.Sides();
        chain.Side(side).ApplySettings(SettingsFor(modes[i % 5]));
        chain.Side(side).SetDialFromLocalOscillatorHz(-(i * 37 % 30000));
        chain.Side(side).SetAudioOutGain(static_cast<float>(i % 4) / 4);
        chain.SetSideActive(side, i % 3 != 0);
        chain.SetSideMixed(side, i % 2 == 0);
        chain.LatestSpectrum();
        (void)chain.Side(side).Meter().Dbfs();
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    chain.Side(0).ApplySettings(SettingsFor(Mode::Cw));
    chain.Side(0).SetDialFromLocalOscillatorHz(-20000);
    chain.Side(0).SetAudioOutGain(1);
    // Out of the mix, because the check below listens to SideAudio(0) and not to the chain's main
    // output.
    chain.SetSideMixed(0, false);
    chain.SetSideActive(0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    audio.join();

    // Receiver 2's last settings heard on its own output: a CW tone of 700 + 200 Hz.
    test::IqBuffer second(rate);
    test::AddTone(second, rate, -20000 + 200, 0.1);
    std::vector<float> heard;
    std::vector<float> out(chain.MaxAudioFrames(rate / 100));
    // One second in 100 blocks of 960 samples, with no remainder, so each span stays inside the
    // signal.
    for (std::size_t i = 0; i < second.size(); i += rate / 100) {
        chain.Process({second.data() + i, std::size_t(rate / 100)}, out);
        heard.insert(heard.end(), chain.SideAudio(0).begin(), chain.SideAudio(0).end());
    }
    EXPECT_NEAR(test::ToneFrequency(heard, heard.size() / 2, ListenChain::kAudioRate), 900, 1);
}

TEST(SpscRing, WrapsAroundAndTakesOnlyWhatFits)
{
    SpscRing<int> ring(5);
    int in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    EXPECT_EQ(ring.Push(in, 3), 3u);
    EXPECT_EQ(ring.Pop(out, 2), 2u);
    // After 3 in and 2 out, one value is left and four places are free: 4, 5, 6 and 7 go in, 8 is
    // refused.
    EXPECT_EQ(ring.Push(in + 3, 5), 4u) << "a full ring takes what fits";
    EXPECT_EQ(ring.Available(), 5u);
    EXPECT_EQ(ring.Pop(out, 8), 5u);
    EXPECT_EQ((std::vector<int>(out, out + 5)), (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(SpscRing, OneWriterOneReaderKeepOrderAcrossThreads)
{
    // Neither 97 nor 61 divides 1000, so blocks on both sides meet the ring's end at changing
    // places.
    SpscRing<std::uint32_t> ring(1000);
    constexpr std::uint32_t kCount = 2'000'000;
    std::thread writer([&] {
        std::uint32_t next = 0, block[97];
        while (next < kCount) {
            // The last block is shorter: 20618 full blocks make 1999946, which leaves 54.
            const std::uint32_t n = std::min<std::uint32_t>(97, kCount - next);
            for (std::uint32_t i = 0; i < n; ++i) block[i] = next + i;
            std::size_t put = 0;
            while (put < n) put += ring.Push(block + put, n - put);
            next += n;
        }
    });
    std::uint32_t expected = 0, block[61];
    bool inOrder = true;
    while (expected < kCount) {
        // An empty ring gives n = 0, and the reader simply tries again.
        const std::size_t n = ring.Pop(block, 61);
        for (std::size_t i = 0; i < n; ++i) inOrder = inOrder && block[i] == expected++;
    }
    writer.join();
    EXPECT_TRUE(inOrder);
}

TEST(TripleBuffer, ReaderGetsTheNewestAndNeverATornValue)
{
    struct Pair {
        std::uint64_t a = 0, b = 0;
    };
    TripleBuffer<Pair> buffer;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= 200000; ++i) {
            // The halves are complements, so a mix of two writes, such as a = 5 with b = ~4, fails
            // the check.
            buffer.Back() = {i, ~i};
            buffer.Publish();
        }
        // Set only after the last Publish, so a reader that sees it can still fetch the final
        // value.
        done = true;
    });
    std::uint64_t last = 0;
    bool consistent = true, increasing = true;
    // Once the writer is done, the loop goes on until Update has nothing new.
    while (!done || buffer.Update()) {
        buffer.Update();
        const Pair& p = buffer.Front();
        // Before the first Publish both halves are 0, which are not complements, so that start
        // value is passed over.
        if (p.a == 0) continue;
        consistent = consistent && p.b == ~p.a;
        // Equal is allowed, since the reader may look twice between two publications; skipped
        // values are fine too.
        increasing = increasing && p.a >= last;
        last = p.a;
    }
    writer.join();
    buffer.Update();
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(increasing);
    EXPECT_EQ(buffer.Front().a, 200000u) << "the last value published is the one read at the end";
}

}  // namespace
}  // namespace varnox::dsp
