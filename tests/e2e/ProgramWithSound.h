// The real program beside a PulseAudio server of the test's own: I/Q played into one sink, the program's audio recorded from the other's monitor.
#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ProgramForScreenReader.h"
#include "dsp/ListenChain.h"
#include "tests/sound/IqPlayer.h"
#include "tests/sound/PulseServer.h"

namespace varnox::e2e {

// A stretch of what is played into the sink, from the moment asked on (a stream of its
// own each time, so nothing heard before the question is in it), at the audio's rate.
inline std::vector<float> Record(const std::string& monitor, std::size_t frames)
{
    constexpr int rate = dsp::ListenChain::kAudioRate;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 1};
    pa_buffer_attr attr;
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(rate / 50 * sizeof(float));
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "varnox-e2e-recorder", PA_STREAM_RECORD, monitor.c_str(), "audio",
                                      &format, nullptr, &attr, &error);
    if (!stream)
        throw std::runtime_error(std::string("cannot record from ") + monitor + ": " + pa_strerror(error));
    std::vector<float> audio(frames);
    const int read = pa_simple_read(stream, audio.data(), audio.size() * sizeof(float), &error);
    pa_simple_free(stream);
    if (read < 0)
        throw std::runtime_error(std::string("recording failed: ") + pa_strerror(error));
    return audio;
}

// The program takes the server's defaults: I/Q from the monitor of the sink "iq", where
// the test plays, and audio out to the sink "audio".
class ProgramWithSound : public ProgramForScreenReader {
protected:
    void SetUp() override
    {
        ProgramForScreenReader::SetUp();
        // The server points this process at itself (and at a home of its own): put that
        // back afterwards for the tests that run after in the same process.
        for (const char* name : {"PULSE_SERVER", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                savedEnv_.emplace_back(name, value);
            else
                savedEnv_.emplace_back(name, std::nullopt);
        sound_ = std::make_unique<test::PulseServer>();
        ASSERT_TRUE(sound_->Up()) << "pulseaudio did not start (package pulseaudio): " << sound_->Log();
        ASSERT_TRUE(sound_->Pactl("set-default-source iq.monitor"));
        ASSERT_TRUE(sound_->Pactl("set-default-sink audio"));
    }

    void TearDown() override
    {
        ProgramForScreenReader::TearDown();
        player_.reset();
        sound_.reset();
        for (const auto& [name, value] : savedEnv_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    std::unique_ptr<test::PulseServer> sound_;
    std::unique_ptr<test::IqPlayer> player_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

}  // namespace varnox::e2e
