// The receiver as its front ends see it: the one object they drive it through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adapter/BusLink.h"
#include "adapter/D2XXUnit.h"
#include "adapter/ErrorReporter.h"
#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "bus/SampleStream.h"
#include "tuning/TuningState.h"
#include "upload/ImageUpload.h"

namespace varnox {

// Front ends (the window, the remote-control target, the tests) control the receiver only
// through this class. It owns the tuning state, the stream under construction, the adapter
// unit, the bus link and the configuration image, one of each for the whole run, and every
// stream goes to the adapter chosen when it was made. Each call is one step of an action;
// the front end decides the order of steps, as the window's handlers do. The crystal trim
// is the front end's to keep (the window's trim bar is its store): calls that send it take
// the value in force.
class Receiver {
public:
    // adapterSerialNumber: every stream goes to that adapter only; none means device index 0.
    Receiver(FtDriver& driver, ErrorReporter& reporter, Pause& pause,
             std::optional<std::string> adapterSerialNumber = std::nullopt);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Steps that change the state and send nothing.
    void SetOutputDivider(std::size_t row);
    // BandFactor and HighBand of a row of the band table.
    void SetBandScale(std::size_t row);
    void SetCount(int count);

    // Steps that send.
    void ApplyTuning(int crystalTrim);                // PLL, divider and trim: 317 samples
    void SelectInput(int inputCode);                  // the lines only; the next stream carries them
    void SelectAttenuator(int stepCode);
    void WritePreselector(int value);                 // one 89-sample stream from a fresh buffer
    void StoreTuning(int crystalTrim);                // three streams into the EEPROM
    ImageReadOutcome ReadImageFile(const std::string& path);
    void UploadImage(std::uint8_t chipAddress, UploadProgress& progress);

    // What front ends ask.
    const TuningState& Tuning() const { return tuning_; }
    // The adapter's eight lines as the next stream starts them.
    std::uint32_t Lines() const { return stream_->PortByte; }
    // The band row in force (the start band before any is installed).
    std::size_t BandInForce() const;
    double ReadoutKhz() const;                        // without the display offset
    double ReadoutHz(int offsetKhz) const;            // what the readout shows, in Hz
    bool LastStreamReachedAdapter() const { return adapter_.LastStreamReached; }
    std::uint64_t FailedCalls() const { return adapter_.FailedCalls; }

    // The parts themselves, for checking a module below the receiver on them (the core
    // tests do); front ends use the calls above.
    struct Parts {
        TuningState& Tuning;
        SampleStream& Stream;
        D2XXUnit& Adapter;
        BusLink& Link;
        ImageData& Image;
    };
    Parts PartsForChecks() { return {tuning_, *stream_, adapter_, link_, image_}; }

private:
    TuningState tuning_;
    // 64 KiB: on the heap, so a receiver can live on any stack.
    std::unique_ptr<SampleStream> stream_;
    D2XXUnit adapter_;
    BusLink link_;
    ImageData image_;
};

}  // namespace varnox
