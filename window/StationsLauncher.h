// Opens the Stations window on demand (--stations, Ctrl+F in the main window); until then
// there is none, and the program is as it always was.
#pragma once

#include <QObject>

#include <memory>

#include "window/StationsPlaces.h"
#include "window/StationsWindow.h"

namespace varnox {

class ScheduleFileChooser;

class StationsLauncher final : public QObject {
    Q_OBJECT

public:
    StationsLauncher(Session& session, QWidget& mainWindow, ScheduleFileChooser& files, UtcClock clock,
                     StationsPlaces places);
    ~StationsLauncher() override;

    void OpenOrRaise();
    StationsWindow* Window() const { return window_.get(); }

private:
    Session& session_;
    QWidget& form_;
    ScheduleFileChooser& files_;
    UtcClock clock_;
    StationsPlaces places_;
    std::unique_ptr<StationsWindow> window_;
};

}  // namespace varnox
