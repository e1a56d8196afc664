// Start-up: one tuning before the window shows, its error boxes first, no change events.
#include <gtest/gtest.h>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

TEST(StartUp, TunesOnceBeforeTheWindowIsShown)
{
    WindowRig rig;
    EXPECT_TRUE(rig.driver.calls.empty()) << "creating the controls sends nothing";
    EXPECT_EQ(rig.Text("Freq"), "250 kHz");
    EXPECT_EQ(rig.Bar("ScrollBar1")->minimum(), 160);

    rig.form.FormCreate();
    EXPECT_FALSE(rig.form.isVisible());
    EXPECT_EQ(rig.DecodedWrites(), std::vector<std::string>{"D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F"});
    EXPECT_EQ(rig.driver.Writes().at(0).at(0), 0x02) << "lines start low at power-up";
    EXPECT_EQ(rig.pause.pauses, std::vector<unsigned>{10});

    EXPECT_EQ(rig.Text("Freq"), "6075 kHz");
    EXPECT_EQ(rig.Text("LabelFmin"), "2 MHz");
    EXPECT_EQ(rig.Text("LabelFmax"), "10 MHz");
    EXPECT_EQ(rig.Text("Offset"), "15");
    EXPECT_EQ(rig.Get<QLineEdit>("Edit1")->text(), " ") << "the preselector is not written";
    QScrollBar* tuning = rig.Bar("ScrollBar1");
    EXPECT_EQ(tuning->minimum(), 400);
    EXPECT_EQ(tuning->maximum(), 2000);
    EXPECT_EQ(tuning->value(), 1212);
    EXPECT_EQ(tuning->pageStep(), 1);
    EXPECT_EQ(rig.Bar("ScrollBar4")->value(), 55);
    EXPECT_EQ(rig.form.Tuning.PllCount, 1212);
    EXPECT_EQ(rig.form.Tuning.OutputDivider, 10);
    EXPECT_EQ(rig.form.Tuning.BandFactor, 20.0);
    EXPECT_FALSE(rig.form.Tuning.HighBand);
    EXPECT_EQ(rig.form.Stream->PortByte, 0x03u) << "In1, 0 dB, bus idle";
}

// Counts change events by watching the one observable thing each handler does.
TEST(StartUp, FiresNoChangeEventAndClosingSendsNothing)
{
    auto rig = std::make_unique<WindowRig>();
    int changes = 0;
    for (const char* name : {"ScrollBar1", "ScrollBar2", "ScrollBar3", "ScrollBar4"})
        QObject::connect(rig->Bar(name), &QScrollBar::valueChanged, [&changes] { ++changes; });
    rig->form.FormCreate();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
    rig->form.show();
    rig->form.close();
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
}

class VisibilityCheckingReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& text) override
    {
        reports.push_back(text);
        windowVisible.push_back(window != nullptr && window->isVisible());
    }
    QWidget* window = nullptr;
    std::vector<std::string> reports;
    std::vector<bool> windowVisible;
};

TEST(StartUp, WithoutAnAdapterTheErrorsComeBeforeTheWindow)
{
    Timeline timeline;
    RecordingDriver driver(&timeline);
    driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    for (const char* fn : {"FT_SetBitMode", "FT_SetBaudRate", "FT_Write", "FT_Close"})
        driver.SetStatus(fn, FT_INVALID_HANDLE);
    VisibilityCheckingReporter reporter;
    RecordingPause pause;
    FixedChooser files;
    TForm1 form(driver, reporter, pause, files);
    reporter.window = &form;

    form.FormCreate();
    form.show();
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{
                                    "FT_Open - Device not found...",
                                    "FT_SetBitMode  - Invalid handle...",
                                    "FT_SetBaudRate - Invalid handle...",
                                    "FT_Write - Invalid handle...",
                                    "FT_Close - Invalid handle...",
                                }));
    EXPECT_EQ(reporter.windowVisible, std::vector<bool>(5, false));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.findChild<QLabel*>("Freq")->text(), "6075 kHz");
}

}  // namespace
}  // namespace varnox::test
