// The "varnox" driver key, as SoapySDR's module loader finds it.
#include <memory>

#include <SoapySDR/Registry.hpp>

#include "adapter/libftdi/LibFtdiDriver.h"
#include "soapy/Discovery.h"

namespace {

SoapySDR::KwargsList Find(const SoapySDR::Kwargs& args)
{
    varnox::LibFtdiDriver driver;
    return varnox::FindReceivers(driver, args);
}

SoapySDR::Device* Make(const SoapySDR::Kwargs& args)
{
    return varnox::MakeReceiver(std::make_unique<varnox::LibFtdiDriver>(), args, &varnox::SoundOpener);
}

const SoapySDR::Registry registration("varnox", &Find, &Make, SOAPY_SDR_ABI_VERSION);

}  // namespace
