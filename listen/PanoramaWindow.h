// The Panorama window: a range of the band swept and drawn as one picture, and what was heard there against what the schedules have on the air.
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

#include "listen/PanoramaSweep.h"
#include "stations/HeardStations.h"
#include "stations/StationIndex.h"
#include "window/StationsWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace varnox {

class Announcement;
class ListenEngine;
class PanoramaView;

struct PanoramaOptions {
    QString settingsFile;      // the program's, for the schedule files the Stations window opened
    QStringList scheduleDirs;  // where the Stations window finds schedules
};

// A window of its own beside the Listen window: the panorama wants the screen's width, and
// the Listen window stays in view to hear what a click here tunes. A front end of the
// session like the others: sweeping and tuning go through its gate (PanoramaSweep). The
// sweep pauses listening (the audio held silent, said here and in the Listen window) and
// resumes it where it was; Escape stops it.
class PanoramaWindow final : public QWidget, private SessionListener {
    Q_OBJECT

public:
    PanoramaWindow(Session& session, ListenEngine& engine, PanoramaOptions options, UtcClock clock,
                   QWidget* parent = nullptr);
    ~PanoramaWindow() override;

    void OpenOrRaise();
    // The range chosen in RangeBox, swept once or, with RepeatBox, until stopped.
    void StartSweep();
    void StopSweep();
    PanoramaSweep& Sweep() { return *sweep_; }
    // The heard list anew, from the last sweep, the schedules and the UTC clock.
    void ShowHeard();

    QComboBox* RangeBox;
    QPushButton* SweepButton;
    QCheckBox* RepeatBox;
    PanoramaView* View;
    QLabel* CursorLabel;
    QProgressBar* Progress;
    Announcement* StatusLabel;
    QComboBox* OrderBox;
    QListWidget* HeardList;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Range {
        QString name;
        double lowHz, highHz;
    };
    void CreateControls();
    void LoadSchedules();
    void Tune(double hz);
    void Swept();
    void Finished(const QString& why);
    void DialChanged() override;

    Session& session_;
    ListenEngine& engine_;
    PanoramaOptions options_;
    UtcClock clock_;
    std::unique_ptr<PanoramaSweep> sweep_;
    std::vector<Range> ranges_;
    Range swept_{};  // the range of the picture shown
    StationIndex index_;
    QStringList scheduleProblems_;
};

}  // namespace varnox
