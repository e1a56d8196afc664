// The adapter module: wrappers round the driver calls, one error report per failing call,
// and SendSamples, the open-configure-write-close sequence every stream goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "bus/SampleStream.h"

namespace varnox {

// Text shown for a failing call: the name directly followed by the status text
// (1 to 17); empty for any other status.
std::string AdapterErrorText(const std::string& name, FT_STATUS status);

class D2XXUnit {
public:
    D2XXUnit(FtDriver& driver, ErrorReporter& reporter, const SampleStream& stream);

    // The receiver's adapter: device index 0 unless a serial number was chosen.
    std::optional<std::string> AdapterSerialNumber;
    // Kept after CloseAdapter and after a failed open: later calls pass it on as it is.
    FT_HANDLE AdapterHandle = 0;
    std::uint32_t AdapterBaudRate = 0;
    FT_STATUS LastWriteStatus = FT_OK;
    // Driver calls that failed so far; whoever needs to know whether an action's streams
    // all went through compares it before and after.
    std::uint64_t FailedCalls = 0;
    // Whether every call of the last SendSamples succeeded and the write took the whole
    // stream (true before the first).
    bool LastStreamReached = true;
    // Streams handed to SendSamples so far.
    std::uint64_t StreamsSent = 0;

    FT_STATUS OpenAdapter();
    FT_STATUS SetAdapterBitMode(std::uint8_t mask, std::uint8_t mode);
    FT_STATUS SetAdapterBaudRate();
    // Writes the first count samples of SampleBuffer; returns the count the driver took.
    std::uint32_t WriteSamples(std::uint32_t count);
    FT_STATUS CloseAdapter();

    void ReportAdapterError(const std::string& name, FT_STATUS status);

    // Open, bit-bang mode on all eight lines, 38400 baud, one write of SampleCount
    // samples, close. Every step runs whatever the one before returned. A write that
    // reports success but takes less than the whole stream is a failed write: the
    // receiver got a torn transaction.
    void SendSamples();

private:
    FtDriver& driver_;
    ErrorReporter& reporter_;
    const SampleStream& stream_;
};

}  // namespace varnox
