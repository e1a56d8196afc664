/*
 * Turns SoapySDR's control calls into steps of the receiver and keeps what the host reads back in
 * line with what got through to the adapter. A setter checks its arguments, takes control_, runs a
 * step of receiver_ and hands the outcome to Report; a step that carried the tuning then goes to
 * TuningSent, and a change of frequency to FollowTuning. That order matters, because FollowTuning
 * reads the flag Report has just set. These three helpers expect control_ to be held and must not
 * take it, since the mutex is not recursive. The stream's thread learns of changes through the
 * atomics shiftHz_, swapIq_ and sampleRate_, without that lock.
 */
#include "soapy/VarnoxDevice.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <SoapySDR/Logger.h>

#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

// The input selector's eight inputs, by their names on the front panel.
const std::vector<std::string> Antennas = {"In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8"};

// The attenuator's steps: code 0, 1, 2 for 0, -10 and -20 dB.
constexpr double AttenuatorStepDb = 10;
constexpr int AttenuatorSteps = 3;

// The step nearest a gain, a gain outside the range taking the end it lies beyond. The
// clamp comes first: a gain of -1e308 dB has no step count a long can hold.
int AttenuatorCode(double db)
{
    // With three steps of 10 dB this is -20. A gain of -14 gives 1.4 and so code 1; -15 gives 1.5,
    // which lround takes away from zero to code 2; +5 is clamped to 0 and gives code 0.
    const double lowestDb = -AttenuatorStepDb * (AttenuatorSteps - 1);
    return static_cast<int>(std::lround(-std::clamp(db, lowestDb, 0.0) / AttenuatorStepDb));
}

// The whole text must be one decimal number from 0 to 255. "12a" stops before the end, "-5" and
// "300" parse but fall outside the range, and an empty text or one too long for an int comes back
// as an error from from_chars.
std::optional<int> ParseByte(const std::string& text)
{
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 255)
        return std::nullopt;
    return value;
}

}  // namespace

// Members are built in the order the header declares them, not the order of this list: driver_,
// pause_ and reporter_ have to stay declared ahead of receiver_, which is given references to
// them.
VarnoxDevice::VarnoxDevice(std::unique_ptr<FtDriver> driver, const DeviceArgs& args, IqSourceOpener openSource)
    : driver_(std::move(driver)),
      receiver_(*driver_, reporter_, pause_, args.serial),
      serial_(args.serial.value_or("")),
      audio_(args.audio),
      iqFile_(args.iqFile),
      simulateBand_(args.simulateBand),
      openSource_(std::move(openSource))
{
    swapIq_ = args.swapIq;
    sampleRate_ = args.rate;
    const std::lock_guard lock(control_);
    const bool reached = receiver_.Start();
    Report(reached, "start-up tuning");
    // Taken whether or not the start-up tuning got through, as there is no earlier centre to keep.
    // Start plans no offset, so shiftHz_ stays at its initial 0.
    centreHz_ = receiver_.LocalOscillatorHz();
    localOscillator_->Set(centreHz_);
    FollowTuning();
}

// The capture is named by the same precedence SoundOpener uses: the simulated band over a file, a
// file over a sound source. The members read here are set only in the constructor, so no lock is
// taken.
SoapySDR::Kwargs VarnoxDevice::getHardwareInfo() const
{
    std::string capture = iqFile_.empty() ? (audio_.empty() ? "default" : audio_) : iqFile_;
    if (simulateBand_)
        capture = "simulated band";
    return {{"serial", serial_}, {"audio", capture}};
}

size_t VarnoxDevice::getNumChannels(int direction) const { return direction == SOAPY_SDR_RX ? 1 : 0; }

// The setters return nothing, so for a wrong direction or channel the log line, with the name of
// the call in it, is all the host gets.
bool VarnoxDevice::IsRxChannel(int direction, size_t channel, const char* call) const
{
    if (direction == SOAPY_SDR_RX && channel == 0)
        return true;
    SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: %s: the receiver has one receive channel (0)", call);
    return false;
}

// The flag is overwritten by the next step reported. After a good tuning, the preselector's own
// result therefore replaces the tuning's in adapter_ok.
void VarnoxDevice::Report(bool reached, const std::string& step)
{
    lastStepReached_ = reached;
    if (!reached)
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: %s did not reach the adapter", step.c_str());
}

void VarnoxDevice::TuningSent(bool reached)
{
    // Until a stream carrying the tuning gets through (this one, or the next one of any
    // step, which carries the whole tuning), the adapter holds the one before: so does the
    // stream, and so does what the host reads back.
    if (!reached)
        return;
    // Rebuilt from what the receiver planned, not copied from the request: a local oscillator at
    // 7000000 Hz with a remainder of +120 gives a centre of 7000120 Hz and a shift of 120.
    centreHz_ = receiver_.LocalOscillatorHz() + receiver_.DialFromLocalOscillatorHz();
    localOscillator_->Set(receiver_.LocalOscillatorHz());
    // readStream compares this with its mixer's shift after it has read a block, so a running
    // stream takes the new value without being reactivated.
    shiftHz_ = receiver_.DialFromLocalOscillatorHz();
    SoapySDR_logf(SOAPY_SDR_DEBUG, "VarnoxSDR receiver: centre %.0f Hz: local oscillator %.0f Hz, %+d Hz in software",
                  centreHz_, receiver_.LocalOscillatorHz(), shiftHz_.load());
}

// A tuning that failed is not followed, so the preselector does not move to a frequency the
// adapter never got, and adapter_ok keeps telling of the failure.
void VarnoxDevice::FollowTuning()
{
    if (preselectorAuto_ && lastStepReached_)
        Report(receiver_.TrackPreselector(), "preselector");
}

// ---- Antennas: the input selector.

std::vector<std::string> VarnoxDevice::listAntennas(int direction, size_t) const
{
    return direction == SOAPY_SDR_RX ? Antennas : std::vector<std::string>{};
}

void VarnoxDevice::setAntenna(int direction, size_t channel, const std::string& name)
{
    if (!IsRxChannel(direction, channel, "setAntenna"))
        return;
    // The position in the table is the receiver's input code: "In3" is found at 2. The match is
    // exact, so "in3" is refused before the lock is taken.
    const auto it = std::find(Antennas.begin(), Antennas.end(), name);
    if (it == Antennas.end()) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: no antenna \"%s\": In1 to In8", name.c_str());
        return;
    }
    const std::lock_guard lock(control_);
    const bool reached = receiver_.SelectInput(static_cast<int>(it - Antennas.begin()));
    Report(reached, "input " + name);
    // Choosing an input sends the tuning as well, so this step can bring through one that an
    // earlier step failed to deliver.
    TuningSent(reached);
}

std::string VarnoxDevice::getAntenna(int, size_t) const
{
    const std::lock_guard lock(control_);
    return Antennas[static_cast<std::size_t>(receiver_.Input())];
}

// ---- Gain: the attenuator is the only gain element, so the overall gain is its setting.

std::vector<std::string> VarnoxDevice::listGains(int direction, size_t) const
{
    return direction == SOAPY_SDR_RX ? std::vector<std::string>{"ATT"} : std::vector<std::string>{};
}

SoapySDR::Range VarnoxDevice::getGainRange(int, size_t) const
{
    return SoapySDR::Range(-AttenuatorStepDb * (AttenuatorSteps - 1), 0, AttenuatorStepDb);
}

// The name is ignored here and in the named getGain, both of which answer for the attenuator; only
// the named setGain refuses another name.
SoapySDR::Range VarnoxDevice::getGainRange(int direction, size_t channel, const std::string&) const
{
    return getGainRange(direction, channel);
}

void VarnoxDevice::setGain(int direction, size_t channel, double value)
{
    if (!IsRxChannel(direction, channel, "setGain"))
        return;
    // NaN has to be stopped here: it would pass through the clamp unchanged, and lround has no
    // defined result for it. Infinities are refused too, not taken to an end of the range.
    if (!std::isfinite(value)) {
        SoapySDR_log(SOAPY_SDR_ERROR, "VarnoxSDR receiver: setGain: not a gain");
        return;
    }
    const int code = AttenuatorCode(value);
    const std::lock_guard lock(control_);
    const bool reached = receiver_.SelectAttenuator(code);
    Report(reached, "attenuator " + std::to_string(-10 * code) + " dB");
    TuningSent(reached);
}

void VarnoxDevice::setGain(int direction, size_t channel, const std::string& name, double value)
{
    if (name != "ATT") {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: no gain element \"%s\": ATT", name.c_str());
        return;
    }
    // The overload called takes control_ itself, so it must not be held here.
    setGain(direction, channel, value);
}

double VarnoxDevice::getGain(int, size_t) const
{
    const std::lock_guard lock(control_);
    return -AttenuatorStepDb * receiver_.Attenuator();
}

double VarnoxDevice::getGain(int direction, size_t channel, const std::string&) const
{
    return getGain(direction, channel);
}

// ---- Frequency: the local oscillator in counts, the remainder in software.

std::vector<std::string> VarnoxDevice::listFrequencies(int direction, size_t) const
{
    return direction == SOAPY_SDR_RX ? std::vector<std::string>{"RF"} : std::vector<std::string>{};
}

// These are the limits TuneTo clamps to, so a frequency inside the advertised range is never moved
// by the clamp.
SoapySDR::RangeList VarnoxDevice::getFrequencyRange(int, size_t) const
{
    return {SoapySDR::Range(AdvertisedLowestHz(), AdvertisedHighestHz())};
}

SoapySDR::RangeList VarnoxDevice::getFrequencyRange(int direction, size_t channel, const std::string&) const
{
    return getFrequencyRange(direction, channel);
}

void VarnoxDevice::TuneTo(double hz)
{
    // Checked before the clamp, which would let NaN through and would turn an infinity into an end
    // of the range.
    if (!std::isfinite(hz)) {
        SoapySDR_log(SOAPY_SDR_ERROR, "VarnoxSDR receiver: setFrequency: not a frequency");
        return;
    }
    // Out of range is clamped to the nearest end, as SoapySDR drivers do.
    hz = std::clamp(hz, AdvertisedLowestHz(), AdvertisedHighestHz());
    const std::lock_guard lock(control_);
    const std::optional<bool> reached = receiver_.TuneToHz(hz);
    if (!reached)
        return;  // cannot happen inside the range; nothing was sent
    Report(*reached, "tuning");
    TuningSent(*reached);
    FollowTuning();
}

void VarnoxDevice::setFrequency(int direction, size_t channel, double frequency, const SoapySDR::Kwargs&)
{
    if (IsRxChannel(direction, channel, "setFrequency"))
        TuneTo(frequency);
}

void VarnoxDevice::setFrequency(int direction, size_t channel, const std::string& name, double frequency,
                                const SoapySDR::Kwargs&)
{
    if (name != "RF") {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: no frequency component \"%s\": RF", name.c_str());
        return;
    }
    setFrequency(direction, channel, frequency, {});
}

// Gives the centre last known to have reached the adapter, which after a failed tuning is not the
// frequency last asked for.
double VarnoxDevice::getFrequency(int, size_t) const
{
    const std::lock_guard lock(control_);
    return centreHz_;
}

double VarnoxDevice::getFrequency(int direction, size_t channel, const std::string&) const
{
    return getFrequency(direction, channel);
}

// ---- Sample rates: those of the sound capture.

std::vector<double> VarnoxDevice::listSampleRates(int, size_t) const
{
    return {SampleRates[0], SampleRates[1], SampleRates[2]};
}

// A range of zero width for a rate tells the host that the values between the rates are not on
// offer.
SoapySDR::RangeList VarnoxDevice::getSampleRateRange(int, size_t) const
{
    SoapySDR::RangeList ranges;
    for (int rate : SampleRates)
        ranges.emplace_back(rate, rate);
    return ranges;
}

void VarnoxDevice::setSampleRate(int direction, size_t channel, double rate)
{
    if (!IsRxChannel(direction, channel, "setSampleRate"))
        return;
    if (!IsSampleRate(rate)) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: sample rate %g: the sound capture runs at 48000, "
                      "96000 or 192000", rate);
        return;
    }
    // Only stored: activateStream reads it when it opens the capture, so a running stream keeps
    // its old rate until it is deactivated and activated again.
    sampleRate_ = static_cast<int>(rate);
}

double VarnoxDevice::getSampleRate(int, size_t) const { return sampleRate_; }

// The whole capture is the passband.
std::vector<double> VarnoxDevice::listBandwidths(int direction, size_t channel) const
{
    return listSampleRates(direction, channel);
}

double VarnoxDevice::getBandwidth(int, size_t) const { return sampleRate_; }

// ---- Settings.

SoapySDR::ArgInfoList VarnoxDevice::getSettingInfo() const
{
    // The keys have to match the strings compared in writeSetting and readSetting. This one is a
    // STRING because it takes a word as well as numbers.
    SoapySDR::ArgInfo preselector;
    preselector.key = "preselector";
    preselector.name = "Preselector";
    preselector.description = "auto follows the tuning along the preselector's curve; 0 to 255 holds a value";
    preselector.type = SoapySDR::ArgInfo::STRING;
    preselector.value = "auto";

    SoapySDR::ArgInfo swap;
    swap.key = "swap_iq";
    swap.name = "Swap I and Q";
    swap.description = "For a sound card that has I on the right and Q on the left";
    swap.type = SoapySDR::ArgInfo::BOOL;
    swap.value = "false";

    // How far a trim step pulls the crystal depends on the crystal, so it is offered as
    // the register value, not in ppm.
    SoapySDR::ArgInfo trim;
    trim.key = "xtal_trim";
    trim.name = "Crystal trim";
    trim.description = "The clock generator's crystal load, 0 to 255";
    trim.type = SoapySDR::ArgInfo::INT;
    trim.value = "127";
    trim.range = SoapySDR::Range(0, 255, 1);
    return {preselector, swap, trim};
}

void VarnoxDevice::writeSetting(const std::string& key, const std::string& value)
{
    const std::lock_guard lock(control_);
    if (key == "preselector") {
        if (value == "auto") {
            preselectorAuto_ = true;
            // FollowTuning does nothing after a failed step. Setting the flag first lets a request
            // for "auto" go out even when the step before it failed; Report then stores the real
            // outcome.
            lastStepReached_ = true;
            FollowTuning();
        } else if (const std::optional<int> v = ParseByte(value)) {
            // Turned off first, so that the next tuning does not replace the held value. It stays
            // off even if the write below fails.
            preselectorAuto_ = false;
            Report(receiver_.ChangePreselector(*v), "preselector");
        } else {
            SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: preselector=%s: auto or 0 to 255", value.c_str());
        }
    } else if (key == "swap_iq") {
        // Nothing is sent to the receiver: readStream looks at the flag for each block it reads,
        // and the capture need not be reopened.
        if (const std::optional<bool> swap = ParseFlag(value))
            swapIq_ = *swap;
        else
            SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: swap_iq=%s: true or false", value.c_str());
    } else if (key == "xtal_trim") {
        if (const std::optional<int> v = ParseByte(value)) {
            const bool reached = receiver_.ChangeTrim(*v);
            Report(reached, "crystal trim");
            // A trim change sends the tuning too, so the centre is brought up to date as after an
            // input change.
            TuningSent(reached);
        }
        else
            SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: xtal_trim=%s: 0 to 255", value.c_str());
    } else {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: no setting \"%s\"", key.c_str());
    }
}

std::string VarnoxDevice::readSetting(const std::string& key) const
{
    const std::lock_guard lock(control_);
    // On "auto" the word is returned, not the value the curve gave, so that writing the answer
    // back restores the same mode.
    if (key == "preselector")
        return preselectorAuto_ ? "auto" : std::to_string(receiver_.Preselector());
    if (key == "swap_iq")
        return swapIq_ ? "true" : "false";
    if (key == "xtal_trim")
        return std::to_string(receiver_.Trim());
    return "";
}

// ---- Sensors: what the program using the device can ask after a step.

std::vector<std::string> VarnoxDevice::listSensors() const { return {"adapter_ok", "adapter_error"}; }

// An unknown key comes back with only its key filled in.
SoapySDR::ArgInfo VarnoxDevice::getSensorInfo(const std::string& key) const
{
    SoapySDR::ArgInfo info;
    info.key = key;
    if (key == "adapter_ok") {
        info.name = "Adapter reached";
        info.description = "Whether everything the last step sent reached the receiver's adapter";
        info.type = SoapySDR::ArgInfo::BOOL;
    } else if (key == "adapter_error") {
        info.name = "Last adapter error";
        info.description = "The last failing adapter call, empty when none failed";
        info.type = SoapySDR::ArgInfo::STRING;
    }
    return info;
}

// The two sensors can differ: adapter_ok follows the last step reported, while adapter_error keeps
// its text after later steps succeed, as nothing clears it.
std::string VarnoxDevice::readSensor(const std::string& key) const
{
    const std::lock_guard lock(control_);
    if (key == "adapter_ok")
        return lastStepReached_ ? "true" : "false";
    if (key == "adapter_error")
        return reporter_.LastError();
    return "";
}

}  // namespace varnox
