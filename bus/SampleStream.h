// The eight adapter output lines and the stream of port samples being built for one write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnox {

// Line layout of one port sample (bit n drives adapter line n); line 7 is always low.
namespace Line {
constexpr std::uint32_t Sda = 0x01;
constexpr std::uint32_t Scl = 0x02;
constexpr std::uint32_t InputField = 0x1C;   // bits 2-4: input selector code
constexpr std::uint32_t InputShift = 2;
constexpr std::uint32_t AttenField = 0x60;   // bits 5-6: attenuator step code
constexpr std::uint32_t AttenShift = 5;
constexpr std::uint32_t Driven = Sda | Scl | InputField | AttenField;
}  // namespace Line

constexpr std::size_t SampleCapacity = 0x10000;

struct SampleStream {
    // Image of the eight lines; carried from one stream to the next, never reset.
    std::uint32_t PortByte = 0;
    std::array<std::uint8_t, SampleCapacity> SampleBuffer{};
    // Number of samples built so far, and the index of the next one.
    std::uint32_t SampleCount = 0;
};

}  // namespace varnox
