#include "window/PanelAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "window/Announcement.h"
#include "window/PanelButton.h"
#include "window/PanelScrollBar.h"
#include "window/SDRvarnox.h"

namespace varnox {

namespace {

// A scroll bar whose value a screen reader speaks the way the window shows it: the tuning
// bar's value text is the readout ("6075 kHz") and its value the frequency in kHz, not
// the count behind it.
// A notification that comes into view with each new text, which Orca speaks.
class AccessibleAnnouncement final : public QAccessibleWidget {
public:
    explicit AccessibleAnnouncement(Announcement* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

class AccessibleScrollBar final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleScrollBar(PanelScrollBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Bar()->ReadingText();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Bar()->ReadingUnits(Bar()->value()); }
    QVariant minimumValue() const override { return std::min(AtMinimum(), AtMaximum()); }
    QVariant maximumValue() const override { return std::max(AtMinimum(), AtMaximum()); }
    QVariant minimumStepSize() const override { return std::abs(Step()); }

    // A value set from outside lands on the nearest position, as a drag there would.
    void setCurrentValue(const QVariant& value) override
    {
        const double step = Step();
        if (step == 0)
            return;
        const double offset = value.toDouble() - Bar()->ReadingUnits(0);
        Bar()->setValue(static_cast<int>(std::lround(offset / step)));
    }

private:
    PanelScrollBar* Bar() const { return static_cast<PanelScrollBar*>(widget()); }
    double AtMinimum() const { return Bar()->ReadingUnits(Bar()->minimum()); }
    double AtMaximum() const { return Bar()->ReadingUnits(Bar()->maximum()); }
    double Step() const { return Bar()->ReadingUnits(1) - Bar()->ReadingUnits(0); }
};

// A push button with its press action. One of a group (band, input, attenuator step) is a
// check box to assistive technology, checked while it is the one in force: Orca speaks a
// change of the checked state as it happens only for check-box-like controls, and Qt 6.4
// has no toggle-button role on AT-SPI (a checkable push button stays silent when pressed).
class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(PanelButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        return Button()->InForce() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = Button()->text();
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const std::optional<bool> inForce = Button()->InForce()) {
            state.checkable = true;
            state.checked = *inForce;
        }
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            Button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

    // No key binding: a screen reader would read "return" after every button's name, which
    // no stock button makes it do.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    PanelButton* Button() const { return static_cast<PanelButton*>(widget()); }
};

// The main window is a plain widget, which Qt presents as a filler; a screen reader
// expects the frame that a main window or a dialog is.
QAccessibleInterface* PanelInterface(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<PanelScrollBar*>(object))
        return new AccessibleScrollBar(bar);
    if (auto* button = qobject_cast<PanelButton*>(object))
        return new AccessibleButton(button);
    if (auto* label = qobject_cast<Announcement*>(object))
        return new AccessibleAnnouncement(label);
    if (auto* window = qobject_cast<TForm1*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallPanelAccessibility()
{
    // Qt keeps a factory only once, however often it is installed.
    QAccessible::installFactory(&PanelInterface);
}

}  // namespace varnox
