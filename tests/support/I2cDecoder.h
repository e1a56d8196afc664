// Reads a stream of port samples back the way a device on the bus would: start and stop
// conditions, bytes clocked in MSB first, the level on the acknowledge clock. Also checks
// that the lines other than SDA and SCL stay put for the whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bus/SampleStream.h"

namespace varnox::test {

// Everything between a start condition and the stop (or the next start, or the end of
// the samples).
struct I2cTransaction {
    std::vector<std::uint8_t> bytes;  // complete bytes only (eight data clocks + the ninth)
    std::vector<int> ackSdaLevels;    // SDA on the ninth clock of each byte, 1 = high
    bool stopped = false;             // closed by a stop condition
};

struct I2cViolation {
    enum class Kind {
        // SDA and SCL changed in the same sample: a device cannot tell which came first.
        LinesTogether,
        // A start or stop, or the end of the samples, came after 1 to 8 clocks of a byte;
        // the partial byte is dropped.
        IncompleteByte,
    };
    Kind kind = Kind::LinesTogether;
    std::size_t index = 0;  // sample index (the sample count for the end of the samples)
    int clocks = 0;         // IncompleteByte: clocks of the byte seen so far

    bool operator==(const I2cViolation&) const = default;
};

std::ostream& operator<<(std::ostream& os, const I2cViolation& v);

struct I2cDecode {
    std::vector<I2cTransaction> transactions;
    std::vector<I2cViolation> violations;
    // Stop conditions while no transaction was open: harmless, a bus being set free
    // (I2cIdle from both lines low raises SDA under high SCL).
    int idleStops = 0;
    // Bits 2-7 (value & 0xFC) when they are the same in every sample; empty when they
    // differ somewhere or there are no samples.
    std::optional<std::uint8_t> staticBits;
    // Indices of the samples whose bits 2-7 differ from those of the sample before.
    std::vector<std::size_t> staticBitChanges;
};

// A bit is SDA as SCL rises; it counts once SCL falls again without a start or stop in
// between, so the clock that carries a stop or a repeated start is not a data clock.
// SDA falling under high SCL is a start, SDA rising under high SCL a stop. `before` is
// the line state ahead of the first sample (only SDA and SCL are used): both lines are
// low in the first stream after power-up, else pass the last sample of the stream before.
I2cDecode DecodeI2c(std::span<const std::uint8_t> samples, std::uint8_t before = 0);
// The first SampleCount samples of the stream.
I2cDecode DecodeI2c(const SampleStream& stream, std::uint8_t before = 0);

// "D2 40 D2 5A 30 | D2 0C 0A": uppercase hex, a blank between bytes, " | " between
// transactions.
std::string TransactionText(const I2cDecode& decode);

}  // namespace varnox::test
