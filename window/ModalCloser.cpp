#include "window/ModalCloser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace varnox {

namespace {

// Closed from the event loop, not from where it is found: a dialog that has only just
// been shown has not started its loop yet, and a reject then would leave it running one
// for a hidden window. A window deleted before then is passed over.
void CloseSoon(QWidget* window)
{
    QMetaObject::invokeMethod(
        window,
        [window] {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        },
        Qt::QueuedConnection);
}

}  // namespace

void ModalCloser::CloseAll()
{
    if (!closing_) {
        closing_ = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && window->isModal())
            CloseSoon(window);
}

bool ModalCloser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            CloseSoon(widget);
    }
    return false;
}

}  // namespace varnox
