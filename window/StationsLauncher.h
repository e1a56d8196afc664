// Opens the Stations window on demand (--stations, Ctrl+F in the main window); until then
// there is none, and the program is as it always was.
#pragma once

#include <QObject>

#include <memory>

#include "window/StationsPlaces.h"
#include "window/StationsWindow.h"

namespace varnox {

class RecordingScheduler;
class ScheduleFileChooser;

class StationsLauncher final : public QObject {
    Q_OBJECT

public:
    // With `recordings`, the window plans and lists them, and opens by itself when one was
    // not, or not wholly, recorded, so that it is seen.
    StationsLauncher(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                     StationsPlaces places, RecordingScheduler* recordings = nullptr);
    ~StationsLauncher() override;

    void OpenOrRaise();
    StationsWindow* Window() const { return window_.get(); }

private:
    Session& session_;
    QWidget& form_;
    ScheduleFileChooser& files_;
    UtcClock clock_;
    StationsPlaces places_;
    RecordingScheduler* recordings_;
    std::unique_ptr<StationsWindow> window_;
};

}  // namespace varnox
