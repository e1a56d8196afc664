/*
 * Makes the Listen window when it is first needed, for Ctrl+L or for a recording. Both paths share
 * window_, so whichever comes second reuses what the first made. A failed make leaves it empty,
 * and the next request tries again.
 */
#include "window/ListenLauncher.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QMetaObject>
#include <QShortcut>

#include "session/Session.h"
#include "window/BroadcastRecorder.h"

namespace varnox {

ListenLauncher::ListenLauncher(Session& session, QWidget& mainWindow, ListenOptions options, ListenWindowMaker maker)
    : session_(session),
      form_(mainWindow), options_(std::move(options)), maker_(std::move(maker))
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &form_);
    shortcut->setObjectName(QStringLiteral("ListenShortcut"));
    connect(shortcut, &QShortcut::activated, this, &ListenLauncher::OpenOrRaise);
}

ListenLauncher::~ListenLauncher() = default;

void ListenLauncher::OpenOrRaise()
{
    if (!window_) {
        QString error;
        window_ = maker_(session_, form_, options_, &error);
        if (!window_) {
            // A box outside any action: what comes meanwhile waits until it has closed.
            ActionGate::NestedLoop box(session_.Gate());
            QMessageBox::warning(&form_, QStringLiteral("Listen"),
                                 QStringLiteral("The Listen window cannot be opened: %1").arg(error));
            return;
        }
    }
    // Called by name through the meta-object, so the compiler does not notice if the window's
    // method is renamed.
    QMetaObject::invokeMethod(window_.get(), "OpenOrRaise");
}

// Shows no box on failure: the reason goes into error, which must not be null, and the result is
// null.
BroadcastRecorder* ListenLauncher::ForRecording(QString* error)
{
    if (!window_) {
        window_ = maker_(session_, form_, options_, error);
        if (!window_)
            return nullptr;
    }
    // Null unless the window's class declares the interface to Qt's meta-object system.
    auto* recorder = qobject_cast<BroadcastRecorder*>(window_.get());
    if (recorder == nullptr) {
        *error = QStringLiteral("the Listen window cannot record");
        return nullptr;
    }
    // Seen, so that what is heard and recorded shows; the focus stays where the user has it.
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->show();
    // Reset, so that a later show can take the focus again.
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    return recorder;
}

}  // namespace varnox
