/*
 * Unmodified Enter events reach QPushButton as Space events, so pressing, auto-repeat and clicking
 * stay in Qt's own handling, while other keys pass through unchanged.
 */
#include "window/PanelButton.h"

#include <QAccessible>
#include <QKeyEvent>

namespace varnox {

namespace {

bool IsEnter(const QKeyEvent* event)
{
    // Keypad Enter carries KeypadModifier, so that bit is masked off; Ctrl+Enter still fails the
    // test and goes to QPushButton as it is.
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

// The same key event with Space in place of Enter.
QKeyEvent AsSpace(const QKeyEvent* event)
{
    return QKeyEvent(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), event->isAutoRepeat(),
                     static_cast<quint16>(event->count()));
}

}  // namespace

PanelButton::PanelButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PanelButton::SetInForce(bool inForce)
{
    if (inForce_ == inForce)
        return;
    // Read before the assignment: the first call, even with false, reports checkable and checked
    // as changed, later ones only checked.
    const bool wasCheckable = inForce_.has_value();
    inForce_ = inForce;
    QAccessible::State changed;
    changed.checked = true;
    changed.checkable = !wasCheckable;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PanelButton::keyPressEvent(QKeyEvent* event)
{
    if (!IsEnter(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    QKeyEvent space = AsSpace(event);
    QPushButton::keyPressEvent(&space);
    // QPushButton judged the copy, so its verdict is carried back to the event Qt goes on to
    // propagate.
    event->setAccepted(space.isAccepted());
}

void PanelButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!IsEnter(event)) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    QKeyEvent space = AsSpace(event);
    QPushButton::keyReleaseEvent(&space);
    event->setAccepted(space.isAccepted());
}

}  // namespace varnox
