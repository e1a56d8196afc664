/*
 * Prints the adapters the driver reports as an aligned table, or the reason there is none. The
 * listing comes first; its status decides between an error and a table, and an empty list also
 * counts as failure in the exit status.
 */
#include "cli/AdapterListing.h"

#include <algorithm>

#include "adapter/D2XXUnit.h"

namespace varnox {

namespace {

// What stands for a serial number that is not there to show.
std::string SerialColumn(const AdapterInfo& a)
{
    if (!a.stringsRead)
        return "?";
    return a.serialNumber.empty() ? "-" : a.serialNumber;
}

std::string DescriptionColumn(const AdapterInfo& a)
{
    if (!a.stringsRead)
        return "(cannot be opened to read its serial number: no permission, see the README)";
    return "\"" + a.description + "\"";
}

}  // namespace

std::string AdapterListText(const std::vector<AdapterInfo>& adapters)
{
    // The widest serial column, placeholders included, sets the width, so the padding below never
    // cuts a serial: beside "A5XK3RJT" a "-" gets seven spaces.
    std::size_t width = 0;
    for (const AdapterInfo& a : adapters)
        width = std::max(width, SerialColumn(a).size());
    std::string text;
    for (const AdapterInfo& a : adapters) {
        std::string serial = SerialColumn(a);
        serial.resize(width, ' ');
        text += std::to_string(a.index) + "  " + serial + "  " + DescriptionColumn(a) + "  bus " +
                std::to_string(a.bus) + " port " + a.portPath + "\n";
    }
    return text;
}

int PrintAdapterList(FtDriver& driver, std::ostream& out, std::ostream& err)
{
    std::vector<AdapterInfo> adapters;
    const FT_STATUS status = driver.ListAdapters(&adapters);
    if (status != FT_OK) {
        // The bare status number is printed when no text comes back for it.
        const std::string reason = AdapterErrorText("", status);
        err << "VarnoxSDR: cannot list the FTDI adapters"
            << (reason.empty() ? " (status " + std::to_string(status) + ")" : reason) << "\n";
        return 1;
    }
    if (adapters.empty()) {
        out << "No FTDI adapter found.\n";
        return 1;
    }
    out << AdapterListText(adapters);
    return 0;
}

}  // namespace varnox
