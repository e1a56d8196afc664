// Opens the Listen window on demand (--listen, Ctrl+L in the main window, the Stations
// window's Listen button); until then there is none, and nothing of listening is made.
#pragma once

#include <QObject>

#include <memory>

#include "window/ListenWindow.h"

namespace varnox {

class TForm1;

class ListenLauncher final : public QObject {
    Q_OBJECT

public:
    ListenLauncher(TForm1& form, ListenOptions options);
    ~ListenLauncher() override;

    void OpenOrRaise();
    ListenWindow* Window() const { return window_.get(); }

private:
    TForm1& form_;
    ListenOptions options_;
    std::unique_ptr<ListenWindow> window_;
};

}  // namespace varnox
