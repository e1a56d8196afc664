// The window as designed: every control's name, kind, text, place, size, range and tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

// One row of the expected layout. For labels only the top-left corner of the place is compared, so
// their width and height are left at 0.
struct Designed {
    const char* name;
    const char* kind;  // Qt class
    const char* text;
    QRect place;
};

// Tab order as designed; the progress bar holds its place but never takes the focus.
const Designed FocusControls[] = {
    {"FlashBin", "QPushButton", "upload EEPROM", {16, 8, 113, 25}},
    {"ScrollBar1", "QScrollBar", "", {16, 72, 425, 17}},
    {"RAMbin", "QPushButton", "upload RAM", {160, 8, 105, 25}},
    {"ProgressBar1", "QProgressBar", "", {16, 40, 425, 17}},
    {"CMD1_4", "QPushButton", "0.13...0,8 MHz", {16, 144, 73, 25}},
    {"CMD2_8", "QPushButton", "0,4...1,6 MHz", {104, 144, 73, 25}},
    {"Cmd4_16", "QPushButton", "0,8...3,2 MHz", {192, 144, 73, 25}},
    {"Cmd10_40", "QPushButton", "2...10 MHz", {280, 144, 73, 25}},
    {"Cmd25_100", "QPushButton", "4...20 MHz", {368, 144, 73, 25}},
    {"ScrollBar2", "QScrollBar", "", {128, 192, 169, 17}},
    {"Cmdhigh", "QPushButton", "10...30 MHz", {368, 192, 73, 25}},
    {"Mux0", "QPushButton", "In1", {24, 312, 41, 25}},
    {"Mux1", "QPushButton", "In2", {80, 312, 41, 25}},
    {"Mux2", "QPushButton", "In3", {136, 312, 33, 25}},
    {"db10", "QPushButton", "-10 dB", {336, 344, 41, 25}},
    {"db20", "QPushButton", "-20 dB", {384, 344, 41, 25}},
    {"db0", "QPushButton", "0 dB", {288, 344, 33, 25}},
    {"Mux3", "QPushButton", "In4", {184, 312, 33, 25}},
    {"ScrollBar3", "QScrollBar", "", {128, 224, 169, 17}},
    {"Mux4", "QPushButton", "In5", {24, 344, 41, 25}},
    {"Mux5", "QPushButton", "In6", {80, 344, 41, 25}},
    {"Mux6", "QPushButton", "In7", {136, 344, 33, 25}},
    {"Mux7", "QPushButton", "In8", {184, 344, 33, 25}},
    {"ScrollBar4", "QScrollBar", "", {24, 272, 409, 17}},
    {"Edit1", "QLineEdit", " ", {288, 304, 65, 21}},
    {"Button1", "QPushButton", "Freq to EEPROM", {296, 8, 129, 25}},
};

// Labels keep their top-left corner; their width follows the text.
const Designed Labels[] = {
    {"LabelFmin", "QLabel", "2 MHz", {16, 96, 0, 0}},
    {"Freq", "QLabel", "6075 kHz", {184, 96, 0, 0}},
    {"LabelFmax", "QLabel", "10 MHz", {408, 96, 0, 0}},
    {"Label1", "QLabel", "1 kHz", {32, 128, 0, 0}},
    {"Label2", "QLabel", "9 kHz", {120, 128, 0, 0}},
    {"Label3", "QLabel", "2 kHz", {208, 128, 0, 0}},
    {"Label4", "QLabel", "5 kHz", {296, 128, 0, 0}},
    {"Label5", "QLabel", "10 kHz", {384, 128, 0, 0}},
    {"Label6", "QLabel", "25 kHz", {384, 176, 0, 0}},
    {"Label7", "QLabel", "Offset", {80, 192, 0, 0}},
    {"Offset", "QLabel", "15", {312, 192, 0, 0}},
    {"Xtal", "QLabel", "Xtal", {80, 224, 0, 0}},
};

// Scroll bars and the progress bar fall through to an empty string, which matches the empty text
// in their rows. The edit field's row holds a single space, which is not the same as empty.
QString TextOf(QWidget* w)
{
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

TEST(Controls, EveryControlAsDesigned)
{
    auto rig = WindowRig::Started();
    for (const Designed& d : FocusControls) {
        SCOPED_TRACE(d.name);
        QWidget* w = rig->Get<QWidget>(d.name);
        // inherits() also accepts a class derived from the designed one, so a control may be
        // specialised without failing here.
        EXPECT_TRUE(w->inherits(d.kind)) << w->metaObject()->className();
        EXPECT_EQ(TextOf(w).toStdString(), d.text);
        EXPECT_EQ(w->geometry(), d.place);
    }
    for (const Designed& d : Labels) {
        SCOPED_TRACE(d.name);
        QLabel* label = rig->Get<QLabel>(d.name);
        EXPECT_EQ(label->text().toStdString(), d.text);
        EXPECT_EQ(label->pos(), d.place.topLeft());
        // The label must be at least as wide as its text in its own font, or the end of the text
        // would be cut off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    // The readout is meant to stand out from the scale labels; the exact sizes are compared in the
    // frame test.
    EXPECT_GT(rig->Get<QLabel>("Freq")->font().pixelSize(), rig->Get<QLabel>("Label1")->font().pixelSize());
}

TEST(Controls, ScrollBarRangesAndSteps)
{
    // The positions are those after start-up. They explain the first readout: 1212 x 50 / 10 =
    // 6060 kHz, plus the offset of 15 gives 6075 kHz.
    struct Bar { const char* name; int min, max, position, page; };
    const Bar bars[] = {
        {"ScrollBar1", 400, 2000, 1212, 1},
        {"ScrollBar2", -20, 20, 15, 1},
        {"ScrollBar3", 0, 255, 127, 1},
        {"ScrollBar4", 0, 255, 55, 1},
    };
    auto rig = WindowRig::Started();
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.name);
        QScrollBar* bar = rig->Bar(b.name);
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_EQ(bar->minimum(), b.min);
        EXPECT_EQ(bar->maximum(), b.max);
        EXPECT_EQ(bar->value(), b.position);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), b.page);
    }
    // The maximum is 256 although an upload of 256 bytes only brings the bar to 255 at its last
    // pause, so the bar never looks quite full.
    auto* progress = rig->Get<QProgressBar>("ProgressBar1");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 256);
    EXPECT_EQ(progress->value(), 0);
}

TEST(Controls, WindowFrameCaptionAndPlace)
{
    auto rig = WindowRig::Started();
    EXPECT_EQ(rig->form.windowTitle(), "Varnox SDR Tuning");
    EXPECT_EQ(rig->form.objectName(), "Form1");
    // geometry() leaves out the frame that the window system draws, so this is the client area at
    // its designed place.
    EXPECT_EQ(rig->form.geometry(), QRect(202, 149, 457, 416));
    const Qt::WindowFlags flags = rig->form.windowFlags();
    // Either the minimise button is asked for by name, or the flags are plain Qt::Window, which
    // leaves the title bar buttons to Qt's defaults.
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint) || flags == Qt::Window);
    EXPECT_EQ(rig->Get<QLabel>("Label1")->font().pixelSize(), 11);
    EXPECT_EQ(rig->Get<QLabel>("Freq")->font().pixelSize(), 19);
}

// Guards against a layout being put on the form: a layout would move and stretch the controls on
// every resize, while absolute places stay.
TEST(Controls, KeepTheirPlaceWhenTheWindowIsResized)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    rig->form.resize(800, 600);
    // Lets the pending resize and layout events run; without this the geometry could be read
    // before anything had a chance to move it.
    QApplication::processEvents();
    EXPECT_EQ(rig->Bar("ScrollBar1")->geometry(), QRect(16, 72, 425, 17));
    EXPECT_EQ(rig->Button("Button1")->geometry(), QRect(296, 8, 129, 25));
    rig->form.resize(200, 150);
    QApplication::processEvents();
    // At a height of 150 this bar, at 272, lies wholly outside the window and must still not be
    // pulled in.
    EXPECT_EQ(rig->Bar("ScrollBar4")->geometry(), QRect(24, 272, 409, 17));
}

TEST(Controls, TabVisitsTheControlsInDesignedOrderSkippingTheProgressBar)
{
    auto rig = WindowRig::Started();
    rig->form.show();
    QApplication::setActiveWindow(&rig->form);
    // Keyboard focus exists only in an active window. Without one focusWidget() returns null and
    // the loop below would dereference it, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig->form));
    // A known starting point, since the order is compared from the first designed control on.
    rig->Button("FlashBin")->setFocus();
    std::vector<std::string> visited;
    // The table has 26 rows, of which 25 take the focus. Each turn notes the focus before it
    // presses Tab, so the 26th entry shows the wrap back to the first control.
    for (std::size_t i = 0; i < std::size(FocusControls); ++i) {
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    std::vector<std::string> expected;
    for (const Designed& d : FocusControls)
        if (std::string(d.name) != "ProgressBar1")
            expected.push_back(d.name);
    expected.push_back("FlashBin");  // round again
    // The whole sequence is compared at once, so a control that is skipped, repeated or swapped
    // shows up in its place.
    EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace varnox::test
