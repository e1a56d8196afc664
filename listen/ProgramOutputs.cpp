/*
 * Builds the row of controls that decides which virtual sound devices other programs can capture,
 * and turns those choices into sinks for the listening engine. Restore fills the controls from the
 * settings before any signal is connected; after that the check boxes and SetSideOutput emit
 * outputsChanged, and the number boxes emit tuningChanged. On the first the owner is to start
 * listening again with what Open returns, on the second to call Apply. Device objects are made in
 * Open, kept for the next Open, and let go when their output is turned off or the widget is
 * destroyed.
 */
#include "listen/ProgramOutputs.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "sound/AudioSink.h"

namespace varnox {

namespace {

const VirtualDeviceSpec kAudio{ProgramOutputs::kAudioSink, "VarnoxSDR audio", 1, 48000};
const VirtualDeviceSpec kIq{ProgramOutputs::kIqSink, "VarnoxSDR I/Q", 2, 48000};

bool IsSide(int number) { return number >= ListenEngine::kFirstSide && number <= ListenEngine::kLastSide; }
// The first side receiver has slot 0, so receiver 3 has slot 1. A number below kFirstSide would
// wrap to a huge unsigned index, so callers either test IsSide first or loop over the valid range.
std::size_t SideIndex(int number) { return static_cast<std::size_t>(number - ListenEngine::kFirstSide); }

VirtualDeviceSpec SideSpec(int number)
{
    return {ProgramOutputs::SideSinkName(number), ProgramOutputs::SideDescription(number), 1, 48000};
}

// The group goes in front as it stands, so it must bring its own separator: "listen/" and "audio"
// give "listen/programOutputs/audio".
QString Key(const QString& group, const char* name) { return group + QStringLiteral("programOutputs/") + QLatin1String(name); }

// Each sentence starts with a space so that Describe can simply join them. An output that was
// asked for but neither runs nor has an error adds nothing.
QString About(const char* what, const OutputStatus& status, const VirtualDeviceSpec& spec)
{
    if (!status.asked) return {};
    if (status.running) return QStringLiteral(" %1 on \"%2\".").arg(QLatin1String(what), QString::fromStdString(spec.description));
    if (status.error.empty()) return {};
    return QStringLiteral(" %1: %2.").arg(QLatin1String(what), QString::fromStdString(status.error));
}

}  // namespace

ProgramOutputs::ProgramOutputs(QSettings& settings, const QString& group, QWidget* parent)
    : QWidget(parent), settings_(settings), group_(group)
{
    AudioOutBox = new QCheckBox(QStringLiteral("Audio &for other programs"));
    AudioOutBox->setObjectName(QStringLiteral("AudioOutBox"));
    AudioOutBox->setToolTip(QStringLiteral("Plays the audio also into the sound device \"VarnoxSDR audio\", "
                                           "which decoders pick as their input"));
    AudioOutLevelBox = new QSpinBox;
    AudioOutLevelBox->setObjectName(QStringLiteral("AudioOutLevelBox"));
    AudioOutLevelBox->setAccessibleName(QStringLiteral("Level of the audio for other programs"));
    AudioOutLevelBox->setRange(-30, 10);
    AudioOutLevelBox->setSuffix(QStringLiteral(" dB"));
    IqOutBox = new QCheckBox(QStringLiteral("I/Q for ot&her programs"));
    IqOutBox->setObjectName(QStringLiteral("IqOutBox"));
    IqOutBox->setToolTip(QStringLiteral("Plays the I/Q at 48 kHz into the sound device \"VarnoxSDR I/Q\""));
    IqCentreBox = new QDoubleSpinBox;
    IqCentreBox->setObjectName(QStringLiteral("IqCentreBox"));
    IqCentreBox->setAccessibleName(QStringLiteral("Frequency of the I/Q for other programs"));
    IqCentreBox->setRange(0, 30000);
    IqCentreBox->setDecimals(3);
    IqCentreBox->setSuffix(QStringLiteral(" kHz"));
    // Qt shows this text at the minimum, 0, which Apply takes to mean "follow the dial".
    IqCentreBox->setSpecialValueText(QStringLiteral("the dial"));
    IqOffsetBox = new QSpinBox;
    IqOffsetBox->setObjectName(QStringLiteral("IqOffsetBox"));
    IqOffsetBox->setAccessibleName(QStringLiteral("Where that frequency lies in the I/Q for other programs"));
    IqOffsetBox->setRange(-20000, 20000);
    IqOffsetBox->setSingleStep(1000);
    IqOffsetBox->setSuffix(QStringLiteral(" Hz"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(AudioOutBox);
    row->addWidget(AudioOutLevelBox);
    row->addSpacing(16);
    row->addWidget(IqOutBox);
    auto* centreLabel = new QLabel(QStringLiteral("&with"));
    centreLabel->setBuddy(IqCentreBox);
    row->addWidget(centreLabel);
    row->addWidget(IqCentreBox);
    auto* offsetLabel = new QLabel(QStringLiteral("pla&ced at"));
    offsetLabel->setBuddy(IqOffsetBox);
    row->addWidget(offsetLabel);
    row->addWidget(IqOffsetBox);
    row->addStretch(1);
    // First and Last return the two ends of this chain, so a window can link the row into its own
    // tab order. Keep them in step when adding a control.
    setTabOrder(AudioOutBox, AudioOutLevelBox);
    setTabOrder(AudioOutLevelBox, IqOutBox);
    setTabOrder(IqOutBox, IqCentreBox);
    setTabOrder(IqCentreBox, IqOffsetBox);

    Restore();
    connect(AudioOutBox, &QCheckBox::toggled, this, [this](bool on) {
        // Dropped before the signal, so a handler that calls Open at once finds the box clear and
        // no device held here. Ticking the box makes nothing yet; Open does that.
        if (!on) audioDevice_.reset();  // the device goes with it
        emit outputsChanged();
    });
    connect(IqOutBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) iqDevice_.reset();
        emit outputsChanged();
    });
    connect(AudioOutLevelBox, &QSpinBox::valueChanged, this, &ProgramOutputs::tuningChanged);
    connect(IqCentreBox, &QDoubleSpinBox::valueChanged, this, &ProgramOutputs::tuningChanged);
    connect(IqOffsetBox, &QSpinBox::valueChanged, this, &ProgramOutputs::tuningChanged);
}

// The devices go before the window: what this program made is removed from the server.
ProgramOutputs::~ProgramOutputs() = default;

void ProgramOutputs::Restore()
{
    // With the signals blocked, filling in stored values never looks like a change by the
    // listener, even if Restore were called after the connections are made.
    const QSignalBlocker a(AudioOutBox), b(AudioOutLevelBox), c(IqOutBox), d(IqCentreBox), e(IqOffsetBox);
    AudioOutBox->setChecked(settings_.value(Key(group_, "audio"), false).toBool());
    AudioOutLevelBox->setValue(settings_.value(Key(group_, "audioLevelDb"), 0).toInt());
    IqOutBox->setChecked(settings_.value(Key(group_, "iq"), false).toBool());
    // Stored in hertz but shown in kilohertz: 7074000 becomes 7074.000.
    IqCentreBox->setValue(settings_.value(Key(group_, "iqCentreHz"), 0).toDouble() / 1000.0);
    IqOffsetBox->setValue(settings_.value(Key(group_, "iqOffsetHz"), 0).toInt());
    for (int number = ListenEngine::kFirstSide; number <= ListenEngine::kLastSide; ++number) {
        const std::string key = "receiver" + std::to_string(number);
        // Anything but "own", a missing key included, means the speakers.
        const bool own = settings_.value(Key(group_, key.c_str())).toString() == QLatin1String("own");
        sideOutputs_[SideIndex(number)] = own ? SideOutput::OwnDevice : SideOutput::Speakers;
    }
}

// Writes every choice, not only the one that changed. The boxes' own handlers do not call it, so
// their values reach the settings only when the owner calls Save or a side output changes.
void ProgramOutputs::Save() const
{
    settings_.setValue(Key(group_, "audio"), AudioOutBox->isChecked());
    settings_.setValue(Key(group_, "audioLevelDb"), AudioOutLevelBox->value());
    settings_.setValue(Key(group_, "iq"), IqOutBox->isChecked());
    // The box has three decimals of a kilohertz, so whole hertz lose nothing, and rounding removes
    // the floating-point residue of the multiplication.
    settings_.setValue(Key(group_, "iqCentreHz"), std::round(IqCentreBox->value() * 1000.0));
    settings_.setValue(Key(group_, "iqOffsetHz"), IqOffsetBox->value());
    for (int number = ListenEngine::kFirstSide; number <= ListenEngine::kLastSide; ++number) {
        const std::string key = "receiver" + std::to_string(number);
        const bool own = sideOutputs_[SideIndex(number)] == SideOutput::OwnDevice;
        settings_.setValue(Key(group_, key.c_str()), own ? QStringLiteral("own") : QStringLiteral("speakers"));
    }
}

std::string ProgramOutputs::SideSinkName(int number) { return std::string(kAudioSink) + "_" + std::to_string(number); }

std::string ProgramOutputs::SideDescription(int number) { return "VarnoxSDR audio " + std::to_string(number); }

// A number that is no side receiver, such as 1, counts as the speakers, which lets Open and
// LacksSideDevice take such numbers without indexing outside the arrays.
SideOutput ProgramOutputs::SideOutputOf(int number) const
{
    return IsSide(number) ? sideOutputs_[SideIndex(number)] : SideOutput::Speakers;
}

void ProgramOutputs::SetSideOutput(int number, SideOutput output)
{
    // Setting the same output again must not emit, since each outputsChanged makes listening start
    // anew.
    if (!IsSide(number) || sideOutputs_[SideIndex(number)] == output) return;
    sideOutputs_[SideIndex(number)] = output;
    if (output == SideOutput::Speakers) sideDevices_[SideIndex(number)].reset();  // the device goes with it
    Save();
    emit outputsChanged();
}

// Only additions matter: started {2} and now {2, 3} gives true if receiver 3 has its own device,
// while started {2, 3} and now {2} gives false.
bool ProgramOutputs::LacksSideDevice(const std::vector<int>& started, const std::vector<int>& now) const
{
    for (int number : now)
        if (SideOutputOf(number) == SideOutput::OwnDevice && std::find(started.begin(), started.end(), number) == started.end())
            return true;
    return false;
}

// Outputs not asked for stay as ListenOutputs creates them. A device object left from an earlier
// call is used again, so `clientName` reaches a device only when it is first made.
ListenOutputs ProgramOutputs::Open(const std::string& clientName, const std::vector<int>& sideNumbers)
{
    ListenOutputs outputs;
    if (AudioOutBox->isChecked()) {
        if (!audioDevice_) audioDevice_ = std::make_shared<VirtualDevice>(kAudio, clientName);
        outputs.audio = OnVirtualDevice(audioDevice_, OpenPulseAudioSink(kAudio.sinkName, clientName, "Audio for other programs"));
    }
    if (IqOutBox->isChecked()) {
        if (!iqDevice_) iqDevice_ = std::make_shared<VirtualDevice>(kIq, clientName);
        outputs.iq = OnVirtualDevice(iqDevice_, OpenPulseIqSink(kIq.sinkName, clientName, "I/Q for other programs"));
    }
    for (int number : sideNumbers) {
        if (SideOutputOf(number) != SideOutput::OwnDevice) continue;
        const VirtualDeviceSpec spec = SideSpec(number);
        // A reference into the array, so that a device made on the next line is kept for later
        // calls and for SetSideOutput to release.
        std::shared_ptr<VirtualDevice>& device = sideDevices_[SideIndex(number)];
        if (!device) device = std::make_shared<VirtualDevice>(spec, clientName);
        // The stream's name is kept, not copied: one literal for each receiver.
        static constexpr const char* kStreams[] = {"Receiver 2", "Receiver 3", "Receiver 4"};
        // The slot in `outputs.side`, the device and the stream name share one index; another side
        // receiver would need an entry in kStreams too.
        outputs.side[SideIndex(number)] =
            OnVirtualDevice(device, OpenPulseAudioSink(spec.sinkName, clientName, kStreams[SideIndex(number)]));
    }
    return outputs;
}

// Keeps nothing between calls. While no I/Q frequency is set the shift depends on the dial, so
// this has to run again when the dial or the local oscillator moves, not only on tuningChanged.
void ProgramOutputs::Apply(ListenEngine& engine, double localOscillatorHz, double dialHz) const
{
    // Decibels to an amplitude factor: -20 dB gives 0.1, 0 dB gives 1.
    engine.SetAudioOutGain(static_cast<float>(std::pow(10.0, AudioOutLevelBox->value() / 20.0)));
    // The chosen frequency (the dial's unless one is set) lands at the chosen offset.
    const double centreHz = IqCentreBox->value() > 0 ? IqCentreBox->value() * 1000.0 : dialHz;
    // With the oscillator at 7050000, a centre of 7074000 and an offset of 10000, the shift is
    // 14000: the frequency lay 24000 above the oscillator and ends up at 10000.
    engine.SetIqOutShiftHz(static_cast<int>(std::lround(centreHz - localOscillatorHz - IqOffsetBox->value())));
}

// Side receivers follow in number order, each read from the same slot that Open filled for it.
QString ProgramOutputs::Describe(const ListenStatus& status) const
{
    QString text = About("Audio for other programs", status.audioOut, kAudio) + About("I/Q for other programs", status.iqOut, kIq);
    for (int number = ListenEngine::kFirstSide; number <= ListenEngine::kLastSide; ++number) {
        const std::string what = "Receiver " + std::to_string(number);
        text += About(what.c_str(), status.sideOut[SideIndex(number)], SideSpec(number));
    }
    return text;
}

QWidget* ProgramOutputs::First() const { return AudioOutBox; }
QWidget* ProgramOutputs::Last() const { return IqOffsetBox; }

}  // namespace varnox
