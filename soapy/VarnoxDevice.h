// The receiver as a SoapySDR device: tuning, inputs and attenuator through the receiver
// object, I/Q from the sound card it feeds. Every call maps onto a step of the receiver or
// of the capture; adapter failures are log lines and error answers, never exceptions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <SoapySDR/Device.hpp>

#include "adapter/FtDriver.h"
#include "adapter/Pause.h"
#include "soapy/DeviceArgs.h"
#include "soapy/LogReporter.h"
#include "soapy/ReceiverControl.h"
#include "sound/IqSource.h"
#include "sound/LocalOscillatorFeed.h"

namespace varnox {

// Opens the capture the stream reads, at a sample rate; null with the reason in *error.
// `lo` follows the receiver's local oscillator, for a capture that depends on it (the
// simulated band).
using IqSourceOpener = std::function<std::unique_ptr<IqSource>(
    int sampleRate, bool swapIq, std::shared_ptr<const LocalOscillatorFeed> lo, std::string* error)>;

class VarnoxDevice final : public SoapySDR::Device {
public:
    // Sends the start-up tuning to the adapter chosen in args.
    VarnoxDevice(std::unique_ptr<FtDriver> driver, const DeviceArgs& args, IqSourceOpener openSource);
    ~VarnoxDevice() override;

    std::string getDriverKey() const override { return "varnox"; }
    std::string getHardwareKey() const override { return "VarnoxSDR"; }
    SoapySDR::Kwargs getHardwareInfo() const override;
    size_t getNumChannels(int direction) const override;
    bool getFullDuplex(int, size_t) const override { return false; }

    std::vector<std::string> listAntennas(int direction, size_t channel) const override;
    void setAntenna(int direction, size_t channel, const std::string& name) override;
    std::string getAntenna(int direction, size_t channel) const override;

    std::vector<std::string> listGains(int direction, size_t channel) const override;
    SoapySDR::Range getGainRange(int direction, size_t channel) const override;
    SoapySDR::Range getGainRange(int direction, size_t channel, const std::string& name) const override;
    void setGain(int direction, size_t channel, double value) override;
    void setGain(int direction, size_t channel, const std::string& name, double value) override;
    double getGain(int direction, size_t channel) const override;
    double getGain(int direction, size_t channel, const std::string& name) const override;

    std::vector<std::string> listFrequencies(int direction, size_t channel) const override;
    SoapySDR::RangeList getFrequencyRange(int direction, size_t channel) const override;
    SoapySDR::RangeList getFrequencyRange(int direction, size_t channel, const std::string& name) const override;
    void setFrequency(int direction, size_t channel, double frequency, const SoapySDR::Kwargs& args) override;
    void setFrequency(int direction, size_t channel, const std::string& name, double frequency,
                      const SoapySDR::Kwargs& args) override;
    double getFrequency(int direction, size_t channel) const override;
    double getFrequency(int direction, size_t channel, const std::string& name) const override;

    std::vector<double> listSampleRates(int direction, size_t channel) const override;
    SoapySDR::RangeList getSampleRateRange(int direction, size_t channel) const override;
    void setSampleRate(int direction, size_t channel, double rate) override;
    double getSampleRate(int direction, size_t channel) const override;
    std::vector<double> listBandwidths(int direction, size_t channel) const override;
    double getBandwidth(int direction, size_t channel) const override;

    SoapySDR::ArgInfoList getSettingInfo() const override;
    void writeSetting(const std::string& key, const std::string& value) override;
    std::string readSetting(const std::string& key) const override;

    std::vector<std::string> listSensors() const override;
    SoapySDR::ArgInfo getSensorInfo(const std::string& key) const override;
    std::string readSensor(const std::string& key) const override;

    // Streaming: VarnoxStream.cpp.
    std::vector<std::string> getStreamFormats(int direction, size_t channel) const override;
    std::string getNativeStreamFormat(int direction, size_t channel, double& fullScale) const override;
    SoapySDR::ArgInfoList getStreamArgsInfo(int direction, size_t channel) const override;
    SoapySDR::Stream* setupStream(int direction, const std::string& format, const std::vector<size_t>& channels,
                                  const SoapySDR::Kwargs& args) override;
    void closeStream(SoapySDR::Stream* stream) override;
    size_t getStreamMTU(SoapySDR::Stream* stream) const override;
    int activateStream(SoapySDR::Stream* stream, int flags, long long timeNs, size_t numElems) override;
    int deactivateStream(SoapySDR::Stream* stream, int flags, long long timeNs) override;
    int readStream(SoapySDR::Stream* stream, void* const* buffs, size_t numElems, int& flags, long long& timeNs,
                   long timeoutUs) override;

private:
    class RxStream;
    // The stream a handle names, shared with the caller: null when it was closed or never
    // set up.
    std::shared_ptr<RxStream> FindStream(SoapySDR::Stream* handle) const;

    // Whether a call names the one receive channel; logs when it does not.
    bool IsRxChannel(int direction, size_t channel, const char* call) const;
    void TuneTo(double hz);
    // Logs that a step's streams did not all reach the adapter.
    void Report(bool reached, const std::string& step);
    // After a step that sent the whole tuning: the stream's centre follows it once it got through.
    void TuningSent(bool reached);
    // After a tuning, with the preselector on "auto".
    void FollowTuning();

    // The receiver is driven from the host's control thread(s); the stream thread reads
    // only the atomics.
    mutable std::mutex control_;
    std::unique_ptr<FtDriver> driver_;
    ThreadPause pause_;
    LogReporter reporter_;
    ReceiverControl receiver_;
    std::string serial_;
    std::string audio_;
    std::string iqFile_;
    bool simulateBand_ = false;
    double centreHz_ = 0;
    bool preselectorAuto_ = true;
    bool lastStepReached_ = true;

    std::atomic<int> shiftHz_{0};
    std::atomic<bool> swapIq_{false};
    std::atomic<int> sampleRate_{48000};
    // Set at every tuning; the capture thread reads it.
    std::shared_ptr<LocalOscillatorFeed> localOscillator_ = std::make_shared<LocalOscillatorFeed>();
    IqSourceOpener openSource_;
    // The one stream set up, until the host closes it. A host may close it on one thread
    // while another is inside readStream (SoapyRemote's server, a program shutting down):
    // each call holds it by a copy taken under streams_, and it goes with the last of them.
    // Handles are numbers never used twice, so a closed stream's handle names no later one.
    mutable std::mutex streams_;
    std::shared_ptr<RxStream> stream_;
    std::uintptr_t lastHandle_ = 0;
};

}  // namespace varnox
