// The preselector, input and attenuator buttons, the EEPROM store and the uploads, driven
// through the window's own controls.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/window/WindowRig.h"

namespace varnox::test {
namespace {

// Three I2C transactions in hex, parted by bars, each beginning with the chip address D2. 5A is
// the value held as PllReg41 at 6075 kHz, the frequency shown at start.
const std::string StartTuning = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F";

TEST(Preselector, MovedByHandWritesTheConverterOnly)
{
    auto rig = WindowRig::Started();
    // Going to 0 first and then to the maximum makes two real changes, so both ends of the range,
    // 00 and FF, have to appear in the writes.
    rig->Bar("ScrollBar4")->setValue(0);
    rig->Bar("ScrollBar4")->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(rig->DecodedWrites(), (std::vector<std::string>{"90 40 00", "90 40 FF"}));
    // A three-byte transaction takes 89 bytes of stream here and the 18-byte upload block takes
    // 494: 27 for each byte sent plus 8.
    for (const auto& write : rig->driver.Writes())
        EXPECT_EQ(write.size(), 89u);
    EXPECT_EQ(rig->Get<QLineEdit>("Edit1")->text(), "255");
    // The rest shows what a move by hand must leave alone: no pause is taken, and neither the
    // displayed frequency nor the PLL register changes.
    EXPECT_TRUE(rig->pause.pauses.empty());
    EXPECT_EQ(rig->Text("Freq"), "6075 kHz");
    EXPECT_EQ(rig->form.Rx().Tuning().PllReg41, 0x5A);
}

TEST(Preselector, FollowsTheCurveOnlyWhen2To10MHzIsSelected)
{
    struct Case { int position; const char* band; std::vector<std::string> writes; int value; const char* edit; };
    // The PLL byte moves by one for two bar positions: from 1212 down to 1050 is 162 positions,
    // and 5A (90) drops by 81 to 09. Only the first case moves the preselector, from 55 to 77,
    // which is 4D in the converter write. In the others the bar stays at 55, so no converter write
    // follows and Edit1 keeps its blank.
    const Case cases[] = {
        {1212, "Cmd10_40", {StartTuning, "90 40 4D"}, 77, "77"},
        {1050, "Cmd10_40", {"D2 40 D2 09 30 | D2 0C 0A | D2 13 7F"}, 55, " "},  // already 55
        {1400, "Cmd25_100", {"D2 40 D2 B8 30 | D2 0C 05 | D2 13 7F"}, 55, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto rig = WindowRig::Started();
        rig->Bar("ScrollBar1")->setValue(c.position);
        EXPECT_EQ(rig->Bar("ScrollBar4")->value(), 55) << "a frequency change leaves the preselector";
        // Moving the tuning bar may have written already; clearing here leaves only what the band
        // button sends.
        rig->ClearRecords();
        rig->Button(c.band)->click();
        EXPECT_EQ(rig->DecodedWrites(), c.writes);
        EXPECT_EQ(rig->Bar("ScrollBar4")->value(), c.value);
        EXPECT_EQ(rig->Get<QLineEdit>("Edit1")->text().toStdString(), c.edit);
    }
}

TEST(SignalPath, EveryButtonSetsItsFieldAndRetunes)
{
    struct Case { const char* button; int bits; };
    // The input number sits in bits 2 to 4, so Mux5 gives 5 * 4 = 0x14. The attenuator uses bits 5
    // and 6: 0x20 for db10 and 0x40 for db20. A new window for each case keeps one button's bits
    // out of the next.
    const Case cases[] = {
        {"Mux0", 0x00}, {"Mux1", 0x04}, {"Mux2", 0x08}, {"Mux3", 0x0C}, {"Mux4", 0x10}, {"Mux5", 0x14},
        {"Mux6", 0x18}, {"Mux7", 0x1C}, {"db0", 0x00}, {"db10", 0x20}, {"db20", 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto rig = WindowRig::Started();
        rig->Button(c.button)->click();
        ASSERT_EQ(rig->driver.Writes().size(), 1u);
        const auto decode = DecodeI2c(rig->driver.Writes()[0], 0x03);
        EXPECT_EQ(TransactionText(decode), StartTuning);
        // The check must stop the test here, since reading an empty optional on the next line
        // would be undefined.
        ASSERT_TRUE(decode.staticBits.has_value());
        EXPECT_EQ(*decode.staticBits, c.bits);
    }
}

TEST(SignalPath, InputAndAttenuatorAreIndependentAndRideInEveryStream)
{
    auto rig = WindowRig::Started();
    struct Step { const char* button; int bits; };
    // One window serves all steps, so the bits build up: Mux7 gives 0x1C, db20 adds 0x40 for 0x5C,
    // Mux1 swaps only the input field for 0x44, and db0 clears the attenuator, leaving 0x04.
    const Step steps[] = {{"Mux7", 0x5C & 0x1C}, {"db20", 0x5C}, {"Mux1", 0x44}, {"db0", 0x04}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        rig->ClearRecords();
        rig->Button(s.button)->click();
        // The button's retune and this converter write are the two streams checked below; both
        // must carry the same input and attenuator bits.
        rig->Bar("ScrollBar4")->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a converter write
        const auto writes = rig->driver.Writes();
        ASSERT_EQ(writes.size(), 2u);
        for (const auto& write : writes) {
            const auto decode = DecodeI2c(write, 0x03);
            ASSERT_TRUE(decode.staticBits.has_value());
            EXPECT_EQ(*decode.staticBits, s.bits);
        }
    }
    // Mux1's 0x04 is still set, together with the two lowest bits.
    EXPECT_EQ(rig->form.Rx().Lines(), 0x07u);
}

TEST(StoreButton, WritesTheTuningIntoTheEepromWithItsPauses)
{
    auto rig = WindowRig::Started();
    rig->Button("Button1")->click();
    // The bytes are those of the start tuning with the address D0 in place of D2, and each
    // transaction goes out in a write of its own rather than all in one.
    EXPECT_EQ(rig->DecodedWrites(), (std::vector<std::string>{"D0 40 D2 5A 30", "D0 0C 0A", "D0 13 7F"}));
    // Pauses and driver calls share one timeline, so their order is tested as well. The 100 and 10
    // ms pauses come after the first write is closed and before the next open; the device is
    // opened and closed around each write.
    EXPECT_EQ(rig->timeline.entries,
              (std::vector<std::string>{"pause 100", "open", "bitmode FF 1", "baud 38400", "write 143", "close",
                                        "pause 100", "pause 10", "open", "bitmode FF 1", "baud 38400",
                                        "write 87", "close", "open", "bitmode FF 1", "baud 38400", "write 87",
                                        "close"}));
    EXPECT_EQ(rig->Text("Freq"), "6075 kHz");
}

// The store opens no box when it works, so the window says it did; a failed call says
// nothing here (its box does), and the next try starts from a blank line.
TEST(StoreButton, SaysInTheWindowWhenEveryCallSucceeded)
{
    auto rig = WindowRig::Started();
    EXPECT_EQ(rig->Text("StoreStatus"), "") << "nothing at start";
    rig->Button("Button1")->click();
    EXPECT_EQ(rig->Text("StoreStatus"), "Stored in the EEPROM: 6075 kHz");

    // The error is queued after a store that worked, so the earlier success text is on display
    // when the second click fails and has to be wiped.
    rig->driver.QueueStatus("FT_Write", FT_IO_ERROR);
    rig->Button("Button1")->click();
    EXPECT_EQ(rig->Text("StoreStatus"), "");
    EXPECT_EQ(rig->reporter.reports, std::vector<std::string>{"FT_Write - General IO error..."});
}

// A temporary file holding a known falling pattern, deleted with the object. Size and process id
// are in its name, so files of different sizes, or from test programs running side by side, do not
// collide.
class ImageFile {
public:
    explicit ImageFile(std::size_t size)
        : path_(std::filesystem::temp_directory_path() /
                ("varnox-window-" + std::to_string(size) + "-" + std::to_string(::getpid()) + ".bin"))
    {
        std::ofstream out(path_, std::ios::binary);
        // Byte 0 is FF, byte 16 is EF and byte 255 is 00; a larger file would start over at FF.
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(0xFF - i % 256));
    }
    ~ImageFile() { std::filesystem::remove(path_); }
    QString Path() const { return QString::fromStdString(path_.string()); }

private:
    std::filesystem::path path_;
};

// Watches the progress bar: its value at every pause and every write, and whether it
// had been painted since it last changed when the pause began.
class ProgressWatch final : public Pause, public QObject {
public:
    explicit ProgressWatch(QProgressBar* bar) : bar_(bar) { bar_->installEventFilter(this); }
    void Sleep(unsigned ms) override
    {
        pauses.push_back(ms);
        atPause.push_back(bar_->value());
        // The paint count is read before it is reset, so each entry covers only the time since the
        // previous pause.
        paintedAtPause.push_back(paints_ > 0);
        paints_ = 0;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints_;
        // False lets the event go on to the bar, which must still paint itself.
        return false;
    }
    std::vector<unsigned> pauses;
    std::vector<int> atPause;
    std::vector<bool> paintedAtPause;

private:
    QProgressBar* bar_;
    int paints_ = 0;
};

TEST(UploadButtons, RamUploadShowsProgressAndPaintsItAtOnce)
{
    Timeline timeline;
    RecordingDriver driver(&timeline);
    RecordingReporter reporter;
    FixedChooser files;
    // The window takes its pause at construction; route it to the watch once the bar exists.
    class Forward final : public Pause {
    public:
        // The target is null until the watch exists, so it has to be set before anything pauses;
        // that is why it is assigned ahead of StartWindow.
        void Sleep(unsigned ms) override { target->Sleep(ms); }
        Pause* target = nullptr;
    } forward;
    QtEventLoop loop;
    Session session(driver, reporter, forward, loop);
    TForm1 form(session, files);
    auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
    ProgressWatch watch(bar);
    forward.target = &watch;
    StartWindow(form);
    form.show();
    QApplication::processEvents();
    // Starting the window leaves calls and pauses of its own; without clearing them the counts of
    // 16 below would not hold.
    driver.calls.clear();
    watch.pauses.clear();
    watch.atPause.clear();
    watch.paintedAtPause.clear();

    std::vector<int> atWrite;
    // Reads the bar during each write, to set against the values the watch takes at the pauses.
    driver.onWrite = [&] { atWrite.push_back(bar->value()); };
    ImageFile image(256);
    files.path = image.Path();
    form.findChild<QPushButton*>("RAMbin")->click();

    EXPECT_EQ(files.presets, std::vector<QString>{"*.bin"});
    const auto writes = driver.Writes();
    ASSERT_EQ(writes.size(), 16u);
    for (std::size_t j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(writes[j].size(), 494u);
        const auto decode = DecodeI2c(writes[j], 0x03);
        ASSERT_EQ(decode.transactions.size(), 1u);
        const auto& bytes = decode.transactions[0].bytes;
        // Address, offset and 16 data bytes make 18. Block 3, for example, has offset 30 and
        // begins with CF, the image's byte 48.
        ASSERT_EQ(bytes.size(), 18u);
        EXPECT_EQ(bytes[0], 0xD2);
        EXPECT_EQ(bytes[1], j * 16);
        EXPECT_EQ(bytes[2], 0xFF - j * 16);
    }
    std::vector<int> expectedAtPause;
    for (int j = 0; j < 16; ++j)
        expectedAtPause.push_back(j * 16 + 15);
    EXPECT_EQ(watch.atPause, expectedAtPause);
    EXPECT_EQ(watch.pauses, std::vector<unsigned>(16, 200));
    EXPECT_EQ(watch.paintedAtPause, std::vector<bool>(16, true));
    EXPECT_EQ(atWrite, std::vector<int>(16, 0));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(form.Rx().Tuning().ChipAddress, 0xD2);
    EXPECT_TRUE(reporter.reports.empty());
}

TEST(UploadButtons, EepromUploadDiffersOnlyInTheAddressAndKeepsTheImage)
{
    auto rig = WindowRig::Started();
    ImageFile full(256);
    rig->files.path = full.Path();
    rig->Button("FlashBin")->click();
    const auto eeprom = rig->DecodedWrites();
    rig->ClearRecords();
    // These ten bytes equal the first ten of the full file, so the RAM upload can match the EEPROM
    // one only if bytes 10 to 255 are still held from the earlier load.
    ImageFile shortFile(10);
    rig->files.path = shortFile.Path();
    rig->Button("RAMbin")->click();
    const auto ram = rig->DecodedWrites();
    ASSERT_EQ(eeprom.size(), 16u);
    ASSERT_EQ(ram.size(), 16u);
    for (std::size_t j = 0; j < 16; ++j) {
        // Checked first because the next line cuts off these three characters to compare
        // everything behind the address.
        ASSERT_EQ(eeprom[j].substr(0, 3), "D0 ");
        EXPECT_EQ("D2 " + eeprom[j].substr(3), ram[j]) << "the short file left the rest of the image";
    }
    EXPECT_EQ(rig->form.Rx().Tuning().ChipAddress, 0xD2);
}

TEST(UploadButtons, CancelMissingAndUnreadableFiles)
{
    struct Case { const char* name; QString path; std::size_t reports; };
    // A cancelled dialog gives an empty path and, like a path that does not exist, no report. On
    // Linux /proc/self/mem opens but fails to read at its start, and /dev/zero never ends; each
    // must give one report and reach neither driver nor pause.
    const Case cases[] = {
        {"cancelled dialog", QString(), 0},
        {"missing file", QStringLiteral("/nonexistent/varnox/image.bin"), 0},
        {"read error", QStringLiteral("/proc/self/mem"), 1},
        {"device", QStringLiteral("/dev/zero"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = WindowRig::Started();
        rig->files.path = c.path;
        rig->Button("FlashBin")->click();
        EXPECT_TRUE(rig->driver.calls.empty());
        EXPECT_TRUE(rig->pause.pauses.empty());
        ASSERT_EQ(rig->reporter.reports.size(), c.reports);
        if (c.reports > 0) {
            EXPECT_NE(rig->reporter.reports[0].find(c.path.toStdString()), std::string::npos)
                << rig->reporter.reports[0];
        }
    }
}

}  // namespace
}  // namespace varnox::test
