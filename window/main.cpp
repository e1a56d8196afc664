// VarnoxSDR: the receiver is tuned once before the window appears; closing it ends the program.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "adapter/LibFtdiDriver.h"
#include "adapter/Pause.h"
#include "window/CloseRequests.h"
#include "window/ExitSignals.h"
#include "window/ImageFileChooser.h"
#include "window/MessageBoxReporter.h"
#include "window/SDRvarnox.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VarnoxSDR"));
    QApplication::setDesktopFileName(QStringLiteral("varnoxsdr"));

    varnox::LibFtdiDriver driver;
    varnox::MessageBoxReporter reporter;
    varnox::ThreadPause pause;
    varnox::OpenDialogChooser files;

    varnox::TForm1 Form1(driver, reporter, pause, files);
    // Termination signals wait for the action under way, then close the window.
    varnox::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &varnox::ExitSignals::requested, &Form1, &varnox::TForm1::RequestClose);

    // The error boxes of the first tuning come before the window.
    Form1.Gate.Run([&] { Form1.FormCreate(); });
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
