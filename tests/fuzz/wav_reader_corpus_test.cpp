// The fuzz target over every seed of its corpus in this build, sanitized or not: the seeds
// are the layouts and the faults the reader must tell apart, and any input that once broke
// it is kept among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(WavReaderFuzzCorpus, EverySeedRunsThroughTheReader)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VARNOX_WAV_CORPUS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++seeds;
    }
    EXPECT_GE(seeds, 20) << "the corpus is in " VARNOX_WAV_CORPUS;
}
