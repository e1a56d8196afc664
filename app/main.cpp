// VarnoxSDR: the one place that wires the parts together. The command line is read first;
// then the receiver is tuned once before the window appears, and closing the window ends
// the program.
#include <QApplication>
#include <QIcon>
#include <QTimer>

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
#include "remote/ReceiverRigTarget.h"
#include "window/ModalCloser.h"
#include "server/RigServer.h"
#include "window/ScheduleFileChooser.h"
#include "window/ListenLauncher.h"
#include "window/StationsLauncher.h"
#include "window/SDRvarnox.h"

namespace {

void Print(std::FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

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
    varnox::ThreadPause pause;
    varnox::OpenDialogChooser files;

    varnox::TForm1 Form1(driver, reporter, pause, files, choices.adapterSerialNumber);

    // Remote control only when asked for, and never half: an address that cannot be had
    // ends the program before anything reaches the adapter or the screen.
    std::optional<varnox::RigServer> rigServer;
    if (choices.rigctl) {
        // Each command is one action of the window, in turn with the user's clicks.
        rigServer.emplace([&Form1](std::function<void()> command) { Form1.Gate.Post(std::move(command)); },
                          std::make_unique<varnox::ReceiverRigTarget>(Form1.Rx()));
        QString error;
        if (!rigServer->Listen(QHostAddress(choices.rigctl->address), choices.rigctl->port, &error)) {
            Print(stderr, QStringLiteral("VarnoxSDR: cannot serve remote control on %1 port %2: %3\n")
                              .arg(choices.rigctl->address)
                              .arg(choices.rigctl->port)
                              .arg(error));
            return 3;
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
    std::optional<varnox::FrequencyPlan> startPlan = choices.startPlan;
    std::optional<int> startOffset;
    if (!startPlan) {
        if (const auto last = varnox::ReadLastTuning(places.settingsFile)) {
            startPlan = last->plan;
            startOffset = last->offsetKhz;
        }
    }

    // The error boxes of the first tuning come before the window.
    Form1.Gate.Run([&] { Form1.FormCreate(startPlan, startOffset); });
    if (Form1.CloseRequested() || exitSignals.Pending())
        return 0;
    Form1.show();
    varnox::OpenScheduleDialogChooser scheduleFiles;
    varnox::StationsLauncher stations(Form1, scheduleFiles, varnox::SystemUtcClock(), places);
    varnox::ListenLauncher listen(Form1, {places.settingsFile, choices.iqFile, {}});
    if (choices.stations)
        stations.OpenOrRaise();
    if (choices.listen)
        listen.OpenOrRaise();
    varnox::CloseRequests closeRequests(
        Form1.winId(), [&] { return Form1.Gate.Running(); }, [&] { Form1.RequestClose(); });
    app.installNativeEventFilter(&closeRequests);
    // The icon costs the image plugins a few milliseconds: let the window come first.
    QTimer::singleShot(0, &app, [] {
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/varnoxsdr-64.png"));
        icon.addFile(QStringLiteral(":/icons/varnoxsdr-256.png"));
        QApplication::setWindowIcon(icon);
    });
    const int status = app.exec();
    varnox::SaveLastTuning(places.settingsFile, Form1.Rx());
    return status;
}
