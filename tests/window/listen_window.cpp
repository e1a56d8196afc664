// The Listen window on the test's own sound server: a synthetic band from a WAV file heard
// and seen, tuned without sending inside the offset's reach, and the faults a listener meets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>

#include "sound/ListenEngine.h"
#include "sound/WavFile.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/PulseServer.h"
#include "tests/window/WindowRig.h"
#include "listen/ListenWindow.h"
#include "listen/SpectrumView.h"

namespace varnox {
namespace {

using test::WindowRig;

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
    test::AddAm(iq, rate, 15000, 0.2, 1000, 0.5);
    test::AddAm(iq, rate, -8000, 0.1, 400, 0.5);
    test::AddNoise(iq, 0.001);
    const std::string path = (dir.Path() / "band.wav").string();
    WavWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(path, rate, WavSampleFormat::Float32, &error)) << error;
    EXPECT_TRUE(writer.Write(iq.data(), iq.size(), &error)) << error;
    EXPECT_TRUE(writer.Close(&error)) << error;
    return path;
}

bool Listening(ListenWindow& window) { return window.StatusLabel->text().startsWith("Listening at"); }

QStringList Signals(ListenWindow& window)
{
    QStringList texts;
    for (int i = 0; i < window.SignalList->count(); ++i)
        texts << window.SignalList->item(i)->text();
    return texts;
}

class ListenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Up()) << server.Log(); }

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
    ListenWindow window(rig->form, Options(BandWav(dir)));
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
        EXPECT_EQ(window.Engine().Params().offsetHz, rig->form.Rx().DialFromLocalOscillatorHz());
    }
    EXPECT_TRUE(rig->driver.calls.empty()) << "inside the offset's reach nothing goes to the receiver";

    // A click near the right edge is beyond the reach: the receiver is tuned.
    QTest::mouseClick(window.Spectrum, Qt::LeftButton, {}, QPoint(window.Spectrum->width() - 3, 20));
    EXPECT_FALSE(rig->driver.calls.empty());
    EXPECT_GT(rig->form.Rx().DialHz(), 6080000);

    window.close();
    EXPECT_FALSE(rig->form.Rx().Listening());
}

TEST_F(ListenWindowTest, BadWavFilesAreToldAndTheWindowStaysUsable)
{
    const std::string empty = dir.File("empty.wav", "");
    // A mono 16-bit WAV header with no frames.
    const std::string mono = dir.File("mono.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\0\0\0\0", 44));
    for (const std::string& path : {empty, mono}) {
        SCOPED_TRACE(path);
        ListenWindow window(rig->form, Options(path));
        window.OpenOrRaise();
        EXPECT_TRUE(window.StatusLabel->text().startsWith("Cannot listen to " + QString::fromStdString(path)))
            << window.StatusLabel->text().toStdString();
        EXPECT_FALSE(window.ListenButton->isChecked());
        EXPECT_FALSE(rig->form.Rx().Listening());
        window.ModeBox->setCurrentIndex(window.ModeBox->findText("CW"));
        emit window.ModeBox->activated(window.ModeBox->currentIndex());
        EXPECT_EQ(rig->form.Rx().Mode(), ListenMode::Cw);
    }
}

TEST_F(ListenWindowTest, TheSoundServerGoingAwayIsToldListeningResumesAndTheReceiverStillTunes)
{
    ListenWindow window(rig->form, Options(BandWav(dir)));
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
        ListenWindow window(rig->form, Options(""));
        window.ModeBox->setCurrentIndex(window.ModeBox->findText("LSB"));
        emit window.ModeBox->activated(window.ModeBox->currentIndex());
        window.VolumeSlider->setValue(30);
        window.SwapIqBox->setChecked(true);
        window.close();
    }
    auto again = WindowRig::Started();
    ListenWindow window(again->form, Options(""));
    EXPECT_EQ(again->form.Rx().Mode(), ListenMode::Lsb);
    EXPECT_EQ(window.ModeBox->currentText(), "LSB");
    EXPECT_EQ(window.VolumeSlider->value(), 30);
    EXPECT_TRUE(window.SwapIqBox->isChecked());
    EXPECT_TRUE(window.Engine().Params().swapIq);

    auto third = WindowRig::Started();
    third->form.Rx().SetDemodulator(ListenMode::Cw, -1);  // a client's M CW -1 before the window
    ListenWindow later(third->form, Options(""));
    EXPECT_EQ(later.ModeBox->currentText(), "CW");
}

}  // namespace
}  // namespace varnox
