/*
 * Turns the emulator's USB events into one decoded text per session with a payload, and gathers
 * SoapySDR's log lines for the tests to count. Expected bytes go through the same decoder, fed by
 * a CoreRig, so both sides of a comparison are spelled alike. The log handler and its
 * mutex-guarded list are shared by the whole process, so a second LogLines would clear the first
 * one's lines.
 */
#include "SoapyRig.h"

#include <mutex>
#include <ostream>

#include "UsbEmulator.h"
#include "receiver/Receiver.h"
#include "tests/support/CoreRig.h"
#include "tests/support/I2cDecoder.h"

namespace varnox::test {

std::ostream& operator<<(std::ostream& os, const WireStream& s)
{
    return os << s.serial << " lines " << s.lines << ": " << s.bytes;
}

std::vector<WireStream> WireStreams()
{
    const std::vector<UsbEvent> events = UsbEmulator::Events();
    const auto sessions = UsbSessions(events);
    std::vector<WireStream> streams;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const std::vector<std::uint8_t> payload = SessionPayload(events, i);
        if (payload.empty())
            continue;
        const I2cDecode decode = DecodeI2c(payload);
        streams.push_back({sessions[i].front().serial, TransactionText(decode),
                           decode.staticBits ? *decode.staticBits : -1});
    }
    return streams;
}

std::vector<WireStream> TuningStreams()
{
    std::vector<WireStream> tunings;
    for (const WireStream& s : WireStreams())
        if (s.bytes.rfind("D2 40 ", 0) == 0)
            tunings.push_back(s);
    return tunings;
}

std::string TuningBytes(std::size_t row, int count)
{
    // The start-up with a plan sends exactly that row and count, once, with trim 127.
    CoreRig rig;
    rig.receiver.Start(FrequencyPlan{row, count}, 0);
    return TransactionText(DecodeI2c(rig.stream));
}

namespace {

std::mutex logMutex;
std::vector<std::string> logErrors;

void Collect(const SoapySDRLogLevel level, const char* message)
{
    // SoapySDR's level numbers rise as severity falls, so a larger number than WARNING is a milder
    // message.
    if (level > SOAPY_SDR_WARNING)
        return;
    const std::lock_guard lock(logMutex);
    logErrors.emplace_back(message);
}

}  // namespace

LogLines::LogLines()
{
    Clear();
    SoapySDR_registerLogHandler(&Collect);
}

LogLines::~LogLines() { SoapySDR_registerLogHandler(nullptr); }

std::vector<std::string> LogLines::Errors() const
{
    const std::lock_guard lock(logMutex);
    return logErrors;
}

void LogLines::Clear()
{
    const std::lock_guard lock(logMutex);
    logErrors.clear();
}

}  // namespace varnox::test
