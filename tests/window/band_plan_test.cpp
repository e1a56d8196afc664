// Band selection with its nested second tuning, the readout, and the offset.
#include <gtest/gtest.h>

#include <QLocale>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

// Locale for the readout's decimal separator, restored at the end of the scope.
class LocaleScope {
public:
    // The initialiser copies the current default before the body replaces it, so nested scopes
    // unwind in the right order.
    explicit LocaleScope(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

struct BandChange {
    const char* name;
    std::function<void(WindowRig&)> before;  // from the start-up state
    const char* button;
    const char* readoutAfterClick;           // set by the click itself, without the offset
    std::vector<std::string> writes;         // decoded, in order
    const char* finalReadout;
    int finalPosition;
};

// A click tunes first and then installs the new range. If the range pushes the position, Qt emits
// a change and a second tuning runs inside the click. The readout shows the offset only after that
// nested tuning, which is why two rows end on a figure that is 15 higher than their bare
// frequency.
TEST(BandSelection, NestedTuningsAndReadouts)
{
    const std::string tune1212x5 = "D2 40 D2 5A 30 | D2 0C 05 | D2 13 7F";
    // The readouts follow position x 50 / divider in kHz, or x 100 in the highest band: 1212 x 50
    // / 5 = 12120. From 2000 the highest band first gives 2000 x 100 / 4 = 50000, then its maximum
    // of 1200 gives 30000 plus the start-up offset of 15.
    const BandChange cases[] = {
        {"4...20 MHz from start-up: one tuning, no change event",
         [](WindowRig&) {}, "Cmd25_100", "12120 kHz", {tune1212x5}, "12120 kHz", 1212},
        {"10...30 MHz from count 2000: Max moves the position and tunes again",
         [](WindowRig& r) { r.Bar("ScrollBar1")->setValue(2000); }, "Cmdhigh", "50000 kHz",
         {"D2 40 D3 E4 17 | D2 0C 04 | D2 13 7F", "D2 40 D2 54 17 | D2 0C 04 | D2 13 7F"}, "30015 kHz", 1200},
        {"2...10 MHz from 10...30 MHz at 800: range moves nothing, the preselector follows",
         [](WindowRig& r) { r.Button("Cmdhigh")->click(); r.Bar("ScrollBar1")->setValue(800); }, "Cmd10_40",
         "4000 kHz", {"D2 40 D1 8C 30 | D2 0C 0A | D2 13 7F", "90 40 11"}, "4000 kHz", 800},
        {"0,4...1,6 MHz from 0.13...0,8 MHz at 300: Min moves the position",
         [](WindowRig& r) { r.Button("CMD1_4")->click(); r.Bar("ScrollBar1")->setValue(300); }, "CMD2_8",
         "300 kHz", {"D2 40 C4 92 30 | D2 0C 32 | D2 13 7F", "D2 40 C4 C4 30 | D2 0C 32 | D2 13 7F"},
         "415 kHz", 400},
        {"0,8...3,2 MHz from 2...10 MHz at 1700: Max moves the position",
         [](WindowRig& r) { r.Bar("ScrollBar1")->setValue(1700); }, "Cmd4_16", "3400 kHz",
         {"D2 40 D3 4E 30 | D2 0C 19 | D2 13 7F", "D2 40 D3 1C 30 | D2 0C 19 | D2 13 7F"}, "3215 kHz", 1600},
        {"the band already in force: one tuning, readout without the offset",
         [](WindowRig& r) { r.Button("Cmd25_100")->click(); }, "Cmd25_100", "12120 kHz", {tune1212x5},
         "12120 kHz", 1212},
    };
    for (const BandChange& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = WindowRig::Started();
        c.before(*rig);
        // Drops what start-up and the preparing step wrote, so that the click alone is compared.
        rig->ClearRecords();

        // The readout as the click's own tuning goes out, before any nested one.
        std::vector<std::string> readoutAtWrites;
        rig->driver.onWrite = [&] { readoutAtWrites.push_back(rig->Text("Freq").toStdString()); };
        rig->Button(c.button)->click();

        EXPECT_EQ(rig->DecodedWrites(), c.writes);
        EXPECT_EQ(rig->Text("Freq").toStdString(), c.finalReadout);
        EXPECT_EQ(rig->Bar("ScrollBar1")->value(), c.finalPosition);
        // The receiver's count has to agree with the bar, or the next tuning would start from a
        // position the user does not see.
        EXPECT_EQ(rig->form.Rx().Tuning().PllCount, c.finalPosition);
        // Stops here when the click wrote nothing, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(readoutAtWrites.empty());
        EXPECT_EQ(readoutAtWrites.front(), c.readoutAfterClick);
        EXPECT_TRUE(rig->reporter.reports.empty());
    }
}

TEST(BandSelection, EveryRowInstallsItsValues)
{
    // The limits agree with the labels through position x 50 / divider: 260 x 50 / 100 = 130 kHz
    // and 1600 x 50 / 100 = 800 kHz. The labels mix points and commas and are compared exactly as
    // they stand.
    struct Row { const char* button; const char* fmin; const char* fmax; int min, max, page, divider; };
    const Row rows[] = {
        {"CMD1_4", "0.13 MHz", "0,8 MHz", 260, 1600, 2, 100},
        {"CMD2_8", "0.4 MHz", "1,6 MHz", 400, 1600, 9, 50},
        {"Cmd4_16", "0,8 MHz", "3,2 MHz", 400, 1600, 1, 25},
        {"Cmd10_40", "2 MHz", "10 MHz", 400, 2000, 1, 10},
        {"Cmd25_100", "4 MHz", "20 MHz", 400, 2000, 1, 5},
        {"Cmdhigh", "10 MHz", "30 MHz", 400, 1200, 1, 4},
    };
    // One window serves all rows, so each band must also replace whatever the band before it left
    // behind.
    auto rig = WindowRig::Started();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        rig->Button(row.button)->click();
        EXPECT_EQ(rig->Text("LabelFmin").toStdString(), row.fmin);
        EXPECT_EQ(rig->Text("LabelFmax").toStdString(), row.fmax);
        EXPECT_EQ(rig->Bar("ScrollBar1")->minimum(), row.min);
        EXPECT_EQ(rig->Bar("ScrollBar1")->maximum(), row.max);
        EXPECT_EQ(rig->Bar("ScrollBar1")->pageStep(), row.page);
        EXPECT_EQ(rig->form.Rx().Tuning().OutputDivider, row.divider);
        EXPECT_EQ(rig->form.Rx().Tuning().HighBand, std::string(row.button) == "Cmdhigh");
    }
}

TEST(BandSelection, OffsetChangesOnlyTheReadout)
{
    auto rig = WindowRig::Started();
    rig->Button("Cmd25_100")->click();
    rig->ClearRecords();
    rig->Bar("ScrollBar2")->setValue(14);
    // 12120 + 14; the click had shown the bare frequency, and moving the offset bar brings the
    // offset in.
    EXPECT_EQ(rig->Text("Freq"), "12134 kHz");
    EXPECT_EQ(rig->Text("Offset"), "14");
    rig->Bar("ScrollBar2")->setValue(-20);
    EXPECT_EQ(rig->Text("Offset"), "-20");
    EXPECT_EQ(rig->Text("Freq"), "12100 kHz");
    // Not even an opening of the port is allowed, since the offset never reaches the hardware.
    EXPECT_TRUE(rig->driver.calls.empty());
}

TEST(Readout, DecimalSeparatorOfTheLocaleAndNoGrouping)
{
    // The half kilohertz needs an odd position in the lowest band: 261 x 50 / 100 = 130.5, plus 15
    // is 145.5. The five-digit rows would show a group separator if grouping were on.
    struct Case { QLocale locale; const char* band; int position; int offset; const char* text; };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "CMD1_4", 261, 15, "145.5 kHz"},
        {QLocale(QLocale::German, QLocale::Germany), "CMD1_4", 261, 15, "145,5 kHz"},
        {QLocale(QLocale::German, QLocale::Germany), "CMD1_4", 260, -20, "110 kHz"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Cmdhigh", 1200, 20, "30020 kHz"},
        {QLocale(QLocale::German, QLocale::Germany), "Cmdhigh", 1200, 20, "30020 kHz"},
        {QLocale::c(), "CMD1_4", 1599, 0, "799.5 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before the window is built and restored after the window is gone, because it is
        // declared first.
        LocaleScope locale(c.locale);
        auto rig = WindowRig::Started();
        rig->Button(c.band)->click();
        rig->Bar("ScrollBar1")->setValue(c.position);
        // Setting the 15 it already holds emits no change; in those rows the offset comes in with
        // the position's change.
        rig->Bar("ScrollBar2")->setValue(c.offset);
        EXPECT_EQ(rig->Text("Freq").toStdString(), c.text);
    }
}

}  // namespace
}  // namespace varnox::test
