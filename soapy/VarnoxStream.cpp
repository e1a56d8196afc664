// The device's one receive stream: the sound capture, moved to the frequency asked.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.h>

#include "dsp/Blocks.h"
#include "soapy/VarnoxDevice.h"

namespace varnox {

namespace {

// Frames a read hands over at most: 10 ms at 192000, small enough for a host's display
// to follow, large enough that a read is not all overhead.
constexpr std::size_t Mtu = 2048;

std::int16_t ToCs16(float v)
{
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

class VarnoxDevice::RxStream {
public:
    explicit RxStream(bool cs16) : cs16(cs16), scratch(Mtu) {}
    const bool cs16;
    std::vector<std::complex<float>> scratch;
    // Hosts read on a thread of their own and activate and deactivate on another
    // (SoapyRemote's server does): the capture is swapped only while no read runs. A
    // deactivation waits for the read under way, at most that read's time-out.
    std::mutex reading;
    // While active: the capture, and the mix at its rate.
    std::unique_ptr<IqSource> source;
    // The remainder: from the local oscillator to the frequency asked, the receiver tuning
    // in steps of 0.5 to 25 kHz. Its phase runs on across reads and changes of frequency.
    std::unique_ptr<dsp::FrequencyShifter> shift;
    std::uint64_t lostSeen = 0;
};

// A host that unmakes the device with its stream still open gets the capture stopped.
VarnoxDevice::~VarnoxDevice()
{
    if (stream_ != nullptr)
        closeStream(reinterpret_cast<SoapySDR::Stream*>(stream_));
}

std::vector<std::string> VarnoxDevice::getStreamFormats(int direction, size_t) const
{
    if (direction != SOAPY_SDR_RX)
        return {};
    return {SOAPY_SDR_CF32, SOAPY_SDR_CS16};
}

std::string VarnoxDevice::getNativeStreamFormat(int, size_t, double& fullScale) const
{
    fullScale = 1.0;
    return SOAPY_SDR_CF32;
}

SoapySDR::ArgInfoList VarnoxDevice::getStreamArgsInfo(int, size_t) const { return {}; }

// SoapySDR's contract for a stream that cannot be set up is an exception, which its C API,
// its bindings and the hosts catch; it is the one call besides make that throws.
SoapySDR::Stream* VarnoxDevice::setupStream(int direction, const std::string& format,
                                            const std::vector<size_t>& channels, const SoapySDR::Kwargs&)
{
    std::string problem;
    if (direction != SOAPY_SDR_RX)
        problem = "the receiver only receives";
    else if (format != SOAPY_SDR_CF32 && format != SOAPY_SDR_CS16)
        problem = "format " + format + ": CF32 or CS16";
    else if (channels.size() > 1 || (channels.size() == 1 && channels[0] != 0))
        problem = "the receiver has one channel (0)";
    else if (stream_ != nullptr)
        problem = "a stream is already set up";
    if (!problem.empty()) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: setupStream: %s", problem.c_str());
        throw std::runtime_error("VarnoxSDR receiver: setupStream: " + problem);
    }
    stream_ = new RxStream(format == SOAPY_SDR_CS16);
    return reinterpret_cast<SoapySDR::Stream*>(stream_);
}

void VarnoxDevice::closeStream(SoapySDR::Stream* stream)
{
    auto* rx = reinterpret_cast<RxStream*>(stream);
    if (rx == nullptr || rx != stream_)
        return;
    deactivateStream(stream, 0, 0);
    delete rx;
    stream_ = nullptr;
}

size_t VarnoxDevice::getStreamMTU(SoapySDR::Stream*) const { return Mtu; }

int VarnoxDevice::activateStream(SoapySDR::Stream* stream, int flags, long long, size_t)
{
    auto* rx = reinterpret_cast<RxStream*>(stream);
    if (rx == nullptr || rx != stream_)
        return SOAPY_SDR_STREAM_ERROR;
    if (flags != 0)
        return SOAPY_SDR_NOT_SUPPORTED;
    const std::lock_guard lock(rx->reading);
    if (rx->source)
        return 0;  // already running
    // The rate in force now, also when it changed since the stream was set up.
    const int rate = sampleRate_;
    std::string error;
    std::unique_ptr<IqSource> source = openSource_(rate, false, localOscillator_, &error);
    if (source && !source->Start(&error))
        source.reset();
    if (!source) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: cannot capture I/Q: %s", error.c_str());
        return SOAPY_SDR_STREAM_ERROR;
    }
    if (source->SampleRate() != rate)
        SoapySDR_logf(SOAPY_SDR_WARNING, "VarnoxSDR receiver: the I/Q comes at %d, not %d samples a second",
                      source->SampleRate(), rate);
    rx->shift = std::make_unique<dsp::FrequencyShifter>(source->SampleRate());
    rx->lostSeen = source->LostFrames();
    rx->source = std::move(source);
    return 0;
}

int VarnoxDevice::deactivateStream(SoapySDR::Stream* stream, int flags, long long)
{
    auto* rx = reinterpret_cast<RxStream*>(stream);
    if (rx == nullptr || rx != stream_)
        return SOAPY_SDR_STREAM_ERROR;
    if (flags != 0)
        return SOAPY_SDR_NOT_SUPPORTED;
    const std::lock_guard lock(rx->reading);
    if (rx->source) {
        rx->source->Stop();
        rx->source.reset();
        rx->shift.reset();
    }
    return 0;
}

int VarnoxDevice::readStream(SoapySDR::Stream* stream, void* const* buffs, size_t numElems, int& flags,
                             long long& timeNs, long timeoutUs)
{
    flags = 0;
    timeNs = 0;
    auto* rx = reinterpret_cast<RxStream*>(stream);
    if (rx == nullptr || rx != stream_)
        return SOAPY_SDR_STREAM_ERROR;
    std::unique_lock lock(rx->reading);
    if (!rx->source) {
        // Not active: nothing comes within the time-out, as from a receiver at rest. A
        // host that reads in a loop does not spin.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(std::clamp(timeoutUs, 0L, 100000L)));
        return SOAPY_SDR_TIMEOUT;
    }
    IqSource& source = *rx->source;
    // Lost samples are said once, before the samples after the gap.
    const std::uint64_t lost = source.LostFrames();
    if (lost != rx->lostSeen) {
        rx->lostSeen = lost;
        return SOAPY_SDR_OVERFLOW;
    }
    const std::size_t want = std::min(numElems, Mtu);
    auto* out = rx->cs16 ? rx->scratch.data() : static_cast<std::complex<float>*>(buffs[0]);
    const long got = source.Read(out, want, std::chrono::microseconds(std::max(timeoutUs, 0L)));
    if (got == 0)
        return SOAPY_SDR_TIMEOUT;
    if (got < 0) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: the I/Q capture failed: %s", source.LastError().c_str());
        return SOAPY_SDR_STREAM_ERROR;
    }
    const auto n = static_cast<std::size_t>(got);
    if (swapIq_)
        for (std::size_t i = 0; i < n; ++i)
            out[i] = {out[i].imag(), out[i].real()};
    if (const double hz = shiftHz_; hz != rx->shift->ShiftHz())
        rx->shift->SetShiftHz(hz);
    rx->shift->process({out, n}, {out, n});
    if (rx->cs16) {
        auto* cs16 = static_cast<std::int16_t*>(buffs[0]);
        for (std::size_t i = 0; i < n; ++i) {
            cs16[2 * i] = ToCs16(out[i].real());
            cs16[2 * i + 1] = ToCs16(out[i].imag());
        }
    }
    return static_cast<int>(n);
}

}  // namespace varnox
