#include "window/Announcement.h"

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
    // Hidden and shown again within one event, so nothing flickers; assistive technology is
    // told the notification is showing, which is what a screen reader speaks.
    if (isVisible()) {
        hide();
        show();
    }
}

void Announcement::Clear() { clear(); }

}  // namespace varnox
