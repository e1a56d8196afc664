/*
 * Keys and wheel movement become slider actions passed to triggerAction, so both step the bar as
 * Qt's own controls do and share its range limits. LetGo ends a mouse press from code. The reading
 * methods turn a position into text or units through optional callbacks.
 */
#include "window/PanelScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace varnox {

PanelScrollBar::PanelScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void PanelScrollBar::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    // Returns early so that QScrollBar's own verdict on the key stands.
    default: QScrollBar::keyPressEvent(event); return;
    }
    triggerAction(action);
    event->accept();
}

}  // namespace varnox

namespace varnox {

void PanelScrollBar::LetGo()
{
    if (repeatAction() == SliderNoAction && !isSliderDown())
        return;
    // The bar's own release handling forgets the pressed part, stops the repeat timer and
    // lets go of the thumb.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QScrollBar::mouseReleaseEvent(&release);
    // Set outright, so both conditions tested at the top are cleared and a second call returns at
    // once.
    setRepeatAction(SliderNoAction);
    setSliderDown(false);
}

void PanelScrollBar::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    int eighths = angle.y() != 0 ? angle.y() : angle.x();
    if (event->inverted())
        eighths = -eighths;
    // The remainder carries over between events: two deltas of 80 give 160, one step down and 40
    // kept.
    wheelEighths_ += eighths;
    // Wheel away from the user moves towards the minimum, as Qt's own wheel does.
    constexpr int Notch = 120;
    while (wheelEighths_ >= Notch) {
        wheelEighths_ -= Notch;
        triggerAction(SliderSingleStepSub);
    }
    while (wheelEighths_ <= -Notch) {
        wheelEighths_ += Notch;
        triggerAction(SliderSingleStepAdd);
    }
    // Accepted even when no full notch has built up, so a parent does not scroll as well.
    event->accept();
}

QString PanelScrollBar::ReadingText() const
{
    // Each callback is tested on its own, since calling an empty std::function throws.
    return reading_.text ? reading_.text() : QString::number(value());
}

double PanelScrollBar::ReadingUnits(int position) const
{
    return reading_.units ? reading_.units(position) : position;
}

}  // namespace varnox
