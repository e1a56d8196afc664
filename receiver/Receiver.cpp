#include "receiver/Receiver.h"

#include "switching/SignalPath.h"
#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"
#include "tuning/EepromStore.h"
#include "tuning/Frequency.h"
#include "tuning/FrequencyPlan.h"
#include "tuning/Preselector.h"

namespace varnox {

Receiver::Receiver(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
                   std::optional<std::string> adapterSerialNumber)
    : stream_(std::make_unique<SampleStream>()),
      adapter_(driver, reporter, *stream_),
      link_{*stream_, adapter_, pause}
{
    adapter_.AdapterSerialNumber = std::move(adapterSerialNumber);
}

void Receiver::SetOutputDivider(std::size_t row) { tuning_.OutputDivider = BandTable[row].OutputDivider; }

void Receiver::SetBandScale(std::size_t row)
{
    tuning_.BandFactor = BandTable[row].BandFactor;
    tuning_.HighBand = BandTable[row].HighBand;
}

void Receiver::SetCount(int count) { tuning_.PllCount = count; }

void Receiver::ApplyTuning(int crystalTrim) { varnox::ApplyTuning(tuning_, link_, crystalTrim); }

void Receiver::SelectInput(int inputCode) { varnox::SelectInput(tuning_, *stream_, inputCode); }

void Receiver::SelectAttenuator(int stepCode) { varnox::SelectAttenuator(tuning_, *stream_, stepCode); }

void Receiver::WritePreselector(int value)
{
    stream_->SampleCount = 0;
    varnox::WritePreselector(link_, value);
}

void Receiver::StoreTuning(int crystalTrim) { varnox::StoreTuning(tuning_, link_, crystalTrim); }

ImageReadOutcome Receiver::ReadImageFile(const std::string& path) { return varnox::ReadImageFile(path, image_); }

void Receiver::UploadImage(std::uint8_t chipAddress, UploadProgress& progress)
{
    varnox::UploadImage(tuning_, link_, image_, chipAddress, progress);
}

std::size_t Receiver::BandInForce() const { return RowOfBandFactor(tuning_.BandFactor).value_or(StartBand); }

double Receiver::ReadoutKhz() const { return varnox::ReadoutKhz(tuning_.PllCount, tuning_.BandFactor); }

double Receiver::ReadoutHz(int offsetKhz) const
{
    return varnox::ReadoutHz(tuning_.PllCount, tuning_.BandFactor, offsetKhz);
}

}  // namespace varnox
