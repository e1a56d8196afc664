// A small, fast random source for the simulated band: the same seed gives the same band.
#pragma once

#include <cstdint>

namespace varnox {

// xorshift64*: good enough for noise and for a voice's choices, a few instructions a
// number, and no state but one word (the standard engines are heavier and slower).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t Next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    float Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float Between(float low, float high) { return low + (high - low) * Uniform(); }
    float Symmetric() { return 2.0f * Uniform() - 1.0f; }  // [-1, 1)

private:
    std::uint64_t state_;
};

}  // namespace varnox
