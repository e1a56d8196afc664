// Bit-banged I2C: each primitive changes SCL or SDA in PortByte and appends the new line state.
#pragma once

#include <cstdint>

#include "bus/SampleStream.h"

namespace varnox {

// The only two calls that append a sample. A sample past the buffer's capacity is
// dropped (the lines still change), so no stream can write outside SampleBuffer.
void SetScl(SampleStream& s, bool level);
void SetSda(SampleStream& s, bool level);

void I2cIdle(SampleStream& s);   // 2 samples: SCL up, then SDA up (frees a bus left low)
void I2cStart(SampleStream& s);  // 2 samples: SDA down under high SCL, then SCL down
void I2cStop(SampleStream& s);   // 4 samples: SCL down, SDA down, SCL up, SDA up
// 27 samples: eight data bits MSB first, then one clock with SDA released high.
// The acknowledge is never sampled, so the result is always true.
bool I2cWriteByte(SampleStream& s, std::uint8_t value);

}  // namespace varnox
