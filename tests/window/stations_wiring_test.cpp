// Ctrl+F in the main window, and "Start at the last frequency" across two starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>

#include "tests/support/ScratchDir.h"
#include "tests/window/WindowRig.h"
#include "window/LastTuning.h"
#include "window/ScheduleFileChooser.h"
#include "window/StationsLauncher.h"

namespace varnox::test {
namespace {

// Runs tuning persistence and the stations window shortcut against real windows on a recording
// driver, with settings kept in a scratch directory. The LastTuning tests set the start option in
// an ini file, save or plant a band, count and offset there, and check what reads back and what a
// second start sends. The launcher test presses Ctrl+F, closes the window and presses again,
// checking that the driver gets no calls.
class NoScheduleChooser final : public ScheduleFileChooser {
public:
    QString ChooseScheduleFile(QWidget*) override { return {}; }
};

QString SettingsFile(const ScratchDir& dir)
{
    return QString::fromStdString((dir.Path() / "config/VarnoxSDR/VarnoxSDR.conf").string());
}

void SetStartAtLast(const ScratchDir& dir, bool on)
{
    // The temporary QSettings is destroyed at the end of this statement, which writes the change
    // out to the file.
    QSettings(SettingsFile(dir), QSettings::IniFormat).setValue("Stations/startAtLastFrequency", on);
}

TEST(LastTuning, KeptOnlyWhenCheckedAndTheNextStartTunesThereInOneStream)
{
    const ScratchDir dir("varnox_last_tuning");
    auto before = WindowRig::Started();
    // The band comes first because count limits differ by band: row 4 keeps 1419 while row 5
    // refuses 1201, and a Qt scroll bar clamps setValue to its current range.
    before->Button("Cmd25_100")->click();
    before->Bar("ScrollBar1")->setValue(1419);
    before->Bar("ScrollBar2")->setValue(10);
    ASSERT_EQ(before->Text("Freq"), "14200 kHz");

    SaveLastTuning(SettingsFile(dir), before->form.Rx());
    EXPECT_FALSE(ReadLastTuning(SettingsFile(dir)));
    // Looks at the raw key because an empty read proves little: reading also gives nothing while
    // the option is off, as the last check shows.
    EXPECT_FALSE(QSettings(SettingsFile(dir), QSettings::IniFormat).contains("LastTuning/count"));

    SetStartAtLast(dir, true);
    SaveLastTuning(SettingsFile(dir), before->form.Rx());
    const auto last = ReadLastTuning(SettingsFile(dir));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->plan.row, 4u);
    EXPECT_EQ(last->plan.count, 1419);
    EXPECT_EQ(last->offsetKhz, 10);

    // The next start, as main runs it, beside a start with --frequency's plan for the same
    // band and count: the same one stream; the readout and offset are the saved ones.
    WindowRig next;
    StartWindow(next.form, last->plan, last->offsetKhz);
    WindowRig withFrequency;
    // No offset is passed here, so equal writes show that restoring one adds no driver traffic.
    StartWindow(withFrequency.form, FrequencyPlan{4, 1419});
    EXPECT_EQ(next.DecodedWrites(), withFrequency.DecodedWrites());
    EXPECT_EQ(next.driver.Writes().size(), 1u);
    EXPECT_EQ(next.Text("Freq"), "14200 kHz");
    EXPECT_EQ(next.Text("Offset"), "10");
    EXPECT_EQ(next.Bar("ScrollBar1")->value(), 1419);
    EXPECT_EQ(next.Bar("ScrollBar2")->value(), 10);

    SetStartAtLast(dir, false);
    // The saved values are still in the file; switching the option off is enough to hide them.
    EXPECT_FALSE(ReadLastTuning(SettingsFile(dir)));
}

TEST(LastTuning, ValuesThatFitNoBandAreIgnored)
{
    struct Case {
        const char* name;
        QVariant band, count, offset;
    };
    const Case cases[] = {
        {"no such band", 6, 1000, 15},
        {"negative band", -1, 1000, 15},
        {"count below the band", 4, 399, 15},
        {"count above the band", 5, 1201, 15},
        {"offset off the bar", 3, 1212, 21},
        {"not a number", 3, "many", 15},
        {"missing offset", 3, 1212, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir("varnox_last_tuning");
        // The option is on so that an empty result must come from the values.
        SetStartAtLast(dir, true);
        {
            QSettings settings(SettingsFile(dir), QSettings::IniFormat);
            settings.setValue("LastTuning/band", c.band);
            settings.setValue("LastTuning/count", c.count);
            // An invalid QVariant leaves the key out altogether, which makes the missing offset
            // case.
            if (c.offset.isValid())
                settings.setValue("LastTuning/offset", c.offset);
        }
        EXPECT_FALSE(ReadLastTuning(SettingsFile(dir)));
    }
}

TEST(StationsLauncher, CtrlFOpensTheStationsWindowReadyToTypeAndSendsNothing)
{
    const ScratchDir dir("varnox_launcher");
    auto rig = WindowRig::Started();
    NoScheduleChooser chooser;
    // Declared after the directory, rig and chooser, so it is destroyed before them.
    StationsLauncher launcher(rig->session, rig->form, chooser, SystemUtcClock(),
                              StationsPlaces::Under(QString::fromStdString(dir.Path().string())));
    EXPECT_EQ(launcher.Window(), nullptr) << "no window until asked for";
    rig->form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig->form));

    QTest::keyClick(&rig->form, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(launcher.Window(), nullptr);
    EXPECT_TRUE(launcher.Window()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(launcher.Window()));
    EXPECT_EQ(QApplication::focusWidget(), launcher.Window()->findChild<QLineEdit*>("FrequencyEdit"));
    EXPECT_TRUE(rig->driver.calls.empty());

    // Closed, then asked for again: the same window comes back.
    StationsWindow* first = launcher.Window();
    first->close();
    rig->form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig->form));
    QTest::keyClick(&rig->form, Qt::Key_F, Qt::ControlModifier);
    // Closing must only hide the window: a deleted one would leave this pointer dangling for the
    // next check.
    EXPECT_EQ(launcher.Window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(rig->form.isVisible());
    EXPECT_TRUE(rig->driver.calls.empty());
}

}  // namespace
}  // namespace varnox::test
