/*
 * Makes the Listen window at the first request and keeps it for later ones. The shortcut and
 * direct callers meet in OpenOrRaise, which calls maker_ only while there is no window, so a
 * failed attempt is repeated at the next request.
 */
#include "window/ListenLauncher.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QMetaObject>
#include <QShortcut>

#include "window/ActionGate.h"
#include "window/SDRvarnox.h"

namespace varnox {

ListenLauncher::ListenLauncher(TForm1& form, ListenOptions options, ListenWindowMaker maker)
    : form_(form), options_(std::move(options)), maker_(std::move(maker))
{
    // The form owns the shortcut, but the connection ends with this launcher.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &form_);
    shortcut->setObjectName(QStringLiteral("ListenShortcut"));
    connect(shortcut, &QShortcut::activated, this, &ListenLauncher::OpenOrRaise);
}

ListenLauncher::~ListenLauncher() = default;

void ListenLauncher::OpenOrRaise()
{
    if (!window_) {
        QString error;
        window_ = maker_(form_, options_, &error);
        if (!window_) {
            // A box outside any action: what comes meanwhile waits until it has closed.
            ActionGate::NestedLoop box(form_.Gate);
            QMessageBox::warning(&form_, QStringLiteral("Listen"),
                                 QStringLiteral("The Listen window cannot be opened: %1").arg(error));
            return;
        }
    }
    // Called by name, as only a QWidget is known here: renaming the window's slot would still
    // compile, but the call would fail.
    QMetaObject::invokeMethod(window_.get(), "OpenOrRaise");
}

}  // namespace varnox
