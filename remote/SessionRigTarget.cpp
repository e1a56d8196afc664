/*
 * Carries a remote client's reads and sets to one receiver of a Session and translates between
 * hamlib's terms and ListenSettings. Nothing is cached here: each read asks the session again, so
 * changes made elsewhere show at once. Switches and levels are changed by a function handed to
 * ChangeSettingsOf, tuning and mode by calls of their own.
 */
#include "remote/SessionRigTarget.h"

#include "demod/SignalStrength.h"
#include "remote/RigModes.h"
#include "session/Session.h"

namespace varnox {

double SessionRigTarget::FrequencyHz() { return session_.DialHzOf(receiver_); }

void SessionRigTarget::SetComing() { session_.RemoteSetComing(); }

RigTarget::SetResult SessionRigTarget::SetFrequencyHz(double hz)
{
    const std::optional<Sent> sent = session_.TuneReceiverToHz(receiver_, hz);
    if (!sent)
        return SetResult::NoBand;
    // Tested before reachedAdapter, so a tuning that was held back is reported as refused and not
    // as a failed transfer.
    if (sent->held)
        return SetResult::Held;
    return sent->reachedAdapter ? SetResult::Done : SetResult::Failed;
}

RigTarget::ModeSetting SessionRigTarget::Mode()
{
    return {std::string(ModeName(session_.SettingsOf(receiver_).mode)), session_.SettingsOf(receiver_).passbandHz};
}

bool SessionRigTarget::SetMode(std::string_view mode, int passbandHz)
{
    // The member function Mode() hides the enum of that name inside this class, hence
    // varnox::Mode.
    const std::optional<varnox::Mode> taken = ModeFromRigName(mode);
    if (!taken)
        return false;
    // The width goes on as it came, 0 and -1 included; it is not resolved here.
    session_.SetDemodulatorOf(receiver_, *taken, passbandHz);
    return true;
}

std::optional<RigTarget::ModeSetting> SessionRigTarget::HeldMode(std::string_view mode, int passbandHz,
                                                                 const std::optional<ModeSetting>& held)
{
    const std::optional<varnox::Mode> taken = ModeFromRigName(mode);
    if (!taken)
        return std::nullopt;
    const std::string name(ModeName(*taken));
    // A width is only worth keeping within the same mode: if VFO B held CW at 500 Hz, a request
    // for USB starts from USB's default, not from 500. Comparing by the host's own name lets
    // PKTUSB match a held USB.
    const int keptHz = held && held->mode == name ? held->passbandHz : DefaultPassbandHz(*taken);
    return ModeSetting{name, ResolvePassbandHz(*taken, passbandHz, keptHz)};
}

std::vector<ModeFilter> SessionRigTarget::Modes()
{
    // Each group carries a single default width, taken from one of its modes. The packet modes are
    // listed because ModeFromRigName accepts them as sideband.
    return {{ModeBitUsb | ModeBitLsb | ModeBitPktUsb | ModeBitPktLsb, DefaultPassbandHz(varnox::Mode::Usb)},
            {ModeBitCw | ModeBitCwr, DefaultPassbandHz(varnox::Mode::Cw)},
            {ModeBitAm | ModeBitSam, DefaultPassbandHz(varnox::Mode::Am)},
            {ModeBitSal | ModeBitSah, DefaultPassbandHz(varnox::Mode::Sal)}};
}

RigOffers SessionRigTarget::Offers()
{
    return {{RigFunction::NoiseBlanker, RigFunction::AutoNotch, RigFunction::NoiseReduction},
            {RigLevel::Squelch, RigLevel::NoiseReduction, RigLevel::Agc, RigLevel::RawStrength, RigLevel::Strength}};
}

bool SessionRigTarget::FunctionOn(RigFunction function)
{
    const ListenSettings& settings = session_.SettingsOf(receiver_);
    switch (function) {
    case RigFunction::NoiseBlanker: return settings.blanker.on;
    case RigFunction::AutoNotch: return settings.notch.automatic;
    case RigFunction::NoiseReduction: return settings.noiseReduction.on;
    }
    return false;
}

void SessionRigTarget::SetFunction(RigFunction function, bool on)
{
    session_.ChangeSettingsOf(receiver_, [function, on](ListenSettings& settings) {
        switch (function) {
        case RigFunction::NoiseBlanker: settings.blanker.on = on; break;
        case RigFunction::AutoNotch: settings.notch.automatic = on; break;
        case RigFunction::NoiseReduction: settings.noiseReduction.on = on; break;
        }
    });
}

std::optional<double> SessionRigTarget::Level(RigLevel level)
{
    const ListenSettings& settings = session_.SettingsOf(receiver_);
    switch (level) {
    case RigLevel::Squelch: return settings.squelch.level;
    case RigLevel::NoiseReduction: return settings.noiseReduction.strength;
    case RigLevel::Agc: return RigAgcOf(settings);
    case RigLevel::RawStrength:
    // Only the meters go on to the readings below, so the set levels can be read while nothing
    // listens.
    case RigLevel::Strength: break;
    }
    // The meter reads the channel as it is now; without listening there is nothing to read.
    const std::optional<ListenReadings> readings = session_.ReadingsOf(receiver_);
    if (!readings)
        return std::nullopt;
    // The two meters start from different figures of the same reading: dBm for Strength, dBFS for
    // RawStrength.
    return level == RigLevel::Strength ? StrengthDb(readings->signalDbm) : RawStrength(readings->signalDbfs);
}

bool SessionRigTarget::SetLevel(RigLevel level, double value)
{
    bool taken = true;
    // taken is captured by reference and read right after the call, so this relies on the function
    // being run before ChangeSettingsOf returns.
    session_.ChangeSettingsOf(receiver_, [&](ListenSettings& settings) {
        switch (level) {
        case RigLevel::Squelch: settings.squelch.level = static_cast<float>(value); break;
        case RigLevel::NoiseReduction: settings.noiseReduction.strength = static_cast<float>(value); break;
        // The cast loses nothing for a value from RigSession that was parsed as a whole number
        // within int's range.
        case RigLevel::Agc: taken = ApplyRigAgc(static_cast<int>(value), settings); break;
        case RigLevel::RawStrength:
        case RigLevel::Strength: taken = false; break;
        }
    });
    return taken;
}

}  // namespace varnox
