// VarnoxSDR: the receiver is tuned once before the window appears; closing it ends the program.
#include <QApplication>
#include <QIcon>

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
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/varnoxsdr-64.png"));
    icon.addFile(QStringLiteral(":/icons/varnoxsdr-256.png"));
    QApplication::setWindowIcon(icon);

    varnox::LibFtdiDriver driver;
    varnox::MessageBoxReporter reporter;
    varnox::ThreadPause pause;
    varnox::OpenDialogChooser files;

    varnox::TForm1 Form1(driver, reporter, pause, files);
    Form1.FormCreate();  // error boxes of the first tuning come before the window
    Form1.show();
    return app.exec();
}
