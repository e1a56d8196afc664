// The adapter driver calls the program uses; one implementation per backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapter/FtTypes.h"

namespace varnox {

class FtDriver {
public:
    virtual ~FtDriver() = default;

    // Opens adapter number deviceIndex and stores its handle in *handle.
    virtual FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle) = 0;
    // Opens the adapter with this serial number, among those FT_Open counts, and stores
    // its handle in *handle. Never falls back to another adapter.
    virtual FT_STATUS FT_OpenEx(const std::string& serialNumber, FT_HANDLE* handle) = 0;
    virtual FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) = 0;
    virtual FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) = 0;
    // Drives the bytes onto the lines one after another; stores the count taken in *written.
    virtual FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                               std::uint32_t* written) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;

    // The adapters FT_Open counts, in device-index order; none found is not a failure.
    virtual FT_STATUS ListAdapters(std::vector<AdapterInfo>* adapters) = 0;
};

}  // namespace varnox
