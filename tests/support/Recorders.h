// Stand-ins for what touches the outside world: the adapter driver, the error box and the
// pause. Each records what it was asked; all three can share one timeline for order checks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"

namespace varnox::test {

// One ordered list of everything that happened: "open", "open VX2" (by serial number),
// "bitmode FF 1", "baud 38400", "write 317", "close", "pause 10", "error <text>".
struct Timeline {
    std::vector<std::string> entries;
};

class RecordingDriver final : public FtDriver {
public:
    struct Call {
        std::string function;  // "FT_Open", "FT_OpenEx", "FT_SetBitMode", ...
        FT_HANDLE handle = 0;  // handle passed in (for the opens: the handle given out)
        std::uint32_t arg1 = 0;  // index / mask / baud rate / byte count
        std::uint32_t arg2 = 0;  // mode
        std::vector<std::uint8_t> data;  // bytes of FT_Write
        std::string serialNumber;        // of FT_OpenEx
    };

    explicit RecordingDriver(Timeline* timeline = nullptr) : timeline_(timeline) {}

    // Every call succeeds unless told otherwise: a queued status is used by the next
    // call of that function, then the function's standing status.
    void QueueStatus(const std::string& function, FT_STATUS status, int times = 1);
    void SetStatus(const std::string& function, FT_STATUS status);

    std::vector<Call> calls;
    // The buffers of all FT_Write calls, in order.
    std::vector<std::vector<std::uint8_t>> Writes() const;
    std::vector<std::string> Functions() const;
    // When set, a successful FT_Write takes only this many bytes, as a write that timed out does.
    std::optional<std::uint32_t> writeTakes;
    // Runs inside every FT_Write, to look at the window while a stream goes out.
    std::function<void()> onWrite;
    // What ListAdapters answers (its status as set for "ListAdapters").
    std::vector<AdapterInfo> adapters;

    FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle) override;
    FT_STATUS FT_OpenEx(const std::string& serialNumber, FT_HANDLE* handle) override;
    FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                       std::uint32_t* written) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;
    FT_STATUS ListAdapters(std::vector<AdapterInfo>* adapters) override;

private:
    FT_STATUS Next(const std::string& function);
    void Note(const std::string& entry);

    Timeline* timeline_;
    std::map<std::string, std::deque<FT_STATUS>> queued_;
    std::map<std::string, FT_STATUS> standing_;
    FT_HANDLE lastHandle_ = 0;
    FT_HANDLE openHandle_ = 0;  // the adapter is claimed until this handle is closed
};

class RecordingReporter final : public ErrorReporter {
public:
    explicit RecordingReporter(Timeline* timeline = nullptr) : timeline_(timeline) {}
    void ShowError(const std::string& text) override;
    std::vector<std::string> reports;
    // Runs while the box is "open", as the user reads it: a test spins events here.
    std::function<void(const std::string&)> whileShown;

private:
    Timeline* timeline_;
};

class RecordingPause final : public Pause {
public:
    explicit RecordingPause(Timeline* timeline = nullptr) : timeline_(timeline) {}
    void Sleep(unsigned milliseconds) override;
    std::vector<unsigned> pauses;

private:
    Timeline* timeline_;
};

}  // namespace varnox::test
