#include "tuning/Preselector.h"

#include <cmath>

#include "bus/I2cPrimitives.h"
#include "tuning/Frequency.h"

namespace varnox {

namespace {

constexpr float ConverterFullScale = 255.0f;

// One straight piece of the curve: it holds for f above LowerKhz, up to and including
// the lower end of the next piece.
struct Segment {
    double LowerKhz;
    double Rise;       // converter steps over Span
    double SpanKhz;
    double Base;       // value at LowerKhz
};

// Up to 3500 kHz the value is 0. The pieces do not all join: just above 7000 kHz the
// value drops from 94 to 93.1.
constexpr Segment Segments[] = {
    {3500, 17, 500, 0},
    {4000, 31, 1000, 17},
    {5000, 28, 1000, 48},
    {6000, 18, 1000, 76},
    {7000, 20, 1000, 93},
    {8000, 42, 2000, 113},
    {10000, 54, 2000, 155},
    {12000, 46, 2000, 209},
};

// Nearest integer with exact halves to the even neighbour, independent of the
// floating-point environment's rounding mode.
int RoundHalfEven(float value)
{
    const float lower = std::floor(value);
    const float fraction = value - lower;
    int result = static_cast<int>(lower);
    if (fraction > 0.5f || (fraction == 0.5f && result % 2 != 0))
        ++result;
    return result;
}

}  // namespace

int TrackingCurve(float frequencyKhz)
{
    const double f = frequencyKhz;
    float value = 0.0f;
    for (const Segment& s : Segments) {
        if (f > s.LowerKhz)
            value = static_cast<float>((f - s.LowerKhz) * s.Rise / s.SpanKhz + s.Base);
    }
    if (value > ConverterFullScale)
        value = ConverterFullScale;
    return RoundHalfEven(value);
}

int TrackedPreselectorValue(int tuningPosition, double bandFactor)
{
    const float frequencyKhz = static_cast<float>(ReadoutKhz(tuningPosition, bandFactor));
    return TrackingCurve(frequencyKhz);
}

void WritePreselector(BusLink& link, int value)
{
    SampleStream& s = link.Stream;
    s.SampleCount = 0;
    I2cIdle(s);
    I2cStart(s);
    I2cWriteByte(s, Preselector::ConverterAddress);
    I2cWriteByte(s, Preselector::ControlByte);
    I2cWriteByte(s, static_cast<std::uint8_t>(value & 0xFF));
    I2cStop(s);
    link.Adapter.SendSamples();
}

}  // namespace varnox
