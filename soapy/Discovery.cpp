/*
 * Lists the attached adapters and turns them into find results, or into one device. Both entry
 * points list through the same helper, and the serial and capture keys that find returns are ones
 * make parses again. Make collects any failure in one string, so logging and throwing happen in a
 * single place before a device is built.
 */
#include "soapy/Discovery.h"

#include <stdexcept>

#include <SoapySDR/Logger.h>

#include "adapter/D2XXUnit.h"

namespace varnox {

namespace {

std::vector<AdapterInfo> Adapters(FtDriver& driver)
{
    std::vector<AdapterInfo> adapters;
    const FT_STATUS status = driver.ListAdapters(&adapters);
    if (status != FT_OK) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: cannot list the FTDI adapters%s",
                      AdapterErrorText("", status).c_str());
        // A failed listing looks like an empty one to the callers: find returns no results, and
        // make throws "no FTDI adapter found".
        return {};
    }
    return adapters;
}

// What a program hands back when it makes the device: the capture asked for, and nothing
// when none was, so that the sound server's default source is used.
void CopyCapture(const SoapySDR::Kwargs& args, SoapySDR::Kwargs& result)
{
    // Blank values are dropped. audio=default is carried over as it stands, since ParseDeviceArgs
    // reads it as the default source.
    for (const char* key : {"simulate", "iq_file", "audio"})
        if (auto it = args.find(key); it != args.end() && !it->second.empty())
            result[key] = it->second;
}

}  // namespace

SoapySDR::KwargsList FindReceivers(FtDriver& driver, const SoapySDR::Kwargs& args)
{
    const auto wanted = args.find("serial");
    SoapySDR::KwargsList found;
    for (const AdapterInfo& adapter : Adapters(driver)) {
        // This comes ahead of the serial filter, so the warning is logged even when args name
        // another adapter.
        if (!adapter.stringsRead) {
            // As --list-adapters says it: without permission the serial number stays unread.
            SoapySDR_logf(SOAPY_SDR_WARNING, "VarnoxSDR receiver: the FTDI adapter on bus %d port %s cannot be "
                          "opened (no permission?): the udev rule that comes with VarnoxSDR allows it",
                          adapter.bus, adapter.portPath.c_str());
            continue;
        }
        if (wanted != args.end() && wanted->second != adapter.serialNumber)
            continue;
        SoapySDR::Kwargs result;
        result["serial"] = adapter.serialNumber;
        result["label"] = "VarnoxSDR receiver " + adapter.serialNumber;
        CopyCapture(args, result);
        found.push_back(std::move(result));
    }
    return found;
}

SoapySDR::Device* MakeReceiver(std::unique_ptr<FtDriver> driver, const SoapySDR::Kwargs& args,
                               IqSourceOpener (*openerFor)(const DeviceArgs&))
{
    std::string error;
    std::optional<DeviceArgs> parsed = ParseDeviceArgs(args, &error);
    if (parsed) {
        // Adapters are listed only once the arguments have parsed, so a bad argument is reported
        // first. If no serial was asked for and the first adapter's is unread or empty,
        // parsed->serial stays unset and the device is still made.
        const std::vector<AdapterInfo> adapters = Adapters(*driver);
        if (adapters.empty()) {
            error = "no FTDI adapter found";
        } else if (parsed->serial) {
            const bool listed = std::any_of(adapters.begin(), adapters.end(),
                                            [&](const AdapterInfo& a) { return a.serialNumber == *parsed->serial; });
            if (!listed)
                error = "no FTDI adapter with serial number " + *parsed->serial;
        } else if (adapters.front().stringsRead && !adapters.front().serialNumber.empty()) {
            // The first adapter by its serial number, so the device stays on it if others come.
            parsed->serial = adapters.front().serialNumber;
        }
    }
    // A failed parse always fills error, so past this throw parsed holds a value and can be
    // dereferenced.
    if (!error.empty()) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: %s", error.c_str());
        throw std::runtime_error("VarnoxSDR receiver: " + error);
    }
    IqSourceOpener opener = openerFor(*parsed);
    // The device takes over the driver, which must not be used here after the move. The caller
    // receives a raw pointer and owns the device.
    return new VarnoxDevice(std::move(driver), *parsed, std::move(opener));
}

}  // namespace varnox
