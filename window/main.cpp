// VarnoxSDR: the command line is read first; then the receiver is tuned once before the
// window appears, and closing the window ends the program.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <iostream>
#include <variant>

#include "adapter/LibFtdiDriver.h"
#include "adapter/Pause.h"
#include "window/AdapterListing.h"
#include "window/CloseRequests.h"
#include "window/CommandLine.h"
#include "window/DisplayCheck.h"
#include "window/ExitSignals.h"
#include "window/ImageFileChooser.h"
#include "window/MessageBoxReporter.h"
#include "window/RigServer.h"
#include "window/WindowRigTarget.h"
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
        return varnox::ListAdapters(driver, std::cout, std::cerr);
    }
    case Action::RunWindow: break;
    }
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

    varnox::TForm1 Form1(driver, reporter, pause, files);
    Form1.Adapter.AdapterSerialNumber = choices.adapterSerialNumber;

    // Remote control only when asked for, and never half: an address that cannot be had
    // ends the program before anything reaches the adapter or the screen.
    std::optional<varnox::RigServer> rigServer;
    if (choices.rigctl) {
        rigServer.emplace(Form1.Gate, std::make_unique<varnox::WindowRigTarget>(Form1));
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
    // and the window closes once that action has run to its end. Remote commands still
    // waiting are dropped with the window.
    varnox::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &varnox::ExitSignals::requested, &Form1, [&] {
        Form1.RequestClose();
        reporter.CloseAll();
        files.CancelAll();
    });

    // The error boxes of the first tuning come before the window.
    Form1.Gate.Run([&] { Form1.FormCreate(choices.startPlan); });
    if (Form1.CloseRequested() || exitSignals.Pending())
        return 0;
    Form1.show();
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
    return app.exec();
}
