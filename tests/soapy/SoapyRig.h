// The SoapySDR device on the emulated adapter: what reached the wire, decoded, and what
// went to SoapySDR's log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Logger.hpp>

namespace varnox::test {

// One stream that reached the adapter: its I2C transactions as TransactionText writes
// them, and the input and attenuator lines it carried (bits 2-6).
struct WireStream {
    std::string serial;
    std::string bytes;
    int lines = -1;
};
std::ostream& operator<<(std::ostream& os, const WireStream& s);

std::vector<WireStream> WireStreams();
// The tuning streams among them (those that write the PLL registers).
std::vector<WireStream> TuningStreams();

// What the receiver sends for a band row and count, trim 127, built by the core.
std::string TuningBytes(std::size_t row, int count);

// SoapySDR's log lines at warning and worse, while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<std::string> Errors() const;
    void Clear();
};

}  // namespace varnox::test
