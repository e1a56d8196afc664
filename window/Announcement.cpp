#include "window/Announcement.h"

#include <QAccessible>
#include <QSizePolicy>

#include "window/PanelAccessible.h"

namespace varnox {

Announcement::Announcement(QWidget* parent) : QLabel(parent)
{
    InstallPanelAccessibility();
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Hidden for a moment on each announcement: the layout must not close up around it.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void Announcement::Announce(const QString& text)
{
    setText(text);
    // Screen readers keep names in a cache of their own; tell them the name is new before
    // the notification shows, or they read the one before.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    // Hidden and shown again within one event, so nothing flickers; assistive technology is
    // told the notification is showing, which is what a screen reader speaks.
    if (isVisible()) {
        hide();
        show();
    }
}

void Announcement::Clear() { clear(); }

}  // namespace varnox
