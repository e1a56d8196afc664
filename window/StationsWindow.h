// The Stations window: frequency entry, schedule list, memories; a view over stations/ that
// tunes only through the main window's own calls.
#pragma once

#include <QWidget>

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stations/MemoryBook.h"
#include "stations/MemoryFile.h"
#include "session/Session.h"
#include "stations/StationIndex.h"
#include "window/RecordingPanel.h"
#include "window/StationsPlaces.h"
#include "window/UtcClock.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace varnox {

class Announcement;
class PanelButton;
class RecordingPanel;
class RecordingScheduler;
class ScanPanel;
class ScheduleFileChooser;
class StationsMessages;

// A front end of the session: it tunes through the session's gate and shows the memories
// and schedules around the dial; the main window is only where it is placed beside.
class StationsWindow final : public QWidget, private SessionListener {
    Q_OBJECT

public:
    // With `recordings`, the window plans recordings at a time and lists them.
    StationsWindow(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                   StationsPlaces places, QWidget* parent = nullptr, RecordingScheduler* recordings = nullptr);
    ~StationsWindow() override;

    // Shows the window, or brings it to the front, with the frequency field ready to type in.
    void OpenOrRaise();

    // Types and Enter in the frequency field come here: tunes, or says why not.
    void EnterFrequency();
    // Tunes as a click would: the band where it changes, then the tuning bar; false, and
    // nothing done, out of the receiver's range. Where it was held (receivers beside the
    // first keep the local oscillator) it is said; where it tuned, only with `sayTuned`.
    bool TuneToKhz(double kHz, bool sayTuned = false);
    // Rebuilds the list for the readout, the UTC clock, the width, the switch and the search.
    void Refresh();

    // Whether the check box "Start at the last frequency" is on, as saved.
    static bool StartAtLastFrequency(const QString& settingsFile);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();
    void LoadMemories();
    void LoadSchedules();
    // Reads and parses; the message, if any, is added to `said`.
    std::optional<Schedule> ReadScheduleFile(const QString& path, QStringList& said);
    void OpenScheduleClick();
    void AddMemoryClick();
    void RenameMemoryClick();
    void DeleteMemoryClick();
    void UndoDeleteClick();
    // The list's current line, as a recording takes it.
    std::optional<RecordingPanel::Selected> SelectedForRecording() const;
    // One change of the memory file; the list then shows the file as it is. `failed` begins
    // the message when the change was not made.
    bool ChangeMemories(const QString& failed, const MemoryChange& change);
    void EntryActivated(QTreeWidgetItem* item);
    void ActionEnded() override;
    std::optional<Memory> SelectedMemory() const;
    void AnnounceTuned(double kHz);
    void AnnounceHeld(double kHz);
    void Say(const QString& text);
    void SaveGeometry();
    void SyncSettings();
    void PlaceBesideMainWindow();
    // The scan of the memories, a range or the stations on the air, beside the list.
    ScanPanel* MakeScanPanel();

    Session& session_;
    QWidget& form_;  // the main window, to be placed beside
    ScheduleFileChooser& files_;
    UtcClock clock_;
    StationsPlaces places_;
    std::unique_ptr<QSettings> settings_;
    StationIndex index_;
    std::vector<QString> sourceNames_;    // file name of each index source
    QHash<QString, std::uint32_t> sources_;  // the source of each file read, by its full path
    MemoryBook memories_;
    std::optional<RemovedMemory> deleted_;  // the last memory deleted, for Undo
    QString deletedName_;
    double shownHz_ = -1;
    bool settingsWarned_ = false;
    bool reloadOnShow_ = false;  // hidden since it was shown: read the folders again
    bool placed_ = false;

    QLineEdit* FrequencyEdit = nullptr;
    Announcement* FrequencyMessage = nullptr;
    QSpinBox* WidthBox = nullptr;
    QCheckBox* AllTimesBox = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QLabel* ListCaption = nullptr;
    QTreeWidget* StationList = nullptr;
    QLineEdit* MemoryNameEdit = nullptr;
    PanelButton* AddMemoryButton = nullptr;
    PanelButton* RenameMemoryButton = nullptr;
    PanelButton* DeleteMemoryButton = nullptr;
    PanelButton* UndoDeleteButton = nullptr;
    PanelButton* OpenScheduleButton = nullptr;
    QCheckBox* StartAtLastBox = nullptr;
    ScanPanel* Scan = nullptr;  // window/ScanPanel: its own controls, its own messages
    StationsMessages* Messages = nullptr;

    RecordingScheduler* recordings_ = nullptr;
    RecordingPanel* Recordings = nullptr;
    QTimer* clockTimer_ = nullptr;  // runs while shown
    std::chrono::sys_time<std::chrono::minutes> refreshedMinute_{};  // of the UTC clock, when the list was made
};

}  // namespace varnox
