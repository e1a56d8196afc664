/*
 * Shows one receiver's listening settings as a panel of controls and passes the user's changes to
 * the session. A control's signal goes through Change or ChangeBand to the session's gate, and the
 * session's settings come back to the controls through ShowSettings, with their signals blocked so
 * that the two directions do not feed each other. The chosen receiver's number decides whose
 * settings are shown and changed, except for the mirror correction and the blanker, which belong
 * to the whole band. ShowReadings fills the status labels separately, from measured values.
 */
#include "listen/ListenTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace varnox {

namespace {

// Returns the control it was given, with its own type, so that creating, naming and storing it fit
// in one statement.
template <typename Control>
Control* Named(Control* control, const char* objectName, const QString& accessibleName)
{
    control->setObjectName(QString::fromLatin1(objectName));
    control->setAccessibleName(accessibleName);
    return control;
}

// The buddy is what the caption's & shortcut moves the focus to: the label itself takes no input.
QLabel* Caption(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// The minus sign, as the meter and the list of signals write it.
QString Db(float db) { return QString::number(std::lround(db)).replace(QLatin1Char('-'), QChar(0x2212)); }

}  // namespace

ListenTools::ListenTools(Session& session, QWidget* parent) : QWidget(parent), session_(session)
{
    // The order matters: ShowSettings uses the controls, and the session may call back as soon as
    // the listener is added, so both must find them made.
    CreateControls();
    ShowSettings();
    session_.AddListener(*this);
}

// The session holds a reference to this panel and would otherwise go on calling it after it is
// gone.
ListenTools::~ListenTools() { session_.RemoveListener(*this); }

// Makes the controls, lays them out, chains the tab order and connects the signals last. The
// widgets made here have no parent until the grid takes them in.
void ListenTools::CreateControls()
{
    AgcSpeedBox = Named(new QComboBox, "AgcSpeedBox", QStringLiteral("AGC speed"));
    // Each item carries its enum value as data, and both directions go by that, not by the item's
    // position. Items can be reordered or reworded without changing what is set.
    AgcSpeedBox->addItem(QStringLiteral("Fast"), static_cast<int>(AgcSpeed::Fast));
    AgcSpeedBox->addItem(QStringLiteral("Medium"), static_cast<int>(AgcSpeed::Medium));
    AgcSpeedBox->addItem(QStringLiteral("Slow"), static_cast<int>(AgcSpeed::Slow));
    GainBox = Named(new QSpinBox, "GainBox", QStringLiteral("Gain with the AGC off"));
    // The same limits as ReadListenSettings applies to this value. If the box's range were
    // narrower, it would show a stored value as its own nearest limit.
    GainBox->setRange(-40, 80);
    GainBox->setSuffix(QStringLiteral(" dB"));

    MirrorBox = Named(new QComboBox, "MirrorBox", QStringLiteral("Mirror correction"));
    MirrorBox->setAccessibleDescription(QStringLiteral("The whole band's, for every receiver"));
    MirrorBox->addItem(QStringLiteral("Off"), static_cast<int>(MirrorMode::Off));
    MirrorBox->addItem(QStringLiteral("Automatic"), static_cast<int>(MirrorMode::Automatic));
    MirrorBox->addItem(QStringLiteral("Manual"), static_cast<int>(MirrorMode::Manual));
    MirrorGainBox = Named(new QDoubleSpinBox, "MirrorGainBox", QStringLiteral("Mirror correction, gain of Q over I"));
    MirrorGainBox->setRange(-20, 20);
    MirrorGainBox->setSingleStep(0.1);
    MirrorGainBox->setSuffix(QStringLiteral(" dB"));
    MirrorPhaseBox = Named(new QDoubleSpinBox, "MirrorPhaseBox", QStringLiteral("Mirror correction, phase"));
    MirrorPhaseBox->setRange(-45, 45);
    MirrorPhaseBox->setSingleStep(0.1);
    MirrorPhaseBox->setSuffix(QStringLiteral("°"));
    // Read by its text ("Mirror −62 dB"), which says what it is.
    MirrorLabel = new QLabel;
    MirrorLabel->setObjectName(QStringLiteral("MirrorLabel"));

    // A check box is announced by its own text, so it needs only an object name here and no
    // separate accessible name.
    BlankerBox = new QCheckBox(QStringLiteral("Noise &blanker"));
    BlankerBox->setObjectName(QStringLiteral("BlankerBox"));
    BlankerBox->setAccessibleDescription(QStringLiteral("The whole band's, for every receiver"));
    BlankerThresholdBox = Named(new QSpinBox, "BlankerThresholdBox", QStringLiteral("Noise blanker threshold"));
    BlankerThresholdBox->setRange(3, 40);
    BlankerThresholdBox->setSuffix(QStringLiteral(" dB"));
    NoiseReductionBox = new QCheckBox(QStringLiteral("Noise re&duction"));
    NoiseReductionBox->setObjectName(QStringLiteral("NoiseReductionBox"));
    NoiseReductionSlider = Named(new QSlider(Qt::Horizontal), "NoiseReductionSlider",
                                 QStringLiteral("Noise reduction strength"));
    NoiseReductionSlider->setRange(0, 100);
    AutoNotchBox = new QCheckBox(QStringLiteral("Auto &notch"));
    AutoNotchBox->setObjectName(QStringLiteral("AutoNotchBox"));
    NotchBox = Named(new QSpinBox, "NotchBox", QStringLiteral("Notch at"));
    NotchBox->setRange(0, 5000);
    NotchBox->setSingleStep(10);
    NotchBox->setSuffix(QStringLiteral(" Hz"));
    // Shown in place of the number at the minimum of the range, so 0 reads "no notch" instead of
    // "0 Hz".
    NotchBox->setSpecialValueText(QStringLiteral("no notch"));
    SquelchSlider = Named(new QSlider(Qt::Horizontal), "SquelchSlider", QStringLiteral("Squelch"));
    SquelchSlider->setRange(0, 100);
    SquelchLabel = new QLabel;
    SquelchLabel->setObjectName(QStringLiteral("SquelchLabel"));
    LockLabel = new QLabel;
    LockLabel->setObjectName(QStringLiteral("LockLabel"));
    CalibrationBox = Named(new QSpinBox, "CalibrationBox", QStringLiteral("Meter calibration, dBm at full scale"));
    CalibrationBox->setRange(-100, 100);
    CalibrationBox->setSuffix(QStringLiteral(" dBm"));
    CalibrationBox->setToolTip(QStringLiteral("The level at the antenna that reads full scale: set it against a known signal"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Shared by the calls to add below, which move it on by one each time. It is set back to 0 for
    // each new row; without that the second row would start at column 9, to the right of the
    // first.
    int column = 0;
    const auto add = [&](int row, QWidget* widget) { grid->addWidget(widget, row, column++); };
    add(0, Caption(QStringLiteral("A&GC speed:"), AgcSpeedBox));
    add(0, AgcSpeedBox);
    add(0, Caption(QStringLiteral("Gain:"), GainBox));
    add(0, GainBox);
    add(0, Caption(QStringLiteral("Mirror corr&ection:"), MirrorBox));
    add(0, MirrorBox);
    add(0, MirrorGainBox);
    add(0, MirrorPhaseBox);
    add(0, MirrorLabel);
    column = 0;
    add(1, BlankerBox);
    add(1, BlankerThresholdBox);
    add(1, NoiseReductionBox);
    add(1, NoiseReductionSlider);
    add(1, AutoNotchBox);
    add(1, NotchBox);
    add(1, Caption(QStringLiteral("S&quelch:"), SquelchSlider));
    add(1, SquelchSlider);
    add(1, SquelchLabel);
    column = 0;
    add(2, Caption(QStringLiteral("Meter calibration:"), CalibrationBox));
    add(2, CalibrationBox);
    add(2, LockLabel);

    // The order the Tab key follows, linked pair by pair. It comes after the layout because
    // setTabOrder needs both widgets in the same window. The first and last entries must stay the
    // ones that First and Last return.
    QWidget* order[] = {AgcSpeedBox, GainBox, MirrorBox, MirrorGainBox, MirrorPhaseBox, BlankerBox,
                        BlankerThresholdBox, NoiseReductionBox, NoiseReductionSlider, AutoNotchBox, NotchBox,
                        SquelchSlider, CalibrationBox};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Connected only now, when the ranges are set: setRange(3, 40) moves the threshold box from 0
    // to 3 and signals it, which would otherwise reach the session as a user's change. For the
    // combo boxes, activated comes only from the user's choice; valueChanged and toggled also come
    // from changes made by code, which is why ShowSettings blocks them.
    connect(AgcSpeedBox, &QComboBox::activated, this, [this] {
        const auto speed = static_cast<AgcSpeed>(AgcSpeedBox->currentData().toInt());
        Change([speed](ListenSettings& s) { s.agcTiming.speed = speed; });
    });
    connect(GainBox, &QSpinBox::valueChanged, this, [this](int db) { Change([db](ListenSettings& s) { s.manualGainDb = static_cast<float>(db); }); });
    connect(MirrorBox, &QComboBox::activated, this, [this] {
        const auto mode = static_cast<MirrorMode>(MirrorBox->currentData().toInt());
        ChangeBand([mode](ListenSettings& s) { s.mirror.mode = mode; });
    });
    connect(MirrorGainBox, &QDoubleSpinBox::valueChanged, this,
            [this](double db) { ChangeBand([db](ListenSettings& s) { s.mirror.gainDb = static_cast<float>(db); }); });
    connect(MirrorPhaseBox, &QDoubleSpinBox::valueChanged, this,
            [this](double deg) { ChangeBand([deg](ListenSettings& s) { s.mirror.phaseDeg = static_cast<float>(deg); }); });
    // toggled, not clicked: a screen reader's action toggles the box without a click.
    connect(BlankerBox, &QCheckBox::toggled, this, [this](bool on) { ChangeBand([on](ListenSettings& s) { s.blanker.on = on; }); });
    connect(BlankerThresholdBox, &QSpinBox::valueChanged, this,
            [this](int db) { ChangeBand([db](ListenSettings& s) { s.blanker.thresholdDb = static_cast<float>(db); }); });
    connect(NoiseReductionBox, &QCheckBox::toggled, this,
            [this](bool on) { Change([on](ListenSettings& s) { s.noiseReduction.on = on; }); });
    // The slider counts in whole percent and the setting runs from 0 to 1: 35 becomes 0.35, and
    // ShowSettings multiplies by 100 to go back.
    connect(NoiseReductionSlider, &QSlider::valueChanged, this,
            [this](int v) { Change([v](ListenSettings& s) { s.noiseReduction.strength = v / 100.0f; }); });
    connect(AutoNotchBox, &QCheckBox::toggled, this,
            [this](bool on) { Change([on](ListenSettings& s) { s.notch.automatic = on; }); });
    connect(NotchBox, &QSpinBox::valueChanged, this,
            [this](int hz) { Change([hz](ListenSettings& s) { s.notch.manualHz = static_cast<float>(hz); }); });
    connect(SquelchSlider, &QSlider::valueChanged, this,
            [this](int v) { Change([v](ListenSettings& s) { s.squelch.level = v / 100.0f; }); });
    connect(CalibrationBox, &QSpinBox::valueChanged, this,
            [this](int dbm) { Change([dbm](ListenSettings& s) { s.meter.calibrationDb = static_cast<float>(dbm); }); });
}

QWidget* ListenTools::First() const { return AgcSpeedBox; }
QWidget* ListenTools::Last() const { return CalibrationBox; }

// The receiver's number is copied when the user acts, not read when the gate runs the work. If
// another receiver is chosen in between, the change still goes to the one that was shown.
void ListenTools::Change(std::function<void(ListenSettings&)> change)
{
    session_.Gate().Run([this, number = number_, change = std::move(change)] { session_.ChangeSettingsOf(number, change); });
}

// The mirror correction and the blanker work on the whole band, before it is shared out
// among the receivers: they are the first receiver's, whichever one is chosen.
void ListenTools::ChangeBand(std::function<void(ListenSettings&)> change)
{
    session_.Gate().Run([this, change = std::move(change)] { session_.ChangeSettings(change); });
}

void ListenTools::SetReceiver(int number)
{
    if (number == number_)
        return;
    // Set before ShowSettings, which looks up the settings by this number.
    number_ = number;
    ShowSettings();
}

// A change to a receiver that is not on show needs nothing here: SetReceiver reads its settings
// afresh when it is chosen.
void ListenTools::SideReceiverChanged(int number)
{
    if (number == number_)
        ShowSettings();
}

void ListenTools::ShowSettings()
{
    // What the session holds, whoever set it (the window, a rig client, the file); the
    // controls' own signals stay quiet meanwhile.
    const ListenSettings& s = session_.SettingsOf(number_);
    // The band's settings come from the session's own Settings, the ones ChangeBand alters, and
    // not from the chosen receiver's.
    const ListenSettings& band = session_.Settings();
    const auto quietly = [](auto* control, auto set) {
        // Blocked until this call ends. Without it a gain of 12.4 dB, shown as 12, would be sent
        // back to the session as 12 merely by being displayed.
        const QSignalBlocker quiet(control);
        set(control);
    };
    // findData gives -1 for a speed that has no item, and max turns that into the first item,
    // Fast, so the box is never left blank.
    quietly(AgcSpeedBox, [&](QComboBox* box) {
        box->setCurrentIndex(std::max(0, box->findData(static_cast<int>(s.agcTiming.speed))));
    });
    // The speed counts only with the AGC on and the fixed gain only with it off, so one of the two
    // is always disabled.
    AgcSpeedBox->setEnabled(s.agc);
    quietly(GainBox, [&](QSpinBox* box) { box->setValue(static_cast<int>(std::lround(s.manualGainDb))); });
    GainBox->setEnabled(!s.agc);
    quietly(MirrorBox, [&](QComboBox* box) { box->setCurrentIndex(box->findData(static_cast<int>(band.mirror.mode))); });
    quietly(MirrorGainBox, [&](QDoubleSpinBox* box) { box->setValue(band.mirror.gainDb); });
    quietly(MirrorPhaseBox, [&](QDoubleSpinBox* box) { box->setValue(band.mirror.phaseDeg); });
    // In the other modes the two figures stay visible but cannot be edited.
    MirrorGainBox->setEnabled(band.mirror.mode == MirrorMode::Manual);
    MirrorPhaseBox->setEnabled(band.mirror.mode == MirrorMode::Manual);
    quietly(BlankerBox, [&](QCheckBox* box) { box->setChecked(band.blanker.on); });
    quietly(BlankerThresholdBox, [&](QSpinBox* box) { box->setValue(static_cast<int>(std::lround(band.blanker.thresholdDb))); });
    quietly(NoiseReductionBox, [&](QCheckBox* box) { box->setChecked(s.noiseReduction.on); });
    quietly(NoiseReductionSlider,
            [&](QSlider* slider) { slider->setValue(static_cast<int>(std::lround(s.noiseReduction.strength * 100))); });
    quietly(AutoNotchBox, [&](QCheckBox* box) { box->setChecked(s.notch.automatic); });
    quietly(NotchBox, [&](QSpinBox* box) { box->setValue(static_cast<int>(std::lround(s.notch.manualHz))); });
    quietly(SquelchSlider, [&](QSlider* slider) { slider->setValue(static_cast<int>(std::lround(s.squelch.level * 100))); });
    quietly(CalibrationBox, [&](QSpinBox* box) { box->setValue(static_cast<int>(std::lround(s.meter.calibrationDb))); });
    // ShowReadings writes these labels. A text that the new settings have made meaningless is
    // cleared here at once, without waiting for the next readings.
    if (band.mirror.mode == MirrorMode::Off && !MirrorLabel->text().isEmpty())
        MirrorLabel->clear();
    if (!IsSynchronous(s.mode) && !LockLabel->text().isEmpty())
        LockLabel->clear();
    if (s.squelch.level <= 0 && !SquelchLabel->text().isEmpty())
        SquelchLabel->clear();
}

// Takes the chosen receiver's readings, or nothing when there are none. The mirror label is
// settled first because its figure can exist even when this receiver has no readings.
void ListenTools::ShowReadings(const std::optional<ListenReadings>& readings)
{
    // Each label set only when its text changes, so nothing is redrawn or told for nothing.
    const auto show = [](QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    };
    const ListenSettings& s = session_.SettingsOf(number_);
    // The mirror's figure is the band's, read on the first receiver's path.
    const std::optional<ListenReadings> band = number_ == 1 ? readings : session_.Readings();
    const MirrorMode mirror = session_.Settings().mirror.mode;
    // Three cases: no text when the correction is off or the band has no readings, the figure when
    // there is one, and otherwise a note that it is still to come. The figure is negated for
    // display, so a rejection of 62.4 reads "Mirror −62 dB".
    if (mirror == MirrorMode::Off || !band)
        show(MirrorLabel, QString());
    else if (band->mirrorRejectionDb)
        show(MirrorLabel, QStringLiteral("Mirror ") + Db(-*band->mirrorRejectionDb) + QStringLiteral(" dB"));
    else
        show(MirrorLabel, QStringLiteral("Mirror: waiting for a station"));
    // Has to return before the lines below, which look inside the readings.
    if (!readings) {
        show(LockLabel, QString());
        show(SquelchLabel, QString());
        return;
    }
    // Only the synchronous modes have a carrier to lock to; in any other the label stays empty,
    // whatever the readings say.
    show(LockLabel, !IsSynchronous(s.mode)         ? QString()
                    : readings->carrierLocked ? QStringLiteral("Carrier locked")
                                              : QStringLiteral("Searching for the carrier"));
    // A level of 0 means the squelch is off, so neither open nor closed is shown.
    show(SquelchLabel, s.squelch.level <= 0        ? QString()
                       : readings->squelchOpen ? QStringLiteral("Squelch open")
                                               : QStringLiteral("Squelch closed"));
}

}  // namespace varnox
