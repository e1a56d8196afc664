// The adapter driver on libftdi1, for real FTDI adapters on Linux.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "adapter/FtDriver.h"

struct ftdi_context;
struct libusb_device;

namespace varnox {

class LibFtdiDriver final : public FtDriver {
public:
    LibFtdiDriver();
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle) override;
    FT_STATUS FT_OpenEx(const std::string& serialNumber, FT_HANDLE* handle) override;
    FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                       std::uint32_t* written) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;
    FT_STATUS ListAdapters(std::vector<AdapterInfo>* adapters) override;

private:
    struct ContextDeleter {
        void operator()(ftdi_context* ctx) const;
    };
    using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

    // Whether the adapter at a device index is the one to open; Unreadable when it could
    // not be opened to tell.
    enum class Verdict { Take, Skip, Unreadable };
    using Choice = std::function<Verdict(ftdi_context* ctx, libusb_device* dev, int index)>;

    ftdi_context* Lookup(FT_HANDLE handle) const;
    FT_STATUS TakeSpareContext(Context& ctx);
    // Opens the first adapter of the list that `choose` takes.
    FT_STATUS OpenChosen(FT_HANDLE* handle, const Choice& choose);

    // Handles are serial numbers, never reused, so a stale one can only miss.
    std::map<FT_HANDLE, Context> open_;
    FT_HANDLE lastHandle_ = 0;
    // A closed context is kept for the next open, which spares a libusb start-up per stream.
    Context spare_;
};

}  // namespace varnox
