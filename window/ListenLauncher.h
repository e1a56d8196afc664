// Opens the Listen window on demand (--listen, Ctrl+L in the main window, the Stations
// window's Listen button); until then there is none, and nothing of listening is loaded.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace varnox {

class BroadcastRecorder;
class Session;

struct ListenOptions {
    QString settingsFile;  // the program's settings file (the Stations window's)
    QString iqFile;        // --iq-file: I/Q from this WAV, in real time, looping; empty: the sound server
    QString recordFolder;  // where Record I/Q writes; empty: the home folder
    bool simulateBand = false;  // --simulate-band: the simulated band where the receiver is tuned
    QStringList scheduleDirs{};  // where the schedules are, for the panorama's list of stations
    std::function<std::chrono::sys_seconds()> utcClock{};  // the UTC clock it matches them at; none: the system's
};

// Makes the Listen window for `form`, or returns null with `error` saying why. The window
// has a slot OpenOrRaise(). The program's maker loads the sound libraries with it, so a
// start that never listens never loads them.
using ListenWindowMaker = std::function<std::unique_ptr<QWidget>(Session& session, QWidget& mainWindow,
                                                                  const ListenOptions& options, QString* error)>;

class ListenLauncher final : public QObject {
    Q_OBJECT

public:
    ListenLauncher(Session& session, QWidget& mainWindow, ListenOptions options, ListenWindowMaker maker);
    ~ListenLauncher() override;

    void OpenOrRaise();
    QWidget* Window() const { return window_.get(); }
    // For a recording at its time: the window made where there is none yet and shown,
    // without taking the focus; its recorder, or null with `error` saying why (never a box:
    // nobody may be there to close it).
    BroadcastRecorder* ForRecording(QString* error);

private:
    Session& session_;
    QWidget& form_;
    ListenOptions options_;
    ListenWindowMaker maker_;
    std::unique_ptr<QWidget> window_;
};

}  // namespace varnox
