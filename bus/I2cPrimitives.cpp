/*
 * Turns I2C conditions and bytes into port samples, where the order of the calls is itself the
 * waveform. A byte must follow a start or another byte, since both leave SCL low.
 */
#include "bus/I2cPrimitives.h"

namespace varnox {

namespace {

void AppendSample(SampleStream& s)
{
    if (s.SampleCount >= SampleCapacity)
        return;
    s.SampleBuffer[s.SampleCount] = static_cast<std::uint8_t>(s.PortByte & 0xFF);
    ++s.SampleCount;
}

}  // namespace

void SetScl(SampleStream& s, bool level)
{
    s.PortByte = level ? (s.PortByte | Line::Scl) : (s.PortByte & 0xFF & ~Line::Scl);
    AppendSample(s);
}

void SetSda(SampleStream& s, bool level)
{
    s.PortByte = level ? (s.PortByte | Line::Sda) : (s.PortByte & 0xFF & ~Line::Sda);
    AppendSample(s);
}

void I2cIdle(SampleStream& s)
{
    SetScl(s, true);
    SetSda(s, true);
}

void I2cStart(SampleStream& s)
{
    SetSda(s, false);
    SetScl(s, false);
}

void I2cStop(SampleStream& s)
{
    // SCL drops first because SDA falling under a high clock would be a start condition.
    SetScl(s, false);
    SetSda(s, false);
    SetScl(s, true);
    SetSda(s, true);
}

bool I2cWriteByte(SampleStream& s, std::uint8_t value)
{
    for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) {
        // SDA changes while SCL is low; 0xA0 sends high, low, high, then five lows.
        SetSda(s, (value & mask) == mask);
        SetScl(s, true);
        SetScl(s, false);
    }
    // Ninth clock: SDA stays driven high; the device's acknowledge is not read.
    SetSda(s, true);
    SetScl(s, true);
    SetScl(s, false);
    return true;
}

}  // namespace varnox
