// The device's one receive stream: the sound capture, moved to the frequency asked.
#include <algorithm>
#include <atomic>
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
    RxStream(SoapySDR::Stream* handle, bool cs16) : handle(handle), cs16(cs16), scratch(Mtu) {}

    // Hosts read on a thread of their own and activate, deactivate and close on others
    // (SoapyRemote's server does): the capture is swapped only while no read runs. A
    // deactivation waits for the read under way, at most that read's time-out.
    //
    // What activates, deactivates or closes goes ahead of the next read. A host reads in a
    // loop and would take the lock back as soon as it let go, before the step waiting for
    // it woke: with a capture that has nothing to hand over, each read holding the lock
    // for its whole time-out, a deactivation waited for many reads instead of one.
    std::unique_lock<std::mutex> TakeForControl()
    {
        controlWaiting_.fetch_add(1);
        std::unique_lock lock(reading_);
        controlWaiting_.fetch_sub(1);
        controlWaiting_.notify_all();
        return lock;
    }
    std::unique_lock<std::mutex> TakeForReading()
    {
        for (int waiting; (waiting = controlWaiting_.load()) != 0;)
            controlWaiting_.wait(waiting);
        return std::unique_lock(reading_);
    }

    // The rest only under one of the locks above.
    void Stop()
    {
        if (!source)
            return;
        source->Stop();
        source.reset();
        shift.reset();
    }

    SoapySDR::Stream* const handle;
    const bool cs16;
    std::vector<std::complex<float>> scratch;
    bool closed = false;
    // While active: the capture, and the mix at its rate.
    std::unique_ptr<IqSource> source;
    // The remainder: from the local oscillator to the frequency asked, the receiver tuning
    // in steps of 0.5 to 25 kHz. Its phase runs on across reads and changes of frequency.
    std::unique_ptr<dsp::FrequencyShifter> shift;
    std::uint64_t lostSeen = 0;

private:
    std::mutex reading_;
    std::atomic<int> controlWaiting_{0};
};

// A host that unmakes the device with its stream still open gets the capture stopped.
VarnoxDevice::~VarnoxDevice()
{
    SoapySDR::Stream* open = nullptr;
    {
        const std::lock_guard lock(streams_);
        if (stream_)
            open = stream_->handle;
    }
    if (open != nullptr)
        closeStream(open);
}

std::shared_ptr<VarnoxDevice::RxStream> VarnoxDevice::FindStream(SoapySDR::Stream* handle) const
{
    const std::lock_guard lock(streams_);
    if (stream_ && stream_->handle == handle)
        return stream_;
    return nullptr;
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
    const std::lock_guard lock(streams_);
    if (problem.empty() && stream_)
        problem = "a stream is already set up";
    if (!problem.empty()) {
        SoapySDR_logf(SOAPY_SDR_ERROR, "VarnoxSDR receiver: setupStream: %s", problem.c_str());
        throw std::runtime_error("VarnoxSDR receiver: setupStream: " + problem);
    }
    // A handle is only ever compared, never followed.
    auto* handle = reinterpret_cast<SoapySDR::Stream*>(++lastHandle_);
    stream_ = std::make_shared<RxStream>(handle, format == SOAPY_SDR_CS16);
    return handle;
}

// Out of the registry first, so that no call finds it any more; then closed and stopped
// once the read under way has let go of it. A read that found it before waits for that
// and then sees it closed. The memory goes with the last call that holds it.
void VarnoxDevice::closeStream(SoapySDR::Stream* stream)
{
    std::shared_ptr<RxStream> rx;
    {
        const std::lock_guard lock(streams_);
        if (!stream_ || stream_->handle != stream)
            return;
        rx = std::move(stream_);
    }
    const auto lock = rx->TakeForControl();
    rx->closed = true;
    rx->Stop();
}

size_t VarnoxDevice::getStreamMTU(SoapySDR::Stream*) const { return Mtu; }

int VarnoxDevice::activateStream(SoapySDR::Stream* stream, int flags, long long, size_t)
{
    const std::shared_ptr<RxStream> rx = FindStream(stream);
    if (!rx)
        return SOAPY_SDR_STREAM_ERROR;
    if (flags != 0)
        return SOAPY_SDR_NOT_SUPPORTED;
    const auto lock = rx->TakeForControl();
    if (rx->closed)
        return SOAPY_SDR_STREAM_ERROR;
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
    const std::shared_ptr<RxStream> rx = FindStream(stream);
    if (!rx)
        return SOAPY_SDR_STREAM_ERROR;
    if (flags != 0)
        return SOAPY_SDR_NOT_SUPPORTED;
    const auto lock = rx->TakeForControl();
    if (rx->closed)
        return SOAPY_SDR_STREAM_ERROR;
    rx->Stop();
    return 0;
}

int VarnoxDevice::readStream(SoapySDR::Stream* stream, void* const* buffs, size_t numElems, int& flags,
                             long long& timeNs, long timeoutUs)
{
    flags = 0;
    timeNs = 0;
    // Held to the end of the read: a close meanwhile cannot free it under the lock below.
    const std::shared_ptr<RxStream> rx = FindStream(stream);
    if (!rx)
        return SOAPY_SDR_STREAM_ERROR;
    if (numElems == 0)
        return 0;  // nothing asked: nothing waited for, no overflow said
    std::unique_lock lock = rx->TakeForReading();
    if (rx->closed)
        return SOAPY_SDR_STREAM_ERROR;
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
