// A press, the wheel and whatever a box's event loop delivers: one action at a time, and
// only the steps the user asked for.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

// Spins the event loop for a while, as time passes while a user holds a button or reads a box.
void Spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Wheel(QScrollBar* bar, int eighths)
{
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
}

// Every stream goes out whole: open, bit mode, rate, write, close, and nothing in between.
void ExpectWholeSessions(const RecordingDriver& driver)
{
    const std::vector<std::string> session = {"FT_Open", "FT_SetBitMode", "FT_SetBaudRate", "FT_Write",
                                              "FT_Close"};
    const std::vector<std::string> calls = driver.Functions();
    ASSERT_EQ(calls.size() % session.size(), 0u);
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], session[i % session.size()]) << "call " << i;
}

TEST(Wheel, OneNotchIsOneCountInEveryBand)
{
    for (const char* band : {"CMD1_4", "CMD2_8", "Cmd4_16", "Cmd10_40", "Cmd25_100", "Cmdhigh"}) {
        SCOPED_TRACE(band);
        auto rig = WindowRig::Started();
        rig->Button(band)->click();
        QScrollBar* bar = rig->Bar("ScrollBar1");
        bar->setValue(800);
        rig->ClearRecords();
        Wheel(bar, -120);  // towards the user: up the band
        EXPECT_EQ(bar->value(), 801);
        Wheel(bar, 120);
        EXPECT_EQ(bar->value(), 800);
        Wheel(bar, -60);  // half notches of a fine wheel add up
        EXPECT_EQ(bar->value(), 800);
        Wheel(bar, -60);
        EXPECT_EQ(bar->value(), 801);
        EXPECT_EQ(rig->driver.Writes().size(), 3u) << "one tuning per notch";
    }
}

TEST(Wheel, HalfKilohertzInTheLowestBand)
{
    auto rig = WindowRig::Started();
    rig->Button("CMD1_4")->click();
    rig->Bar("ScrollBar1")->setValue(261);
    Wheel(rig->Bar("ScrollBar1"), -120);
    EXPECT_EQ(rig->Text("Freq"), "146 kHz");  // 262 x 0.5 + 15
    for (const char* name : {"ScrollBar2", "ScrollBar3", "ScrollBar4"}) {
        QScrollBar* bar = rig->Bar(name);
        const int before = bar->value();
        Wheel(bar, 120);
        EXPECT_EQ(bar->value(), before - 1) << name;
    }
}

// The user presses an arrow or the trough and keeps the button down while the box of the
// first step's failed write is up; the repeat must not go on stepping inside the box.
TEST(PressAndHold, ABoxStopsTheRepeatOfEveryPress)
{
    struct Case { const char* bar; QStyle::SubControl part; int step; int readMs; };
    const Case cases[] = {
        {"ScrollBar1", QStyle::SC_ScrollBarAddLine, 1, 1500},
        {"ScrollBar1", QStyle::SC_ScrollBarSubLine, -1, 300},
        {"ScrollBar1", QStyle::SC_ScrollBarAddPage, 1, 300},
        {"ScrollBar3", QStyle::SC_ScrollBarAddLine, 1, 300},
        {"ScrollBar4", QStyle::SC_ScrollBarSubPage, -1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " part " + std::to_string(c.part));
        auto rig = WindowRig::Started();
        rig->form.show();
        QScrollBar* bar = rig->Bar(c.bar);
        const int start = bar->value();
        rig->driver.SetStatus("FT_Write", FT_IO_ERROR);
        rig->reporter.whileShown = [&](const std::string&) {
            Spin(c.readMs);  // reading the box, the mouse button still down
        };
        const QPoint at = ScrollBarPart(bar, c.part).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        Spin(300);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);  // lost in real life; harmless here
        Spin(300);
        EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Write - General IO error..."})
            << "one failed write, one box, and never a second open inside it";
        EXPECT_EQ(bar->value(), start + c.step);
        EXPECT_EQ(rig->driver.Writes().size(), 1u);
        EXPECT_FALSE(bar->isSliderDown());
    }
}

TEST(PressAndHold, AWorkingAdapterStillRepeatsOneTuningPerStep)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    QScrollBar* bar = rig->Bar("ScrollBar1");
    const QPoint at = ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    Spin(1000);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    const int steps = bar->value() - 1212;
    Spin(200);
    EXPECT_GT(steps, 3) << "held for a second, the arrow repeats";
    EXPECT_EQ(bar->value(), 1212 + steps) << "and stops at the release";
    EXPECT_EQ(rig->driver.Writes().size(), static_cast<std::size_t>(steps));
    EXPECT_EQ(rig->form.Rx().Tuning().PllCount, bar->value());
}

// Whatever the box's event loop delivers (a timer stepping a bar, a click queued before
// the box, a posted action) waits until the running action has ended, and then runs whole.
TEST(OneActionAtATime, NothingIsSentWhileAnotherSendHoldsTheAdapter)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    QScrollBar* tuning = rig->Bar("ScrollBar1");
    QScrollBar* trim = rig->Bar("ScrollBar3");
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    bool nestedDone = false;
    rig->reporter.whileShown = [&](const std::string&) {
        // Inside the first box: a repeat step, a click and a remote command arrive.
        tuning->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        rig->Button("Mux2")->click();
        rig->form.Gate.Post([&] { trim->setValue(100); nestedDone = true; });
        Spin(100);
        EXPECT_EQ(rig->driver.calls.size(), 4u) << "still inside the first send";
        EXPECT_FALSE(nestedDone);
    };
    tuning->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // 1213, its write fails
    rig->reporter.whileShown = nullptr;
    Spin(100);
    EXPECT_TRUE(nestedDone);
    ExpectWholeSessions(rig->driver);
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Write - General IO error..."});
    const auto writes = rig->DecodedWrites();
    ASSERT_EQ(writes.size(), 4u) << "the failed step, then the three that waited, in order";
    EXPECT_EQ(tuning->value(), 1214);
    EXPECT_EQ(rig->form.Rx().Tuning().InputIndex, 2);
    EXPECT_NE(writes[3].find("D2 13 64"), std::string::npos) << writes[3];
}

// Changes an action makes itself are part of it and run at once, boxes or not.
TEST(OneActionAtATime, ABandChangeStillNestsItsOwnTuningAfterABox)
{
    auto rig = WindowRig::Started();
    rig->Bar("ScrollBar1")->setValue(2000);
    rig->ClearRecords();
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    rig->Button("Cmdhigh")->click();
    EXPECT_EQ(rig->driver.Writes().size(), 2u) << "count 2000, then 1200 inside the Max setter";
    EXPECT_EQ(rig->form.Rx().Tuning().PllCount, 1200);
    EXPECT_EQ(rig->reporter.reports.size(), 1u);
}

TEST(OneActionAtATime, ACloseRequestWaitsForTheActionAndItsBoxes)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    rig->driver.SetStatus("FT_Write", FT_IO_ERROR);
    int boxes = 0;
    bool lateCommandRan = false;
    rig->reporter.whileShown = [&](const std::string&) {
        if (++boxes == 1) {
            rig->form.RequestClose();
            // A remote command that arrives now would wait for the store; the window goes
            // first, and nothing is sent at the end.
            rig->form.Gate.Post([&] { lateCommandRan = true; });
        }
        EXPECT_TRUE(rig->form.isVisible()) << "nothing is cut short";
    };
    rig->Button("Button1")->click();  // three streams, three failed writes
    EXPECT_EQ(boxes, 3);
    Spin(50);
    EXPECT_FALSE(rig->form.isVisible());
    EXPECT_FALSE(lateCommandRan);
    EXPECT_EQ(rig->driver.Writes().size(), 3u);
}

}  // namespace
}  // namespace varnox::test
