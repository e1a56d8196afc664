// VarnoxSDR: the one place that wires the parts together. The command line is read first;
// then the receiver is tuned once before the window appears, and closing the window ends
// the program.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLibrary>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <iostream>
#include <variant>

#include "adapter/libftdi/LibFtdiDriver.h"
#include "adapter/Pause.h"
#include "cli/AdapterListing.h"
#include "window/CloseRequests.h"
#include "cli/CommandLine.h"
#include "cli/DisplayCheck.h"
#include "window/ExitSignals.h"
#include "window/ImageFileChooser.h"
#include "window/LastTuning.h"
#include "window/MessageBoxReporter.h"
#include "remote/SessionRigTarget.h"
#include "session/Session.h"
#include "window/QtEventLoop.h"
#include "window/RecordingScheduler.h"
#include "window/ModalCloser.h"
#include "window/ScheduleFileChooser.h"
#include "window/ListenLauncher.h"
#include "window/StartTuning.h"
#include "window/StationsLauncher.h"
#include "window/UtcAlarm.h"
#include "window/SDRvarnox.h"

#include "FontConfigWarmUp.h"
#include "IconPixels.h"
#include "ListenModule.h"
#include "Modules.h"
#include "RigctlModule.h"

namespace {

void Print(std::FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

// Loads the remote-control module (beside the program in a build tree, in the package's
// own library folder once installed) and starts its server, a front end of `session`.
std::unique_ptr<QObject> StartRigctl(QLibrary& module, varnox::Session& session, const varnox::RigctlEndpoint& endpoint,
                                     int receiver, QString* error)
{
    const auto start = reinterpret_cast<varnox::StartRigctlFunction>(varnox::LoadModuleEntry(
        module, varnox::RigctlModuleName, varnox::StartRigctlName, QStringLiteral("the remote-control module"), error));
    if (start == nullptr)
        return nullptr;
    varnox::RigctlStart what;
    // Each command that sets is one action of the session, in turn with the user's clicks.
    what.post = [&session](std::function<void()> command) { session.Gate().Post(std::move(command)); };
    what.target = std::make_unique<varnox::SessionRigTarget>(session, receiver);
    what.address = endpoint.address;
    what.port = endpoint.port;
    return std::unique_ptr<QObject>(start(what, error));
}

// The icon's pictures lie in the program already decoded, in the format the window system
// takes (IconPixels.h): the pixmaps use them where they lie, and the window's icon is
// made from them without a conversion. Decoding the PNG files here cost some 4 ms of
// every start.
void SetApplicationIcon()
{
    QIcon icon;
    for (const varnox::IconPicture& picture : varnox::IconPictures()) {
        const QImage image(reinterpret_cast<const uchar*>(picture.argb), picture.width, picture.height,
                           QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    }
    QApplication::setWindowIcon(icon);
}

// Makes the Listen window from its module, loaded the first time the window is asked for.
varnox::ListenWindowMaker ListenFromModule(QLibrary& module)
{
    return [&module](varnox::Session& session, QWidget& /*mainWindow*/, const varnox::ListenOptions& options,
                     QString* error) -> std::unique_ptr<QWidget> {
        const auto make = reinterpret_cast<varnox::MakeListenWindowFunction>(varnox::LoadModuleEntry(
            module, varnox::ListenModuleName, varnox::MakeListenWindowName, QStringLiteral("the listening module"), error));
        return std::unique_ptr<QWidget>(make ? make(session, options, error) : nullptr);
    };
}

}  // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = varnox::ParseCommandLine(arguments);
    if (const auto* error = std::get_if<varnox::CommandLineError>(&parsed)) {
        Print(stderr, error->message);
        return error->exitStatus;
    }
    const auto& choices = std::get<varnox::CommandLineChoices>(parsed);
    using Action = varnox::CommandLineChoices::Action;
    switch (choices.action) {
    case Action::ShowHelp: Print(stdout, varnox::HelpText()); return 0;
    case Action::ShowVersion: Print(stdout, varnox::VersionText()); return 0;
    case Action::ListAdapters: {
        varnox::LibFtdiDriver driver;
        return varnox::PrintAdapterList(driver, std::cout, std::cerr);
    }
    case Action::RunWindow: break;
    }
    // From here on a termination signal ends the program with 0, also one that comes
    // before the window or any event loop.
    varnox::ExitSignals::CatchEarly();
    varnox::FontConfigWarmUp fonts;
    const QString noDisplay = varnox::NoDisplayMessage(
        varnox::CurrentDisplaySetting(choices.qtPlatform, choices.qtDisplay));
    if (!noDisplay.isEmpty()) {
        Print(stderr, noDisplay + QLatin1Char('\n'));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VarnoxSDR"));
    QApplication::setDesktopFileName(QStringLiteral("varnoxsdr"));

    varnox::LibFtdiDriver driver;
    varnox::MessageBoxReporter reporter;
    varnox::ThreadPause sleeper;
    varnox::PauseWithWork pause(sleeper);
    varnox::OpenDialogChooser files;

    fonts.Wait();
    // One session for the run: every front end below drives it.
    varnox::QtEventLoop eventLoop;
    varnox::Session session(driver, reporter, pause, eventLoop, choices.adapterSerialNumber);
    // A start that listens plans its frequency for the dial, to the Hz.
    if (choices.listen)
        session.SetListening(true);
    // The controls are made while the first tuning waits for the PLL to settle (below).
    varnox::TForm1 Form1(session, files, varnox::TForm1::Controls::Later);

    // Remote control only when asked for, and never half: an address that cannot be had
    // ends the program before anything reaches the adapter or the screen. The server lives
    // in a module of its own, loaded only here.
    QLibrary rigctlModule;
    std::vector<std::unique_ptr<QObject>> rigServers;
    if (choices.rigctl) {
        // One port a receiver: the first --rigctl the first receiver's, the next ones those
        // beside it in the passband.
        std::vector<varnox::RigctlEndpoint> endpoints{*choices.rigctl};
        endpoints.insert(endpoints.end(), choices.moreRigctl.begin(), choices.moreRigctl.end());
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            QString error;
            rigServers.push_back(StartRigctl(rigctlModule, session, endpoints[i], static_cast<int>(i) + 1, &error));
            if (!rigServers.back()) {
                Print(stderr, QStringLiteral("VarnoxSDR: cannot serve remote control on %1 port %2: %3\n")
                                  .arg(endpoints[i].address)
                                  .arg(endpoints[i].port)
                                  .arg(error));
                return 3;
            }
        }
    }

    // A termination signal waits for no one: the open boxes close as if OK were pressed,
    // the file dialog is cancelled, later boxes of the action under way are passed over,
    // any other modal window (one that a Qt dialog opens itself) closes now or as it
    // opens, and the window closes once that action has run to its end. Remote commands
    // still waiting are dropped with the window.
    varnox::ExitSignals exitSignals;
    varnox::ModalCloser modals;
    QObject::connect(&exitSignals, &varnox::ExitSignals::requested, &Form1, [&] {
        Form1.RequestClose();
        reporter.CloseAll();
        files.CancelAll();
        modals.CloseAll();
    });

    // "Start at the last frequency": the saved tuning, unless --frequency names another.
    const varnox::StationsPlaces places = varnox::StationsPlaces::FromEnvironment();
    const varnox::StartTuning start = varnox::PlanStart(
        session, choices.startHz, choices.startHz ? std::nullopt : varnox::ReadLastTuning(places.settingsFile));

    // The error boxes of the first tuning come before the window. While that tuning waits
    // for the PLL to settle, with nothing on the wire, the window is made ready, unshown:
    // its controls (showing what the receiver then holds), its X window, the controls
    // polished, and the icon. Work that takes longer than the pause lengthens it.
    pause.DuringNext([&] {
        Form1.MakeControls();
        Form1.winId();
        Form1.ensurePolished();
        SetApplicationIcon();
    });
    session.Gate().Run([&] { Form1.FormCreate(start.plan, start.offsetKhz, start.fineHz); });
    if (Form1.CloseRequested() || exitSignals.Pending())
        return 0;
    pause.FinishWork();
    Form1.show();
    varnox::OpenScheduleDialogChooser scheduleFiles;
    QLibrary listenModule;
    varnox::ListenLauncher listen(session, Form1, {places.settingsFile, choices.iqFile, {}, choices.simulateBand, places.scheduleDirs},
                                 ListenFromModule(listenModule));
    // Planned recordings: the Listen window records them, loaded only when one starts.
    varnox::QtUtcAlarm alarm(varnox::SystemUtcClock());
    varnox::RecordingScheduler recordings(session, alarm, places.recordingsFile, places.recordingsFolder,
                                          [&listen](QString* error) { return listen.ForRecording(error); });
    varnox::StationsLauncher stations(session, Form1, scheduleFiles, varnox::SystemUtcClock(), places, &recordings);
    // What was missed while the program was not running is said now, and opens the window.
    recordings.Start();
    if (choices.stations)
        stations.OpenOrRaise();
    if (choices.listen)
        listen.OpenOrRaise();
    varnox::CloseRequests closeRequests(
        Form1.winId(), [&] { return session.Gate().Running(); }, [&] { Form1.RequestClose(); });
    app.installNativeEventFilter(&closeRequests);
    const int status = app.exec();
    varnox::SaveLastTuning(places.settingsFile, session.Rx());
    return status;
}
