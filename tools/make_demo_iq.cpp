// Writes the synthetic demonstration band as a stereo I/Q WAV file (scripts/make-demo-iq.sh).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound/WavFile.h"
#include "tools/DemoBand.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.wav [RATE 48000|96000|192000] [SECONDS] [float]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, which the range check below refuses; trailing
    // text is ignored, so "20x" counts as 20.
    const int rate = argc > 2 ? std::atoi(argv[2]) : 96000;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    const bool isFloat = argc > 4 && std::string(argv[4]) == "float";
    if ((rate != 48000 && rate != 96000 && rate != 192000) || seconds < 1 || seconds > 600) {
        std::fprintf(stderr, "rate must be 48000, 96000 or 192000 and seconds 1 to 600\n");
        return 2;
    }
    const auto band = varnox::demo::MakeDemoBand(rate, seconds);
    varnox::WavWriter writer;
    std::string error;
    // Each step runs only if the one before succeeded; a failure exits with 1, where bad arguments
    // give 2.
    if (!writer.Open(argv[1], rate, isFloat ? varnox::WavSampleFormat::Float32 : varnox::WavSampleFormat::Pcm16, &error) ||
        !writer.Write(band.data(), band.size(), &error) || !writer.Close(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Lists only signals whose offset stays more than 3000 Hz inside half the rate: at 48000 it
    // must be below 21000 Hz either way.
    for (const auto& s : varnox::demo::DemoSignals())
        if (2 * (std::abs(s.offsetHz) + 3000) < rate) std::printf("%+7d Hz  %-3s  %5.0f dBFS  %s\n", s.offsetHz, s.mode, s.dbfs, s.what);
    return 0;
}
