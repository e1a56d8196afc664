// What a screen reader gets from the window through Qt's accessibility interfaces, and the
// keyboard that drives it without a mouse.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <functional>
#include <set>

#include "tests/window/WindowRig.h"
#include "tuning/BandPlan.h"
#include "tuning/FrequencyPlan.h"

namespace varnox::test {
namespace {

// QAccessible owns and caches the interface, so callers must not delete it. Throwing on null lets
// the tests chain calls on the result.
QAccessibleInterface* Accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (iface == nullptr)
        throw std::runtime_error("no accessible interface for " + object->objectName().toStdString());
    return iface;
}

std::string Said(QObject* object, QAccessible::Text t) { return Accessible(object)->text(t).toStdString(); }

// Meant for the scroll bars: the value interface is used unchecked, and is null for an object that
// has no value.
double ValueOf(QObject* object) { return Accessible(object)->valueInterface()->currentValue().toDouble(); }

// What one control, found by its object name, is expected to report.
struct Speech {
    const char* control;
    QAccessible::Role role;
    const char* name;
    const char* description;
};

// Describes the window just after start-up: "Selected" stands on the band, input and attenuator
// then in force, so a change of start-up defaults must be made here too. An empty description is
// compared like any other, so unexpected text fails as well.
const Speech Controls[] = {
    {"FlashBin", QAccessible::Button, "Upload image file to clock generator EEPROM", ""},
    {"ScrollBar1", QAccessible::ScrollBar, "Tuning",
     "Tunes the receiver across the band; its value is the frequency the readout shows"},
    {"RAMbin", QAccessible::Button, "Upload image file to clock generator RAM", ""},
    {"ProgressBar1", QAccessible::ProgressBar, "Upload progress", ""},
    {"CMD1_4", QAccessible::CheckBox, "Band 0.13 to 0.8 MHz", ""},
    {"CMD2_8", QAccessible::CheckBox, "Band 0.4 to 1.6 MHz", ""},
    {"Cmd4_16", QAccessible::CheckBox, "Band 0.8 to 3.2 MHz", ""},
    {"Cmd10_40", QAccessible::CheckBox, "Band 2 to 10 MHz", "Selected"},
    {"Cmd25_100", QAccessible::CheckBox, "Band 4 to 20 MHz", ""},
    {"ScrollBar2", QAccessible::ScrollBar, "Display offset", "Adds -20 to 20 kHz to the frequency the readout shows"},
    {"Cmdhigh", QAccessible::CheckBox, "Band 10 to 30 MHz", ""},
    {"Mux0", QAccessible::CheckBox, "Input 1", "Selected"},
    {"Mux1", QAccessible::CheckBox, "Input 2", ""},
    {"Mux2", QAccessible::CheckBox, "Input 3", ""},
    {"db10", QAccessible::CheckBox, "Attenuator -10 dB", ""},
    {"db20", QAccessible::CheckBox, "Attenuator -20 dB", ""},
    {"db0", QAccessible::CheckBox, "Attenuator 0 dB", "Selected"},
    {"Mux3", QAccessible::CheckBox, "Input 4", ""},
    {"ScrollBar3", QAccessible::ScrollBar, "Crystal trim", "Trims the clock generator's reference crystal, 0 to 255"},
    {"Mux4", QAccessible::CheckBox, "Input 5", ""},
    {"Mux5", QAccessible::CheckBox, "Input 6", ""},
    {"Mux6", QAccessible::CheckBox, "Input 7", ""},
    {"Mux7", QAccessible::CheckBox, "Input 8", ""},
    {"ScrollBar4", QAccessible::ScrollBar, "Preselector", "Sets the preselector's tuning voltage, 0 to 255"},
    {"Edit1", QAccessible::EditableText, "Preselector value", ""},
    {"Button1", QAccessible::Button, "Store frequency in clock generator EEPROM", ""},
};

TEST(Accessibility, EveryControlSaysWhatItIsAndTheWindowIsAFrame)
{
    auto rig = WindowRig::Started();
    for (const Speech& s : Controls) {
        SCOPED_TRACE(s.control);
        QWidget* control = rig->Get<QWidget>(s.control);
        EXPECT_EQ(Accessible(control)->role(), s.role);
        EXPECT_EQ(Said(control, QAccessible::Name), s.name);
        EXPECT_EQ(Said(control, QAccessible::Description), s.description);
    }
    // Whatever takes the focus has a name of its own, not just a caption.
    for (QWidget* control : rig->form.findChildren<QWidget*>()) {
        if (control->focusPolicy() & Qt::TabFocus) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }

    QAccessibleInterface* window = Accessible(&rig->form);
    EXPECT_EQ(window->role(), QAccessible::Window) << "a frame, not a filler";
    EXPECT_EQ(window->text(QAccessible::Name), "Varnox SDR Tuning");
    // Counts direct children alone, since widgets nested deeper belong to their parent's
    // interface.
    EXPECT_EQ(window->childCount(), rig->form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

TEST(Accessibility, LabelsBesideTheBarsLabelThem)
{
    auto rig = WindowRig::Started();
    struct Case {
        const char* bar;
        const char* label;
    };
    // The link is checked from both ends: the bar must name its label, and the label must name the
    // bar.
    for (const Case c : {Case{"ScrollBar2", "Label7"}, Case{"ScrollBar3", "Xtal"}}) {
        SCOPED_TRACE(c.bar);
        const auto relations = Accessible(rig->Bar(c.bar))->relations(QAccessible::Label);
        // An assertion that stops the test, because front() on an empty list is undefined.
        ASSERT_EQ(relations.size(), 1);
        EXPECT_EQ(relations.front().first->object(), rig->Get<QLabel>(c.label));
        const auto labelled = Accessible(rig->Get<QLabel>(c.label))->relations(QAccessible::Labelled);
        ASSERT_EQ(labelled.size(), 1);
        EXPECT_EQ(labelled.front().first->object(), rig->Bar(c.bar));
    }
    // The tuning bar has no label beside it in this sense and relies on its accessible name.
    EXPECT_TRUE(Accessible(rig->Bar("ScrollBar1"))->relations(QAccessible::Label).isEmpty());
}

// The tuning bar's value is the readout as shown, in kHz, through every way it changes:
// a step, a band click (which leaves the offset out), the offset bar, and a value set by
// assistive technology itself.
TEST(Accessibility, TheTuningBarsValueIsTheReadout)
{
    auto rig = WindowRig::Started();
    QScrollBar* tuning = rig->Bar("ScrollBar1");
    QScrollBar* offset = rig->Bar("ScrollBar2");
    // The value is count * step + offset: 1212 * 5 + 15 = 6075.
    EXPECT_EQ(Said(tuning, QAccessible::Value), "6075 kHz");
    EXPECT_EQ(ValueOf(tuning), 6075);
    EXPECT_EQ(Said(offset, QAccessible::Value), "15 kHz");
    EXPECT_EQ(ValueOf(offset), 15);

    tuning->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Said(tuning, QAccessible::Value), "6080 kHz");
    EXPECT_EQ(ValueOf(tuning), 6080);
    QAccessibleValueInterface* value = Accessible(tuning)->valueInterface();
    // The limits include the offset as well, giving 2015 and 10015 kHz for counts 400 and 2000.
    EXPECT_EQ(value->minimumValue().toDouble(), 400 * 5 + 15);
    EXPECT_EQ(value->maximumValue().toDouble(), 2000 * 5 + 15);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 5);

    // The count stays at 1213 while the step becomes 10 kHz. With the offset left out, that gives
    // 12130.
    rig->Button("Cmd25_100")->click();
    EXPECT_EQ(rig->Text("Freq"), "12130 kHz");
    EXPECT_EQ(Said(tuning, QAccessible::Value), "12130 kHz");
    EXPECT_EQ(ValueOf(tuning), 12130);
    // The interface fetched before the band change is used again, so it must read the step afresh
    // and not remember the old 5.
    EXPECT_EQ(value->minimumStepSize().toDouble(), 10);

    // Moving the offset bar brings the offset back into the value: 1213 * 10 + 14 = 12144.
    offset->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Said(offset, QAccessible::Value), "14 kHz");
    EXPECT_EQ(Said(tuning, QAccessible::Value), "12144 kHz");

    // A screen reader sets 12204 kHz: the bar lands on count 1219 and tunes there.
    rig->ClearRecords();
    // The offset is taken off before dividing by the step: (12204 - 14) / 10 = 1219. As the
    // records were just cleared, the one write counted below comes from this call.
    value->setCurrentValue(12204.0);
    EXPECT_EQ(tuning->value(), 1219);
    EXPECT_EQ(rig->Text("Freq"), "12204 kHz");
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
}

// Collects the names of the buttons reported as checked, and tests each button's description and
// checkable state on the way. It returns a value, so it has to use EXPECT: the ASSERT macros need
// a void function.
std::set<std::string> Checked(WindowRig& rig)
{
    std::set<std::string> checked;
    for (QPushButton* button : rig.form.findChildren<QPushButton*>()) {
        // The checked state is reported through accessibility alone; a QPushButton made checkable
        // would also be drawn pressed in.
        EXPECT_FALSE(button->isCheckable()) << "the look stays as designed";
        const QAccessible::State state = Accessible(button)->state();
        if (state.checked)
            checked.insert(button->objectName().toStdString());
        EXPECT_EQ(Accessible(button)->text(QAccessible::Description), state.checked ? "Selected" : "");
        // The band, input and attenuator buttons are recognised by name prefix. Case is ignored
        // for the bands because both "CMD" and "Cmd" occur. The upload and store buttons match no
        // prefix and must not be checkable.
        const bool grouped = button->objectName().startsWith("Mux") || button->objectName().startsWith("db") ||
                             button->objectName().startsWith("Cmd", Qt::CaseInsensitive);
        EXPECT_EQ(bool(state.checkable), grouped) << button->objectName().toStdString();
    }
    return checked;
}

TEST(Accessibility, TheBandInputAndAttenuatorInForceAreChecked)
{
    auto rig = WindowRig::Started();
    EXPECT_EQ(Checked(*rig), (std::set<std::string>{"Cmd10_40", "Mux0", "db0"}));
    // One button from each group. Comparing whole sets also shows that the earlier choice in each
    // group was dropped.
    for (const char* name : {"Mux5", "db20", "CMD1_4"})
        rig->Button(name)->click();
    EXPECT_EQ(Checked(*rig), (std::set<std::string>{"CMD1_4", "Mux5", "db20"}));
    // A key press on the tuning bar changes none of them.
    rig->Bar("ScrollBar1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Checked(*rig), (std::set<std::string>{"CMD1_4", "Mux5", "db20"}));

    // A start frequency chooses the band outside any action; it is in force once shown.
    WindowRig started;
    // 25 MHz lies inside the 10 to 30 MHz band and above the upper end of the others, so Cmdhigh
    // is the one to expect.
    StartWindow(started.form, PlanFrequency(25e6, StartBand, StartOffsetKhz));
    started.form.show();
    EXPECT_EQ(Checked(started), (std::set<std::string>{"Cmdhigh", "Mux0", "db0"}));
}

// The window shown and active, the focus on the first control.
std::unique_ptr<WindowRig> FocusedRig()
{
    auto rig = WindowRig::Started();
    rig->form.show();
    // Key events in these tests go to the focused widget, and Qt gives focus to widgets of the
    // active window.
    QApplication::setActiveWindow(&rig->form);
    // Throws because an ASSERT cannot be used in a function that returns a value.
    if (!QTest::qWaitForWindowActive(&rig->form))
        throw std::runtime_error("the window never became active");
    rig->Button("FlashBin")->setFocus();
    return rig;
}

TEST(Accessibility, TabAloneReachesEveryControlThatTakesTheFocus)
{
    auto rig = FocusedRig();
    std::set<QWidget*> focusable;
    for (QWidget* control : rig->form.findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus)
            focusable.insert(control);
    std::set<QWidget*> reached;
    // One round more than there are controls: the first records the starting focus, and the spare
    // one leaves the set unchanged if Tab cycles properly. A control that traps Tab leaves others
    // unreached, and the sets then differ.
    for (std::size_t i = 0; i <= focusable.size(); ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached, focusable);
    // A fixed count, because a control that lost its Tab focus would vanish from both sets and
    // still compare equal. It matches the entries of Controls without the progress bar.
    EXPECT_EQ(focusable.size(), 25u);
}

// Enter and keypad Enter on a focused button send what a click sends, and so does the
// screen reader's press action; Enter elsewhere or with a modifier does nothing.
TEST(Accessibility, EnterPressesTheFocusedButtonAsAClickDoes)
{
    struct Case {
        const char* what;
        std::function<void(QPushButton*)> press;
    };
    // The keypad case carries KeypadModifier, as a real keypad press does. That modifier has to be
    // let through, while Control and Shift further down must block the press.
    const Case cases[] = {
        {"Return", [](QPushButton* b) { QTest::keyClick(b, Qt::Key_Return); }},
        {"keypad Enter", [](QPushButton* b) { QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Space", [](QPushButton* b) { QTest::keyClick(b, Qt::Key_Space); }},
        {"press action", [](QPushButton* b) {
             Accessible(b)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    // An input, a band and an attenuator button, none of them selected at start-up, so pressing
    // one is a real change.
    for (const char* name : {"Mux2", "Cmd4_16", "db10"}) {
        // The reference click gets its own window, and so does each way of pressing. The writes
        // then start from the same selection and line state and can be compared as they are.
        auto clicked = FocusedRig();
        clicked->Button(name)->click();
        const auto expected = clicked->DecodedWrites();
        // Without this, buttons that sent nothing would pass the comparison below.
        ASSERT_FALSE(expected.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " by " + c.what);
            auto rig = FocusedRig();
            rig->Button(name)->setFocus();
            c.press(rig->Button(name));
            EXPECT_EQ(rig->DecodedWrites(), expected);
        }
    }

    // The three key presses share one window. Writes add up in its record, so a single check at
    // the end covers them.
    auto rig = FocusedRig();
    rig->Button("Mux2")->setFocus();
    QTest::keyClick(rig->Button("Mux2"), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(rig->Button("Mux2"), Qt::Key_Return, Qt::ShiftModifier);
    // Return on a scroll bar, to show that Enter acts on buttons and is not passed on to some
    // default one.
    rig->Bar("ScrollBar3")->setFocus();
    QTest::keyClick(rig->Bar("ScrollBar3"), Qt::Key_Return);
    EXPECT_TRUE(rig->DecodedWrites().empty());
}

// Held down, Enter repeats its press events; the button goes once, on release, as with Space.
TEST(Accessibility, AHeldEnterPressesOnce)
{
    auto clicked = FocusedRig();
    clicked->Button("Mux2")->click();
    auto rig = FocusedRig();
    QPushButton* button = rig->Button("Mux2");
    button->setFocus();
    // Press without release, so the button is still held when the repeats arrive.
    QTest::keyPress(button, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        // Built by hand to set the last argument, which marks the event as an auto-repeat; a plain
        // QTest key press would look like a new one.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(button, &repeat);
    }
    // Shows that the press was taken up, so the empty record on the next line means waiting and
    // not an ignored key.
    EXPECT_TRUE(button->isDown());
    EXPECT_TRUE(rig->DecodedWrites().empty()) << "nothing before the release";
    QTest::keyRelease(button, Qt::Key_Return);
    // Equality with one click also rules out extra writes from the repeats.
    EXPECT_EQ(rig->DecodedWrites(), clicked->DecodedWrites());
}

TEST(Accessibility, Edit1OnlyShowsThePreselectorAndLooksAsBefore)
{
    auto rig = FocusedRig();
    auto* edit = rig->Get<QLineEdit>("Edit1");
    EXPECT_TRUE(Accessible(edit)->state().readOnly);
    // The box can still take the focus, so the digits do reach it and it is the read-only state
    // that refuses them.
    edit->setFocus();
    QTest::keyClicks(edit, "120");
    // Still a single blank: none of the three digits got in.
    EXPECT_EQ(edit->text(), " ");
    rig->Bar("ScrollBar4")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Text set by the program still appears, since read-only stops just the user's typing.
    EXPECT_EQ(edit->text(), "56");

    // Not focused, as most of the time: the same pixels as an editable box.
    rig->Bar("ScrollBar4")->setFocus();
    const QImage readOnly = edit->grab().toImage();
    // The same widget is switched to editable, so size and text are equal in both pictures and a
    // difference can come from the read-only state alone.
    edit->setReadOnly(false);
    EXPECT_EQ(edit->grab().toImage(), readOnly);
}

}  // namespace
}  // namespace varnox::test
