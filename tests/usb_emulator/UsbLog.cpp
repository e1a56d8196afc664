/*
 * Turns the text log of emulated USB calls into UsbEvent values and picks requests, sessions and
 * payload bytes out of them. ParseUsbLog gives each line to its own LineParser, which splits it
 * into fields and throws at the first one that does not fit, so a bad line yields no partial event
 * list. The selectors work on parsed events, leave their input alone and return copies in log
 * order. They can therefore be chained, as SessionPayload does with UsbSessions and BulkPayload.
 */
#include "UsbLog.h"

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace varnox::test {

namespace {

constexpr std::uint8_t SioSetBaudRate = 0x03;
constexpr std::uint8_t SioSetBitMode = 0x0B;
// Bit 7 of bmRequestType is the direction: clear here, so host to device. The same request number
// sent with c0 is a read and does not match.
constexpr std::uint8_t DeviceOutRequestType = 0x40;

// The returned views point into the text behind line, which must outlive them. Runs of blanks give
// no empty fields, and a carriage return counts as a blank, so a log with CRLF line ends splits
// the same way.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// Keeps views into the caller's line, so that string must not change while the parser is in use.
class LineParser {
public:
    LineParser(std::string_view line, std::size_t number)
        : fields_(SplitFields(line)), number_(number)
    {
    }

    bool Blank() const { return fields_.empty(); }

    // Here fixed is the number of fields the kind requires, and one more field is read as the
    // result. For "12 CLAIM 0 -6" fixed is 3 and there are 4 fields, so field 3 becomes the result
    // -6. Members that the kind does not use keep their defaults, which matters because events are
    // compared member by member.
    UsbEvent Parse()
    {
        UsbEvent e;
        if (fields_.size() < 2)
            Fail("too few fields");
        e.ns = Number<std::uint64_t>(0, 10, "time stamp");
        const std::string_view kind = fields_[1];
        std::size_t fixed = 2;
        if (kind == "OPEN") {
            e.kind = UsbEventKind::Open;
            // A serial number never starts with '-', so "OPEN -3" is a line without one.
            e.serial = Field(2, "serial number");
            if (e.serial.starts_with('-'))
                Fail("missing serial number");
            fixed = 3;
        } else if (kind == "CLOSE") {
            e.kind = UsbEventKind::Close;
        } else if (kind == "CLAIM" || kind == "RELEASE") {
            e.kind = kind == "CLAIM" ? UsbEventKind::Claim : UsbEventKind::Release;
            e.interfaceNumber = Number<int>(2, 10, "interface");
            fixed = 3;
        } else if (kind == "CTRL") {
            e.kind = UsbEventKind::Control;
            e.requestType = Hex<std::uint8_t>(2, 2, "bmRequestType");
            e.request = Hex<std::uint8_t>(3, 2, "bRequest");
            e.value = Hex<std::uint16_t>(4, 4, "wValue");
            e.index = Hex<std::uint16_t>(5, 4, "wIndex");
            e.length = Number<std::uint16_t>(6, 10, "wLength");
            fixed = 7;
        } else if (kind == "BULK") {
            e.kind = UsbEventKind::Bulk;
            e.endpoint = Hex<std::uint8_t>(2, 2, "endpoint");
            e.data = Bytes(3);
            fixed = 4;
        } else {
            Fail("unknown event '" + std::string(kind) + "'");
        }
        // CLOSE takes no result: "12 CLOSE -4" skips this branch and fails below on its field
        // count.
        if (fields_.size() == fixed + 1 && e.kind != UsbEventKind::Close) {
            e.result = Number<int>(fixed, 10, "result");
            // Zero is refused too, because success is written by leaving the field out.
            if (e.result >= 0)
                Fail("a failure result must be a negative libusb error");
        } else if (fields_.size() != fixed) {
            Fail("wrong number of fields");
        }
        return e;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw std::runtime_error("usb log line " + std::to_string(number_) + ": " + why);
    }

    std::string_view Field(std::size_t i, const char* what) const
    {
        if (i >= fields_.size())
            Fail(std::string("missing ") + what);
        return fields_[i];
    }

    // from_chars reports a value too large for T through ec, so a wLength of 65536 is rejected,
    // not wrapped. It stops quietly at the first character it cannot use, hence the check that end
    // reached the end of the field: "12x" would otherwise read as 12. An unsigned T also refuses a
    // minus sign.
    template <typename T>
    T Number(std::size_t i, int base, const char* what) const
    {
        const std::string_view text = Field(i, what);
        T v{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
        if (ec != std::errc{} || end != text.data() + text.size())
            Fail(std::string("bad ") + what + " '" + std::string(text) + "'");
        return v;
    }

    // The exact width is part of the format: "3" is a valid number but fails where two digits are
    // due.
    template <typename T>
    T Hex(std::size_t i, std::size_t digits, const char* what) const
    {
        if (Field(i, what).size() != digits)
            Fail(std::string(what) + " needs " + std::to_string(digits) + " hex digits");
        return Number<T>(i, 16, what);
    }

    // An empty write is written as "-", so a line with no bytes field at all is still reported as
    // an error.
    std::vector<std::uint8_t> Bytes(std::size_t i) const
    {
        const std::string_view text = Field(i, "bytes");
        std::vector<std::uint8_t> bytes;
        if (text == "-")
            return bytes;
        if (text.size() % 2 != 0)
            Fail("odd number of hex digits in bytes");
        bytes.reserve(text.size() / 2);
        for (std::size_t k = 0; k < text.size(); k += 2) {
            std::uint8_t b{};
            // The pair must be used up entirely: for "0g" from_chars succeeds after one digit, and
            // the end check catches it. The even length checked above keeps k + 2 inside the text.
            const auto [end, ec] = std::from_chars(text.data() + k, text.data() + k + 2, b, 16);
            if (ec != std::errc{} || end != text.data() + k + 2)
                Fail("bad hex in bytes at offset " + std::to_string(k));
            bytes.push_back(b);
        }
        return bytes;
    }

    std::vector<std::string_view> fields_;
    std::size_t number_;
};

}  // namespace

// Blank lines are skipped but still counted, so the number in an error message is the line's place
// in the file.
std::vector<UsbEvent> ParseUsbLog(std::istream& in)
{
    std::vector<UsbEvent> events;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        // A new parser for each line, since getline overwrites the string its views point into.
        LineParser parser(line, number);
        if (!parser.Blank())
            events.push_back(parser.Parse());
    }
    return events;
}

// Any file that cannot be opened gives an empty list, while one that opens but holds a malformed
// line throws.
std::vector<UsbEvent> ReadUsbLog(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return {};
    return ParseUsbLog(in);
}

std::vector<UsbEvent> ControlRequests(const std::vector<UsbEvent>& events)
{
    std::vector<UsbEvent> out;
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Control)
            out.push_back(e);
    return out;
}

// Failed requests are included with their result, so a caller that wants the successful ones must
// check it. A wValue of 01ff splits into mode 01 and mask ff.
std::vector<BitModeRequest> BitModeRequests(const std::vector<UsbEvent>& events)
{
    std::vector<BitModeRequest> out;
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Control && e.requestType == DeviceOutRequestType &&
            e.request == SioSetBitMode)
            out.push_back({static_cast<std::uint8_t>(e.value >> 8),
                           static_cast<std::uint8_t>(e.value & 0xFF), e.index, e.result});
    return out;
}

std::vector<BaudRateRequest> BaudRateRequests(const std::vector<UsbEvent>& events)
{
    std::vector<BaudRateRequest> out;
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Control && e.requestType == DeviceOutRequestType &&
            e.request == SioSetBaudRate)
            out.push_back({e.value, e.index, e.result});
    return out;
}

// For wValue c04e and wIndex 0, whole is 0x4e = 78 and code is 3, which stands for one eighth. The
// divisor is 78.125, and 3000000 / 78.125 gives 38400 baud.
double BaudRateRequest::Divisor() const
{
    // Eighths for each fraction code; codes 4-7 need wIndex bit 0.
    static constexpr int Eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const int whole = value & 0x3FFF;
    // Two bits from value and one from index keep the code within 0 to 7, the bounds of the table.
    const int code = (value >> 14) | ((index & 1) << 2);
    // Without this case Baud would divide by zero.
    if (whole == 0 && code == 0)
        return 1.0;
    if (whole == 1 && code == 0)
        return 1.5;
    return whole + Eighths[code] / 8.0;
}

// An OPEN that succeeds starts a new session even when the one before had no CLOSE. A failed OPEN
// starts none, but is kept as an event if a session is running.
std::vector<std::vector<UsbEvent>> UsbSessions(const std::vector<UsbEvent>& events)
{
    std::vector<std::vector<UsbEvent>> sessions;
    bool open = false;
    for (const UsbEvent& e : events) {
        if (e.kind == UsbEventKind::Open && e.ok()) {
            sessions.emplace_back();
            open = true;
        }
        // Also guards back() below, which needs at least one session.
        if (!open)
            continue;
        sessions.back().push_back(e);
        // Cleared after the push, so that the CLOSE itself belongs to the session.
        if (e.kind == UsbEventKind::Close)
            open = false;
    }
    return sessions;
}

std::vector<std::uint8_t> BulkPayload(const std::vector<UsbEvent>& events)
{
    std::vector<std::uint8_t> payload;
    // Endpoint bit 7 marks the IN direction, and a failed write lists bytes that were merely
    // attempted; both are left out.
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Bulk && e.ok() && (e.endpoint & 0x80) == 0)
            payload.insert(payload.end(), e.data.begin(), e.data.end());
    return payload;
}

// An empty result can mean a session without successful writes as well as a number out of range.
std::vector<std::uint8_t> SessionPayload(const std::vector<UsbEvent>& events,
                                         std::size_t session)
{
    const auto sessions = UsbSessions(events);
    if (session >= sessions.size())
        return {};
    return BulkPayload(sessions[session]);
}

}  // namespace varnox::test
