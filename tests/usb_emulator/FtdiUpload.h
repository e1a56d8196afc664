// One upload made through libftdi1 the way the program makes it: find the adapters, open
// the first, asynchronous bit-bang on all eight lines, 9600 baud (which libftdi turns into
// 38400 in bit-bang mode), write, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ftdi.h>

namespace varnox::test {

inline std::vector<std::uint8_t> UploadPattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

// Returns what each libftdi1 call gave, e.g. "find=1 open=0 bitmode=0 baud=0 write=317
// close=0". Stops after a find or open that failed; after a successful open it goes on
// whatever fails, as the program does. chunkSize 0 keeps libftdi's default.
inline std::string RunUpload(std::size_t bytes, unsigned chunkSize = 0)
{
    ftdi_context* ftdi = ftdi_new();
    if (ftdi == nullptr)
        return "ftdi_new failed";
    std::string out;
    const auto note = [&out](const char* step, int rc) {
        if (!out.empty())
            out += ' ';
        out += step;
        out += '=';
        out += std::to_string(rc);
    };
    ftdi_device_list* devices = nullptr;
    const int found = ftdi_usb_find_all(ftdi, &devices, 0, 0);
    note("find", found);
    if (found > 0) {
        const int opened = ftdi_usb_open_dev(ftdi, devices->dev);
        note("open", opened);
        if (opened == 0) {
            if (chunkSize != 0)
                ftdi_write_data_set_chunksize(ftdi, chunkSize);
            note("bitmode", ftdi_set_bitmode(ftdi, 0xFF, BITMODE_BITBANG));
            note("baud", ftdi_set_baudrate(ftdi, 9600));
            const std::vector<std::uint8_t> data = UploadPattern(bytes);
            note("write", ftdi_write_data(ftdi, data.data(), static_cast<int>(data.size())));
            note("close", ftdi_usb_close(ftdi));
        }
    }
    ftdi_list_free(&devices);
    ftdi_free(ftdi);
    return out;
}

}  // namespace varnox::test
