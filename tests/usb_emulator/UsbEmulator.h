// FTDI adapters that exist only in memory.
//
// libvarnox_usbemu.so defines the libusb-1.0 API (every function libusb 1.0.26 exports),
// so an unchanged libftdi1 finds and drives emulated FT232R-class adapters and nothing
// reaches real USB. By default there is one adapter with serial number "VXEMU001"; there
// can be several, each with a serial number of its own, listed in device-index order.
// Each is vendor 0x0403, product 0x6001, bcdDevice 0x0600 (libftdi takes it for TYPE_R),
// one configuration (value 1) with one interface, bulk OUT 0x02 and bulk IN 0x81, 64-byte
// packets; strings "FTDI", "FT232R USB UART" and its serial number; adapter n (from 0)
// sits on bus 1, port 2 + n, address 5 + n.
// Bulk reads return the two modem status bytes and no data; IN control requests get
// plausible answers (modem status, latency timer, pin state, blank EEPROM).
//
// Two ways in:
//  - Preloaded into a program that is linked normally against libftdi1 and libusb:
//      LD_PRELOAD=/path/libvarnox_usbemu.so program
//    (a program built with GCC's AddressSanitizer needs its libasan.so listed first in
//    LD_PRELOAD). Configured from the environment when the first libusb call arrives:
//      VARNOX_USBEMU_LOG=/path      append one line per event to this file (see UsbLog.h)
//      VARNOX_USBEMU_SERIALS=A,B    the adapters by serial number, in device-index order
//                                   (printable ASCII without blanks or commas, not
//                                   starting with '-', at most 32 characters each); unset means "VXEMU001"
//      VARNOX_USBEMU_FAULT=fault    the fault in effect, syntax below; unset means none
//      VARNOX_USBEMU_CONTROL=/path  while this file exists, its content (same syntax)
//                                   overrides VARNOX_USBEMU_FAULT. It is read again at
//                                   every libusb_get_device_list and libusb_open, so a test
//                                   can change the fault under a running program. Replace
//                                   it atomically (write a temporary file, rename it).
//    A fault that does not parse, or a log file that cannot be opened or written,
//    stops the program (abort) with a message on stderr.
//  - Linked into a test executable ahead of libftdi1, so that its symbols win in-process,
//    and driven through the functions below.
//
// Faults:
//   none (or empty)       the adapter is present and works
// A fault holds for every adapter alike.
//   absent                no adapter in the device list
//   open-denied           libusb_open fails with LIBUSB_ERROR_ACCESS (no permission)
//   busy                  libusb_claim_interface fails with LIBUSB_ERROR_BUSY (another
//                         program holds the adapter)
//   control-fail-from:N   control request N of each open handle, and every later one,
//                         fails with LIBUSB_ERROR_IO. libftdi's ftdi_usb_open_dev sends
//                         two itself (reset, then 9600 baud), so N=1 fails the open with
//                         -6 and N=2 with -7.
//   control-fail          control-fail-from:3: the open goes through, every request the
//                         program then makes fails
//   bulk-fail-from:N      bulk write N, and every later one, fails with LIBUSB_ERROR_IO;
//                         the adapter stays otherwise usable
//   unplug-from:N         bulk write N fails with LIBUSB_ERROR_NO_DEVICE and the adapter is
//                         gone, the others with it: every later transfer, claim or release
//                         fails with LIBUSB_ERROR_NO_DEVICE, the device list is empty and
//                         libusb_open fails with LIBUSB_ERROR_NO_DEVICE, until the fault
//                         changes
// Bulk writes are counted from 1 since the fault came into effect (a change of fault,
// including one read from the control file, starts the count again); a libftdi write
// longer than its chunk size (4096 by default) is several bulk writes.
//
// Besides the faults, each adapter behaves like one: a second handle cannot claim its
// interface while another handle holds it (LIBUSB_ERROR_BUSY).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UsbLog.h"

namespace varnox::test {

struct UsbFault {
    enum class Kind { None, Absent, OpenDenied, Busy, ControlFailFrom, BulkFailFrom, UnplugFrom };
    Kind kind = Kind::None;
    unsigned from = 0;  // for the *From kinds: the first failing request, counted from 1

    // Parses a fault as written above; surrounding white space is ignored. nullopt if it does not parse.
    static std::optional<UsbFault> Parse(std::string_view text);
    std::string ToString() const;
    bool operator==(const UsbFault&) const = default;
};

// "A,B" as VARNOX_USBEMU_SERIALS is written; nullopt if it does not parse.
inline constexpr std::size_t MaxSerialLength = 32;
std::optional<std::vector<std::string>> ParseSerials(std::string_view text);

namespace UsbEmulator {

// Back to one working adapter "VXEMU001": no fault, no log file, no control file, no
// recorded events, counters at zero. Handles that are still open stay open.
void Reset();
// The adapters from now on, in device-index order. Other serial numbers than before
// unplug the adapters that were there (their handles die). False, and no change, for a
// list that VARNOX_USBEMU_SERIALS could not hold.
bool SetSerials(const std::vector<std::string>& serials);
void SetFault(const UsbFault& fault);
// Parses the fault as written above; false, and no change, if it does not parse.
bool SetFault(std::string_view text);
// The fault in effect now (the control file's, if there is one and it has been read).
UsbFault CurrentFault();

// "" for none. The file is opened for appending.
void SetLogFile(const std::string& path);
// "" for none. Read as VARNOX_USBEMU_CONTROL is; a missing file leaves SetFault's fault.
void SetControlFile(const std::string& path);

std::vector<UsbEvent> Events();
void ClearEvents();

// Device handles opened and not yet closed.
std::size_t OpenHandleCount();

}  // namespace UsbEmulator

}  // namespace varnox::test
