// The emulated adapters' log read as it grows: one line per I2C transaction of every
// stream that went out, with the adapter, the input and attenuator lines, and what the
// transaction sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UsbLog.h"

namespace varnox::test {

class WireMonitor {
public:
    // Takes the next event of the log and returns the lines it completes: those of a stream
    // come with its close.
    std::vector<std::string> Take(const UsbEvent& event);

private:
    std::string serial_;  // of the adapter open now
    bool claimed_ = false;  // a stream, not a look at the serial number
    bool failed_ = false;
    std::vector<std::uint8_t> samples_;
    std::uint8_t linesBefore_ = 0;  // both lines low at power-up
    int streams_ = 0;
};

// "#1  VXEMU001  In1  0 dB  clock generator  D2 40 D2 5A 30  PLL": one transaction of
// stream number `stream`; `lines` are bits 2-6 of its samples.
std::string TransactionLine(int stream, const std::string& serial, std::uint8_t lines,
                            const std::vector<std::uint8_t>& bytes);

}  // namespace varnox::test
