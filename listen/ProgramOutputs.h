// The Listen window's outputs for other programs: the audio ("VarnoxSDR audio") and the I/Q
// ("VarnoxSDR I/Q") as virtual sound devices that decoders and other SDR programs capture.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sound/ListenEngine.h"
#include "sound/VirtualDevice.h"

class QCheckBox;
class QDoubleSpinBox;
class QSettings;
class QSpinBox;

namespace varnox {

// Where a receiver beside the first (2 to 4) is heard: mixed into the listener's output,
// or on a device of its own for other programs ("VarnoxSDR audio 2", sink varnoxsdr_audio_2).
enum class SideOutput { Speakers, OwnDevice };

// Both off until the listener turns them on, and kept in the window's settings. They are
// where the listening goes, not how it is heard, so they are not listening settings of
// the session: a rig client or the SoapySDR device has no say in them, and the engine gets
// them with Start and two setters. A device is made when listening starts with its box
// ticked, and removed when the box is cleared or the window goes (the program's end).
class ProgramOutputs final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kAudioSink = "varnoxsdr_audio";
    static constexpr const char* kIqSink = "varnoxsdr_iq";

    ProgramOutputs(QSettings& settings, const QString& group, QWidget* parent = nullptr);
    ~ProgramOutputs() override;

    // The outputs to start listening with, making the devices' objects as needed: for the
    // receivers beside the first, one for each of `sideNumbers` whose output is its own.
    ListenOutputs Open(const std::string& clientName, const std::vector<int>& sideNumbers = {});
    // Where receiver `number` (2 to 4) is heard, kept in the window's settings (speakers
    // until chosen otherwise). A change emits outputsChanged: listening starts anew to take
    // it up. Its device is removed when it goes back to the speakers.
    SideOutput SideOutputOf(int number) const;
    void SetSideOutput(int number, SideOutput output);
    // Whether listening started with `started` (Open's sideNumbers) lacks a device one of
    // `now` needs: a receiver with its own output came while listening.
    bool LacksSideDevice(const std::vector<int>& started, const std::vector<int>& now) const;
    static std::string SideSinkName(int number);         // "varnoxsdr_audio_2"
    static std::string SideDescription(int number);      // "VarnoxSDR audio 2"
    // Hands the engine the audio's gain and where the I/Q out is centred, for the local
    // oscillator and the dial in force.
    void Apply(ListenEngine& engine, double localOscillatorHz, double dialHz) const;
    // What the window's status adds about them ("" when nothing is asked for).
    QString Describe(const ListenStatus& status) const;
    void Save() const;
    QWidget* First() const;
    QWidget* Last() const;

    QCheckBox* AudioOutBox;
    QSpinBox* AudioOutLevelBox;
    QCheckBox* IqOutBox;
    QDoubleSpinBox* IqCentreBox;
    QSpinBox* IqOffsetBox;

signals:
    // A box was ticked or cleared: listening starts anew to take it up.
    void outputsChanged();
    // The level or where the I/Q is centred changed: Apply again.
    void tuningChanged();

private:
    void Restore();

    QSettings& settings_;
    const QString group_;
    std::shared_ptr<VirtualDevice> audioDevice_;
    std::shared_ptr<VirtualDevice> iqDevice_;
    std::array<SideOutput, 3> sideOutputs_{};
    std::array<std::shared_ptr<VirtualDevice>, 3> sideDevices_;
};

}  // namespace varnox
