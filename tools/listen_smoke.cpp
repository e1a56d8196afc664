// Listening from the command line, without the window: for trying the listening path on a
// machine with a sound server, and for seeing what the window would show.
//
//   varnox_listen_smoke [--iq-file F.wav | --source NAME --rate 96000] [--output NAME]
//                       [--mode AM|USB|LSB|CW|CWR] [--offset HZ] [--passband HZ]
//                       [--seconds N] [--record F.wav] [--list]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dsp/StrongestSignals.h"
#include "sound/ListenEngine.h"

namespace {

const char* StateName(varnox::ListenState s)
{
    switch (s) {
    case varnox::ListenState::Stopped: return "stopped";
    case varnox::ListenState::Starting: return "starting";
    case varnox::ListenState::Running: return "running";
    case varnox::ListenState::Waiting: return "waiting";
    case varnox::ListenState::Failed: return "failed";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    std::string iqFile, source, output, record, modeName = "AM";
    int rate = 96000, offset = 15000, passband = 0, seconds = 10;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--iq-file") iqFile = value();
        else if (a == "--source") source = value();
        else if (a == "--rate") rate = std::atoi(value().c_str());
        else if (a == "--output") output = value();
        else if (a == "--mode") modeName = value();
        else if (a == "--offset") offset = std::atoi(value().c_str());
        else if (a == "--passband") passband = std::atoi(value().c_str());
        else if (a == "--seconds") seconds = std::atoi(value().c_str());
        else if (a == "--record") record = value();
        else if (a == "--list") list = true;
        else {
            std::fprintf(stderr, "unknown option %s (see the top of tools/listen_smoke.cpp)\n", a.c_str());
            return 2;
        }
    }
    std::string error;
    if (list) {
        std::printf("Capture sources:\n");
        for (const auto& d : varnox::ListCaptureSources(&error)) std::printf("  %s  (%s)\n", d.name.c_str(), d.description.c_str());
        std::printf("Outputs:\n");
        for (const auto& d : varnox::ListOutputs(&error)) std::printf("  %s  (%s)\n", d.name.c_str(), d.description.c_str());
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        return error.empty() ? 0 : 1;
    }
    const auto mode = varnox::ModeFromName(modeName);
    if (!mode) {
        std::fprintf(stderr, "no such mode: %s\n", modeName.c_str());
        return 2;
    }
    std::unique_ptr<varnox::IqSource> iq;
    if (!iqFile.empty()) {
        iq = varnox::OpenWavIqSource(iqFile, false, true, &error);
        if (!iq) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else {
        iq = varnox::OpenPulseIqSource(source, rate, false, "VarnoxSDR");
    }
    varnox::ListenEngine engine;
    varnox::ListenSettings settings = varnox::SettingsFor(*mode);
    settings.passbandHz = varnox::ResolvePassbandHz(*mode, passband, settings.passbandHz);
    engine.ApplySettings(settings);
    engine.SetDialFromLocalOscillatorHz(offset);
    engine.Start(std::move(iq), varnox::OpenPulseAudioSink(output, "VarnoxSDR"));
    bool recording = false;
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto status = engine.Status();
        if (status.state == varnox::ListenState::Running && !record.empty() && !recording) {
            recording = engine.StartRecording(record, varnox::WavSampleFormat::Pcm16, &error);
            if (!recording) std::fprintf(stderr, "recording: %s\n", error.c_str());
        }
        std::printf("%s  %d Hz  meter %.1f dBFS  lost in %llu  dropped out %llu  underrun %llu  recorded %llu",
                    StateName(status.state), status.sampleRate, engine.SignalDbfs(),
                    static_cast<unsigned long long>(status.lostInputFrames),
                    static_cast<unsigned long long>(status.droppedAudioFrames),
                    static_cast<unsigned long long>(status.underrunFrames),
                    static_cast<unsigned long long>(status.recordedFrames));
        if (const auto* frame = engine.LatestSpectrum()) {
            std::printf("  strongest:");
            for (const auto& p : varnox::dsp::FindStrongestSignals(*frame, {.maxCount = 4}))
                std::printf(" %+d Hz %.0f dBFS;", p.offsetHz, p.dbfs);
        }
        std::printf("\n");
        if (status.state == varnox::ListenState::Failed) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
    }
    engine.Stop();
    return 0;
}
