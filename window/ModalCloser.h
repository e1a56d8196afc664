// Closes every modal window once nobody will answer any more, those of Qt's own dialogs too.
#pragma once

#include <QObject>

namespace varnox {

// The program's error boxes and its file dialogs know how to close themselves on a
// termination signal; the boxes that Qt's dialogs open on their own ("File not found."
// inside the file dialog) and any other modal window do not, and each of them runs an
// event loop that would keep the program waiting for someone to press a button.
class ModalCloser final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Every modal window open now is closed (a dialog as if cancelled), innermost first as
    // their loops come back, and from now on, as long as this lives, every modal window
    // that opens is closed as soon as it is shown.
    void CloseAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closing_ = false;
};

}  // namespace varnox
