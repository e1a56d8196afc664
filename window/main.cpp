// VarnoxSDR: the receiver is tuned once before the window appears; closing it ends the program.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "adapter/LibFtdiDriver.h"
#include "adapter/Pause.h"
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
    Form1.FormCreate();  // error boxes of the first tuning come before the window
    Form1.show();
    // The icon costs the image plugins a few milliseconds: let the window come first.
    QTimer::singleShot(0, &app, [] {
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/varnoxsdr-64.png"));
        icon.addFile(QStringLiteral(":/icons/varnoxsdr-256.png"));
        QApplication::setWindowIcon(icon);
    });
    return app.exec();
}
