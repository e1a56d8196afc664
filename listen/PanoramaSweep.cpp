#include "listen/PanoramaSweep.h"

#include <QPointer>
#include <QTimer>

#include "sound/ListenEngine.h"

namespace varnox {

namespace {

// How often the sweep looks whether its I/Q is there: a step takes some 80 ms.
constexpr int PollMs = 2;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PanoramaSweep::PanoramaSweep(Session& session, ListenEngine& engine, QObject* parent)
    : QObject(parent), session_(session), engine_(engine), timer_(new QTimer(this))
{
    timer_->setInterval(PollMs);
    connect(timer_, &QTimer::timeout, this, &PanoramaSweep::Poll);
}

PanoramaSweep::~PanoramaSweep()
{
    Finish(QStringLiteral("stopped"), true);
    engine_.HoldAudio(false);
}

bool PanoramaSweep::Start(double lowHz, double highHz, bool repeat, QString* why)
{
    Stop();
    const ListenStatus status = engine_.Status();
    if (status.state != ListenState::Running || !session_.Listening()) {
        *why = QStringLiteral("the sweep takes its I/Q from listening: listen first");
        return false;
    }
    rate_ = status.sampleRate;
    const Receiver& rx = session_.Rx();
    home_ = DialPlan{rx.BandInForce(), rx.Count(), rx.OffsetKhz(), rx.FineHz(), true};
    homePreselector_ = rx.Preselector();
    steps_ = PlanSweep(lowHz, highHz, SweepUsableHalfHz(rate_), {home_.row, home_.count, home_.offsetKhz});
    if (steps_.empty()) {
        *why = QStringLiteral("that range is outside the receiver's");
        return false;
    }
    // Bins of 187.5 Hz at every rate: AM stations 5 kHz apart stand well apart.
    int fft = 256;
    while (rate_ / fft > 200)
        fft *= 2;
    spectrum_ = std::make_unique<dsp::StepSpectrum>(fft);
    frames_ = std::min<std::size_t>(engine_.MaxIqCapture(), static_cast<std::size_t>((TransformsPerStep + 1) * fft / 2));
    lowHz_ = lowHz;
    highHz_ = highHz;
    repeat_ = repeat;
    running_ = true;
    engine_.HoldAudio(true);
    session_.Gate().Run([this] { session_.HoldLearnedMirrors(true); });
    Begin();
    timer_->start();
    return true;
}

void PanoramaSweep::Stop() { Finish(QStringLiteral("stopped"), true); }

void PanoramaSweep::Begin()
{
    picture_ = dsp::PanoramaPicture(lowHz_, highHz_, static_cast<double>(rate_) / spectrum_->FftSize(),
                                    spectrum_->NoiseBins());
    step_ = 0;
    done_ = 0;
    runningMs_.clear();
    sweepStart_ = std::chrono::steady_clock::now();
    Tune();
}

void PanoramaSweep::Tune()
{
    const std::size_t index = step_;
    capturing_ = false;
    stepStart_ = std::chrono::steady_clock::now();
    QPointer<PanoramaSweep> self(this);
    session_.Gate().Run([this, self, index] {
        if (!self || !running_ || index != step_)
            return;
        const std::optional<Sent> sent = session_.CentreOn(steps_[index].askedHz);
        if (!sent || !sent->reachedAdapter) {
            Finish(QStringLiteral("the receiver could not be tuned"), true);
            return;
        }
        // The stream has gone out: whatever the engine passes from here on may still be
        // the last step's, for the PLL's settling and what the capture holds.
        tunedLoHz_ = session_.Rx().LocalOscillatorHz();
        const auto settled = static_cast<std::uint64_t>(SettleMs + CaptureLatencyMs) * static_cast<std::uint64_t>(rate_) / 1000;
        engine_.AskIq(++ticket_, engine_.IqPosition() + settled, frames_);
        capturing_ = true;
    });
}

void PanoramaSweep::Poll()
{
    if (!running_)
        return;
    const ListenStatus status = engine_.Status();
    if (status.state != ListenState::Running || status.sampleRate != rate_) {
        Finish(QStringLiteral("listening stopped"), true);
        return;
    }
    if (!capturing_)
        return;
    if (session_.Rx().LocalOscillatorHz() != tunedLoHz_) {
        Finish(QStringLiteral("the receiver was tuned elsewhere"), false);
        return;
    }
    if (!engine_.TakeIq(ticket_, iq_))
        return;
    capturing_ = false;
    const SweepStep& step = steps_[step_];
    picture_.Lay({tunedLoHz_, step.fromHz, step.toHz, rate_, spectrum_->Dbfs(iq_)});
    runningMs_.push_back(MsSince(stepStart_));
    emit stepDone(++done_, StepCount());
    if (++step_ < steps_.size()) {
        Tune();
        return;
    }
    stepMs_ = runningMs_;
    sweepSeconds_ = MsSince(sweepStart_) / 1000;
    swept_ = picture_;
    emit swept();
    if (!running_)
        return;  // stopped by whoever heard of the sweep
    if (repeat_) {
        Begin();
        return;
    }
    Finish(QString(), true);
}

void PanoramaSweep::Finish(const QString& why, bool backToTheDial)
{
    if (!running_)
        return;
    running_ = false;
    capturing_ = false;
    timer_->stop();
    // By value: an action the gate holds back (a box is open) may run after the sweep went.
    QPointer<PanoramaSweep> self(this);
    Session& session = session_;
    session_.Gate().Run([&session, self, home = home_, preselector = homePreselector_, backToTheDial] {
        if (backToTheDial) {
            Receiver& rx = session.Rx();
            rx.Apply(home);
            if (rx.Preselector() != preselector)
                rx.ChangePreselector(preselector);
        }
        session.HoldLearnedMirrors(false);
        if (!self)
            return;  // gone: its destructor let the audio go
        // The I/Q of the sweep's last step is still on its way through the capture: the
        // audio comes back once the receiver's own is there.
        QTimer::singleShot(SettleMs + CaptureLatencyMs, self, [self] {
            if (self && !self->running_)
                self->engine_.HoldAudio(false);
        });
    });
    emit finished(why);
}

}  // namespace varnox
