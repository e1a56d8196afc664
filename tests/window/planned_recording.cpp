// A planned recording through the real Listen window, engine and sound server of the test's
// own, on a clock the test moves: planned a minute ahead, it starts and stops on time and
// the file holds the station's tone and its tags; a full disk or no sound server is said in
// the Stations window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <QTest>

#include "listen/ListenWindow.h"
#include "sound/ListenEngine.h"
#include "sound/WavFile.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/PulseServer.h"
#include "tests/window/TestAlarm.h"
#include "tests/window/WindowRig.h"
#include "window/RecordingScheduler.h"
#include "window/ScheduleFileChooser.h"
#include "window/StationsMessages.h"
#include "window/StationsWindow.h"

namespace varnox {
namespace {

using namespace std::chrono;
using test::WindowRig;

// Monday 5 January 2026, 12:30 UTC.
const sys_seconds Noon = sys_days(2026y / January / 5) + hours(12) + minutes(30);

class NoChooser final : public ScheduleFileChooser {
    QString ChooseScheduleFile(QWidget*) override { return {}; }
};

class PlannedRecordingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Up()) << server.Log(); }

    // The broadcast on the dial at start, 6075 kHz with the local oscillator at 6060 kHz: AM
    // carrying a 1 kHz tone, in a WAV of I/Q that plays in real time.
    std::string BandWav()
    {
        const int rate = 48000;
        test::IqBuffer iq(rate * 2);
        test::AddAm(iq, rate, 15000, 0.2, 1000, 0.5);
        test::AddNoise(iq, 0.001);
        const std::string path = (dir.Path() / "band.wav").string();
        WavWriter writer;
        std::string error;
        EXPECT_TRUE(writer.Open(path, rate, WavSampleFormat::Float32, &error)) << error;
        EXPECT_TRUE(writer.Write(iq.data(), iq.size(), &error)) << error;
        EXPECT_TRUE(writer.Close(&error)) << error;
        return path;
    }
    ListenOptions Options()
    {
        return {QString::fromStdString((dir.Path() / "VarnoxSDR.conf").string()), QString::fromStdString(BandWav()),
                QString::fromStdString(dir.Path().string())};
    }
    StationsPlaces Places() { return StationsPlaces::Under(QString::fromStdString(dir.Path().string())); }
    RecordingScheduler::Listening From(ListenWindow& window)
    {
        return [&window](QString*) -> BroadcastRecorder* {
            window.show();
            return &window;
        };
    }
    static RecordingPlan DeutscheWelle(sys_seconds start, sys_seconds end)
    {
        RecordingPlan plan;
        plan.start = start;
        plan.end = end;
        plan.kHz = 6075;
        plan.station = "Deutsche Welle";
        return plan;
    }

    test::PulseServer server;
    test::ScratchDir dir{"varnox_planned"};
    std::unique_ptr<WindowRig> rig = WindowRig::Started();
    test::TestAlarm alarm{Noon};
};

TEST_F(PlannedRecordingTest, PlannedAMinuteAheadItStartsAndStopsOnTimeWithTheStationsAudioAndTags)
{
    ListenWindow window(rig->session, Options());
    const StationsPlaces places = Places();
    RecordingScheduler scheduler(rig->session, alarm, places.recordingsFile, places.recordingsFolder, From(window));
    QStringList said;
    QObject::connect(&scheduler, &RecordingScheduler::said, [&](const QString& text) { said << text; });
    scheduler.Start();
    const RecordingPlan plan = DeutscheWelle(Noon + minutes(1), Noon + minutes(2));
    ASSERT_TRUE(scheduler.Plan(plan));
    EXPECT_FALSE(window.isVisible()) << "nothing listens before its time";
    ASSERT_EQ(alarm.wake, plan.start);

    alarm.Ring();
    const std::string path = places.recordingsFolder.toStdString() + "/" + RecordingFileName(plan, plan.start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said.back().startsWith("Recording "); }, 15000)) << said.join('\n').toStdString();
    EXPECT_EQ(said.back().toStdString(), "Recording " + Describe(plan) + " into " + path);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(rig->session.Listening());
    EXPECT_EQ(rig->session.DialHz(), 6075000);
    EXPECT_EQ(rig->session.Settings().mode, Mode::Am);
    QTest::qWait(1500);  // the clock stands still for the test; the sound does not
    ASSERT_EQ(alarm.wake, plan.end);
    alarm.Ring();
    EXPECT_TRUE(said.back().startsWith(QString::fromStdString("Recorded " + Describe(plan) + " into " + path)))
        << said.back().toStdString();
    EXPECT_TRUE(rig->session.Listening()) << "listening goes on";

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(info.samplerate, 48000);
    std::vector<float> audio(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_readf_float(file, audio.data(), info.frames), info.frames);
    const RecordingTags tags = TagsFor(plan, plan.start);
    EXPECT_EQ(sf_get_string(file, SF_STR_TITLE), tags.title);
    EXPECT_EQ(sf_get_string(file, SF_STR_ARTIST), std::string("Deutsche Welle"));
    EXPECT_EQ(sf_get_string(file, SF_STR_COMMENT), tags.comment);
    EXPECT_EQ(sf_get_string(file, SF_STR_DATE), std::string("2026-01-05T12:31:00Z"));
    sf_close(file);
    ASSERT_GT(audio.size(), 48000u);
    const auto spectrum = test::AnalyseAudio(audio, 9600);
    EXPECT_GE(spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 50), 30) << "the station's tone";
}

// A file size limit stands for a full disk: the kernel writes what fits, then refuses.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, SIG_IGN);  // a write fails with EFBIG instead of ending the process
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(PlannedRecordingTest, AFullDiskOrNoSoundServerIsSaidInTheStationsWindow)
{
    const struct {
        const char* name;
        bool killServer;   // before it starts
        bool fillTheDisk;  // once it records
        std::string said;
    } cases[] = {
        {"the disk fills", false, true,
         "The recording of Deutsche Welle, 6075 kHz, 2026-01-05 12:30 to 13:00 UTC stopped early: writing the "
         "recording failed: File too large."},
        {"no sound server", true, false,
         "Not recorded: Deutsche Welle, 6075 kHz, 2026-01-05 12:30 to 13:00 UTC: listening stopped: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenWindow window(rig->session, Options());
        const StationsPlaces places = Places();
        RecordingScheduler scheduler(rig->session, alarm, places.recordingsFile, places.recordingsFolder, From(window));
        NoChooser chooser;
        StationsWindow stations(rig->session, rig->form, chooser, [&] { return alarm.Now(); }, places, nullptr, &scheduler);
        auto* messages = stations.findChild<StationsMessages*>("StationsMessages");
        const auto newest = [&] { return messages->All().isEmpty() ? QString() : messages->All().front(); };
        scheduler.Start();
        if (c.killServer)
            server.Kill();
        // On the air now: it starts at once.
        ASSERT_TRUE(scheduler.Plan(DeutscheWelle(Noon, Noon + minutes(30))));
        std::optional<FileSizeLimit> limit;
        if (c.fillTheDisk) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return newest().startsWith("Recording "); }, 15000)) << newest().toStdString();
            limit.emplace(30000);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return newest().startsWith(QString::fromStdString(c.said)); }, 15000))
            << messages->All().join('\n').toStdString();
        limit.reset();
        EXPECT_TRUE(scheduler.Plans().empty()) << "dropped, said once";
    }
}

}  // namespace
}  // namespace varnox
