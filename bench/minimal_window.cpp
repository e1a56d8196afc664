// The yardstick for the program's start-up: a Qt Widgets application showing one empty
// window of the main window's size and place, and nothing else.
//
//   varnox_minimal_window [--label]
//
// --label puts one line of text into the window. An empty window never starts fontconfig
// or loads a font; with the label it does, as any window with text must, which tells that
// share of the program's start-up apart from the rest.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setGeometry(202, 149, 457, 416);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        auto* label = new QLabel(QStringLiteral("7,150.000 kHz"), &window);
        label->move(16, 16);
    }
    window.show();
    return app.exec();
}
