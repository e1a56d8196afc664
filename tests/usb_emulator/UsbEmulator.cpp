// The libusb-1.0 API over one emulated FTDI adapter. See UsbEmulator.h for what it
// emulates and how it is configured.
//
// Every function that libusb 1.0.26 exports is defined here, so a program or library that
// binds to this file instead of libusb never gets into the real one.

#include "UsbEmulator.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>

using varnox::test::UsbEvent;
using varnox::test::UsbEventKind;
using varnox::test::UsbFault;

namespace {

constexpr std::uint16_t VendorId = 0x0403;
// ftdi_usb_find_all with vendor and product 0 searches libftdi's default pairs, and 0403:6001 is
// one of them.
constexpr std::uint16_t ProductId = 0x6001;
// libftdi tells the chip types apart by this number; 0x0600 makes it treat the adapter as an
// FT232R.
constexpr std::uint16_t BcdDevice = 0x0600;
constexpr std::uint8_t BulkOut = 0x02;
// Bit 7 of an endpoint address gives the direction: 0x81 is endpoint 1 towards the host, 0x02 is
// endpoint 2 away from it. Bulk tests that bit before it looks at the number.
constexpr std::uint8_t BulkIn = 0x81;
constexpr std::uint16_t MaxPacket = 64;
constexpr std::uint8_t ConfigurationValue = 1;
// Adapter n (from 0) hangs on port PortNumber + n of bus BusNumber, at address
// DeviceAddress + n.
constexpr std::uint8_t BusNumber = 1;
constexpr std::uint8_t PortNumber = 2;
constexpr std::uint8_t DeviceAddress = 5;

// String descriptor indexes; the serial number is each adapter's own.
constexpr std::uint8_t ManufacturerString = 1;
constexpr std::uint8_t ProductString = 2;
constexpr std::uint8_t SerialString = 3;
constexpr const char* Manufacturer = "FTDI";
constexpr const char* Product = "FT232R USB UART";
constexpr const char* FirstSerial = "VXEMU001";

// The two status bytes the chip puts in front of every IN packet: modem status (low
// nibble always 1) and line status (transmitter empty).
constexpr std::uint8_t ModemStatus[2] = {0x01, 0x60};

// FTDI vendor requests the adapter answers or remembers.
constexpr std::uint8_t SioPollModemStatus = 0x05;
constexpr std::uint8_t SioSetLatencyTimer = 0x09;
constexpr std::uint8_t SioGetLatencyTimer = 0x0A;
constexpr std::uint8_t SioSetBitMode = 0x0B;
constexpr std::uint8_t SioReadPins = 0x0C;
constexpr std::uint8_t SioReadEeprom = 0x90;

// Longest that an event-handling call waits when it has nothing to do.
constexpr std::chrono::milliseconds MaxIdleWait{20};

// A submitted transfer waiting for an event-handling call. The transfer still belongs to the
// program. A cancelled one stays in the queue, so its callback is still run, in its turn, with the
// cancelled status.
struct PendingTransfer {
    libusb_transfer* transfer;
    bool cancelled;
};

}  // namespace

// Created by libusb_init, or the default context inside State that a null pointer selects. The
// queue is served first in, first out, and both members are used under State's mutex.
struct libusb_context {
    std::deque<PendingTransfer> pending;
    // The adapters as this context sees them while plugged in, in device-index order; the
    // context holds a reference to each.
    std::vector<libusb_device*> devices;
};

// Counted by reference: one for the context's list, one for each entry in a list given to the
// program and one for each open handle. The generation is fixed at creation, so an object made
// before an unplug never becomes current again.
struct libusb_device {
    libusb_context* ctx;
    unsigned generation;  // the adapters' plug-in this object stands for
    int refs;
    std::size_t index;    // the adapter's place in the device list
    std::string serial;
};

// Keeps the generation it was opened in, which Dead compares with the current one. Control
// requests are counted per handle, so a control fault starts counting anew with each open.
struct libusb_device_handle {
    libusb_device* dev;
    unsigned generation;
    unsigned controlRequests = 0;
};

namespace {

// Ends the process with SIGABRT and one line on standard error, so a mistyped setting cannot pass
// for a run without faults.
[[noreturn]] void Die(const std::string& why)
{
    std::fprintf(stderr, "varnox usb emulator: %s\n", why.c_str());
    std::abort();
}

// The monotonic clock does not jump when the time of day is set, so stamps keep their order. The
// seconds are widened first to multiply in 64 bits: 2 s and 5 ns give 2000000005.
std::uint64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// What one emulated adapter remembers between requests.
struct Adapter {
    explicit Adapter(std::string serialNumber) : serial(std::move(serialNumber)) {}
    std::string serial;
    // The handle that holds interface 0, or null. It is compared by address and not owned; closing
    // that handle or unplugging the adapters clears it.
    libusb_device_handle* claimant = nullptr;
    int configuration = ConfigurationValue;
    std::uint8_t latency = 16;
    // A 1 bit marks a line as output. At 0 all lines are inputs, so the pins read 0xFF until a bit
    // mode is set.
    std::uint8_t bitMask = 0;
    std::uint8_t lastByte = 0xFF;
};

std::vector<Adapter> AdaptersWith(const std::vector<std::string>& serials)
{
    return {serials.begin(), serials.end()};
}

// Everything the emulator knows, behind one mutex. The member functions do not lock: their callers
// do, and as the mutex is not recursive, none of them may call back into a libusb function that
// locks. The methods that end in Die stop the process with the lock held.
struct State {
    std::mutex mutex;

    // What applies when no control file exists; `fault` can differ from it while one does.
    UsbFault baseFault;  // from the environment or SetFault
    UsbFault fault;      // in effect
    std::string controlPath;
    std::string logPath;
    int logFd = -1;
    std::vector<UsbEvent> events;

    unsigned bulkWrites = 0;  // since the fault came into effect
    // Bumped whenever the adapters go away or change; handles and devices of an older
    // generation are dead.
    unsigned generation = 1;
    // Set when an unplug fault strikes, and kept until Apply puts a fault into effect. Meanwhile
    // searches find nothing, even though the adapters are still in the list.
    bool unplugged = false;
    std::size_t openHandles = 0;
    std::vector<Adapter> adapters = AdaptersWith({FirstSerial});

    libusb_context defaultContext;
    int defaultContextUsers = 0;

    // Runs once, on the first call that needs the state, so later changes to the environment have
    // no effect. The members are set directly, without Apply or SetAdapters, since no device or
    // handle can exist yet; an absent adapter is handled by Present.
    State()
    {
        if (const char* log = std::getenv("VARNOX_USBEMU_LOG"); log != nullptr && *log != '\0')
            OpenLog(log);
        if (const char* text = std::getenv("VARNOX_USBEMU_FAULT"); text != nullptr) {
            const auto parsed = UsbFault::Parse(text);
            if (!parsed)
                Die(std::string("VARNOX_USBEMU_FAULT: unknown fault '") + text + "'");
            baseFault = *parsed;
        }
        if (const char* control = std::getenv("VARNOX_USBEMU_CONTROL"); control != nullptr)
            controlPath = control;
        if (const char* text = std::getenv("VARNOX_USBEMU_SERIALS"); text != nullptr) {
            const auto serials = varnox::test::ParseSerials(text);
            if (!serials)
                Die(std::string("VARNOX_USBEMU_SERIALS: not a list of serial numbers '") + text + "'");
            adapters = AdaptersWith(*serials);
        }
        fault = baseFault;
    }

    // Same serial numbers: the adapters stay plugged in and only forget their settings.
    // Others: the old adapters are unplugged and the new ones plugged in.
    void SetAdapters(const std::vector<std::string>& serials)
    {
        // The lists count as the same only with equal serial numbers in equal order. Claims are
        // then carried over, so an open handle keeps its interface while latency, bit mask and
        // last byte return to their defaults. Otherwise Unplug moves the generation on, which
        // makes existing handles dead before their index could be used on the new list.
        std::vector<Adapter> fresh = AdaptersWith(serials);
        const bool same = std::equal(adapters.begin(), adapters.end(), fresh.begin(), fresh.end(),
                                     [](const Adapter& a, const Adapter& b) { return a.serial == b.serial; });
        if (same)
            for (std::size_t i = 0; i < fresh.size(); ++i)
                fresh[i].claimant = adapters[i].claimant;
        else
            Unplug();
        adapters = std::move(fresh);
    }

    // The index is valid only for a device of the current generation. With two adapters replaced
    // by one, an old index 1 would lie past the end, so callers test Dead or the generation first.
    Adapter& Of(const libusb_device* dev) { return adapters[dev->index]; }
    Adapter& Of(const libusb_device_handle* h) { return Of(h->dev); }

    void OpenLog(const std::string& path)
    {
        // Any earlier log is closed first, so an empty path just turns logging off. The file is
        // opened for appending, which keeps what earlier runs wrote to it.
        if (logFd >= 0)
            ::close(logFd);
        logFd = -1;
        logPath = path;
        if (path.empty())
            return;
        logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0)
            Die("cannot open log file " + path + ": " + std::strerror(errno));
    }

    void Record(UsbEvent&& e)
    {
        // Keeps the event in memory and, with a log open, writes its line straight to the file.
        // Nothing is buffered in the process, so the log is complete up to the last event even if
        // the program aborts.
        if (logFd >= 0) {
            const std::string line = varnox::test::FormatUsbEvent(e) + '\n';
            const char* p = line.data();
            std::size_t left = line.size();
            // write may take part of a line: if 60 of 100 bytes went out, the next round sends the
            // remaining 40 from where it stopped. An interrupted call is simply repeated.
            while (left > 0) {
                const ssize_t n = ::write(logFd, p, left);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    Die("cannot write log file " + logPath);
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        events.push_back(std::move(e));
    }

    // Puts a fault into effect from a fresh start: the write count goes back to 0 and an adapter
    // that an unplug fault removed is there again. Handles from before that unplug stay dead,
    // because the generation had already moved on.
    void Apply(const UsbFault& next)
    {
        fault = next;
        bulkWrites = 0;
        unplugged = false;
        if (next.kind == UsbFault::Kind::Absent)
            Unplug();
    }

    void Unplug()
    {
        // Moving the generation on is what kills existing devices and handles. The `unplugged`
        // flag is left alone: replaced adapters can be found again at once, while Bulk sets the
        // flag itself to keep them away.
        ++generation;
        for (Adapter& a : adapters)
            a.claimant = nullptr;
    }

    // Takes the control file's fault if it changed; called where a program looks for or
    // opens the adapter.
    void Refresh()
    {
        if (controlPath.empty())
            return;
        // Starting from the base fault means that deleting the control file brings that fault
        // back.
        UsbFault next = baseFault;
        std::ifstream in(controlPath);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const auto parsed = UsbFault::Parse(text);
            if (!parsed)
                Die("control file " + controlPath + ": unknown fault '" + text + "'");
            next = *parsed;
        }
        // An unchanged fault is not applied again. With "unplug-from:1" still in the file after it
        // has struck, the adapter stays gone; applying it on each search would plug it back in and
        // reset the count.
        if (next != fault)
            Apply(next);
    }

    bool Dead(const libusb_device_handle* h) const
    {
        // The generation catches handles from before a replacement or an absence, when the flag is
        // not set.
        return unplugged || h->generation != generation;
    }

    bool Present() const { return fault.kind != UsbFault::Kind::Absent && !unplugged; }

    libusb_context* Ctx(libusb_context* ctx) { return ctx != nullptr ? ctx : &defaultContext; }

    void Unref(libusb_device* dev)
    {
        // Deletes the device with its last reference. The slot in its context's list is set to
        // null first, so no pointer to freed memory stays there; libusb_get_device_list takes a
        // null slot as a sign to rebuild the list.
        if (--dev->refs == 0) {
            for (libusb_device*& held : dev->ctx->devices)
                if (held == dev)
                    held = nullptr;
            delete dev;
        }
    }

    void DropContextDevices(libusb_context* ctx)
    {
        // The list is emptied by the swap before any reference is dropped, so Unref, which
        // searches that same list, never works on the vector being walked here. Devices the
        // program still references survive this.
        std::vector<libusb_device*> held;
        held.swap(ctx->devices);
        for (libusb_device* dev : held)
            if (dev != nullptr)
                Unref(dev);
    }

    // Carries out one control request and logs it, whether it succeeds or not. Returns the data
    // length or a negative libusb error, as libusb_control_transfer does.
    int Control(libusb_device_handle* h, std::uint8_t requestType, std::uint8_t request,
                std::uint16_t value, std::uint16_t index, unsigned char* data,
                std::uint16_t length)
    {
        UsbEvent e;
        e.ns = NowNs();
        e.kind = UsbEventKind::Control;
        e.requestType = requestType;
        e.request = request;
        e.value = value;
        e.index = index;
        e.length = length;
        // Counted before the outcome is decided, so failed requests count too. With a fault from
        // 3, requests 1 and 2 on a handle are answered and the third and later ones fail.
        ++h->controlRequests;
        int rc = length;
        // The order sets which error wins: a bad argument, then a dead handle, then the fault.
        // Answer is reached only by a live handle, which Of needs.
        if (data == nullptr && length > 0)
            rc = LIBUSB_ERROR_INVALID_PARAM;
        else if (Dead(h))
            rc = LIBUSB_ERROR_NO_DEVICE;
        else if (fault.kind == UsbFault::Kind::ControlFailFrom && h->controlRequests >= fault.from)
            rc = LIBUSB_ERROR_IO;
        else
            Answer(Of(h), requestType, request, value, data, length);
        // The log shows 0 for success rather than the byte count, which goes to the caller alone.
        e.result = rc < 0 ? rc : 0;
        Record(std::move(e));
        return rc;
    }

    static void Answer(Adapter& a, std::uint8_t requestType, std::uint8_t request,
                       std::uint16_t value, unsigned char* data, std::uint16_t length)
    {
        // Of the requests that send something to the device, just the latency and the bit mode
        // leave a trace. Others, such as reset and baud rate, succeed without effect, and the log
        // is where they can be seen.
        if ((requestType & LIBUSB_ENDPOINT_IN) == 0) {
            // The cast keeps the low byte. A bit mode value of 0x01FF stores the mask 0xFF; the
            // mode in the high byte is not remembered.
            if (request == SioSetLatencyTimer)
                a.latency = static_cast<std::uint8_t>(value);
            else if (request == SioSetBitMode)
                a.bitMask = static_cast<std::uint8_t>(value);
            return;
        }
        // Cleared first, so an unknown request reads as zeros, as does whatever lies behind a
        // short answer.
        std::memset(data, 0, length);
        if (length == 0)
            return;
        switch (request) {
        case SioPollModemStatus:
            std::memcpy(data, ModemStatus, std::min<std::size_t>(length, 2));
            break;
        case SioGetLatencyTimer: data[0] = a.latency; break;
        // With mask 0x0F and last byte 0xA5, the low four lines show 5 and the high four read as
        // ones, giving 0xF5.
        case SioReadPins:
            // Outputs show what was written last, inputs float high.
            data[0] = static_cast<std::uint8_t>((a.lastByte & a.bitMask) | ~a.bitMask);
            break;
        case SioReadEeprom: std::memset(data, 0xFF, length); break;  // blank
        default: break;
        }
    }

    // Serves both directions of a bulk transfer. A write goes out whole or not at all, so the
    // count reported is either `length` or 0.
    int Bulk(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
             int* transferred)
    {
        if (transferred != nullptr)
            *transferred = 0;
        if (length < 0 || (data == nullptr && length > 0))
            return LIBUSB_ERROR_INVALID_PARAM;
        // Reads are neither logged nor counted towards a fault. They deliver the two status bytes
        // alone, which libftdi strips off, so the program sees a read without data.
        if ((endpoint & LIBUSB_ENDPOINT_IN) != 0) {
            if (Dead(h))
                return LIBUSB_ERROR_NO_DEVICE;
            if (endpoint != BulkIn)
                return LIBUSB_ERROR_NOT_FOUND;
            const int n = std::min(length, 2);
            std::memcpy(data, ModemStatus, static_cast<std::size_t>(n));
            if (transferred != nullptr)
                *transferred = n;
            return 0;
        }
        UsbEvent e;
        e.ns = NowNs();
        e.kind = UsbEventKind::Bulk;
        e.endpoint = endpoint;
        // Copied before the outcome is known, so a failed write also appears in the log with its
        // bytes.
        e.data.assign(data, data + length);
        int rc = 0;
        if (Dead(h)) {
            rc = LIBUSB_ERROR_NO_DEVICE;
        } else if (endpoint != BulkOut) {
            rc = LIBUSB_ERROR_NOT_FOUND;
        } else {
            // Writes on a dead handle or to a wrong endpoint are not counted, as they never get
            // this far.
            ++bulkWrites;
            // The count starts at 1: a fault from 1 fails the first write, a fault from 2 lets one
            // through and fails those after it.
            const bool failing = fault.from != 0 && bulkWrites >= fault.from;
            if (fault.kind == UsbFault::Kind::BulkFailFrom && failing) {
                rc = LIBUSB_ERROR_IO;
            } else if (fault.kind == UsbFault::Kind::UnplugFrom && failing) {
                rc = LIBUSB_ERROR_NO_DEVICE;
                // Both are needed. The flag hides the adapter from searches until another fault is
                // applied; the new generation keeps this handle dead even after that.
                unplugged = true;
                Unplug();
            }
        }
        // The last byte of a bit-bang write is the level the lines keep, so it is what a later
        // read of the pins must show. An empty write leaves it unchanged.
        if (rc == 0) {
            if (length > 0)
                Of(h).lastByte = data[length - 1];
            if (transferred != nullptr)
                *transferred = length;
        }
        e.result = rc;
        Record(std::move(e));
        return rc;
    }

    // Carries out a submitted transfer and fills in its status.
    void Execute(const PendingTransfer& p)
    {
        libusb_transfer* t = p.transfer;
        t->actual_length = 0;
        // Settled before anything looks at dev_handle, since libusb_close marks the transfers of a
        // handle and then deletes it.
        if (p.cancelled) {
            t->status = LIBUSB_TRANSFER_CANCELLED;
            return;
        }
        // Stays in place for transfer types without a case below and ends as a transfer error.
        int rc = LIBUSB_ERROR_NOT_SUPPORTED;
        switch (t->type) {
        case LIBUSB_TRANSFER_TYPE_CONTROL: {
            constexpr int SetupSize = LIBUSB_CONTROL_SETUP_SIZE;
            if (t->length < SetupSize) {
                rc = LIBUSB_ERROR_INVALID_PARAM;
                break;
            }
            // A control transfer's buffer starts with the 8-byte setup packet: request type,
            // request, then value, index and length as 16-bit numbers, low byte first. Bytes 40 00
            // (hex) at offset 6 mean a length of 64.
            const unsigned char* s = t->buffer;
            const auto le16 = [s](int at) {
                return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8);
            };
            const std::uint16_t length = le16(6);
            // The length inside the setup packet is the program's own claim. It must fit behind
            // the 8 setup bytes, or Control would read or write past the buffer.
            if (length > t->length - SetupSize) {
                rc = LIBUSB_ERROR_INVALID_PARAM;
                break;
            }
            rc = Control(t->dev_handle, s[0], s[1], le16(2), le16(4),
                         t->buffer + SetupSize, length);
            // Counts the data alone, without the setup packet, as libusb does.
            if (rc >= 0)
                t->actual_length = rc;
            break;
        }
        case LIBUSB_TRANSFER_TYPE_BULK: {
            int done = 0;
            rc = Bulk(t->dev_handle, t->endpoint, t->buffer, t->length, &done);
            t->actual_length = done;
            break;
        }
        default: break;
        }
        // A transfer has a coarser status than the synchronous calls: a vanished device keeps a
        // code of its own, other errors all become the general one.
        if (rc >= 0)
            t->status = LIBUSB_TRANSFER_COMPLETED;
        else if (rc == LIBUSB_ERROR_NO_DEVICE)
            t->status = LIBUSB_TRANSFER_NO_DEVICE;
        else
            t->status = LIBUSB_TRANSFER_ERROR;
    }
};

// Never destroyed: a program may still call into libusb from its own static destructors.
State& TheState()
{
    // The language runs this initialisation once even if several threads arrive together.
    static State* state = new State();
    return *state;
}

using Lock = std::lock_guard<std::mutex>;

// For calls that only need the adapter to be there.
int AliveOrGone(libusb_device_handle* h)
{
    State& s = TheState();
    Lock lock(s.mutex);
    return s.Dead(h) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

// Sleeps for the time asked, but no longer than 20 ms: no limit gives 20 ms, 5 ms gives 5, a full
// second gives 20. Callers must not hold the lock, or other threads would be shut out for that
// time.
void IdleWait(const timeval* tv)
{
    auto wait = MaxIdleWait;
    if (tv != nullptr) {
        // The cast drops fractions of a millisecond, so a request for 500 microseconds does not
        // sleep at all.
        const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec));
        wait = std::min(wait, asked);
    }
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
}

// All event-handling calls end up here. Takes queued transfers one by one, carries each out under
// the lock and runs its callback without it. It returns after one pass, so a caller that waits for
// a transfer has to loop.
int HandleEvents(libusb_context* ctx, const timeval* tv, int* completed)
{
    State& s = TheState();
    libusb_context* c;
    std::size_t budget;
    {
        Lock lock(s.mutex);
        c = s.Ctx(ctx);
        budget = c->pending.size();
    }
    // Only what was pending on entry: a callback that resubmits (as libftdi's reads do
    // while no data comes) is served by the next call, as with a real event loop.
    std::size_t handled = 0;
    for (; budget > 0; --budget) {
        // Looked at before each transfer, so the pass stops as soon as a callback reports that the
        // caller's goal is reached. What is left stays queued.
        if (completed != nullptr && *completed != 0)
            break;
        libusb_transfer* t;
        {
            Lock lock(s.mutex);
            // The lock was released since the queue was measured, so another thread may have
            // emptied it.
            if (c->pending.empty())
                break;
            const PendingTransfer p = c->pending.front();
            c->pending.pop_front();
            // Carried out under the lock, while the callback below runs after it is released:
            // callbacks submit transfers again, and libusb_submit_transfer takes the same mutex.
            s.Execute(p);
            t = p.transfer;
        }
        ++handled;
        // Read ahead of the callback, which may free the transfer itself when the flag is not set.
        const bool freeIt = (t->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
        if (t->callback != nullptr)
            t->callback(t);
        if (freeIt)
            libusb_free_transfer(t);
    }
    // Sleeping only when nothing was done keeps a polling program from spinning without slowing
    // down one whose transfers complete.
    if (handled == 0 && (completed == nullptr || *completed == 0))
        IdleWait(tv);
    return 0;
}

// Builds the single configuration: one interface with one setting and two bulk endpoints. Each
// call makes a fresh block, which the program returns through libusb_free_config_descriptor.
// Returns null when memory runs out.
libusb_config_descriptor* NewConfigDescriptor()
{
    // One block, the configuration first, so that free_config_descriptor frees it whole.
    struct Block {
        libusb_config_descriptor config;
        libusb_interface interface;
        libusb_interface_descriptor altsetting;
        libusb_endpoint_descriptor endpoints[2];
    };
    // Zeroed memory leaves the fields not set below, such as the extra descriptors, empty.
    auto* b = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    if (b == nullptr)
        return nullptr;
    for (int i = 0; i < 2; ++i) {
        libusb_endpoint_descriptor& ep = b->endpoints[i];
        ep.bLength = LIBUSB_DT_ENDPOINT_SIZE;
        ep.bDescriptorType = LIBUSB_DT_ENDPOINT;
        ep.bEndpointAddress = i == 0 ? BulkIn : BulkOut;
        ep.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        // libftdi takes its packet size from here, and needs it to find the status bytes at the
        // head of each packet it reads.
        ep.wMaxPacketSize = MaxPacket;
    }
    libusb_interface_descriptor& alt = b->altsetting;
    alt.bLength = LIBUSB_DT_INTERFACE_SIZE;
    alt.bDescriptorType = LIBUSB_DT_INTERFACE;
    alt.bNumEndpoints = 2;
    alt.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    alt.bInterfaceSubClass = 0xFF;
    alt.bInterfaceProtocol = 0xFF;
    alt.iInterface = 2;
    alt.endpoint = b->endpoints;
    b->interface.altsetting = &b->altsetting;
    b->interface.num_altsetting = 1;
    libusb_config_descriptor& cfg = b->config;
    cfg.bLength = LIBUSB_DT_CONFIG_SIZE;
    cfg.bDescriptorType = LIBUSB_DT_CONFIG;
    // 9 for the configuration, 9 for the interface and 2 * 7 for the endpoints make 32 bytes.
    cfg.wTotalLength =
        LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE;
    cfg.bNumInterfaces = 1;
    cfg.bConfigurationValue = ConfigurationValue;
    cfg.bmAttributes = 0xA0;  // bus powered, remote wake-up
    cfg.MaxPower = 45;        // 90 mA
    cfg.interface = &b->interface;
    // As the first member, `config` has the address of the whole block, so freeing this pointer
    // frees the interface and the endpoints with it.
    return &b->config;
}

}  // namespace

// ---- The C++ interface ----

namespace varnox::test {

// Turns a setting or the content of a control file into a fault. Blank text is a valid way to say
// no fault; an empty optional means the text is not understood, which the environment and control
// file paths treat as fatal.
std::optional<UsbFault> UsbFault::Parse(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return UsbFault{};
    // Trimming lets a control file end in a newline: "none\n" is read as "none".
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);

    static constexpr std::pair<std::string_view, Kind> Plain[] = {
        {"none", Kind::None}, {"absent", Kind::Absent}, {"open-denied", Kind::OpenDenied},
        {"busy", Kind::Busy}};
    for (const auto& [name, kind] : Plain)
        if (text == name)
            return UsbFault{kind, 0};
    // Short for a fault from the third request on. libftdi spends two control requests on opening,
    // so the open succeeds and the program's own settings fail. The comparison is exact, so
    // "control-fail-from:" goes on to the table below.
    if (text == "control-fail")
        return UsbFault{Kind::ControlFailFrom, 3};

    static constexpr std::pair<std::string_view, Kind> Counted[] = {
        {"control-fail-from:", Kind::ControlFailFrom},
        {"bulk-fail-from:", Kind::BulkFailFrom},
        {"unplug-from:", Kind::UnplugFrom}};
    for (const auto& [prefix, kind] : Counted) {
        if (!text.starts_with(prefix))
            continue;
        const std::string_view digits = text.substr(prefix.size());
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The whole rest must be a number from 1 up. "3x" stops short of the end, a number too
        // large for unsigned sets ec, and 0 is refused because counting starts at 1.
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || n == 0)
            return std::nullopt;
        return UsbFault{kind, n};
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ParseSerials(std::string_view text)
{
    // Splits at commas and trims each piece: "A, B" gives A and B. A single bad piece rejects the
    // whole list, and so does a comma at the end, because the piece after it is empty.
    std::vector<std::string> serials;
    std::size_t from = 0;
    for (;;) {
        // When no comma is left, the search result is cut down to the text's size, which also
        // marks the last piece further down.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view serial = text.substr(from, comma - from);
        const auto first = serial.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return std::nullopt;
        serial = serial.substr(first, serial.find_last_not_of(" \t\r\n") - first + 1);
        // What fits a string descriptor and one field of a log line.
        if (serial.size() > MaxSerialLength || serial.front() == '-' ||
            std::any_of(serial.begin(), serial.end(), [](char c) { return c <= ' ' || c > '~'; }))
            return std::nullopt;
        serials.emplace_back(serial);
        if (comma == text.size())
            return serials;
        from = comma + 1;
    }
}

// Gives text that Parse turns back into an equal fault. The short form is not restored:
// "control-fail" comes back as "control-fail-from:3".
std::string UsbFault::ToString() const
{
    switch (kind) {
    case Kind::None: return "none";
    case Kind::Absent: return "absent";
    case Kind::OpenDenied: return "open-denied";
    case Kind::Busy: return "busy";
    case Kind::ControlFailFrom: return "control-fail-from:" + std::to_string(from);
    case Kind::BulkFailFrom: return "bulk-fail-from:" + std::to_string(from);
    case Kind::UnplugFrom: return "unplug-from:" + std::to_string(from);
    }
    return "?";
}

namespace UsbEmulator {

// Brings back the defaults rather than the environment's settings. Open handles are not closed and
// their count is not cleared, so a handle left open still shows in OpenHandleCount afterwards.
void Reset()
{
    State& s = TheState();
    Lock lock(s.mutex);
    s.baseFault = UsbFault{};
    s.Apply(s.baseFault);
    s.controlPath.clear();
    s.OpenLog("");
    s.events.clear();
    s.SetAdapters({FirstSerial});
}

bool SetSerials(const std::vector<std::string>& serials)
{
    // Joins the names and parses the result, so the rules live in ParseSerials alone. A name with
    // a comma or outer blanks comes back different, as {"A,B"} becomes A and B, and is refused; so
    // is an empty list. A refusal changes nothing.
    std::string text;
    for (const std::string& serial : serials)
        text += (text.empty() ? "" : ",") + serial;
    const auto parsed = ParseSerials(text);
    if (!parsed || *parsed != serials)
        return false;
    State& s = TheState();
    Lock lock(s.mutex);
    s.SetAdapters(serials);
    return true;
}

// Also replaces the base fault, so a missing control file now leads back to this one. Unlike
// Refresh it applies an equal fault again, which restarts the count and plugs the adapter back in.
void SetFault(const UsbFault& fault)
{
    State& s = TheState();
    Lock lock(s.mutex);
    s.baseFault = fault;
    s.Apply(fault);
}

bool SetFault(std::string_view text)
{
    const auto parsed = UsbFault::Parse(text);
    // Calls the other overload without holding the lock, because that one takes it.
    if (parsed)
        SetFault(*parsed);
    return parsed.has_value();
}

// The fault in effect, which may come from the control file as it was at the last search or open;
// the file is not read here.
UsbFault CurrentFault()
{
    State& s = TheState();
    Lock lock(s.mutex);
    return s.fault;
}

void SetLogFile(const std::string& path)
{
    State& s = TheState();
    Lock lock(s.mutex);
    s.OpenLog(path);
}

void SetControlFile(const std::string& path)
{
    State& s = TheState();
    Lock lock(s.mutex);
    // The file is first read when a program next lists or opens devices.
    s.controlPath = path;
}

std::vector<UsbEvent> Events()
{
    State& s = TheState();
    Lock lock(s.mutex);
    // A copy made under the lock, so later events do not alter what the caller holds.
    return s.events;
}

void ClearEvents()
{
    State& s = TheState();
    Lock lock(s.mutex);
    s.events.clear();
}

std::size_t OpenHandleCount()
{
    State& s = TheState();
    Lock lock(s.mutex);
    return s.openHandles;
}

}  // namespace UsbEmulator

}  // namespace varnox::test

// ---- libusb-1.0 ----

extern "C" {

// Library and context

int LIBUSB_CALL libusb_init(libusb_context** ctx)
{
    State& s = TheState();
    Lock lock(s.mutex);
    // Without a pointer the caller shares the default context, whose users are counted so that
    // each libusb_exit(NULL) undoes one libusb_init(NULL).
    if (ctx != nullptr)
        *ctx = new libusb_context;
    else
        ++s.defaultContextUsers;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx)
{
    State& s = TheState();
    Lock lock(s.mutex);
    if (ctx == nullptr) {
        // The last user's exit drops the listed devices. The default context is part of State and
        // is never deleted, and an exit without a matching init changes nothing.
        if (s.defaultContextUsers > 0 && --s.defaultContextUsers == 0)
            s.DropContextDevices(&s.defaultContext);
        return;
    }
    // A device the program still holds outlives its context (in libusb it would leak).
    s.DropContextDevices(ctx);
    delete ctx;
}

void LIBUSB_CALL libusb_set_debug(libusb_context*, int) {}
void LIBUSB_CALL libusb_set_log_cb(libusb_context*, libusb_log_cb, int) {}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option, ...)
{
    return LIBUSB_SUCCESS;
}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void)
{
    static const libusb_version version = {1, 0, 26, 11724, "", "varnox usb emulator"};
    return &version;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability)
{
    // Claims nothing beyond the query itself, so a program that asks first will not try hot-plug.
    return capability == LIBUSB_CAP_HAS_CAPABILITY ? 1 : 0;
}

const char* LIBUSB_CALL libusb_error_name(int code)
{
    // Error codes are negative and transfer statuses are 0 or more, so one switch can serve both.
    // They meet at 0, hence the double name there.
    switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    case LIBUSB_TRANSFER_ERROR: return "LIBUSB_TRANSFER_ERROR";
    case LIBUSB_TRANSFER_TIMED_OUT: return "LIBUSB_TRANSFER_TIMED_OUT";
    case LIBUSB_TRANSFER_CANCELLED: return "LIBUSB_TRANSFER_CANCELLED";
    case LIBUSB_TRANSFER_STALL: return "LIBUSB_TRANSFER_STALL";
    case LIBUSB_TRANSFER_NO_DEVICE: return "LIBUSB_TRANSFER_NO_DEVICE";
    case LIBUSB_TRANSFER_OVERFLOW: return "LIBUSB_TRANSFER_OVERFLOW";
    default: return "**UNKNOWN**";
    }
}

int LIBUSB_CALL libusb_setlocale(const char*) { return LIBUSB_SUCCESS; }

const char* LIBUSB_CALL libusb_strerror(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return "Success";
    case LIBUSB_ERROR_IO: return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM: return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS: return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE: return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND: return "Entity not found";
    case LIBUSB_ERROR_BUSY: return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT: return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW: return "Overflow";
    case LIBUSB_ERROR_PIPE: return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED: return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM: return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "Operation not supported or unimplemented on this platform";
    default: return "Other error";
    }
}

// Devices

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    if (list == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    State& s = TheState();
    Lock lock(s.mutex);
    // Reading the control file here lets a running program meet a new fault at its next search.
    s.Refresh();
    libusb_context* c = s.Ctx(ctx);
    // While the adapters are unchanged, the same device objects are given out again, so two lists
    // hold equal pointers. A single null or outdated entry makes the whole list be built anew.
    const bool stale = std::any_of(c->devices.begin(), c->devices.end(), [&](libusb_device* d) {
        return d == nullptr || d->generation != s.generation;
    });
    if (!s.Present() || stale)
        s.DropContextDevices(c);
    // The new device's one reference is the context's own; the loop below adds another for the
    // list given to the program.
    if (s.Present() && c->devices.empty())
        for (std::size_t i = 0; i < s.adapters.size(); ++i)
            c->devices.push_back(new libusb_device{c, s.generation, 1, i, s.adapters[i].serial});
    // The extra zeroed slot is the null that ends the list and that libusb_free_device_list walks
    // up to. With no adapter present the result is a valid empty list and a count of 0.
    auto** devices =
        static_cast<libusb_device**>(std::calloc(c->devices.size() + 1, sizeof(libusb_device*)));
    if (devices == nullptr)
        return LIBUSB_ERROR_NO_MEM;
    ssize_t count = 0;
    for (libusb_device* dev : c->devices) {
        devices[count++] = dev;
        ++dev->refs;
    }
    *list = devices;
    return count;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices)
{
    if (list == nullptr)
        return;
    // Without this flag the references in the list pass to the program, which must drop them with
    // libusb_unref_device.
    if (unref_devices != 0) {
        State& s = TheState();
        Lock lock(s.mutex);
        for (libusb_device** d = list; *d != nullptr; ++d)
            s.Unref(*d);
    }
    std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev)
{
    State& s = TheState();
    Lock lock(s.mutex);
    ++dev->refs;
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev)
{
    if (dev == nullptr)
        return;
    State& s = TheState();
    Lock lock(s.mutex);
    s.Unref(dev);
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, struct libusb_device_descriptor* desc)
{
    *desc = {};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 8;
    desc->idVendor = VendorId;
    desc->idProduct = ProductId;
    desc->bcdDevice = BcdDevice;
    // These three must match ManufacturerString, ProductString and SerialString, by which
    // libusb_get_string_descriptor_ascii chooses the text.
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device*, uint8_t config_index,
                                             struct libusb_config_descriptor** config)
{
    // Index and value are different numbers: the only configuration has index 0 but value 1, which
    // is what the lookup by value compares.
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = NewConfigDescriptor();
    return *config != nullptr ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_MEM;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* dev,
                                                    struct libusb_config_descriptor** config)
{
    return libusb_get_config_descriptor(dev, 0, config);
}

int LIBUSB_CALL libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t value,
                                                      struct libusb_config_descriptor** config)
{
    if (value != ConfigurationValue)
        return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_config_descriptor(dev, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config)
{
    // One call is enough because NewConfigDescriptor puts the interface and endpoints in the same
    // block.
    std::free(config);
}

// A full-speed USB 2.0 device has none of these.
int LIBUSB_CALL libusb_get_ss_endpoint_companion_descriptor(
    libusb_context*, const struct libusb_endpoint_descriptor*,
    struct libusb_ss_endpoint_companion_descriptor**)
{
    return LIBUSB_ERROR_NOT_FOUND;
}
void LIBUSB_CALL libusb_free_ss_endpoint_companion_descriptor(
    struct libusb_ss_endpoint_companion_descriptor* d)
{
    std::free(d);
}
int LIBUSB_CALL libusb_get_bos_descriptor(libusb_device_handle*, struct libusb_bos_descriptor**)
{
    // A pipe error stands for a stalled request, the way a device answers when asked for a
    // descriptor it lacks.
    return LIBUSB_ERROR_PIPE;
}
void LIBUSB_CALL libusb_free_bos_descriptor(struct libusb_bos_descriptor* d) { std::free(d); }
int LIBUSB_CALL libusb_get_usb_2_0_extension_descriptor(
    libusb_context*, struct libusb_bos_dev_capability_descriptor*,
    struct libusb_usb_2_0_extension_descriptor**)
{
    return LIBUSB_ERROR_INVALID_PARAM;
}
void LIBUSB_CALL libusb_free_usb_2_0_extension_descriptor(
    struct libusb_usb_2_0_extension_descriptor* d)
{
    std::free(d);
}
int LIBUSB_CALL libusb_get_ss_usb_device_capability_descriptor(
    libusb_context*, struct libusb_bos_dev_capability_descriptor*,
    struct libusb_ss_usb_device_capability_descriptor**)
{
    return LIBUSB_ERROR_INVALID_PARAM;
}
void LIBUSB_CALL libusb_free_ss_usb_device_capability_descriptor(
    struct libusb_ss_usb_device_capability_descriptor* d)
{
    std::free(d);
}
int LIBUSB_CALL libusb_get_container_id_descriptor(libusb_context*,
                                                   struct libusb_bos_dev_capability_descriptor*,
                                                   struct libusb_container_id_descriptor**)
{
    return LIBUSB_ERROR_INVALID_PARAM;
}
void LIBUSB_CALL libusb_free_container_id_descriptor(struct libusb_container_id_descriptor* d)
{
    std::free(d);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return BusNumber; }
uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device* dev)
{
    // The first adapter is on port 2, the second on port 3. Addresses are counted the same way
    // from 5, so adapters can be told apart by either.
    return static_cast<uint8_t>(PortNumber + dev->index);
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers,
                                        int port_numbers_len)
{
    if (port_numbers_len <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // The path has a single step because the adapters hang directly on the bus, which fits the
    // null parent below.
    port_numbers[0] = libusb_get_port_number(dev);
    return 1;
}

int LIBUSB_CALL libusb_get_port_path(libusb_context*, libusb_device* dev, uint8_t* path,
                                     uint8_t path_length)
{
    return libusb_get_port_numbers(dev, path, path_length);
}

libusb_device* LIBUSB_CALL libusb_get_parent(libusb_device*) { return nullptr; }
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev)
{
    return static_cast<uint8_t>(DeviceAddress + dev->index);
}
int LIBUSB_CALL libusb_get_device_speed(libusb_device*) { return LIBUSB_SPEED_FULL; }

int LIBUSB_CALL libusb_get_max_packet_size(libusb_device*, unsigned char endpoint)
{
    if (endpoint != BulkIn && endpoint != BulkOut)
        return LIBUSB_ERROR_NOT_FOUND;
    return MaxPacket;
}

int LIBUSB_CALL libusb_get_max_iso_packet_size(libusb_device* dev, unsigned char endpoint)
{
    return libusb_get_max_packet_size(dev, endpoint);
}

// Device handles

int LIBUSB_CALL libusb_wrap_sys_device(libusb_context*, intptr_t, libusb_device_handle**)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** dev_handle)
{
    State& s = TheState();
    Lock lock(s.mutex);
    // Read again here, so a control file changed between the search and the open already counts.
    s.Refresh();
    UsbEvent e;
    e.ns = NowNs();
    e.kind = UsbEventKind::Open;
    e.serial = dev->serial;
    // A missing or replaced adapter is reported ahead of a denied one. Either failure is logged as
    // an open with its error code.
    if (!s.Present() || dev->generation != s.generation)
        e.result = LIBUSB_ERROR_NO_DEVICE;
    else if (s.fault.kind == UsbFault::Kind::OpenDenied)
        e.result = LIBUSB_ERROR_ACCESS;
    // Saved because Record takes the event over and moves it into the list.
    const int rc = e.result;
    s.Record(std::move(e));
    if (rc != 0)
        return rc;
    // The handle holds its own reference, so the program may free the device list while the handle
    // stays open.
    ++dev->refs;
    ++s.openHandles;
    *dev_handle = new libusb_device_handle{dev, s.generation};
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* h)
{
    if (h == nullptr)
        return;
    State& s = TheState();
    Lock lock(s.mutex);
    // The generation is compared first because Of may only index the current list. A handle from
    // before an unplug has no claim left to give up.
    if (h->generation == s.generation && s.Of(h).claimant == h)
        s.Of(h).claimant = nullptr;
    // Transfers still queued for this handle complete as cancelled, without touching it.
    for (PendingTransfer& p : h->dev->ctx->pending)
        if (p.transfer->dev_handle == h)
            p.cancelled = true;
    UsbEvent e;
    e.ns = NowNs();
    e.kind = UsbEventKind::Close;
    s.Record(std::move(e));
    --s.openHandles;
    // The handle still leads to the device here, so the reference must be dropped before the
    // handle is deleted.
    s.Unref(h->dev);
    delete h;
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* h) { return h->dev; }

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* h, int* config)
{
    State& s = TheState();
    Lock lock(s.mutex);
    if (s.Dead(h))
        return LIBUSB_ERROR_NO_DEVICE;
    *config = s.Of(h).configuration;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* h, int configuration)
{
    State& s = TheState();
    Lock lock(s.mutex);
    if (s.Dead(h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (configuration != -1 && configuration != 0 && configuration != ConfigurationValue)
        return LIBUSB_ERROR_NOT_FOUND;
    Adapter& a = s.Of(h);
    // Refused while any handle holds the interface, including this one.
    if (a.claimant != nullptr)
        return LIBUSB_ERROR_BUSY;
    // Both -1 and 0 mean unconfigured and are stored as 0. Claiming then fails as not found until
    // configuration 1 is set again.
    a.configuration = configuration < 0 ? 0 : configuration;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* h, int interface_number)
{
    State& s = TheState();
    Lock lock(s.mutex);
    UsbEvent e;
    e.ns = NowNs();
    e.kind = UsbEventKind::Claim;
    e.interfaceNumber = interface_number;
    // Checked in this order: device gone, wrong interface or configuration, then busy. Claiming
    // twice through the same handle succeeds, and the claim is not counted, so one release ends
    // it.
    if (s.Dead(h))
        e.result = LIBUSB_ERROR_NO_DEVICE;
    else if (interface_number != 0 || s.Of(h).configuration != ConfigurationValue)
        e.result = LIBUSB_ERROR_NOT_FOUND;
    else if (s.fault.kind == UsbFault::Kind::Busy ||
             (s.Of(h).claimant != nullptr && s.Of(h).claimant != h))
        e.result = LIBUSB_ERROR_BUSY;
    else
        s.Of(h).claimant = h;
    const int rc = e.result;
    s.Record(std::move(e));
    return rc;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* h, int interface_number)
{
    State& s = TheState();
    Lock lock(s.mutex);
    UsbEvent e;
    e.ns = NowNs();
    e.kind = UsbEventKind::Release;
    e.interfaceNumber = interface_number;
    // After an unplug this gives the no-device error, which libftdi passes on as a failed close.
    // Releasing an interface that this handle does not hold is reported as not found.
    if (s.Dead(h))
        e.result = LIBUSB_ERROR_NO_DEVICE;
    else if (interface_number != 0 || s.Of(h).claimant != h)
        e.result = LIBUSB_ERROR_NOT_FOUND;
    else
        s.Of(h).claimant = nullptr;
    const int rc = e.result;
    s.Record(std::move(e));
    return rc;
}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context* ctx,
                                                                 uint16_t vendor_id,
                                                                 uint16_t product_id)
{
    // Other identities are turned away before any search, so they do not cause the control file to
    // be read.
    if (vendor_id != VendorId || product_id != ProductId)
        return nullptr;
    libusb_device** list = nullptr;
    if (libusb_get_device_list(ctx, &list) < 0)
        return nullptr;
    libusb_device_handle* h = nullptr;
    // Opens the first adapter in the list. The list and its references can go right after, as the
    // handle has its own.
    if (list[0] != nullptr && libusb_open(list[0], &h) != 0)
        h = nullptr;
    libusb_free_device_list(list, 1);
    return h;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* h, int interface_number,
                                                 int alternate_setting)
{
    State& s = TheState();
    Lock lock(s.mutex);
    if (s.Dead(h))
        return LIBUSB_ERROR_NO_DEVICE;
    // The handle must hold the claim, and setting 0 is the only one the interface has.
    if (interface_number != 0 || s.Of(h).claimant != h || alternate_setting != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* h, unsigned char) { return AliveOrGone(h); }
// Just checks that the adapter is there: claim, latency, bit mask and last byte all survive a
// reset.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* h) { return AliveOrGone(h); }

int LIBUSB_CALL libusb_alloc_streams(libusb_device_handle*, uint32_t, unsigned char*, int)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
int LIBUSB_CALL libusb_free_streams(libusb_device_handle*, unsigned char*, int)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
unsigned char* LIBUSB_CALL libusb_dev_mem_alloc(libusb_device_handle*, size_t) { return nullptr; }
int LIBUSB_CALL libusb_dev_mem_free(libusb_device_handle*, unsigned char*, size_t)
{
    return LIBUSB_ERROR_INVALID_PARAM;
}

// No kernel driver is bound to the emulated adapter.
int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* h, int interface_number)
{
    const int rc = AliveOrGone(h);
    if (rc != 0)
        return rc;
    return interface_number == 0 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* h, int)
{
    const int rc = AliveOrGone(h);
    if (rc != 0)
        return rc;
    // What usbfs reports for an interface with no driver (libftdi keeps errno from here).
    errno = ENODATA;
    return LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* h, int)
{
    return AliveOrGone(h);
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int)
{
    return LIBUSB_SUCCESS;
}

// Synchronous transfers

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* h, uint8_t request_type,
                                        uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        unsigned char* data, uint16_t wLength, unsigned int)
{
    State& s = TheState();
    Lock lock(s.mutex);
    // The timeout is not used, since the answer is ready at once.
    return s.Control(h, request_type, bRequest, wValue, wIndex, data, wLength);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* h, unsigned char endpoint,
                                     unsigned char* data, int length, int* actual_length,
                                     unsigned int)
{
    State& s = TheState();
    Lock lock(s.mutex);
    return s.Bulk(h, endpoint, data, length, actual_length);
}

// The adapter has no interrupt endpoints.
int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* h, unsigned char, unsigned char*,
                                          int, int* actual_length, unsigned int)
{
    if (actual_length != nullptr)
        *actual_length = 0;
    const int rc = AliveOrGone(h);
    return rc != 0 ? rc : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* h, uint8_t desc_index,
                                                   unsigned char* data, int length)
{
    // Read without a control request, so strings neither appear in the log nor move the point at
    // which a control fault strikes.
    const int rc = AliveOrGone(h);
    if (rc != 0)
        return rc;
    if (data == nullptr || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    const std::string text = desc_index == ManufacturerString ? Manufacturer
                             : desc_index == ProductString    ? Product
                             : desc_index == SerialString     ? h->dev->serial
                                                              : std::string();
    if (text.empty())
        return LIBUSB_ERROR_PIPE;
    // One byte is kept for the terminator, which is not in the returned count. A buffer of 5 gets
    // "VXEM" from "VXEMU001" and the result is 4.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(data, text.data(), n);
    data[n] = '\0';
    return static_cast<int>(n);
}

// Asynchronous transfers: queued on the context, carried out by the event-handling calls.

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int iso_packets)
{
    if (iso_packets < 0)
        return nullptr;
    // The packet descriptors lie directly behind the structure, so they are part of the same
    // block. Zeroing also leaves callback, flags and buffer empty until the program fills them.
    const std::size_t size = sizeof(libusb_transfer) + static_cast<std::size_t>(iso_packets) *
                                                           sizeof(libusb_iso_packet_descriptor);
    auto* t = static_cast<libusb_transfer*>(std::calloc(1, size));
    if (t != nullptr)
        t->num_iso_packets = iso_packets;
    return t;
}

int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* t)
{
    // Puts the transfer in its context's queue and returns; data moves and the callback runs
    // later, in HandleEvents. A dead handle or an unsupported type is refused here, and then no
    // callback follows.
    if (t == nullptr || t->dev_handle == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    State& s = TheState();
    Lock lock(s.mutex);
    if (s.Dead(t->dev_handle))
        return LIBUSB_ERROR_NO_DEVICE;
    if (t->type != LIBUSB_TRANSFER_TYPE_CONTROL && t->type != LIBUSB_TRANSFER_TYPE_BULK)
        return LIBUSB_ERROR_NOT_SUPPORTED;
    auto& pending = t->dev_handle->dev->ctx->pending;
    // A transfer may be queued once at a time. Submitting it again from its own callback works,
    // because HandleEvents took it out of the queue before running that.
    for (const PendingTransfer& p : pending)
        if (p.transfer == t)
            return LIBUSB_ERROR_BUSY;
    pending.push_back({t, false});
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* t)
{
    if (t == nullptr || t->dev_handle == nullptr)
        return LIBUSB_ERROR_NOT_FOUND;
    State& s = TheState();
    Lock lock(s.mutex);
    // Marks the transfer only, and the callback then comes from the next event handling, so the
    // program must not free the transfer before that. A second cancel, or one for a transfer
    // already carried out, gives not found.
    for (PendingTransfer& p : t->dev_handle->dev->ctx->pending)
        if (p.transfer == t && !p.cancelled) {
            p.cancelled = true;
            return LIBUSB_SUCCESS;
        }
    return LIBUSB_ERROR_NOT_FOUND;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* t)
{
    if (t == nullptr)
        return;
    // The program asks for this with the flag, and its buffer must then come from malloc or a
    // relative.
    if ((t->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
        std::free(t->buffer);
    std::free(t);
}

void LIBUSB_CALL libusb_transfer_set_stream_id(struct libusb_transfer*, uint32_t) {}
uint32_t LIBUSB_CALL libusb_transfer_get_stream_id(struct libusb_transfer*) { return 0; }

// Event handling

int LIBUSB_CALL libusb_try_lock_events(libusb_context*) { return 0; }
// The event locks do nothing because HandleEvents guards the queue itself. Together with the
// answers around them, they tell a program with its own event loop that it may go ahead.
void LIBUSB_CALL libusb_lock_events(libusb_context*) {}
void LIBUSB_CALL libusb_unlock_events(libusb_context*) {}
int LIBUSB_CALL libusb_event_handling_ok(libusb_context*) { return 1; }
int LIBUSB_CALL libusb_event_handler_active(libusb_context*) { return 0; }
void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context*) {}
void LIBUSB_CALL libusb_lock_event_waiters(libusb_context*) {}
void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context*) {}

int LIBUSB_CALL libusb_wait_for_event(libusb_context*, struct timeval* tv)
{
    IdleWait(tv);
    // 1 is libusb's answer for a wait that ran out of time; a program is then expected to go on
    // and handle events.
    return 1;
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv)
{
    return HandleEvents(ctx, tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv,
                                                       int* completed)
{
    return HandleEvents(ctx, tv, completed);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* ctx)
{
    // Takes no time limit, yet returns after at most about 20 ms when the queue is empty, so
    // programs must check their own condition in a loop.
    return HandleEvents(ctx, nullptr, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* ctx, int* completed)
{
    return HandleEvents(ctx, nullptr, completed);
}

int LIBUSB_CALL libusb_handle_events_locked(libusb_context* ctx, struct timeval* tv)
{
    return HandleEvents(ctx, tv, nullptr);
}

// 1 says that libusb looks after timeouts itself, so the program need not ask for the next one.
int LIBUSB_CALL libusb_pollfds_handle_timeouts(libusb_context*) { return 1; }

int LIBUSB_CALL libusb_get_next_timeout(libusb_context*, struct timeval*) { return 0; }

const struct libusb_pollfd** LIBUSB_CALL libusb_get_pollfds(libusb_context*)
{
    // An empty list still needs its closing null. It is allocated so that libusb_free_pollfds can
    // free it like any other.
    return static_cast<const libusb_pollfd**>(std::calloc(1, sizeof(libusb_pollfd*)));
}

void LIBUSB_CALL libusb_free_pollfds(const struct libusb_pollfd** pollfds)
{
    std::free(const_cast<libusb_pollfd**>(pollfds));
}

void LIBUSB_CALL libusb_set_pollfd_notifiers(libusb_context*, libusb_pollfd_added_cb,
                                             libusb_pollfd_removed_cb, void*)
{
}

// Hot-plug: not offered (libusb_has_capability says so).

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*,
                                                 libusb_hotplug_callback_handle*)
{
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*,
                                                    libusb_hotplug_callback_handle)
{
}

void* LIBUSB_CALL libusb_hotplug_get_user_data(libusb_context*, libusb_hotplug_callback_handle)
{
    return nullptr;
}

}  // extern "C"
