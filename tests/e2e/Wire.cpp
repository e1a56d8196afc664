/*
 * Turns the emulator's log into decoded streams and judges whether each kept to the usual session.
 * ReadWire parses the log, drops sessions without a claim and decodes the rest in log order,
 * because each decode starts from the line levels the previous stream left. The WireStream methods
 * then work only on the events stored there.
 */
#include "Wire.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace varnox::e2e {

using test::UsbEvent;
using test::UsbEventKind;

std::uint64_t WireStream::FirstBulkNs() const
{
    for (const UsbEvent& e : events)
        if (e.kind == UsbEventKind::Bulk)
            return e.ns;
    return 0;
}

std::size_t WireStream::BulkWrites() const
{
    std::size_t n = 0;
    for (const UsbEvent& e : events)
        n += e.kind == UsbEventKind::Bulk;
    return n;
}

std::size_t WireStream::FailedBulkWrites() const
{
    std::size_t n = 0;
    for (const UsbEvent& e : events)
        n += e.kind == UsbEventKind::Bulk && !e.ok();
    return n;
}

std::string WireStream::ShapeProblems() const
{
    std::string problems;
    // Problems are gathered, not returned at the first, so one failed check shows them all, joined
    // by "; ".
    const auto note = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
    if (!closed)
        note("not closed");

    const auto modes = test::BitModeRequests(events);
    if (modes.size() != 1 || modes[0].mode != 1 || modes[0].mask != 0xFF || modes[0].result != 0)
        note("expected one bit mode request, asynchronous bit-bang with mask ff");
    const auto rates = test::BaudRateRequests(events);
    // Only the last rate request counts; earlier ones may carry other values.
    if (rates.empty() || rates.back().value != 0xC04E || rates.back().index != 0 ||
        rates.back().result != 0)
        note("the last baud rate request is not wValue c04e wIndex 0000");
    if (BulkWrites() != 1 || FailedBulkWrites() != 0)
        note("expected one bulk write that goes through, saw " + std::to_string(BulkWrites()) +
             " (" + std::to_string(FailedBulkWrites()) + " failed)");

    // Order: bit mode, then the rate, then the write.
    std::size_t modeAt = 0, rateAt = 0, bulkAt = 0;
    // With the open at 0, bit mode at 3, rate at 5 and write at 7, 3 < 5 < 7 passes. Bit mode and
    // rate keep their last match, the write its first; without a write bulkAt stays 0 and the
    // order test fails.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const UsbEvent& e = events[i];
        if (e.kind == UsbEventKind::Control && e.request == 0x0B)
            modeAt = i;
        if (e.kind == UsbEventKind::Control && e.request == 0x03 && e.value == 0xC04E)
            rateAt = i;
        if (e.kind == UsbEventKind::Bulk && bulkAt == 0)
            bulkAt = i;
    }
    if (!(modeAt < rateAt && rateAt < bulkAt))
        note("bit mode, sample rate and write are out of order");
    return problems;
}

std::vector<WireStream> ReadWire(const std::string& logPath)
{
    std::ifstream in(logPath, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // Cuts after the last newline: "a\nb" becomes "a\n", and text without a newline becomes empty.
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream lines(text);
    const std::vector<UsbEvent> events = test::ParseUsbLog(lines);

    std::vector<WireStream> streams;
    std::uint8_t linesBefore = 0;
    for (auto& session : test::UsbSessions(events)) {
        const bool claims = std::any_of(session.begin(), session.end(), [](const UsbEvent& e) {
            return e.kind == UsbEventKind::Claim;
        });
        // Passing this also means the session has an event, which front() and back() below need.
        if (!claims)
            continue;
        WireStream s;
        s.events = std::move(session);
        s.serial = s.events.front().serial;
        s.closed = s.events.back().kind == UsbEventKind::Close;
        s.samples = test::BulkPayload(s.events);
        s.decode = test::DecodeI2c(s.samples, linesBefore);
        s.text = test::TransactionText(s.decode);
        // A stream without samples leaves the levels as they were.
        if (!s.samples.empty())
            linesBefore = s.samples.back();
        streams.push_back(std::move(s));
    }
    return streams;
}

std::vector<std::string> Texts(const std::vector<WireStream>& streams)
{
    std::vector<std::string> texts;
    for (const WireStream& s : streams)
        texts.push_back(s.text);
    return texts;
}

}  // namespace varnox::e2e
