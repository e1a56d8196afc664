// What the emulated USB adapter saw: events, their one-line text form, and helpers that
// pick the FTDI requests out of them.
//
// Log file format: one event per line, fields separated by single blanks, numbers in
// lower-case hex unless noted. <ns> is CLOCK_MONOTONIC in nanoseconds (decimal).
//
//   <ns> OPEN <serial> [<rc>]                      the serial number of the adapter opened
//   <ns> CLAIM <interface> [<rc>]                  interface in decimal
//   <ns> RELEASE <interface> [<rc>]
//   <ns> CLOSE
//   <ns> CTRL <bmRequestType> <bRequest> <wValue> <wIndex> <wLength> [<rc>]
//                                                  2, 2, 4, 4 hex digits; wLength decimal
//   <ns> BULK <endpoint> <bytes> [<rc>]            bytes as hex pairs, "-" when empty
//
// <rc> is there only when the call failed: the libusb error it returned, in decimal
// (-1 LIBUSB_ERROR_IO, -3 ACCESS, -4 NO_DEVICE, -6 BUSY, ...). A failed BULK still
// shows the bytes the program tried to send. Bulk reads are not recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace varnox::test {

enum class UsbEventKind { Open, Claim, Release, Close, Control, Bulk };

struct UsbEvent {
    std::uint64_t ns = 0;
    UsbEventKind kind = UsbEventKind::Open;
    int result = 0;  // 0, or the libusb error code the call returned

    std::string serial;  // Open: the adapter's serial number

    int interfaceNumber = 0;  // Claim, Release

    std::uint8_t requestType = 0;  // Control
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    std::uint8_t endpoint = 0;       // Bulk
    std::vector<std::uint8_t> data;  // Bulk: the bytes written

    bool ok() const { return result == 0; }
    bool operator==(const UsbEvent&) const = default;
};

// The event as one log line, without the line feed.
inline std::string FormatUsbEvent(const UsbEvent& e)
{
    char buf[96];
    std::string line = std::to_string(e.ns);
    switch (e.kind) {
    case UsbEventKind::Open: line += " OPEN " + e.serial; break;
    case UsbEventKind::Close: line += " CLOSE"; break;
    case UsbEventKind::Claim:
    case UsbEventKind::Release:
        std::snprintf(buf, sizeof buf, " %s %d",
                      e.kind == UsbEventKind::Claim ? "CLAIM" : "RELEASE", e.interfaceNumber);
        line += buf;
        break;
    case UsbEventKind::Control:
        std::snprintf(buf, sizeof buf, " CTRL %02x %02x %04x %04x %u", e.requestType, e.request,
                      e.value, e.index, static_cast<unsigned>(e.length));
        line += buf;
        break;
    case UsbEventKind::Bulk: {
        static constexpr char Hex[] = "0123456789abcdef";
        std::snprintf(buf, sizeof buf, " BULK %02x ", e.endpoint);
        line += buf;
        if (e.data.empty())
            line += '-';
        line.reserve(line.size() + 2 * e.data.size() + 8);
        for (std::uint8_t b : e.data) {
            line += Hex[b >> 4];
            line += Hex[b & 0xF];
        }
        break;
    }
    }
    if (e.result != 0 && e.kind != UsbEventKind::Close)
        line += ' ' + std::to_string(e.result);
    return line;
}

inline std::ostream& operator<<(std::ostream& os, const UsbEvent& e)
{
    return os << FormatUsbEvent(e);
}

// Parses log text; blank lines are skipped. Throws std::runtime_error naming the line
// for anything malformed.
std::vector<UsbEvent> ParseUsbLog(std::istream& in);
// Reads and parses a log file; a missing file reads as no events.
std::vector<UsbEvent> ReadUsbLog(const std::string& path);

std::vector<UsbEvent> ControlRequests(const std::vector<UsbEvent>& events);

// FTDI SIO_SET_BITMODE (request 0x0B): wValue = mode << 8 | mask.
struct BitModeRequest {
    std::uint8_t mode = 0;
    std::uint8_t mask = 0;
    std::uint16_t index = 0;
    int result = 0;
    bool operator==(const BitModeRequest&) const = default;
};
std::vector<BitModeRequest> BitModeRequests(const std::vector<UsbEvent>& events);

inline std::ostream& operator<<(std::ostream& os, const BitModeRequest& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "mode %02x mask %02x wIndex %04x result %d", r.mode, r.mask,
                  r.index, r.result);
    return os << buf;
}

// FTDI SIO_SET_BAUDRATE (request 0x03) as an FT232R / FT232BM decodes it: the divisor of
// the 3 MHz base clock is wValue bits 0-13 plus an eighths fraction whose 3-bit code is
// wValue bits 14-15 with wIndex bit 0 on top.
struct BaudRateRequest {
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    int result = 0;
    double Divisor() const;  // 0 and 1 are the chip's special cases 1 and 1.5
    double Baud() const { return 3000000.0 / Divisor(); }
    bool operator==(const BaudRateRequest&) const = default;
};
std::vector<BaudRateRequest> BaudRateRequests(const std::vector<UsbEvent>& events);

inline std::ostream& operator<<(std::ostream& os, const BaudRateRequest& r)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "wValue %04x wIndex %04x (%.1f baud) result %d", r.value,
                  r.index, r.Baud(), r.result);
    return os << buf;
}

// The events of each session: from an OPEN that succeeded up to and including its CLOSE
// (a session still open at the end runs to the last event). Assumes one adapter handle at
// a time, as the program uses it.
std::vector<std::vector<UsbEvent>> UsbSessions(const std::vector<UsbEvent>& events);

// The bytes that reached the adapter: the data of every successful bulk OUT write, in order.
std::vector<std::uint8_t> BulkPayload(const std::vector<UsbEvent>& events);
// BulkPayload of session number `session` (from 0); empty if there is no such session.
std::vector<std::uint8_t> SessionPayload(const std::vector<UsbEvent>& events,
                                         std::size_t session);

}  // namespace varnox::test
