/*
 * Sends one stream of samples through the driver and turns every failing status into text for the
 * reporter. The methods share AdapterHandle: OpenAdapter has it filled and the others pass it on
 * unchecked, so an open comes first. Failures all meet in ReportAdapterError, whose running count
 * lets SendSamples tell whether its own calls succeeded.
 */
#include "adapter/D2XXUnit.h"

#include <array>

namespace varnox {

namespace {

constexpr std::uint32_t SampleBaudRate = 38400;
constexpr std::uint8_t AllLinesOutput = 0xFF;

// Index = status. Statuses 8 and 9 have no dash, 17 a blank before its dots.
constexpr std::array<const char*, 18> StatusTexts = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

}  // namespace

std::string AdapterErrorText(const std::string& name, FT_STATUS status)
{
    // The table has 18 entries, so 17 is the last valid index; this test has to stay ahead of the
    // lookup.
    if (status == FT_OK || status >= StatusTexts.size())
        return {};
    // The blank comes from the table: "FT_Open" with status 2 gives "FT_Open - Device not
    // found...".
    return name + StatusTexts[status];
}

D2XXUnit::D2XXUnit(FtDriver& driver, ErrorReporter& reporter, const SampleStream& stream)
    : driver_(driver), reporter_(reporter), stream_(stream)
{
}

FT_STATUS D2XXUnit::OpenAdapter()
{
    const FT_STATUS status = AdapterSerialNumber
                                 ? driver_.FT_OpenEx(*AdapterSerialNumber, &AdapterHandle)
                                 : driver_.FT_Open(0, &AdapterHandle);
    // Reported as FT_Open either way: that is the open the user knows.
    if (status != FT_OK)
        ReportAdapterError("FT_Open", status);
    return status;
}

FT_STATUS D2XXUnit::SetAdapterBitMode(std::uint8_t mask, std::uint8_t mode)
{
    const FT_STATUS status = driver_.FT_SetBitMode(AdapterHandle, mask, mode);
    if (status != FT_OK)
        ReportAdapterError("FT_SetBitMode ", status);
    return status;
}

FT_STATUS D2XXUnit::SetAdapterBaudRate()
{
    const FT_STATUS status = driver_.FT_SetBaudRate(AdapterHandle, AdapterBaudRate);
    if (status != FT_OK)
        ReportAdapterError("FT_SetBaudRate", status);
    return status;
}

std::uint32_t D2XXUnit::WriteSamples(std::uint32_t count)
{
    std::uint32_t written = 0;
    // The status goes into a member because the return value is already taken by the count;
    // SendSamples needs both.
    LastWriteStatus = driver_.FT_Write(AdapterHandle, stream_.SampleBuffer.data(), count, &written);
    if (LastWriteStatus != FT_OK)
        ReportAdapterError("FT_Write", LastWriteStatus);
    return written;
}

FT_STATUS D2XXUnit::CloseAdapter()
{
    const FT_STATUS status = driver_.FT_Close(AdapterHandle);
    if (status != FT_OK)
        ReportAdapterError("FT_Close", status);
    return status;
}

void D2XXUnit::ReportAdapterError(const std::string& name, FT_STATUS status)
{
    if (status == FT_OK)
        return;
    ++FailedCalls;
    reporter_.ShowError(AdapterErrorText(name, status));
}

void D2XXUnit::SendSamples()
{
    // FailedCalls runs on across streams, so only the difference counts. After a failed open the
    // libftdi1 driver rejects the stale handle in the four later calls too, which makes five
    // reports.
    const std::uint64_t failedBefore = FailedCalls;
    ++StreamsSent;
    OpenAdapter();
    SetAdapterBitMode(AllLinesOutput, FT_BITMODE_ASYNC_BITBANG);
    // SetAdapterBaudRate takes its rate from this field, so it is set first.
    AdapterBaudRate = SampleBaudRate;
    SetAdapterBaudRate();
    const std::uint32_t written = WriteSamples(stream_.SampleCount);
    // Testing the status first keeps a failed write from being reported twice. With FT_OK but 100
    // of 120 samples taken, the status becomes FT_IO_ERROR.
    if (LastWriteStatus == FT_OK && written < stream_.SampleCount) {
        LastWriteStatus = FT_IO_ERROR;
        ReportAdapterError("FT_Write", LastWriteStatus);
    }
    CloseAdapter();
    LastStreamReached = FailedCalls == failedBefore;
}

}  // namespace varnox
