// A sweep of the band: the receiver stepped across a range through the session, each step's I/Q taken once the tuning has settled, laid into one picture; listening paused meanwhile and resumed where it was.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/Panorama.h"
#include "session/Session.h"
#include "tuning/SweepPlan.h"

class QTimer;

namespace varnox {

class ListenEngine;

// Each step is one tuning through the session's gate (Session::CentreOn: the stream the
// tuning makes, nothing else). The step's I/Q is what the listening chain passes after it
// has settled: the engine counts the I/Q it passes, and the capture begins SettleMs plus
// CaptureLatencyMs of samples after the position it had when the tuning's stream had gone
// out (samples, not time: a slow machine or a late read never lets older I/Q in).
// Meanwhile the audio is held silent and the mirror correction's learning is not kept
// (Session::HoldLearnedMirrors); at the end the receiver goes back to the band, count,
// offset and fine part it had, and its preselector value. A tuning that comes from
// elsewhere during the sweep (a click, a rig client) ends it there, and the receiver stays
// where that put it.
class PanoramaSweep final : public QObject {
    Q_OBJECT

public:
    // The PLL settles within 10 ms of its registers (the tuning's own pause).
    static constexpr int SettleMs = 10;
    // What a capture may hold that was taken before it reached the engine: the sound
    // server's fragment (10 ms), the engine's block (10 ms), and as much again for the
    // server's own buffering.
    static constexpr int CaptureLatencyMs = 30;
    // Transforms of the step's I/Q, half overlapping, averaged: a tenth of a dB of noise
    // in 21 ms at 192 kHz.
    static constexpr int TransformsPerStep = 7;

    PanoramaSweep(Session& session, ListenEngine& engine, QObject* parent = nullptr);
    ~PanoramaSweep() override;  // stops, the receiver back where it was

    // Starts sweeping lowHz..highHz at the rate listening runs at; false and why when it
    // cannot (not listening, a range outside the receiver's). `repeat`: sweep after sweep
    // until stopped.
    bool Start(double lowHz, double highHz, bool repeat, QString* why);
    // Ends the sweep at once; the receiver goes back where it was.
    void Stop();
    bool Running() const { return running_; }
    void SetRepeat(bool repeat) { repeat_ = repeat; }

    const dsp::PanoramaPicture& Picture() const { return picture_; }
    // The picture of the last whole sweep (empty before the first).
    const dsp::PanoramaPicture& LastSwept() const { return swept_; }
    int StepCount() const { return static_cast<int>(steps_.size()); }
    int StepsDone() const { return done_; }
    // Each step of the last sweep: from its tuning to its I/Q taken, in ms.
    const std::vector<double>& StepMs() const { return stepMs_; }
    double SweepSeconds() const { return sweepSeconds_; }
    int SampleRate() const { return rate_; }

signals:
    void stepDone(int done, int count);
    // A whole sweep is in Picture() and LastSwept().
    void swept();
    // The sweep has ended: after its last sweep, stopped, or for the reason given.
    void finished(const QString& why);

private:
    void Begin();
    void Tune();
    void Poll();
    void Finish(const QString& why, bool backToTheDial);

    Session& session_;
    ListenEngine& engine_;
    QTimer* timer_;
    bool running_ = false;
    bool repeat_ = false;
    int rate_ = 0;
    double lowHz_ = 0, highHz_ = 0;
    std::vector<SweepStep> steps_;
    std::size_t step_ = 0;
    int done_ = 0;
    dsp::PanoramaPicture picture_, swept_;
    std::unique_ptr<dsp::StepSpectrum> spectrum_;
    std::size_t frames_ = 0;
    // The step under way.
    bool capturing_ = false;
    std::uint64_t ticket_ = 0;
    double tunedLoHz_ = 0;
    std::chrono::steady_clock::time_point stepStart_, sweepStart_;
    std::vector<std::complex<float>> iq_;
    std::vector<double> stepMs_, runningMs_;
    double sweepSeconds_ = 0;
    // Where the receiver was.
    DialPlan home_;
    int homePreselector_ = 0;
};

}  // namespace varnox
