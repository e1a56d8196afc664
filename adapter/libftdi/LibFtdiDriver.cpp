#include "adapter/libftdi/LibFtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <array>

namespace varnox {

namespace {

// How libftdi1's failures map onto our statuses. libftdi1 reports negative codes
// per function; the meanings below are from its documentation.
//
//   call                     libftdi1 result                        status
//   ftdi_init                -3 libusb_init failed (no USB at all)  2 device not found
//   ftdi_init                -1, -2 out of memory                   5 insufficient resources
//   ftdi_usb_find_all        0 adapters found                       2 device not found
//   ftdi_usb_find_all        -3 out of memory                       5 insufficient resources
//   ftdi_usb_find_all        other < 0 (device list, descriptor)    4 general IO error
//   ftdi_usb_open_dev        -4 libusb_open failed (permissions),   3 device not opened
//                            -5 claim failed (held by a driver or
//                               another program), -3 configuration
//   ftdi_usb_open_dev        other < 0 (reset, baud rate, ...)      4 general IO error
//   ftdi_set_bitmode         < 0 control transfer failed            4 general IO error
//   ftdi_set_baudrate        -1 rate not reachable                  7 invalid baud rate
//   ftdi_set_baudrate        other < 0 control transfer failed      4 general IO error
//   ftdi_write_data          < 0 bulk transfer failed               4 general IO error
//   ftdi_usb_close           < 0 release or close failed            4 general IO error
//   any call                 zero, closed or unknown handle         1 invalid handle
//
// FT_OpenEx reads the serial number of each adapter in turn (ftdi_usb_get_strings2 opens
// the adapter for that and closes it again, without claiming it or detaching a kernel
// driver) until one matches. No match gives 2 device not found, or 3 device not opened
// when an adapter could not be opened to read it: that one may be the receiver's.
FT_STATUS FromOpenDev(int rc)
{
    switch (rc) {
    case 0: return FT_OK;
    case -3:
    case -4:
    case -5: return FT_DEVICE_NOT_OPENED;
    default: return FT_IO_ERROR;
    }
}

FT_STATUS FromFindAll(int rc)
{
    if (rc > 0) return FT_OK;
    if (rc == 0) return FT_DEVICE_NOT_FOUND;
    if (rc == -3) return FT_INSUFFICIENT_RESOURCES;
    return FT_IO_ERROR;
}

// Serial numbers and product texts of FTDI adapters fit well within this.
constexpr int StringSize = 128;

// ftdi_usb_get_strings2 reports a failed open as -4; the texts it read before a later
// failure are in the buffers.
constexpr int StringsNotOpened = -4;

std::string PortPath(libusb_device* dev)
{
    // USB 3 allows at most seven tiers of ports below the root hub.
    std::array<std::uint8_t, 7> ports{};
    const int depth = libusb_get_port_numbers(dev, ports.data(), static_cast<int>(ports.size()));
    std::string path;
    for (int i = 0; i < depth; ++i) {
        if (i > 0)
            path += '.';
        path += std::to_string(ports[static_cast<std::size_t>(i)]);
    }
    return path;
}

}  // namespace

void LibFtdiDriver::ContextDeleter::operator()(ftdi_context* ctx) const
{
    ftdi_deinit(ctx);  // closes the device too if it is still open
    delete ctx;
}

LibFtdiDriver::LibFtdiDriver() = default;
LibFtdiDriver::~LibFtdiDriver() = default;

ftdi_context* LibFtdiDriver::Lookup(FT_HANDLE handle) const
{
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second.get();
}

FT_STATUS LibFtdiDriver::TakeSpareContext(Context& ctx)
{
    if (spare_) {
        ctx = std::move(spare_);
        return FT_OK;
    }
    // ftdi_init leaves the kernel's serial driver to be detached at open
    // (AUTO_DETACH_SIO_MODULE), the usual way for libftdi1 programs.
    auto* raw = new ftdi_context{};
    const int rc = ftdi_init(raw);
    if (rc < 0) {
        ftdi_deinit(raw);
        delete raw;
        // -3: libusb could not start, so there is no USB to find an adapter on.
        return rc == -3 ? FT_DEVICE_NOT_FOUND : FT_INSUFFICIENT_RESOURCES;
    }
    ctx.reset(raw);
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_Open(int deviceIndex, FT_HANDLE* handle)
{
    if (handle == nullptr || deviceIndex < 0)
        return FT_INVALID_PARAMETER;
    return OpenChosen(handle, [deviceIndex](ftdi_context*, libusb_device*, int index) {
        return index == deviceIndex ? Verdict::Take : Verdict::Skip;
    });
}

FT_STATUS LibFtdiDriver::FT_OpenEx(const std::string& serialNumber, FT_HANDLE* handle)
{
    if (handle == nullptr || serialNumber.empty())
        return FT_INVALID_PARAMETER;
    return OpenChosen(handle, [&serialNumber](ftdi_context* ctx, libusb_device* dev, int) {
        char serial[StringSize] = "";
        const int rc = ftdi_usb_get_strings2(ctx, dev, nullptr, 0, nullptr, 0, serial, sizeof serial);
        if (rc == StringsNotOpened)
            return Verdict::Unreadable;
        return rc == 0 && serialNumber == serial ? Verdict::Take : Verdict::Skip;
    });
}

FT_STATUS LibFtdiDriver::OpenChosen(FT_HANDLE* handle, const Choice& choose)
{
    Context ctx;
    if (const FT_STATUS started = TakeSpareContext(ctx); started != FT_OK)
        return started;

    // Device index n is the n-th adapter among the vendor's standard product IDs
    // (vendor 0 and product 0 ask libftdi1 for exactly that list).
    ftdi_device_list* devices = nullptr;
    const int found = ftdi_usb_find_all(ctx.get(), &devices, 0, 0);
    FT_STATUS status = FromFindAll(found);
    libusb_device* chosen = nullptr;
    if (status == FT_OK) {
        status = FT_DEVICE_NOT_FOUND;
        int index = 0;
        for (const ftdi_device_list* entry = devices; entry != nullptr && chosen == nullptr;
             entry = entry->next, ++index) {
            const Verdict verdict = choose(ctx.get(), entry->dev, index);
            if (verdict == Verdict::Take)
                chosen = entry->dev;
            else if (verdict == Verdict::Unreadable)
                status = FT_DEVICE_NOT_OPENED;
        }
    }
    if (chosen != nullptr) {
        // A reused context still remembers the bit-bang mode of its last adapter, which
        // would skew the 9600 baud that the open itself sets.
        ctx->bitbang_enabled = 0;
        status = FromOpenDev(ftdi_usb_open_dev(ctx.get(), chosen));
    }
    ftdi_list_free(&devices);

    if (status != FT_OK) {
        spare_ = std::move(ctx);
        return status;
    }
    *handle = ++lastHandle_;
    open_.emplace(*handle, std::move(ctx));
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode)
{
    ftdi_context* ctx = Lookup(handle);
    if (ctx == nullptr)
        return FT_INVALID_HANDLE;
    // Our mode numbers are the chip's own, which libftdi1 passes through unchanged
    // (1 = asynchronous bit-bang).
    return ftdi_set_bitmode(ctx, mask, mode) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibFtdiDriver::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate)
{
    ftdi_context* ctx = Lookup(handle);
    if (ctx == nullptr)
        return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > 3000000)
        return FT_INVALID_BAUD_RATE;
    // In bit-bang mode libftdi1 multiplies the rate by four before it works out the
    // divisor; the chip's own driver does not. Divide first so that 38400 gives the
    // chip the same divisor as there: 3 MHz / 38400 = 78.125.
    int rate = static_cast<int>(baudRate);
    if (ctx->bitbang_enabled)
        rate = (rate + 2) / 4;
    const int rc = ftdi_set_baudrate(ctx, rate);
    if (rc == -1)
        return FT_INVALID_BAUD_RATE;
    return rc < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibFtdiDriver::FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t bytesToWrite,
                                  std::uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    ftdi_context* ctx = Lookup(handle);
    if (ctx == nullptr)
        return FT_INVALID_HANDLE;
    if (buffer == nullptr && bytesToWrite > 0)
        return FT_INVALID_PARAMETER;
    if (bytesToWrite == 0)
        return FT_OK;
    const int rc = ftdi_write_data(ctx, static_cast<const unsigned char*>(buffer),
                                   static_cast<int>(bytesToWrite));
    if (rc < 0)
        return FT_IO_ERROR;
    if (written != nullptr)
        *written = static_cast<std::uint32_t>(rc);
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_Close(FT_HANDLE handle)
{
    const auto it = open_.find(handle);
    if (it == open_.end())
        return FT_INVALID_HANDLE;
    Context ctx = std::move(it->second);
    open_.erase(it);
    const int rc = ftdi_usb_close(ctx.get());
    spare_ = std::move(ctx);
    return rc < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibFtdiDriver::ListAdapters(std::vector<AdapterInfo>* adapters)
{
    if (adapters == nullptr)
        return FT_INVALID_PARAMETER;
    adapters->clear();
    Context ctx;
    if (const FT_STATUS started = TakeSpareContext(ctx); started != FT_OK)
        return started == FT_DEVICE_NOT_FOUND ? FT_OK : started;  // no USB, so no adapters

    ftdi_device_list* devices = nullptr;
    const int found = ftdi_usb_find_all(ctx.get(), &devices, 0, 0);
    int index = 0;
    for (const ftdi_device_list* entry = devices; found > 0 && entry != nullptr;
         entry = entry->next, ++index) {
        AdapterInfo info;
        info.index = index;
        char description[StringSize] = "";
        char serial[StringSize] = "";
        const int rc = ftdi_usb_get_strings2(ctx.get(), entry->dev, nullptr, 0, description,
                                             sizeof description, serial, sizeof serial);
        info.stringsRead = rc != StringsNotOpened;
        info.description = description;
        info.serialNumber = serial;
        info.bus = libusb_get_bus_number(entry->dev);
        info.portPath = PortPath(entry->dev);
        adapters->push_back(std::move(info));
    }
    ftdi_list_free(&devices);
    spare_ = std::move(ctx);
    return found == 0 ? FT_OK : FromFindAll(found);
}

}  // namespace varnox
