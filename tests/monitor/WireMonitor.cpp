/*
 * Turns USB log events into readable text, one line per I2C transaction. Take collects the samples
 * of bulk writes after an open and decodes them only at the close, then TransactionLine formats
 * each transaction with the help of Device, Meaning and Hex. The stream number and the last bus
 * sample carry over from one stream to the next, so one monitor has to see the events in log
 * order.
 */
#include "WireMonitor.h"

#include <cstdio>

#include "tests/support/I2cDecoder.h"

namespace varnox::test {

namespace {

// The write addresses on the receiver's bus and their registers.
std::string Device(std::uint8_t address)
{
    switch (address) {
    case 0xD2: return "clock generator";
    case 0xD0: return "clock generator EEPROM";
    case 0x90: return "preselector converter";
    default: return "unknown device";
    }
}

std::string Meaning(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 3)
        return "";
    const std::uint8_t address = bytes[0];
    const std::uint8_t reg = bytes[1];
    const int value = bytes[2];
    if (address == 0x90 && reg == 0x40)
        return "preselector " + std::to_string(value);
    if (address != 0xD2 && address != 0xD0)
        return "";
    // Address, register and 16 data bytes. The page comes from the register's upper half: register
    // 0x30 gives 48 / 16 + 1, page 4.
    if (bytes.size() == 18)
        return "image page " + std::to_string(reg / 16 + 1) + " of 16";
    if (reg == 0x40 && bytes.size() == 5)
        return "PLL";
    if (reg == 0x0C && bytes.size() == 3)
        return "output divider " + std::to_string(value);
    if (reg == 0x13 && bytes.size() == 3)
        return "crystal trim " + std::to_string(value);
    return "";
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    return text;
}

}  // namespace

std::string TransactionLine(int stream, const std::string& serial, std::uint8_t lines,
                            const std::vector<std::uint8_t>& bytes)
{
    // Bits 2-4: the input, In1 to In8; bits 5-6: the attenuator step.
    static const char* const Steps[] = {"0 dB", "-10 dB", "-20 dB", "?? dB"};
    const std::string meaning = Meaning(bytes);
    // Appended piece by piece: GCC 12 misreads "literal" + string in a Release build.
    std::string line = "#";
    line += std::to_string(stream);
    line += "  " + serial + "  In";
    line += std::to_string(((lines >> 2) & 7) + 1);
    line += ' ';
    line += Steps[(lines >> 5) & 3];
    line += "  " + Device(bytes.empty() ? 0 : bytes[0]) + "  " + Hex(bytes);
    if (!meaning.empty())
        line += "  " + meaning;
    return line;
}

std::vector<std::string> WireMonitor::Take(const UsbEvent& e)
{
    std::vector<std::string> lines;
    switch (e.kind) {
    case UsbEventKind::Open:
        if (e.ok()) {
            serial_ = e.serial;
            claimed_ = failed_ = false;
            samples_.clear();
        }
        break;
    // One good claim is enough; a later failed one does not undo it.
    case UsbEventKind::Claim: claimed_ = claimed_ || e.ok(); break;
    case UsbEventKind::Bulk:
        if (e.ok())
            samples_.insert(samples_.end(), e.data.begin(), e.data.end());
        else
            failed_ = true;
        break;
    case UsbEventKind::Close: {
        // Leaves before the counter moves, so lookups take no stream number.
        if (!claimed_)
            break;  // only its serial number was read
        ++streams_;
        std::string number = "#";
        number += std::to_string(streams_);
        number += "  " + serial_ + "  ";
        // Does not return here: samples from writes that succeeded in the same stream are still
        // decoded below.
        if (failed_)
            lines.push_back(number + "write failed: the stream did not reach the receiver");
        const I2cDecode decode = DecodeI2c(samples_, linesBefore_);
        // Without static bits from the decoder the first sample stands in, and with no samples 0,
        // which reads as In1 and 0 dB.
        const std::uint8_t steady = decode.staticBits.value_or(samples_.empty() ? 0 : samples_.front());
        for (const I2cTransaction& t : decode.transactions)
            lines.push_back(TransactionLine(streams_, serial_, steady, t.bytes));
        for (const I2cViolation& v : decode.violations) {
            char text[96];
            std::snprintf(text, sizeof text, "bus fault at sample %zu", v.index);
            lines.push_back(number + text);
        }
        // An empty stream keeps the earlier levels as the starting point of the next decode.
        if (!samples_.empty())
            linesBefore_ = samples_.back();
        claimed_ = false;
        break;
    }
    case UsbEventKind::Release:
    case UsbEventKind::Control: break;
    }
    return lines;
}

}  // namespace varnox::test
