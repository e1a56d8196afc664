// --list-adapters: the FTDI adapters the program could open, one a line, for picking the
// receiver's by serial number.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "adapter/FtDriver.h"

namespace varnox {

// "0  A5XK3RJT  \"FT232R USB UART\"  bus 1 port 2.4", the serial numbers padded to one
// width so that the columns line up.
std::string AdapterListText(const std::vector<AdapterInfo>& adapters);

// Prints the list on out and returns 0; with no adapter it says so on out and returns 1,
// and if the listing fails it says why on err and returns 1.
int PrintAdapterList(FtDriver& driver, std::ostream& out, std::ostream& err);

}  // namespace varnox
