// Start-up: one tuning before the window shows, its error boxes first, no change events.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <algorithm>
#include <chrono>

#include "tests/window/WindowRig.h"
#include "window/StartTuning.h"
#include "cli/CommandLine.h"

namespace varnox::test {
namespace {

// Takes the rig before and after StartWindow, so each value checked at the end is known to come
// from the start and not from making the controls. StartWindow leaves the window hidden; showing
// it is the caller's part.
TEST(StartUp, TunesOnceBeforeTheWindowIsShown)
{
    WindowRig rig;
    EXPECT_TRUE(rig.driver.calls.empty()) << "creating the controls sends nothing";
    EXPECT_EQ(rig.Text("Freq"), "250 kHz");
    EXPECT_EQ(rig.Bar("ScrollBar1")->minimum(), 160);

    // With no plan given the designed start is tuned: count 1212 at 5 kHz a count is 6060 kHz, and
    // the offset of 15 kHz makes the 6075 kHz of the readout.
    StartWindow(rig.form);
    EXPECT_FALSE(rig.form.isVisible());
    // One entry is one write to the driver, so the three parts between the bars must go out
    // together; three separate writes would fail here.
    EXPECT_EQ(rig.DecodedWrites(), std::vector<std::string>{"D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F"});
    EXPECT_EQ(rig.driver.Writes().at(0).at(0), 0x02) << "lines start low at power-up";
    EXPECT_EQ(rig.pause.pauses, std::vector<unsigned>{10});

    EXPECT_EQ(rig.Text("Freq"), "6075 kHz");
    EXPECT_EQ(rig.Text("LabelFmin"), "2 MHz");
    EXPECT_EQ(rig.Text("LabelFmax"), "10 MHz");
    EXPECT_EQ(rig.Text("Offset"), "15");
    EXPECT_EQ(rig.Get<QLineEdit>("Edit1")->text(), " ") << "the preselector is not written";
    QScrollBar* tuning = rig.Bar("ScrollBar1");
    // The range and its two labels belong together: 400 counts of 5 kHz are 2 MHz, 2000 are 10
    // MHz.
    EXPECT_EQ(tuning->minimum(), 400);
    EXPECT_EQ(tuning->maximum(), 2000);
    EXPECT_EQ(tuning->value(), 1212);
    EXPECT_EQ(tuning->pageStep(), 1);
    EXPECT_EQ(rig.Bar("ScrollBar4")->value(), 55);
    EXPECT_EQ(rig.form.Rx().Tuning().PllCount, 1212);
    EXPECT_EQ(rig.form.Rx().Tuning().OutputDivider, 10);
    EXPECT_EQ(rig.form.Rx().Tuning().BandFactor, 20.0);
    EXPECT_FALSE(rig.form.Rx().Tuning().HighBand);
    EXPECT_EQ(rig.form.Rx().Lines(), 0x03u) << "In1, 0 dB, bus idle";
}

// Counts change events by watching the one observable thing each handler does.
TEST(StartUp, FiresNoChangeEventAndClosingSendsNothing)
{
    auto rig = std::make_unique<WindowRig>();
    int changes = 0;
    // Connected after the controls are made and before the start, so only what StartWindow does to
    // the bars is counted. A QScrollBar emits valueChanged also when a new range cuts its value,
    // so setting a range would show up here too.
    for (const char* name : {"ScrollBar1", "ScrollBar2", "ScrollBar3", "ScrollBar4"})
        QObject::connect(rig->Bar(name), &QScrollBar::valueChanged, [&changes] { ++changes; });
    StartWindow(rig->form);
    EXPECT_EQ(changes, 0);
    // The count of 1 is the base for the check after closing: showing and closing the window must
    // leave it as it is.
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
    rig->form.show();
    rig->form.close();
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
}

// --frequency as the command line reads it: the start-up puts the band it planned in force
// and tunes that count, in one stream, with no change event, and leaves the preselector.
TEST(StartUp, AtAChosenFrequency)
{
    // hz is text because it goes through the real parser. fmin and fmax are the labels' exact
    // characters, the comma in "1,6 MHz" included.
    struct Case {
        const char* hz;
        const char* stream;
        const char* fmin;
        const char* fmax;
        const char* readout;  // with the offset, 15 kHz
        int min, max, count, pageStep;
    };
    // The count is the frequency less the 15 kHz offset, divided by the band's step, to the
    // nearest whole. 7050 kHz: 7035 / 5 = 1407. 14200 kHz: 14185 / 10 = 1418.5, so 1419, which
    // reads 14190 + 15 = 14205 kHz. 25000 kHz: 24985 / 25 = 999.4, so 999, which reads 24990 kHz.
    // 500 kHz: 485 / 0.5 = 970.
    const Case cases[] = {
        {"6075000", "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F", "2 MHz", "10 MHz", "6075 kHz", 400, 2000, 1212, 1},
        {"7050000", "D2 40 D2 BB B0 | D2 0C 0A | D2 13 7F", "2 MHz", "10 MHz", "7050 kHz", 400, 2000, 1407, 1},
        // 4...20 MHz steps finer than 10...30 MHz; 1418.5 counts go up.
        {"14200000", "D2 40 D2 C1 B0 | D2 0C 05 | D2 13 7F", "4 MHz", "20 MHz", "14205 kHz", 400, 2000, 1419, 1},
        // The top of the range, 1200, lies below the designed 1212.
        {"25000000", "D2 40 D1 EF 97 | D2 0C 04 | D2 13 7F", "10 MHz", "30 MHz", "24990 kHz", 400, 1200, 999, 1},
        {"1000000", "D2 40 D1 E8 B0 | D2 0C 32 | D2 13 7F", "0.4 MHz", "1,6 MHz", "1000 kHz", 400, 1600, 985, 9},
        {"500000", "D2 40 D1 E1 30 | D2 0C 64 | D2 13 7F", "0.13 MHz", "0,8 MHz", "500 kHz", 260, 1600, 970, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto parsed = ParseCommandLine({QStringLiteral("VarnoxSDR"), QStringLiteral("--frequency"),
                                              QString::fromLatin1(c.hz)});
        // An assertion, not an expectation: std::get below throws if the parser returned its other
        // alternative.
        ASSERT_TRUE(std::holds_alternative<CommandLineChoices>(parsed));
        auto rig = std::make_unique<WindowRig>();
        int changes = 0;
        for (const char* name : {"ScrollBar1", "ScrollBar2", "ScrollBar3", "ScrollBar4"})
            QObject::connect(rig->Bar(name), &QScrollBar::valueChanged, [&changes] { ++changes; });

        const StartTuning start = PlanStart(rig->session, std::get<CommandLineChoices>(parsed).startHz, std::nullopt);
        StartWindow(rig->form, start.plan, start.offsetKhz);
        // The bar ends at a different count in each case, starting from the same fresh window, so
        // it does move; zero changes means that it moves without its signal.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(rig->DecodedWrites(), std::vector<std::string>{c.stream});
        EXPECT_EQ(rig->Text("LabelFmin").toStdString(), c.fmin);
        EXPECT_EQ(rig->Text("LabelFmax").toStdString(), c.fmax);
        EXPECT_EQ(rig->Text("Freq").toStdString(), c.readout);
        QScrollBar* tuning = rig->Bar("ScrollBar1");
        EXPECT_EQ(tuning->minimum(), c.min);
        EXPECT_EQ(tuning->maximum(), c.max);
        EXPECT_EQ(tuning->value(), c.count);
        EXPECT_EQ(tuning->pageStep(), c.pageStep);
        EXPECT_EQ(rig->form.Rx().Tuning().PllCount, c.count);
        EXPECT_EQ(rig->Get<QLineEdit>("Edit1")->text(), " ") << "the preselector is not written";
        EXPECT_EQ(rig->Bar("ScrollBar4")->value(), 55);

        // From there on the bar tunes as always: one step up is one more count.
        rig->ClearRecords();
        // Unlike the start, triggerAction does emit valueChanged, so this goes the way a user's
        // step goes. No case starts at its band's maximum, so there is room for one more count;
        // the records were cleared, so the single write is this step's.
        rig->Bar("ScrollBar1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(rig->form.Rx().Tuning().PllCount, c.count + 1);
        EXPECT_EQ(rig->driver.Writes().size(), 1u);
    }
}

// Everything a control shows or tells, by name: geometry, text, a bar's range and position,
// what assistive technology reads.
std::vector<std::string> Panel(QWidget& form)
{
    std::vector<std::string> controls;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Unnamed widgets and those Qt names with qt_ are parts inside other controls; a line that
        // starts with a name could not tell them apart.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect g = w->geometry();
        // isHidden tells whether the control itself is hidden, whatever its window's state, where
        // isVisible would be false for all controls of a window not shown. The last two texts go
        // in with one arg call, so a percent sign and digit in a name are not taken for a place to
        // fill.
        QString line = QStringLiteral("%1 %2 %3,%4 %5x%6 hidden=%7 name=%8 description=%9")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                           .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                           .arg(w->isHidden())
                           .arg(w->accessibleName(), w->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(w))
            line += QStringLiteral(" text=") + label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            line += QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            line += QStringLiteral(" text=") + edit->text();
        if (auto* bar = qobject_cast<QScrollBar*>(w))
            line += QStringLiteral(" %1...%2 at %3 page %4").arg(bar->minimum()).arg(bar->maximum()).arg(bar->value()).arg(bar->pageStep());
        controls.push_back(line.toStdString());
    }
    // findChildren follows the order of the child lists, which depends on when controls were made.
    // Sorted, two panels compare by content alone.
    std::sort(controls.begin(), controls.end());
    return controls;
}

// The program makes the controls while the first tuning waits for the PLL to settle: the
// window then shows, and sends, exactly what one that made them first does, from every
// start the command line or the last tuning can give, with or without an adapter.
TEST(StartUp, ControlsMadeDuringTheSettlePauseShowAndSendWhatControlsMadeFirstDo)
{
    struct Case {
        const char* what;
        std::optional<FrequencyPlan> plan;
        std::optional<int> offsetKhz;
        bool adapter;
    };
    // A QScrollBar cuts a value to the range in force, so the count of 1600 arrives whole only if
    // the planned band's range is set before the value.
    const Case cases[] = {
        {"the designed start", std::nullopt, std::nullopt, true},
        {"a start in 10...30 MHz with its own offset", FrequencyPlan{5, 800}, -7, true},
        {"a count the designed range clamps", FrequencyPlan{4, 1600}, 3, true},
        {"no adapter", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            std::vector<std::string> panel;
            std::vector<std::string> timeline;  // calls, bytes, pauses and boxes, in order
            std::vector<std::vector<std::uint8_t>> writes;
        };
        // Builds the whole program side by hand for one way of making the controls. The timeline
        // comes first because the recorders write to it through a pointer, and the form last, so
        // that it goes before the session it uses.
        const auto start = [&](TForm1::Controls controls) {
            Timeline timeline;
            RecordingDriver driver(&timeline);
            if (!c.adapter)
                driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
            RecordingReporter reporter(&timeline);
            RecordingPause sleeper(&timeline);
            // A clock that stands still: the work takes nothing off the pause here, so the
            // two timelines can be compared pause for pause.
            PauseWithWork pause(sleeper, [] { return std::chrono::steady_clock::time_point{}; });
            FixedChooser files;
            QtEventLoop loop;
            Session session(driver, reporter, pause, loop);
            TForm1 form(session, files, controls);
            // A count that cannot pass the check below: if the work never runs, 99 stays and the
            // test fails.
            std::size_t writesWhenMade = 99;
            // Has to be handed over before StartWindow, whose pause runs it. The pause comes
            // before the first write, hence the 0 expected.
            pause.DuringNext([&] {
                writesWhenMade = driver.Writes().size();
                form.MakeControls();
            });
            StartWindow(form, c.plan, c.offsetKhz);
            // The check that follows needs the work done by now, in the case without an adapter
            // too.
            pause.FinishWork();
            EXPECT_EQ(writesWhenMade, 0u) << "made before the first stream";
            form.show();
            return Outcome{Panel(form), timeline.entries, driver.Writes()};
        };
        const Outcome first = start(TForm1::Controls::Now);
        const Outcome later = start(TForm1::Controls::Later);
        EXPECT_EQ(later.panel, first.panel);
        EXPECT_EQ(later.timeline, first.timeline);
        EXPECT_EQ(later.writes, first.writes);
        // Two empty outcomes would be equal as well; this and the panel check below rule that out.
        EXPECT_FALSE(first.writes.empty());
        const std::vector<std::string>& firstPanel = first.panel;
        EXPECT_FALSE(firstPanel.empty());
    }
}

// Notes for each error box whether the window was on screen at that moment; the two vectors grow
// together, so one index means the same box in both. The window is set later, since the form needs
// a session and the session needs this reporter; until then it counts as not visible.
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
    // With no device opened there is no valid handle, so the later calls fail too. The start must
    // still go through all of them and report each one.
    driver.SetStatus("FT_Open", FT_DEVICE_NOT_FOUND);
    for (const char* fn : {"FT_SetBitMode", "FT_SetBaudRate", "FT_Write", "FT_Close"})
        driver.SetStatus(fn, FT_INVALID_HANDLE);
    VisibilityCheckingReporter reporter;
    RecordingPause pause;
    FixedChooser files;
    QtEventLoop loop;
    Session session(driver, reporter, pause, loop);
    TForm1 form(session, files);
    // Set before the start: with a null window each box would be noted as not visible, whatever
    // was on screen.
    reporter.window = &form;

    StartWindow(form);
    form.show();
    // Compares order and exact text, the two spaces after FT_SetBitMode included.
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{
                                    "FT_Open - Device not found...",
                                    "FT_SetBitMode  - Invalid handle...",
                                    "FT_SetBaudRate - Invalid handle...",
                                    "FT_Write - Invalid handle...",
                                    "FT_Close - Invalid handle...",
                                }));
    EXPECT_EQ(reporter.windowVisible, std::vector<bool>(5, false));
    EXPECT_TRUE(form.isVisible());
    // The failed start still leaves the designed frequency in the readout.
    EXPECT_EQ(form.findChild<QLabel*>("Freq")->text(), "6075 kHz");
}

}  // namespace
}  // namespace varnox::test
