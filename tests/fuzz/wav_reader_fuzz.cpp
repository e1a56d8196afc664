// The WAV reader on any bytes at all: opened, every frame read, rewound and read again.
// Nothing may crash, read outside its buffers, hand out more frames than the bytes hold,
// or let a size or rate from the header decide what it allocates. Built with clang's
// libFuzzer when there is clang (wav_reader_fuzzer), and replayed over the seed corpus by
// GoogleTest in every build (wav_reader_corpus_test).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound/IqSource.h"
#include "sound/WavFile.h"

namespace {

// Stops the run with the input kept: libFuzzer and the replay both report an abort.
void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "wav reader: %s\n", what);
        std::abort();
    }
}

// A file in memory that the reader opens by its path, as it opens any other.
const std::string& InMemory(int* fd)
{
    static int file = ::memfd_create("varnox-fuzz.wav", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    *fd = file;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fd = -1;
    const std::string& path = InMemory(&fd);
    Require(fd >= 0 && ::ftruncate(fd, 0) == 0, "no file in memory");
    Require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "cannot write the file");

    varnox::WavReader reader;
    std::string error;
    if (!reader.Open(path, size % 2 == 1, &error)) {
        Require(!error.empty(), "refused without a reason");
        return 0;
    }
    Require(reader.SampleRate() >= varnox::kMinIqSampleRate && reader.SampleRate() <= varnox::kMaxIqSampleRate,
            "a rate outside the range was taken");
    Require(reader.Frames() > 0 && reader.Frames() * 4 <= size, "more frames than the bytes hold");
    std::complex<float> block[97];
    for (int pass = 0; pass < 2; ++pass) {
        std::uint64_t frames = 0;
        for (long n; (n = reader.Read(block, 97, &error)) > 0;) {
            for (long i = 0; i < n; ++i)
                Require(std::isfinite(block[i].real()) && std::isfinite(block[i].imag()), "a sample that is no number");
            frames += static_cast<std::uint64_t>(n);
        }
        Require(frames == reader.Frames(), "the frames read are not the frames told");
        Require(reader.Rewind(&error), "cannot rewind");
    }
    return 0;
}
