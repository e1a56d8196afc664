// The Listen window: the receiver's own I/Q heard and seen, with the dial, the demodulator and what went wrong.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "sound/IqSource.h"
#include "sound/LocalOscillatorFeed.h"
#include "window/Announcement.h"
#include "window/ListenLauncher.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSettings;
class QSlider;
class QSpinBox;
class QTimer;

namespace varnox {

class ListenEngine;
class SpectrumView;
class TForm1;

// Draws only: every tuning goes through the main window's gate to the receiver; the
// listening runs on the engine's thread and the window polls it on a timer, never waiting
// for sound. Listening starts when the window opens and stops when it closes.
class ListenWindow final : public QWidget {
    Q_OBJECT

public:
    ListenWindow(TForm1& form, ListenOptions options, QWidget* parent = nullptr);
    ~ListenWindow() override;

public slots:
    // Shows the window, raised and focused, and starts listening unless it already does.
    void OpenOrRaise();

public:
    void StartListening();
    void StopListening();
    ListenEngine& Engine() { return *engine_; }

    QComboBox* SourceBox;
    QComboBox* RateBox;
    QCheckBox* SwapIqBox;
    QPushButton* ListenButton;
    QPushButton* RecordButton;
    SpectrumView* Spectrum;
    QComboBox* ModeBox;
    QSpinBox* PassbandBox;
    QCheckBox* AgcBox;
    QSlider* VolumeSlider;
    QCheckBox* MuteBox;
    QComboBox* OutputBox;
    QProgressBar* Meter;
    QListWidget* SignalList;
    QLabel* DialLabel;
    Announcement* StatusLabel;
    QLabel* LossLabel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void RestoreSettings();
    void SaveSettings();
    void ListDevices();
    void DevicesListed(const std::vector<SoundDevice>& sources, const std::vector<SoundDevice>& outputs,
                       const QString& error);
    void TuneDial(double hz);
    void ReceiverChanged(int change);
    void ModeChosen();
    void Poll();
    void ShowSignals();
    void ToggleRecording();

    TForm1& form_;
    ListenOptions options_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<ListenEngine> engine_;
    // Where the receiver is tuned, for the simulated band to follow.
    std::shared_ptr<LocalOscillatorFeed> localOscillator_ = std::make_shared<LocalOscillatorFeed>();
    QTimer* timer_;
    int polls_ = 0;
    QString savedSource_;
    QString savedOutput_;
};

}  // namespace varnox
