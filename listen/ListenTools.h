// The listening tools' controls in the Listen window: AGC speed and gain, mirror correction,
// noise blanker, noise reduction, notch, squelch and the meter's calibration.
#pragma once

#include <QWidget>

#include <optional>

#include "demod/ListenReadings.h"
#include "session/Session.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace varnox {

// Draws what the session holds and sets through its gate, like every front end; each tool
// off until the listener turns it on. What the listening measures (the mirror's rejection,
// the carrier lock, the squelch) comes in by ShowReadings, at the window's pace.
class ListenTools final : public QWidget, private SessionListener {
    Q_OBJECT

public:
    explicit ListenTools(Session& session, QWidget* parent = nullptr);
    ~ListenTools() override;

    void ShowReadings(const std::optional<ListenReadings>& readings);
    // The receiver the tools act on and show (1 the first, 2 to 4 those beside it).
    void SetReceiver(int number);
    int ReceiverNumber() const { return number_; }
    // The first and last control, for the window's tab order.
    QWidget* First() const;
    QWidget* Last() const;

    QComboBox* AgcSpeedBox;
    QSpinBox* GainBox;
    QComboBox* MirrorBox;
    QDoubleSpinBox* MirrorGainBox;
    QDoubleSpinBox* MirrorPhaseBox;
    QLabel* MirrorLabel;
    QCheckBox* BlankerBox;
    QSpinBox* BlankerThresholdBox;
    QCheckBox* NoiseReductionBox;
    QSlider* NoiseReductionSlider;
    QCheckBox* AutoNotchBox;
    QSpinBox* NotchBox;
    QSlider* SquelchSlider;
    QLabel* SquelchLabel;
    QLabel* LockLabel;
    QSpinBox* CalibrationBox;

private:
    void CreateControls();
    void Change(std::function<void(ListenSettings&)> change);
    void ChangeBand(std::function<void(ListenSettings&)> change);
    void ShowSettings();
    void DemodulatorChanged() override { ShowSettings(); }
    void ListenSettingsChanged() override { ShowSettings(); }
    void SideReceiverChanged(int number) override;

    Session& session_;
    int number_ = 1;
};

}  // namespace varnox
