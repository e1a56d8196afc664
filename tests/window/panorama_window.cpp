// The Panorama window on the simulated band at 192 kHz, with the recording adapter: a sweep
// of 49 m finds the list's stations on their channels at the meter's level, sends each
// step's tuning and nothing else, and matches them against a schedule; Escape stops a
// sweep of the whole range and listening resumes at its dial to the Hz.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "listen/ListenWindow.h"
#include "listen/PanoramaView.h"
#include "listen/PanoramaWindow.h"
#include "simulate/Band.h"
#include "sound/ListenEngine.h"
#include "tests/sound/PulseServer.h"
#include "tests/support/CoreRig.h"
#include "tests/window/WindowRig.h"
#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"
#include "tuning/SweepPlan.h"

namespace varnox {
namespace {

using test::WindowRig;

bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    for (int waited = 0; waited < ms && !done(); waited += 10)
        QTest::qWait(10);
    return done();
}

// The stream the design's tuning sends for a count in a band, decoded.
std::string TuningText(int count, std::size_t row)
{
    auto rig = test::StartUpRig();
    rig->state.PllCount = count;
    rig->state.OutputDivider = BandTable[row].OutputDivider;
    rig->state.BandFactor = BandTable[row].BandFactor;
    rig->state.HighBand = BandTable[row].HighBand;
    ApplyTuning(rig->state, rig->link, 127);
    return test::TransactionText(test::DecodeI2c(rig->driver.Writes().front(), 0x00));
}

QStringList Rows(const QListWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

class PanoramaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Up()) << server.Log();
        std::filesystem::create_directories(dir.Path() / "schedules");
        std::ofstream(dir.Path() / "schedules" / "sked.csv")
            << "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
               "6075;0000-2400;;D;Kappa Relay Eins;G;Eu;\n"
               "6100;0000-2400;;I;Radio Cento;I;Eu;\n"
               "6135;1800-2000;;B;Evening Only;E;Am;\n";
        ListenOptions options{QString::fromStdString((dir.Path() / "VarnoxSDR.conf").string()), {}, {}, true};
        options.scheduleDirs = {QString::fromStdString((dir.Path() / "schedules").string())};
        options.utcClock = [] {
            using namespace std::chrono;
            return sys_seconds(sys_days(2026y / January / 5) + hours(9));
        };
        listen = std::make_unique<ListenWindow>(rig->session, options);
        listen->RateBox->setCurrentIndex(listen->RateBox->findData(192000));
        listen->OpenOrRaise();
        ASSERT_TRUE(WaitUntil([&] { return listen->StatusLabel->text().startsWith("Listening at 192000"); }))
            << listen->StatusLabel->text().toStdString();
        panorama = &listen->Panorama();
        panorama->OpenOrRaise();
    }

    void Sweep(const QString& range)
    {
        panorama->RangeBox->setCurrentIndex(panorama->RangeBox->findText(range, Qt::MatchStartsWith));
        QTest::mouseClick(panorama->SweepButton, Qt::LeftButton);
        ASSERT_TRUE(panorama->Sweep().Running()) << panorama->StatusLabel->text().toStdString();
    }

    test::PulseServer server;
    test::ScratchDir dir{"varnox_panorama"};
    std::unique_ptr<WindowRig> rig = WindowRig::Started();
    std::unique_ptr<ListenWindow> listen;
    PanoramaWindow* panorama = nullptr;
};

TEST_F(PanoramaTest, ASweepOf49mFindsTheListsStationsAndSendsEachStepsTuningAlone)
{
    // The meter on the strongest, as a listener reads it there.
    ASSERT_TRUE(WaitUntil([&] { return rig->session.Readings() && rig->session.Readings()->signalDbm > -60; }));
    QTest::qWait(300);
    const float meterDbm = rig->session.Readings()->signalDbm;
    rig->ClearRecords();

    Sweep("49 m");
    EXPECT_TRUE(WaitUntil([&] { return listen->StatusLabel->text().contains("panorama is sweeping"); }))
        << "the Listen window says listening is paused";
    EXPECT_TRUE(listen->Engine().Status().audioHeld);
    ASSERT_TRUE(WaitUntil([&] { return !panorama->Sweep().Running(); }));
    EXPECT_TRUE(panorama->StatusLabel->text().startsWith("Swept 49 m broadcast band, 5900 to 6200 kHz in 2 steps")) << panorama->StatusLabel->text().toStdString();

    // Each step's tuning, in the order of the plan, then back to the start's count.
    std::vector<std::string> expected;
    for (const SweepStep& step : PlanSweep(5.9e6, 6.2e6, SweepUsableHalfHz(192000), {StartBand, StartTuningCount, 15}))
        expected.push_back(TuningText(step.plan.count, step.plan.row));
    ASSERT_EQ(expected.size(), 2u);
    expected.push_back(TuningText(StartTuningCount, StartBand));
    EXPECT_EQ(rig->DecodedWrites(), expected);
    EXPECT_EQ(rig->session.DialHz(), 6075000);
    EXPECT_TRUE(WaitUntil([&] { return !listen->Engine().Status().audioHeld; }));

    // The list's stations in 49 m and nothing else: without the correction (off, as it
    // starts) the simulated receiver shows each station's mirror image 20 dB down, and
    // none is taken for a station. Of two stations at each other's mirror about a step's
    // oscillator the weaker may be lost under the other's image, as it is to the ear;
    // every other is heard on its channel.
    QStringList heard;
    QString strongest;
    for (const QString& row : Rows(*panorama->HeardList)) {
        if (row.contains("not heard"))
            continue;
        heard << row.section(',', 0, 0);
        if (row.startsWith("6075 kHz"))
            strongest = row;
    }
    const auto steps = PlanSweep(5.9e6, 6.2e6, SweepUsableHalfHz(192000), {StartBand, StartTuningCount, 15});
    const auto stepOf = [&](double hz) { return hz < (steps[0].loHz + steps[1].loHz) / 2 ? steps[0] : steps[1]; };
    std::map<double, float> listed;
    for (const Station& s : BuiltInBand().stations)
        if (s.hz >= 5.9e6 && s.hz <= 6.2e6)
            listed[s.hz] = s.dbfs;
    for (const QString& channel : heard)
        EXPECT_TRUE(listed.contains(channel.section(' ', 0, 0).toDouble() * 1000)) << channel.toStdString() << " is no station";
    for (const auto& [hz, dbfs] : listed) {
        const auto partner = listed.find(2 * stepOf(hz).loHz - hz);
        if (partner == listed.end() || partner->second < dbfs) {
            EXPECT_TRUE(heard.contains(QString::number(hz / 1000) + " kHz")) << hz;
        }
    }
    EXPECT_TRUE(Rows(*panorama->HeardList).first().startsWith("6075 kHz")) << "strongest first";
    EXPECT_TRUE(strongest.endsWith(", Kappa Relay Eins, G, Eu")) << strongest.toStdString();
    EXPECT_EQ(Rows(*panorama->HeardList).last(), "6100 kHz, not heard: Radio Cento, I, Eu");
    // Its level as the meter read it there (S9 is -73 dBm, each unit 6 dB, then dB over S9).
    const int over = strongest.section(',', 1, 1).section('+', 1).toInt();
    EXPECT_NEAR(-73 + over, meterDbm, 2.5) << strongest.toStdString();

    // By frequency; Enter tunes to the row.
    panorama->OrderBox->setCurrentIndex(1);
    emit panorama->OrderBox->activated(1);
    EXPECT_TRUE(Rows(*panorama->HeardList).first().startsWith("5975 kHz"));
    panorama->HeardList->setCurrentRow(1);
    QTest::keyClick(panorama->HeardList, Qt::Key_Return);
    EXPECT_EQ(rig->session.DialHz(), 5995000);
}

TEST_F(PanoramaTest, EscapeStopsASweepAndListeningResumesAtItsDialToTheHz)
{
    rig->session.Gate().Run([&] { rig->session.TuneToHz(6075300); });
    ASSERT_EQ(rig->session.DialHz(), 6075300);
    const int preselector = rig->session.Rx().Preselector();
    Sweep("Whole range");
    ASSERT_TRUE(WaitUntil([&] { return panorama->Sweep().StepsDone() >= 3; }));
    QTest::keyClick(panorama->View, Qt::Key_Escape);
    EXPECT_FALSE(panorama->Sweep().Running());
    EXPECT_EQ(rig->session.DialHz(), 6075300);
    EXPECT_EQ(rig->session.Rx().BandInForce(), StartBand);
    EXPECT_EQ(rig->session.Rx().Preselector(), preselector) << "the preselector as it was, though 2...10 MHz was pressed";
    EXPECT_TRUE(panorama->StatusLabel->text().startsWith("Sweep stopped; listening again at 6075.300 kHz"))
        << panorama->StatusLabel->text().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return listen->StatusLabel->text().startsWith("Listening at"); }));
    EXPECT_FALSE(listen->Engine().Status().audioHeld);
}

}  // namespace
}  // namespace varnox
