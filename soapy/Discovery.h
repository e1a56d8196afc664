// Find and make for the "varnox" driver key: one device for each FTDI adapter the program
// would list.
#pragma once

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Types.hpp>

#include "adapter/FtDriver.h"
#include "soapy/VarnoxDevice.h"

namespace varnox {

// serial, label ("VarnoxSDR receiver SERIAL") and audio (the capture it will use) of
// each adapter, or of the one whose serial number args name.
SoapySDR::KwargsList FindReceivers(FtDriver& driver, const SoapySDR::Kwargs& args);

// serial= (else the first adapter), audio= (else the sound server's default source),
// rate=, swap_iq=, iq_file= (a stereo I/Q WAV instead of the sound server), simulate=band
// (the simulated band where the receiver is tuned, instead of either). Throws
// std::runtime_error, SoapySDR's way for make, when there is no such adapter or an
// argument is wrong.
SoapySDR::Device* MakeReceiver(std::unique_ptr<FtDriver> driver, const SoapySDR::Kwargs& args,
                               IqSourceOpener (*openerFor)(const DeviceArgs&));

// The capture for a device's arguments: the simulated band or the WAV file if given, else
// the sound server.
IqSourceOpener SoundOpener(const DeviceArgs& args);

}  // namespace varnox
