// The scroll bars as a user drives them: steps, trough clicks, thumb drags, keys, clamping.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QStyle>
#include <QTest>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

// Clicks the trough of a horizontal scroll bar just right of the thumb.
void ClickTroughRightOfThumb(QScrollBar* bar)
{
    const QRect thumb = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect addPage = ScrollBarPart(bar, QStyle::SC_ScrollBarAddPage);
    // A fatal assertion returns from this helper alone, so the calling test runs on and its own
    // value check reports the missed click.
    ASSERT_FALSE(addPage.isEmpty());
    // QRect::right() is the last pixel inside the thumb, so three further lies in the trough; the
    // height comes from the middle of the add-page area.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(thumb.right() + 3, addPage.center().y()));
}

TEST(ScrollBars, TroughClickMovesAPageAndArrowMovesALine)
{
    struct Case { const char* band; int start; int afterPage; };
    const Case cases[] = {
        {"CMD2_8", 1000, 1009},  // 9 counts = 9 kHz
        {"CMD1_4", 1000, 1002},  // 2 counts = 1 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        auto rig = WindowRig::Started();
        rig->form.show();
        rig->Button(c.band)->click();
        QScrollBar* bar = rig->Bar("ScrollBar1");
        bar->setValue(c.start);
        // Drops what the band click and the jump to 1000 sent, so the two writes counted below are
        // the page and the line.
        rig->ClearRecords();
        ClickTroughRightOfThumb(bar);
        EXPECT_EQ(bar->value(), c.afterPage);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the arrow button's action
        EXPECT_EQ(bar->value(), c.afterPage + 1);
        EXPECT_EQ(rig->driver.Writes().size(), 2u) << "one tuning per position change";
        EXPECT_EQ(rig->form.Rx().Tuning().PllCount, c.afterPage + 1);
    }
}

// In this band a count is half a kilohertz: 1001 counts give 500.5 kHz, and the offset of 15 kHz
// makes 515.5. Both decimal signs pass, since the test sets no locale.
TEST(ScrollBars, HalfKilohertzStepsShowTheFraction)
{
    auto rig = WindowRig::Started();
    rig->Button("CMD1_4")->click();
    QScrollBar* bar = rig->Bar("ScrollBar1");
    bar->setValue(1000);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QString text = rig->Text("Freq");
    EXPECT_TRUE(text == "515.5 kHz" || text == "515,5 kHz") << text.toStdString();
}

TEST(ScrollBars, FocusedBarAnswersTheKeys)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    // Keyboard focus needs an active window; without one, hasFocus() below would stay false.
    QApplication::setActiveWindow(&rig->form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig->form));
    rig->Button("CMD2_8")->click();  // page step 9
    QScrollBar* bar = rig->Bar("ScrollBar1");
    bar->setValue(1000);
    bar->setFocus();
    ASSERT_TRUE(bar->hasFocus());
    struct Key { Qt::Key key; int expected; };
    const Key keys[] = {
        {Qt::Key_Right, 1001},   {Qt::Key_Left, 1000}, {Qt::Key_PageDown, 1009}, {Qt::Key_PageUp, 1000},
        {Qt::Key_Down, 1001},    {Qt::Key_Up, 1000},   {Qt::Key_End, 1600},      {Qt::Key_Right, 1600},
        {Qt::Key_PageDown, 1600}, {Qt::Key_Home, 400},  {Qt::Key_Left, 400},      {Qt::Key_PageUp, 400},
    };
    rig->ClearRecords();
    std::size_t expectedWrites = 0;
    int last = bar->value();
    for (const Key& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
        QTest::keyClick(bar, k.key);
        EXPECT_EQ(bar->value(), k.expected);
        // Twelve keys give eight writes: the four pressed outwards at 1600 or 400 leave the value
        // alone, and the count must stay put.
        if (k.expected != last)
            ++expectedWrites;
        last = k.expected;
        EXPECT_EQ(rig->driver.Writes().size(), expectedWrites) << "a step the clamp cancels sends nothing";
    }
}

TEST(ScrollBars, DraggingTheThumbTunesAtEveryPositionReached)
{
    auto rig = WindowRig::Started();
    QScrollBar* bar = rig->Bar("ScrollBar1");
    // With the slider down and tracking on, Qt's default, a new slider position becomes the value
    // at once. The start is 1212, so the five positions are five changes, and the release at 1217
    // adds none.
    bar->setSliderDown(true);
    for (int position : {1213, 1214, 1215, 1216, 1217})
        bar->setSliderPosition(position);
    bar->setSliderDown(false);
    EXPECT_EQ(rig->driver.Writes().size(), 5u);
    EXPECT_EQ(rig->form.Rx().Tuning().PllCount, 1217);
}

TEST(ScrollBars, SettingTheSamePositionOrAnEnclosingRangeFiresNothing)
{
    auto rig = WindowRig::Started();
    QScrollBar* bar = rig->Bar("ScrollBar1");
    // 1212, 127 and 55 are the positions start-up left, and 300...1900 still holds 1212, so no
    // value changes.
    bar->setValue(1212);
    bar->setRange(300, 1900);
    rig->Bar("ScrollBar3")->setValue(127);
    rig->Bar("ScrollBar4")->setValue(55);
    EXPECT_TRUE(rig->driver.calls.empty());
    EXPECT_EQ(rig->Get<QLineEdit>("Edit1")->text(), " ");
    bar->setValue(5000);  // clamped to Max, which is a change
    EXPECT_EQ(bar->value(), 1900);
    EXPECT_EQ(rig->driver.Writes().size(), 1u);
}

TEST(ScrollBars, CrystalTrimResendsTheWholeTuning)
{
    auto rig = WindowRig::Started();
    // The trim starts at 127, so both 0 and 255 are changes. The last byte follows the trim; the
    // first two groups stay as start-up sent them.
    rig->Bar("ScrollBar3")->setValue(0);
    rig->Bar("ScrollBar3")->setValue(255);
    EXPECT_EQ(rig->DecodedWrites(), (std::vector<std::string>{
                                        "D2 40 D2 5A 30 | D2 0C 0A | D2 13 00",
                                        "D2 40 D2 5A 30 | D2 0C 0A | D2 13 FF",
                                    }));
}

}  // namespace
}  // namespace varnox::test
