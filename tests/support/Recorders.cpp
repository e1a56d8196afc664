/*
 * Records driver calls, error reports and pauses in the order they are made, and answers the
 * driver calls with statuses scripted beforehand. A driver call is appended to `calls` and, when a
 * timeline was given, adds a short text there; its status comes from Next, which drains that
 * function's queue before it falls back to the standing status. FT_Open also keeps the handle it
 * gave out, and refuses another open until FT_Close succeeds on that handle. Passing one timeline
 * to the driver, the reporter and the pause puts their entries in a single order.
 */
#include "tests/support/Recorders.h"

#include <algorithm>

#include <cstdio>

namespace varnox::test {

void RecordingDriver::QueueStatus(const std::string& function, FT_STATUS status, int times)
{
    for (int i = 0; i < times; ++i)
        queued_[function].push_back(status);
}

void RecordingDriver::SetStatus(const std::string& function, FT_STATUS status)
{
    standing_[function] = status;
}

FT_STATUS RecordingDriver::Next(const std::string& function)
{
    // Indexing creates an empty queue for a function that was never scripted, so the test below
    // covers that case too. With two errors queued for FT_Write, two writes fail and the third
    // gets the standing status.
    auto& queue = queued_[function];
    if (!queue.empty()) {
        const FT_STATUS status = queue.front();
        queue.pop_front();
        return status;
    }
    const auto it = standing_.find(function);
    return it == standing_.end() ? FT_OK : it->second;
}

void RecordingDriver::Note(const std::string& entry)
{
    if (timeline_ != nullptr)
        timeline_->entries.push_back(entry);
}

std::vector<std::vector<std::uint8_t>> RecordingDriver::Writes() const
{
    std::vector<std::vector<std::uint8_t>> writes;
    for (const Call& call : calls)
        if (call.function == "FT_Write")
            writes.push_back(call.data);
    return writes;
}

std::vector<std::string> RecordingDriver::Functions() const
{
    std::vector<std::string> names;
    for (const Call& call : calls)
        names.push_back(call.function);
    return names;
}

FT_STATUS RecordingDriver::FT_Open(int deviceIndex, FT_HANDLE* handle)
{
    // Taken before the claim is checked, so a refused open still uses up a queued status.
    FT_STATUS status = Next("FT_Open");
    // A real adapter that is still claimed refuses a second open.
    if (status == FT_OK && openHandle_ != 0)
        status = FT_DEVICE_NOT_OPENED;
    // Counting up before use makes the first handle 1, which leaves 0 to mean none.
    if (status == FT_OK)
        *handle = openHandle_ = ++lastHandle_;
    // The caller's variable is read only on success; after a failure it may never have been set.
    calls.push_back({"FT_Open", status == FT_OK ? *handle : 0,
                     static_cast<std::uint32_t>(deviceIndex), 0, {}, {}});
    Note("open");
    return status;
}

FT_STATUS RecordingDriver::FT_OpenEx(const std::string& serialNumber, FT_HANDLE* handle)
{
    const FT_STATUS status = Next("FT_OpenEx");
    if (status == FT_OK)
        *handle = ++lastHandle_;
    calls.push_back({"FT_OpenEx", status == FT_OK ? *handle : 0, 0, 0, {}, serialNumber});
    Note("open " + serialNumber);
    return status;
}

FT_STATUS RecordingDriver::FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode)
{
    calls.push_back({"FT_SetBitMode", handle, mask, mode, {}, {}});
    char text[32];
    std::snprintf(text, sizeof text, "bitmode %02X %u", mask, mode);
    Note(text);
    return Next("FT_SetBitMode");
}

FT_STATUS RecordingDriver::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate)
{
    calls.push_back({"FT_SetBaudRate", handle, baudRate, 0, {}, {}});
    Note("baud " + std::to_string(baudRate));
    return Next("FT_SetBaudRate");
}

FT_STATUS RecordingDriver::FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                                    std::uint32_t* written)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The bytes are copied because the buffer belongs to the caller and may be gone when they are
    // looked at.
    calls.push_back({"FT_Write", handle, bytesToWrite, 0, {bytes, bytes + bytesToWrite}, {}});
    Note("write " + std::to_string(bytesToWrite));
    // Runs after the call is recorded but before its status is drawn, so the hook can still queue
    // a status for this very write.
    if (onWrite)
        onWrite();
    // A failed write reports 0 bytes. A successful one reports the smaller of writeTakes and the
    // request: 100 against 317 gives 100.
    const FT_STATUS status = Next("FT_Write");
    *written = status != FT_OK ? 0 : writeTakes ? std::min(*writeTakes, bytesToWrite) : bytesToWrite;
    return status;
}

FT_STATUS RecordingDriver::FT_Close(FT_HANDLE handle)
{
    calls.push_back({"FT_Close", handle, 0, 0, {}, {}});
    Note("close");
    const FT_STATUS status = Next("FT_Close");
    // A close that fails leaves the claim in place, so the next FT_Open is still refused.
    if (status == FT_OK && handle != 0 && handle == openHandle_)
        openHandle_ = 0;
    return status;
}

FT_STATUS RecordingDriver::ListAdapters(std::vector<AdapterInfo>* out)
{
    calls.push_back({"ListAdapters", 0, 0, 0, {}, {}});
    Note("list");
    const FT_STATUS status = Next("ListAdapters");
    *out = status == FT_OK ? adapters : std::vector<AdapterInfo>{};
    return status;
}

void RecordingReporter::ShowError(const std::string& text)
{
    reports.push_back(text);
    if (timeline_ != nullptr)
        timeline_->entries.push_back("error " + text);
    if (whileShown)
        whileShown(text);
}

void RecordingPause::Sleep(unsigned milliseconds)
{
    pauses.push_back(milliseconds);
    if (timeline_ != nullptr)
        timeline_->entries.push_back("pause " + std::to_string(milliseconds));
}

}  // namespace varnox::test
