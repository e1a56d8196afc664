// The Listen window: the receiver's own I/Q heard and seen, with the dial, the demodulator and what went wrong.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "listen/ReceiverChoice.h"
#include "session/Session.h"
#include "sound/IqSource.h"
#include "sound/LocalOscillatorFeed.h"
#include "window/Announcement.h"
#include "window/BroadcastRecorder.h"
#include "window/ListenLauncher.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSettings;
class QSlider;
class QSpinBox;
class QTimer;

namespace varnox {

class ListenEngine;
struct ListenStatus;
class ListenTools;
class ProgramOutputs;
class PanoramaWindow;
class SideListening;
class SpectrumView;

// A front end of the session that draws only: every tuning and setting goes through the
// session's gate; the session hands the dial and the settings to the engine it attached.
// The listening runs on the engine's thread and the window polls it on a timer, never
// waiting for sound. Listening starts when the window opens and stops when it closes.
// A planned recording is made here too: it listens, and records once it hears.
class ListenWindow final : public QWidget, private SessionListener, public BroadcastRecorder {
    Q_OBJECT
    Q_INTERFACES(varnox::BroadcastRecorder)

public:
    ListenWindow(Session& session, ListenOptions options, QWidget* parent = nullptr);
    ~ListenWindow() override;

public slots:
    // Shows the window, raised and focused, and starts listening unless it already does.
    void OpenOrRaise();

public:
    void StartListening();
    void StopListening();
    ListenEngine& Engine() { return *engine_; }
    // Spectrum frames drawn since the window was made: each new frame of the engine once.
    int FramesShown() const { return framesShown_; }

    void BeginRecording(const RecordingOrder& order, std::function<void(const RecordingNews&)> news) override;
    RecordingResult EndRecording() override;

    // The Panorama window, made the first time it is asked for (its button, Ctrl+P).
    PanoramaWindow& Panorama();

    // The receiver that the dial's keys, a click on the band and the controls below it act
    // on (1 to 4; Alt+1 to Alt+4, or its button); choosing one that is not there says so.
    int ChosenReceiver() const { return receivers_.Chosen(); }
    void ChooseReceiver(int number);
    // A new receiver (Ctrl+N, the view's menu): at the frequency asked for if the passband
    // reaches it, else beside the first; chosen. Removing one (Ctrl+Delete) removes the
    // chosen one, and chooses the first.
    void AddReceiver(std::optional<double> askedHz);
    void RemoveReceiver();

    QComboBox* SourceBox;
    QComboBox* RateBox;
    QCheckBox* SwapIqBox;
    QPushButton* ListenButton;
    QPushButton* RecordButton;
    QPushButton* PanoramaButton;
    SpectrumView* Spectrum;
    QComboBox* ModeBox;
    QSpinBox* PassbandBox;
    QCheckBox* AgcBox;
    QSlider* VolumeSlider;
    QCheckBox* MuteBox;
    QComboBox* OutputBox;
    // In OutputBox's place while a receiver beside the first is chosen: where that one is
    // heard, the speakers with the first or a device of its own for another program.
    QComboBox* SideOutputBox;
    // One for each receiver, shown while it is there: its number, dial, mode and meter.
    std::array<QRadioButton*, 4> ReceiverButtons;
    QPushButton* AddReceiverButton;
    QPushButton* RemoveReceiverButton;
    ListenTools* Tools;
    ProgramOutputs* Outputs;  // audio and I/Q for other programs
    QProgressBar* Meter;
    QListWidget* SignalList;
    QLabel* DialLabel;
    Announcement* StatusLabel;   // the engine's state: stopped, starting, listening, paused, stopped and why
    Announcement* ProblemLabel;  // what went wrong beside it, until the listener next acts
    Announcement* ReceiverNews;  // a receiver added, chosen or removed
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
    void ChangeSettings(std::function<void(ListenSettings&)> change);
    void DialChanged() override;
    void DemodulatorChanged() override;
    void ListenSettingsChanged() override;
    void ModeChosen();
    void SideReceiverChanged(int number) override;
    // The controls, the meter and the marks on the band for the receiver chosen now.
    void ShowChosen();
    void ShowReceivers();
    void TuneChosen(double hz);
    void ChangeChosen(std::function<void(ListenSettings&)> change);
    // The passband's reach for the I/Q's rate: the receivers beside the first must lie in it.
    void SetPassbandReach(int sampleRate);
    void RestoreReceivers();
    // Those kept that the passband reaches now; at `last`, the rest are said and let go.
    void AddKeptReceivers(bool last);
    void SaveReceivers();
    void Poll();
    bool Seen() const;
    void ShowSignals();
    void ToggleRecording();
    void Tell(const QString& problem);
    void ListenerActed();
    // Shows the input captured: the one asked for, or the default where it is not there.
    void UseDefaultInstead(const QString& missing);
    // A planned recording starts once listening runs, and is told what becomes of it.
    void FollowPlanned(const ListenStatus& status);
    void TellPlanned(RecordingNews::Kind kind, const std::string& why = {});

    Session& session_;
    ReceiverChoice receivers_{session_};
    QLabel* outputLabel_ = nullptr;
    ListenOptions options_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<ListenEngine> engine_;
    // After the engine: receivers 2 to 4 attached to it while the session has them.
    std::unique_ptr<SideListening> sides_;
    std::vector<int> startedSides_;  // the side receivers listening last started with
    // Where the receiver is tuned, for the simulated band to follow.
    std::shared_ptr<LocalOscillatorFeed> localOscillator_ = std::make_shared<LocalOscillatorFeed>();
    // After the engine: it sweeps with it, and goes first.
    std::unique_ptr<PanoramaWindow> panorama_;
    QTimer* timer_;
    int polls_ = 0;
    int framesShown_ = 0;
    std::uint64_t lastFrame_ = 0;  // the sequence of the frame drawn last
    QString savedSource_;
    QString startedSource_;  // the input the engine was last started on
    QString savedOutput_;
    // Receivers kept from the last run that the passband did not reach when the window was
    // made (the I/Q's rate was not known yet): tried again when listening starts.
    struct KeptReceiver {
        int number = 0;
        double dialHz = 0;
        ListenSettings settings;
    };
    std::vector<KeptReceiver> keptReceivers_;
    // Those beside the first that were outside the passband when last shown: a band
    // change (the main window's buttons and bars) that leaves one outside, or brings it
    // back, is said.
    std::vector<int> shownOutside_;

    struct PlannedRecording {
        RecordingOrder order;
        std::function<void(const RecordingNews&)> news;
        bool started = false;
        bool over = false;  // Stopped told: nothing more
        int sampleRate = 0;
    };
    std::optional<PlannedRecording> planned_;
};

}  // namespace varnox
