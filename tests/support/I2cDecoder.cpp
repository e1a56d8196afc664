/*
 * Rebuilds I2C transactions from samples that carry SDA and SCL in their two lowest bits.
 * DecodeI2c compares each sample with the levels before it and passes the edges to a Receiver,
 * which gathers bits into bytes and writes them into the result. Irregular signals are noted in
 * the result and don't stop the decoding. TransactionText then puts the bytes on one line as hex.
 */
#include "tests/support/I2cDecoder.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace varnox::test {

namespace {

constexpr std::uint8_t SdaBit = 0x01;
constexpr std::uint8_t SclBit = 0x02;
constexpr std::uint8_t StaticMask = 0xFC;
// Eight data bits and the acknowledge.
constexpr int ClocksPerByte = 9;

// Follows the bus from edge to edge. A bit is latched when SCL rises but counted only when it
// falls, because SDA may still change in between, and that makes the clock part of a start or stop
// instead of a bit.
class Receiver {
public:
    explicit Receiver(I2cDecode& out) : out_(out) {}

    void Start(std::size_t index)
    {
        // A start inside an open transaction is a repeated start: the old one ends, marked as not
        // stopped.
        if (open_)
            Close(index, false);
        out_.transactions.emplace_back();
        open_ = true;
        ClearByte();
    }

    void Stop(std::size_t index)
    {
        if (open_)
            Close(index, true);
        else
            ++out_.idleStops;
    }

    void SclRose(bool sda)
    {
        latched_ = sda;
        // Clocks outside a transaction are ignored.
        pending_ = open_;
    }

    void SclFell()
    {
        if (!pending_)
            return;
        pending_ = false;
        // Nine bits collect here, the acknowledge last: A0 acknowledged is 0x140, which gives 0xA0
        // shifted right by one and a lowest bit of 0.
        shift_ = (shift_ << 1) | (latched_ ? 1u : 0u);
        if (++clocks_ < ClocksPerByte)
            return;
        I2cTransaction& t = out_.transactions.back();
        t.bytes.push_back(static_cast<std::uint8_t>(shift_ >> 1));
        t.ackSdaLevels.push_back(static_cast<int>(shift_ & 1u));
        ClearByte();
    }

    void End(std::size_t index, bool sclHigh)
    {
        // A clock still high at the end has been sampled and is not a start or stop.
        if (sclHigh)
            SclFell();
        if (open_)
            Close(index, false);
    }

private:
    void Close(std::size_t index, bool stopped)
    {
        // The clock that is high during a stop hasn't been counted, so a stop right after a full
        // byte finds 0 here.
        if (clocks_ != 0)
            out_.violations.push_back({I2cViolation::Kind::IncompleteByte, index, clocks_});
        out_.transactions.back().stopped = stopped;
        open_ = false;
        ClearByte();
    }

    // Dropping the pending clock keeps the fall of SCL after a start from being taken as a bit.
    void ClearByte()
    {
        clocks_ = 0;
        shift_ = 0;
        pending_ = false;
    }

    // Whenever `open_` is true, its last transaction is the one being filled.
    I2cDecode& out_;
    bool open_ = false;
    bool pending_ = false;  // SCL is high on a data clock that has not fallen yet
    bool latched_ = false;  // SDA as that clock rose
    int clocks_ = 0;
    unsigned shift_ = 0;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const I2cViolation& v)
{
    if (v.kind == I2cViolation::Kind::LinesTogether)
        return os << "SDA and SCL together at sample " << v.index;
    return os << "byte cut after " << v.clocks << " clocks at sample " << v.index;
}

// `before` holds the levels ahead of the first sample, so an edge can fall on sample 0: with 0x03
// before and 0x02 first, SDA drops while SCL is high, a start at index 0.
I2cDecode DecodeI2c(std::span<const std::uint8_t> samples, std::uint8_t before)
{
    I2cDecode out;
    Receiver rx(out);
    bool sda = (before & SdaBit) != 0;
    bool scl = (before & SclBit) != 0;

    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool newSda = (samples[i] & SdaBit) != 0;
        const bool newScl = (samples[i] & SclBit) != 0;
        if (newSda != sda && newScl != scl) {
            // Order unknown: note it and take the clock edge with the new SDA level.
            out.violations.push_back({I2cViolation::Kind::LinesTogether, i, 0});
            if (newScl)
                rx.SclRose(newSda);
            else
                rx.SclFell();
        } else if (newSda != sda) {
            // With SCL low, SDA is only being set for the next bit.
            if (scl) {
                if (newSda)
                    rx.Stop(i);
                else
                    rx.Start(i);
            }
        } else if (newScl != scl) {
            if (newScl)
                rx.SclRose(newSda);
            else
                rx.SclFell();
        }
        sda = newSda;
        scl = newScl;

        // Only samples are compared with each other; the upper bits of `before` play no part.
        if (i > 0 && ((samples[i] ^ samples[i - 1]) & StaticMask) != 0)
            out.staticBitChanges.push_back(i);
    }
    rx.End(samples.size(), scl);

    // Given only when the other six bits held still throughout, so that one value stands for all
    // samples.
    if (!samples.empty() && out.staticBitChanges.empty())
        out.staticBits = static_cast<std::uint8_t>(samples[0] & StaticMask);
    return out;
}

I2cDecode DecodeI2c(const SampleStream& stream, std::uint8_t before)
{
    // The smaller of the two, so a count beyond the buffer doesn't read past its end.
    const std::size_t count = std::min<std::size_t>(stream.SampleCount, stream.SampleBuffer.size());
    return DecodeI2c(std::span<const std::uint8_t>(stream.SampleBuffer.data(), count), before);
}

// Two transactions read like "A0 01 | A1". Acknowledges, stops and violations don't show in the
// text.
std::string TransactionText(const I2cDecode& decode)
{
    std::string text;
    for (std::size_t t = 0; t < decode.transactions.size(); ++t) {
        if (t > 0)
            text += " | ";
        const auto& bytes = decode.transactions[t].bytes;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            // Two digits and the closing zero.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(bytes[b]));
            if (b > 0)
                text += ' ';
            text += hex;
        }
    }
    return text;
}

}  // namespace varnox::test
