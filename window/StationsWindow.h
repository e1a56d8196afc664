// The Stations window: frequency entry, schedule list, memories; a view over stations/ that
// tunes only through the main window's own calls.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "stations/MemoryBook.h"
#include "stations/StationIndex.h"
#include "window/StationsPlaces.h"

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

class ScheduleFileChooser;
class TForm1;

// The UTC clock the list matches against; tests set the instant.
using UtcClock = std::function<std::chrono::sys_seconds()>;
UtcClock SystemUtcClock();

class StationsWindow final : public QWidget {
    Q_OBJECT

public:
    StationsWindow(TForm1& form, ScheduleFileChooser& files, UtcClock clock, StationsPlaces places,
                   QWidget* parent = nullptr);
    ~StationsWindow() override;

    // Shows the window, or brings it to the front, with the frequency field ready to type in.
    void OpenOrRaise();

    // Types and Enter in the frequency field come here: tunes, or says why not.
    void EnterFrequency();
    // Tunes as a click would: the band where it changes, then the tuning bar.
    bool TuneToKhz(double kHz);
    // Rebuilds the list for the readout, the UTC clock, the width, the switch and the search.
    void Refresh();

    // Whether the check box "Start at the last frequency" is on, as saved.
    static bool StartAtLastFrequency(const QString& settingsFile);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void LoadSchedules();
    bool LoadScheduleFile(const QString& path);
    void OpenScheduleClick();
    void AddMemoryClick();
    void RenameMemoryClick();
    void DeleteMemoryClick();
    void SaveMemories();
    void EntryActivated(QTreeWidgetItem* item);
    std::size_t SelectedMemory() const;
    void Say(const QString& text);
    void SaveGeometry();

    TForm1& form_;
    ScheduleFileChooser& files_;
    UtcClock clock_;
    StationsPlaces places_;
    std::unique_ptr<QSettings> settings_;
    StationIndex index_;
    std::vector<QString> sourceNames_;  // file name of each index source
    MemoryBook memories_;
    double shownHz_ = -1;
    QStringList messages_;

    QLineEdit* FrequencyEdit = nullptr;
    QLabel* FrequencyMessage = nullptr;
    QSpinBox* WidthBox = nullptr;
    QCheckBox* AllTimesBox = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QLabel* ListCaption = nullptr;
    QTreeWidget* StationList = nullptr;
    QLineEdit* MemoryNameEdit = nullptr;
    QPushButton* AddMemoryButton = nullptr;
    QPushButton* RenameMemoryButton = nullptr;
    QPushButton* DeleteMemoryButton = nullptr;
    QPushButton* OpenScheduleButton = nullptr;
    QCheckBox* StartAtLastBox = nullptr;
    QLabel* StationsStatus = nullptr;
    QTimer* clockTimer_ = nullptr;
};

}  // namespace varnox
