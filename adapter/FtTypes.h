// Handle and status types of the adapter driver layer, with the status codes the program knows.
#pragma once

#include <cstdint>
#include <string>

namespace varnox {

// Opaque adapter handle. 0 is never a handle of an open adapter.
using FT_HANDLE = std::uintptr_t;
using FT_STATUS = std::uint32_t;

// 0 is success; 1 to 17 are the failures that have a text of their own.
enum FtStatusCode : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

// One adapter as a listing shows it, to tell adapters apart and pick one by serial number.
struct AdapterInfo {
    int index = 0;             // the device index FT_Open takes for it
    bool stringsRead = false;  // false: the adapter could not be opened to read them
    std::string serialNumber;  // empty when it has none or it could not be read
    std::string description;   // the product text the adapter reports
    int bus = 0;               // USB bus number
    std::string portPath;      // port numbers from the root hub down, "2" or "1.4"
    bool operator==(const AdapterInfo&) const = default;
};

// Bit modes passed to FT_SetBitMode.
constexpr std::uint8_t FT_BITMODE_ASYNC_BITBANG = 0x01;

}  // namespace varnox
