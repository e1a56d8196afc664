// The Listen window on the test's own sound server: a synthetic band from a WAV file heard
// and seen, tuned without sending inside the offset's reach, and the faults a listener meets.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "sound/ListenEngine.h"
#include "sound/WavFile.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/PulseServer.h"
#include "tests/window/WindowRig.h"
#include "listen/ListenTools.h"
#include "listen/ProgramOutputs.h"
#include "listen/ListenWindow.h"
#include "listen/SpectrumView.h"

namespace varnox {
namespace {

using test::WindowRig;

// Drives a real ListenWindow from a generated WAV file through the fixture's sound server and
// checks three ends: the widgets, the receiver state in Rx() and the calls recorded by the driver.
// Playing and signal finding take time, so the tests poll with WaitUntil, which runs the event
// loop in 20 ms steps and asks once more at the end; the condition must therefore bear repeated
// calls, and a limit of 0 makes it a single check. Tests clear the driver's records just before
// the part whose sending they judge.
bool WaitUntil(const std::function<bool()>& done, int ms = 15000)
{
    for (int waited = 0; waited < ms && !done(); waited += 20)
        QTest::qWait(20);
    return done();
}

// Two AM stations, 6075 kHz (the dial at start) and 6052 kHz, with the local oscillator at 6060 kHz.
std::string BandWav(const test::ScratchDir& dir)
{
    const int rate = 48000;
    test::IqBuffer iq(rate * 2);
    // Stations are placed by their distance from the oscillator: 6060 + 15 = 6075 kHz here, and
    // 6060 - 8 = 6052 kHz on the next line.
    test::AddAm(iq, rate, 15000, 0.2, 1000, 0.5);
    test::AddAm(iq, rate, -8000, 0.1, 400, 0.5);
    test::AddNoise(iq, 0.001);
    const std::string path = (dir.Path() / "band.wav").string();
    WavWriter writer;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a string. After a failure the path is still handed back.
    EXPECT_TRUE(writer.Open(path, rate, WavSampleFormat::Float32, &error)) << error;
    EXPECT_TRUE(writer.Write(iq.data(), iq.size(), &error)) << error;
    EXPECT_TRUE(writer.Close(&error)) << error;
    return path;
}

bool Listening(ListenWindow& window) { return window.StatusLabel->text().startsWith("Listening at"); }

// The texts keep the row order, so an index into the result is also the row to select in
// SignalList.
QStringList Signals(ListenWindow& window)
{
    QStringList texts;
    for (int i = 0; i < window.SignalList->count(); ++i)
        texts << window.SignalList->item(i)->text();
    return texts;
}

// Members are destroyed in reverse order: the rig first, then the folder, then the server. A
// window made inside a test body is gone before any of them, so the form it was given outlives it.
class ListenWindowTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a server.
    void SetUp() override { ASSERT_TRUE(server.Up()) << server.Log(); }

    // The settings path is the same for each call within one test, which lets a second window read
    // what the first one stored.
    ListenOptions Options(const std::string& iqFile)
    {
        return {QString::fromStdString((dir.Path() / "VarnoxSDR.conf").string()), QString::fromStdString(iqFile),
                QString::fromStdString(dir.Path().string())};
    }

    test::PulseServer server;
    test::ScratchDir dir{"varnox_listen"};
    std::unique_ptr<WindowRig> rig = WindowRig::Started();
};

TEST_F(ListenWindowTest, ShowsTheBandAndTunesTheDialSendingOnlyBeyondTheOffsetsReach)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    EXPECT_TRUE(rig->form.Rx().Listening());
    ASSERT_TRUE(WaitUntil([&] { return Signals(window).size() >= 2; }));
    const QStringList found = Signals(window);
    EXPECT_TRUE(found[0].startsWith("6075 kHz, \u2212")) << found.join('|').toStdString();
    EXPECT_TRUE(found[1].startsWith("6052 kHz, \u2212")) << found.join('|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return window.Meter->value() > -60; })) << window.Meter->value();

    rig->ClearRecords();
    struct Step {
        std::function<void()> act;
        double dialHz;
    };
    const Step steps[] = {
        {[&] { QTest::keyClick(window.Spectrum, Qt::Key_Right); }, 6075100},
        {[&] { QTest::keyClick(window.Spectrum, Qt::Key_PageUp); }, 6076100},
        {[&] { QTest::keyClick(window.Spectrum, Qt::Key_PageDown); }, 6075100},
        {[&] { QTest::keyClick(window.Spectrum, Qt::Key_Left); }, 6075000},
        {[&] {
             window.SignalList->setCurrentRow(1);
             QTest::keyClick(window.SignalList, Qt::Key_Return);
         }, 6052000},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_NEAR(rig->form.Rx().DialHz(), s.dialHz, 50);
        EXPECT_EQ(window.Engine().DialFromLocalOscillatorHz(), rig->form.Rx().DialFromLocalOscillatorHz());
    }
    EXPECT_TRUE(rig->driver.calls.empty()) << "inside the offset's reach nothing goes to the receiver";

    // A click near the right edge is beyond the reach: the receiver is tuned.
    QTest::mouseClick(window.Spectrum, Qt::LeftButton, {}, QPoint(window.Spectrum->width() - 3, 20));
    EXPECT_FALSE(rig->driver.calls.empty());
    EXPECT_GT(rig->form.Rx().DialHz(), 6080000);

    window.close();
    EXPECT_FALSE(rig->form.Rx().Listening());
}

// The spectrum follows the engine's frames, each drawn once, about 25 a second; a window
// nobody can see draws none, and draws again once it is back, with the status kept meanwhile.
TEST_F(ListenWindowTest, DrawsEachFrameOnceAndNothingWhileMinimised)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window.FramesShown() > 0; }));
    const int before = window.FramesShown();
    QTest::qWait(2000);
    const int shown = window.FramesShown() - before;
    EXPECT_GE(shown, 30) << "frames missed";
    EXPECT_LE(shown, 55) << "more frames drawn than the engine makes";

    window.showMinimized();
    QTest::qWait(300);  // a poll under way when it went
    const int minimised = window.FramesShown();
    QTest::qWait(1500);
    EXPECT_EQ(window.FramesShown(), minimised) << "drawing for nobody";
    EXPECT_TRUE(Listening(window)) << window.StatusLabel->text().toStdString();

    window.showNormal();
    EXPECT_TRUE(WaitUntil([&] { return window.FramesShown() > minimised + 5; }, 3000));
    window.close();
}

// With --simulate-band the window hears the band where the receiver is tuned: at the
// start the broadcast on the dial, after a tuning elsewhere that band's stations.
TEST_F(ListenWindowTest, TheSimulatedBandFollowsTheReceiversTuning)
{
    ListenOptions options = Options("");
    options.simulateBand = true;
    ListenWindow window(rig->session, options);
    EXPECT_EQ(window.SourceBox->currentText(), "Simulated band");
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    const auto strongest = [&](const char* khz) {
        const QStringList found = Signals(window);
        return !found.isEmpty() && found[0].startsWith(QString::fromLatin1(khz) + " kHz, \u2212");
    };
    ASSERT_TRUE(WaitUntil([&] { return strongest("6075"); })) << Signals(window).join('|').toStdString();
    // The readout at 9535 kHz puts the local oscillator at 9520 kHz (offset +15 kHz): the
    // broadcast there shows, and nothing 5 kHz below the local oscillator, where the band
    // of the start (6055 kHz) would put one if the simulation had stayed there.
    rig->form.Gate.Run([&] { rig->session.TuneToHz(9535000); });
    ASSERT_TRUE(WaitUntil([&] { return strongest("9535") && !Signals(window).join('|').contains("9515 kHz"); }))
        << Signals(window).join('|').toStdString();
}

TEST_F(ListenWindowTest, BadWavFilesAreToldAndTheWindowStaysUsable)
{
    const std::string empty = dir.File("empty.wav", "");
    // A mono 16-bit WAV header with no frames.
    const std::string mono = dir.File("mono.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\0\0\0\0", 44));
    // A named pipe (made after the command line's check, say) is refused without waiting
    // for a writer: the window would freeze for good.
    const std::string fifo = (dir.Path() / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* told;
    } cases[] = {
        {empty, "the file is empty"},
        {mono, "the file is mono; I/Q needs two channels (I left, Q right)"},
        {fifo, "it is a named pipe, not a file"},
    };
    for (const auto& [path, told] : cases) {
        SCOPED_TRACE(path);
        ListenWindow window(rig->session, Options(path));
        window.OpenOrRaise();
        EXPECT_EQ(window.StatusLabel->text().toStdString(), "Cannot listen to " + path + ": " + told);
        EXPECT_FALSE(window.ListenButton->isChecked());
        EXPECT_FALSE(rig->form.Rx().Listening());
        window.ModeBox->setCurrentIndex(window.ModeBox->findText("CW"));
        emit window.ModeBox->activated(window.ModeBox->currentIndex());
        EXPECT_EQ(rig->session.Settings().mode, Mode::Cw);
    }
}

TEST_F(ListenWindowTest, TheSoundServerGoingAwayIsToldListeningResumesAndTheReceiverStillTunes)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Signals(window).size() >= 2; }));
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return window.StatusLabel->text() == "Listening paused: waiting for the sound server"; }))
        << window.StatusLabel->text().toStdString();
    EXPECT_TRUE(window.ListenButton->isChecked());
    EXPECT_TRUE(rig->form.Rx().Listening());
    server.Restart();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();

    // The listener stops listening; a signal from the list then tunes the receiver.
    QTest::mouseClick(window.ListenButton, Qt::LeftButton);
    EXPECT_FALSE(window.ListenButton->isChecked());
    EXPECT_FALSE(rig->form.Rx().Listening());
    rig->ClearRecords();
    // Not listening, a signal from the list tunes the receiver as a typed frequency does.
    ASSERT_TRUE(WaitUntil([&] { return Signals(window).size() >= 2; }, 0));
    window.SignalList->setCurrentRow(1);
    QTest::keyClick(window.SignalList, Qt::Key_Return);
    EXPECT_EQ(rig->form.Rx().FrequencyHz(), 6050000);
    EXPECT_FALSE(rig->driver.calls.empty());
}

TEST_F(ListenWindowTest, RemembersItsSettingsAndAModeAClientSetFirstWins)
{
    {
        ListenWindow window(rig->session, Options(""));
        const auto choose = [&](const char* mode) {
            window.ModeBox->setCurrentIndex(window.ModeBox->findText(mode));
            emit window.ModeBox->activated(window.ModeBox->currentIndex());
        };
        // A width set in one mode is that mode's, as on a rig: AM keeps its own meanwhile.
        choose("USB");
        window.PassbandBox->setValue(1800);
        choose("AM");
        EXPECT_EQ(window.PassbandBox->value(), 6000);
        choose("USB");
        EXPECT_EQ(window.PassbandBox->value(), 1800);
        choose("LSB");
        window.PassbandBox->setValue(2700);
        window.VolumeSlider->setValue(30);
        window.SwapIqBox->setChecked(true);
        window.close();
    }
    auto again = WindowRig::Started();
    ListenWindow window(again->session, Options(""));
    EXPECT_EQ(again->session.Settings().mode, Mode::Lsb);
    EXPECT_EQ(window.ModeBox->currentText(), "LSB");
    EXPECT_EQ(again->session.Settings().passbandHz, 2700);
    EXPECT_EQ(again->session.LastPassbandHz(Mode::Usb), 1800) << "each mode's width kept across runs";
    EXPECT_EQ(window.VolumeSlider->value(), 30);
    EXPECT_TRUE(window.SwapIqBox->isChecked());
    EXPECT_TRUE(window.Engine().Settings().swapIq);

    auto third = WindowRig::Started();
    third->session.SetDemodulator(Mode::Cw, -1);  // a client's M CW -1 before the window
    ListenWindow later(third->session, Options(""));
    EXPECT_EQ(later.ModeBox->currentText(), "CW");
}

// Each tool is off until the listener turns it on; a setting made at a control is the
// session's (so the engine's), one a rig client makes shows at the control, and all of
// them are there again at the next start.
TEST_F(ListenWindowTest, TheListeningToolsAreOffUntilTurnedOnAndKeptAcrossRuns)
{
    {
        ListenWindow window(rig->session, Options(""));
        ListenTools& tools = *window.Tools;
        {
            // Every tool off, as before there were any.
            const ListenSettings& s = rig->session.Settings();
            const ListenSettings none;
            EXPECT_TRUE(s.mirror == none.mirror && s.blanker == none.blanker && s.noiseReduction == none.noiseReduction &&
                        s.notch == none.notch && s.squelch == none.squelch && s.agcTiming == none.agcTiming &&
                        s.meter == none.meter && s.agc);
        }
        tools.BlankerBox->toggle();  // as a screen reader's action does: toggled, no click
        tools.NoiseReductionBox->setChecked(true);
        tools.NoiseReductionSlider->setValue(70);
        tools.AutoNotchBox->setChecked(true);
        tools.SquelchSlider->setValue(40);
        tools.MirrorBox->setCurrentIndex(tools.MirrorBox->findText("Manual"));
        emit tools.MirrorBox->activated(tools.MirrorBox->currentIndex());
        tools.MirrorGainBox->setValue(1.5);
        tools.MirrorPhaseBox->setValue(4);
        tools.AgcSpeedBox->setCurrentIndex(tools.AgcSpeedBox->findText("Slow"));
        emit tools.AgcSpeedBox->activated(tools.AgcSpeedBox->currentIndex());
        tools.CalibrationBox->setValue(-30);
        window.Spectrum->SetReferenceDbfs(-30);
        window.Spectrum->SetPeakHold(true);
        const ListenSettings& s = rig->session.Settings();
        EXPECT_TRUE(s.blanker.on);
        EXPECT_TRUE(s.noiseReduction.on);
        EXPECT_FLOAT_EQ(s.noiseReduction.strength, 0.7f);
        EXPECT_TRUE(s.notch.automatic);
        EXPECT_FLOAT_EQ(s.squelch.level, 0.4f);
        EXPECT_EQ(s.mirror.mode, MirrorMode::Manual);
        EXPECT_FLOAT_EQ(s.mirror.gainDb, 1.5f);
        EXPECT_FLOAT_EQ(s.mirror.phaseDeg, 4);
        EXPECT_EQ(s.agcTiming.speed, AgcSpeed::Slow);
        EXPECT_EQ(s.meter.calibrationDb, -30);
        EXPECT_EQ(window.Engine().Settings(), s) << "the engine has what the session holds";

        // A rig client's set shows at the control.
        rig->session.ChangeSettings([](ListenSettings& set) { set.noiseReduction.on = false; });
        EXPECT_FALSE(tools.NoiseReductionBox->isChecked());
        window.close();
    }
    auto again = WindowRig::Started();
    ListenWindow window(again->session, Options(""));
    const ListenSettings& s = again->session.Settings();
    EXPECT_TRUE(s.blanker.on);
    EXPECT_FALSE(s.noiseReduction.on);
    EXPECT_FLOAT_EQ(s.noiseReduction.strength, 0.7f);
    EXPECT_TRUE(s.notch.automatic);
    EXPECT_FLOAT_EQ(s.squelch.level, 0.4f);
    EXPECT_EQ(s.mirror.mode, MirrorMode::Manual);
    EXPECT_FLOAT_EQ(s.mirror.gainDb, 1.5f);
    EXPECT_EQ(s.agcTiming.speed, AgcSpeed::Slow);
    EXPECT_EQ(s.meter.calibrationDb, -30);
    EXPECT_TRUE(window.Tools->BlankerBox->isChecked());
    EXPECT_EQ(window.Tools->MirrorBox->currentText(), "Manual");
    EXPECT_EQ(window.Spectrum->CurrentState().referenceDbfs, -30) << "the spectrum's scale kept too";
    EXPECT_TRUE(window.Spectrum->CurrentState().peakHold);
}

// A screen reader's action toggles a button without a click: Listen and Record do what
// they show, as they do by mouse and keyboard.
TEST_F(ListenWindowTest, ListenAndRecordDoWhatTheyShowWhateverToggledThem)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    window.ListenButton->toggle();
    EXPECT_FALSE(window.ListenButton->isChecked());
    EXPECT_EQ(window.StatusLabel->text(), "Not listening.");
    EXPECT_FALSE(rig->form.Rx().Listening());
    window.ListenButton->toggle();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();

    window.RecordButton->toggle();
    ASSERT_TRUE(WaitUntil([&] { return window.Engine().Status().recording; }));
    ASSERT_TRUE(WaitUntil([&] { return window.Engine().Status().recordedFrames > 0; }));
    window.RecordButton->toggle();
    EXPECT_FALSE(window.Engine().Status().recording);
    std::size_t recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        recordings += entry.path().filename().string().starts_with("VarnoxSDR-");
    EXPECT_EQ(recordings, 1u);
}

// What went wrong stays said while listening goes on, until the listener next acts.
TEST_F(ListenWindowTest, AProblemStaysSaidUntilTheListenerActs)
{
    ListenOptions options = Options(BandWav(dir));
    options.recordFolder = QString::fromStdString((dir.Path() / "no such folder").string());
    ListenWindow window(rig->session, options);
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    window.RecordButton->toggle();
    EXPECT_FALSE(window.RecordButton->isChecked()) << "the button shows no recording";
    EXPECT_TRUE(window.ProblemLabel->text().startsWith("Cannot record I/Q: ")) << window.ProblemLabel->text().toStdString();
    QTest::qWait(500);  // a dozen polls of the engine
    EXPECT_TRUE(window.ProblemLabel->text().startsWith("Cannot record I/Q: "));
    EXPECT_TRUE(Listening(window));
    window.ListenButton->toggle();
    EXPECT_TRUE(window.ProblemLabel->text().isEmpty()) << "the listener acted";
}

// The input kept from the last run is listened to; where it is gone, the window says so
// and shows the one it listens to instead.
TEST_F(ListenWindowTest, AKeptInputThatIsGoneIsSaidAndTheDefaultIsShownAndHeard)
{
    {
        QSettings kept(Options("").settingsFile, QSettings::IniFormat);
        kept.setValue("Listen/source", "gone.monitor");
    }
    // The server's default input is the monitor of the sink the I/Q is played into.
    ASSERT_TRUE(server.Pactl("set-default-source iq.monitor"));
    ASSERT_TRUE(server.Pactl("set-default-sink audio"));
    ListenWindow window(rig->session, Options(""));
    EXPECT_EQ(window.SourceBox->currentData().toString(), "gone.monitor") << "shown from the start";
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    EXPECT_EQ(window.SourceBox->currentIndex(), 0);
    EXPECT_EQ(window.SourceBox->currentText(), "Default input");
    EXPECT_EQ(window.ProblemLabel->text(),
              "The input \"gone.monitor\" is not there: listening to the default input instead.");
}

// The receivers beside the first, by keyboard alone: Ctrl+N adds one beside the first
// receiver's dial, inside the passband (6038.4 to 6081.6 kHz at 48 kHz around 6060 kHz),
// Alt and its number chooses it without moving the focus, so the arrows tune it and the
// controls set it; Ctrl+Delete removes the chosen one. Nothing goes to the receiver.
TEST_F(ListenWindowTest, ReceiversAreAddedChosenTunedAndRemovedByKeyboard)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    rig->ClearRecords();
    SideReceivers& side = rig->session.Side();
    const auto keys = [&](Qt::Key key, Qt::KeyboardModifiers with) { QTest::keyClick(window.Spectrum, key, with); };
    EXPECT_FALSE(window.ReceiverButtons[0]->isVisible()) << "alone, the first needs no button";

    const struct {
        int number;
        double dialHz;
    } added[] = {{2, 6080000}, {3, 6070000}, {4, 6065000}};  // 6085 kHz is beyond the passband
    for (const auto& [number, dialHz] : added) {
        SCOPED_TRACE(number);
        keys(Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(side.Has(number));
        EXPECT_EQ(side.DialHz(number), dialHz);
        EXPECT_EQ(window.ChosenReceiver(), number);
        EXPECT_TRUE(window.ReceiverButtons[static_cast<std::size_t>(number - 1)]->isChecked());
        EXPECT_EQ(window.ReceiverNews->text(), QStringLiteral("Receiver %1: %2 kHz, AM, added and chosen.")
                                                   .arg(number)
                                                   .arg(dialHz / 1000, 0, 'f', 3));
    }
    EXPECT_TRUE(window.ReceiverButtons[0]->isVisible());
    keys(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(window.ProblemLabel->text(), "There are four receivers already: remove one first.");
    EXPECT_FALSE(window.AddReceiverButton->isEnabled());

    keys(Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(window.ChosenReceiver(), 2);
    EXPECT_TRUE(window.Spectrum->hasFocus()) << "choosing leaves the focus where it was";
    keys(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(side.DialHz(2), 6080100);
    EXPECT_EQ(rig->session.DialHz(), 6075000) << "the first receiver stays";
    EXPECT_EQ(side.DialHz(3), 6070000);
    window.ModeBox->setCurrentIndex(window.ModeBox->findText("USB"));
    emit window.ModeBox->activated(window.ModeBox->currentIndex());
    window.VolumeSlider->setValue(20);
    EXPECT_EQ(side.Settings(2).mode, Mode::Usb);
    EXPECT_FLOAT_EQ(side.Settings(2).volume, 0.2f);
    EXPECT_EQ(rig->session.Settings().mode, Mode::Am);
    // The blanker works on the whole band, before the receivers part: the first one's.
    window.Tools->BlankerBox->toggle();
    EXPECT_TRUE(rig->session.Settings().blanker.on);
    EXPECT_TRUE(window.ReceiverButtons[1]->text().startsWith("2: 6080.100 kHz, USB"))
        << window.ReceiverButtons[1]->text().toStdString();
    keys(Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(window.ModeBox->currentText(), "AM") << "the controls show the receiver chosen";
    EXPECT_EQ(window.VolumeSlider->value(), 50);
    keys(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window.ProblemLabel->text(), "Receiver 1 stays: choose another one to remove it.");

    keys(Qt::Key_3, Qt::AltModifier);
    keys(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(side.Has(3));
    EXPECT_EQ(window.ChosenReceiver(), 1);
    EXPECT_FALSE(window.ReceiverButtons[2]->isVisible());
    EXPECT_EQ(window.ReceiverNews->text(), "Receiver 3 removed; receiver 1 chosen.");
    keys(Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(window.ChosenReceiver(), 1);
    EXPECT_EQ(window.ProblemLabel->text(), "There is no receiver 3: Ctrl+N adds one.");
    keys(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(side.DialHz(3), 6070000) << "its number free again";
    EXPECT_TRUE(rig->driver.calls.empty()) << "inside the passband nothing goes to the receiver";
}

// A click tunes the receiver chosen and no other; the band shows each receiver where it
// is; a dial outside the passband is said, and nothing moves.
TEST_F(ListenWindowTest, AClickTunesTheChosenReceiverAndOneOutsideThePassbandIsSaid)
{
    ListenWindow window(rig->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    ASSERT_TRUE(WaitUntil([&] { return Listening(window); })) << window.StatusLabel->text().toStdString();
    rig->ClearRecords();
    SideReceivers& side = rig->session.Side();
    const auto clickAt = [&](double x) { QTest::mouseClick(window.Spectrum, Qt::LeftButton, {}, QPoint(static_cast<int>(x), 20)); };

    // Under the mouse, when it is over the band.
    const QPoint over(static_cast<int>(window.Spectrum->View().XAt(6052000)), 20);
    QTest::mouseMove(window.Spectrum, over);
    window.AddReceiver(window.Spectrum->View().ColumnHz(over.x()));
    ASSERT_TRUE(side.Has(2));
    EXPECT_NEAR(side.DialHz(2), 6052000, 100);
    // Its own meter, on the station there, beside its dial and in the window's meter.
    EXPECT_TRUE(WaitUntil([&] { return window.ReceiverButtons[1]->text().contains(" dBm"); }, 5000))
        << window.ReceiverButtons[1]->text().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return window.Meter->value() > -60; }, 5000)) << window.Meter->value();
    clickAt(window.Spectrum->View().XAt(6070000));
    EXPECT_NEAR(side.DialHz(2), 6070000, 100);
    EXPECT_EQ(rig->session.DialHz(), 6075000);
    EXPECT_EQ(window.Spectrum->ChosenReceiver(), 2);
    EXPECT_EQ(window.Spectrum->Tuning().dialHz, side.DialHz(2));
    const Passband am = PassbandEdges(Mode::Am, rig->session.Settings().passbandHz);
    EXPECT_EQ(window.Spectrum->OtherReceivers(),
              (std::vector<SpectrumView::ReceiverMark>{{1, 6075000, am.lowHz, am.highHz}}));

    const double beyond = window.Spectrum->View().ColumnHz(window.Spectrum->width() - 3);
    ASSERT_GT(beyond, 6081600);
    const double second = side.DialHz(2);
    clickAt(window.Spectrum->width() - 3);
    EXPECT_EQ(side.DialHz(2), second);
    EXPECT_TRUE(window.ProblemLabel->text().startsWith(
        QStringLiteral("Receiver 2 stays at %1 kHz: ").arg(second / 1000, 0, 'f', 3)))
        << window.ProblemLabel->text().toStdString();
    EXPECT_TRUE(window.ProblemLabel->text().endsWith("is outside the passband, 6038.400 to 6081.600 kHz."))
        << window.ProblemLabel->text().toStdString();

    // The first receiver, chosen, cannot take the local oscillator away from the second.
    window.ChooseReceiver(1);
    clickAt(window.Spectrum->width() - 3);
    EXPECT_EQ(rig->session.DialHz(), 6075000);
    EXPECT_TRUE(window.ProblemLabel->text().endsWith("Remove the other receivers to tune there."))
        << window.ProblemLabel->text().toStdString();
    EXPECT_TRUE(rig->driver.calls.empty());
    clickAt(window.Spectrum->View().XAt(6076000));
    EXPECT_NEAR(rig->session.DialHz(), 6076000, 100);
    EXPECT_TRUE(window.ProblemLabel->text().isEmpty()) << "said until the listener next acts";

    // The main window's tuning bar still moves the local oscillator: the second receiver is
    // left outside, said, until the bar comes back.
    QScrollBar* tuning = rig->Bar("ScrollBar1");
    const int count = tuning->value();
    tuning->setValue(count + 20);
    ASSERT_GT(std::fabs(rig->session.Rx().LocalOscillatorHz() - 6060000), 30000);
    EXPECT_EQ(window.ReceiverNews->text(),
              "Receiver 2 is outside the passband now: not heard until the passband reaches it again.");
    EXPECT_TRUE(window.ReceiverButtons[1]->text().endsWith(", outside the passband"))
        << window.ReceiverButtons[1]->text().toStdString();
    tuning->setValue(count);
    EXPECT_EQ(window.ReceiverNews->text(), "Receiver 2 is inside the passband again.");
}

// The receivers beside the first are there again at the next start, each with its dial,
// mode and tools; one the passband no longer reaches is said when listening starts.
TEST_F(ListenWindowTest, TheReceiversBesideTheFirstAreBackAfterARestart)
{
    {
        ListenWindow window(rig->session, Options(""));
        window.AddReceiver(6080000);
        window.ModeBox->setCurrentIndex(window.ModeBox->findText("USB"));
        emit window.ModeBox->activated(window.ModeBox->currentIndex());
        window.PassbandBox->setValue(2700);
        window.Tools->SquelchSlider->setValue(30);
        ASSERT_FALSE(window.SideOutputBox->isHidden()) << "a receiver beside the first has a choice of its own";
        EXPECT_TRUE(window.OutputBox->isHidden());
        window.SideOutputBox->setCurrentIndex(1);
        emit window.SideOutputBox->activated(1);
        EXPECT_EQ(window.Outputs->SideOutputOf(2), SideOutput::OwnDevice);
        window.AddReceiver(std::nullopt);
        window.close();
    }
    {
        auto again = WindowRig::Started();
        ListenWindow window(again->session, Options(""));
        const SideReceivers& side = again->session.Side();
        ASSERT_EQ(side.Numbers(), (std::vector<int>{2, 3}));
        EXPECT_EQ(side.DialHz(2), 6080000);
        EXPECT_EQ(side.Settings(2).mode, Mode::Usb);
        EXPECT_EQ(side.Settings(2).passbandHz, 2700);
        EXPECT_FLOAT_EQ(side.Settings(2).squelch.level, 0.3f);
        EXPECT_EQ(side.DialHz(3), 6070000);
        EXPECT_EQ(side.Settings(3).mode, Mode::Am);
        EXPECT_FLOAT_EQ(again->session.Settings().squelch.level, 0) << "the first receiver's own";
        EXPECT_EQ(window.ChosenReceiver(), 1);
        EXPECT_EQ(window.Spectrum->OtherReceivers().size(), 2u);
        window.ChooseReceiver(2);
        EXPECT_EQ(window.SideOutputBox->currentText(), "Its own device, VarnoxSDR audio 2");
        window.ChooseReceiver(3);
        EXPECT_EQ(window.SideOutputBox->currentText(), "Speakers, with receiver 1");
        window.close();
    }
    {
        QSettings kept(Options("").settingsFile, QSettings::IniFormat);
        kept.setValue("Listen/receivers/4/dial", 9000000);
    }
    auto third = WindowRig::Started();
    ListenWindow window(third->session, Options(BandWav(dir)));
    window.OpenOrRaise();
    EXPECT_EQ(third->session.Side().Numbers(), (std::vector<int>{2, 3}));
    EXPECT_EQ(window.ProblemLabel->text(),
              "Outside the passband, not brought back from the last run: receiver 4 at 9000.000 kHz.");
}

}  // namespace
}  // namespace varnox
