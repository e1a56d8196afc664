// The Stations window's scan over the real session on recording stand-ins, with an engine that
// stands in for listening: the squelch open where a carrier is at the dial. What a screen
// reader is told is each text the scan's notification comes into view with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <chrono>
#include <map>
#include <set>

#include "remote/RigSession.h"
#include "remote/SessionRigTarget.h"
#include "scan/ScanText.h"
#include "tests/support/ScratchDir.h"
#include "tests/window/WindowRig.h"
#include "window/Announcement.h"
#include "window/PanelButton.h"
#include "window/ScanPanel.h"
#include "window/ScheduleFileChooser.h"
#include "window/StationsWindow.h"

namespace varnox::test {
namespace {

using namespace std::chrono;

// Listening as the session sees it, with carriers (kHz, dBm) where the squelch opens.
class StandInEngine final : public ListenTarget {
public:
    explicit StandInEngine(const Session& session) : session_(session) {}
    void SetDialFromLocalOscillatorHz(int) override {}
    void ApplySettings(const ListenSettings&) override {}
    std::optional<ListenReadings> Readings() const override
    {
        ListenReadings readings;
        readings.squelchOpen = false;
        readings.signalDbm = -121;
        for (const auto& [kHz, dbm] : carriers)
            if (std::abs(kHz * 1000 - session_.DialHz()) < 1000) {
                readings.squelchOpen = true;
                readings.signalDbm = dbm;
            }
        return readings;
    }
    std::map<double, float> carriers;

private:
    const Session& session_;
};

// Every text the scan's message comes into view with: what a screen reader speaks of a
// notification (Announcement shows it anew for each text).
class Announcements final : public QObject {
public:
    explicit Announcements(QWidget* message) : message_(message) { message_->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == message_ && event->type() == QEvent::Show)
            heard.push_back(static_cast<QLabel*>(message_)->text());
        return false;
    }
    std::vector<QString> heard;

private:
    QWidget* message_;
};

class NoScheduleChooser final : public ScheduleFileChooser {
public:
    QString ChooseScheduleFile(QWidget*) override { return {}; }
};

const std::string Memories =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
    "7205;0000-2400;;;Far one;;;;;;;\n"
    "6065;0000-2400;;;Quiet one;;;;;;;\n"
    "6075;0000-2400;;;Kappa Relay Eins;;;;;;;\n"
    "6085;0000-2400;;;Evening net;;;;;;;\n";

// Monday 5 January 2026, 12:30 UTC: the schedule's one station on the air then is at 9420 kHz.
const std::string Schedule = "9420;1200-1300;;D;Radio Noon;;;\n"
                             "9535;0600-0700;;D;Radio Morning;;;\n";

struct ScanRig {
    ScanRig()
    {
        dir.File("data/VarnoxSDR/memories.csv", Memories);
        dir.File("data/VarnoxSDR/schedules/sked-test.csv", Schedule);
        stations = std::make_unique<StationsWindow>(
            main->session, main->form, chooser,
            [] { return sys_days(2026y / January / 5) + hours(12) + minutes(30); },
            StationsPlaces::Under(QString::fromStdString(dir.Path().string())));
        panel = stations->findChild<ScanPanel*>(QStringLiteral("ScanPanel"));
        ScanTiming quick;
        quick.dwell = 20ms;
        quick.clearing = 100ms;
        panel->SetTiming(quick);
        main->session.Attach(engine);
        stations->OpenOrRaise();
        EXPECT_TRUE(QTest::qWaitForWindowActive(stations.get()));
        told = std::make_unique<Announcements>(panel->ScanMessage);
    }
    ~ScanRig() { main->session.Detach(engine); }
    void Listen(float squelch)
    {
        main->session.Gate().Run([&] {
            main->session.SetListening(true);
            main->session.ChangeSettings([squelch](ListenSettings& s) { s.squelch.level = squelch; });
        });
    }
    void Choose(int what, int hold, int seconds)
    {
        panel->ScanWhatBox->setCurrentIndex(what);
        panel->ScanHoldBox->setCurrentIndex(hold);
        panel->ScanSecondsBox->setValue(seconds);
    }
    // Waits until the scan has said that much; false if it does not within 10 s.
    bool HeardAtLeast(std::size_t count)
    {
        for (int waited = 0; waited < 10000 && told->heard.size() < count; waited += 10)
            QTest::qWait(10);
        return told->heard.size() >= count;
    }
    const std::vector<QString>& Heard() const { return told->heard; }
    std::vector<QString> FirstHeard(std::size_t n) const { return {Heard().begin(), Heard().begin() + static_cast<std::ptrdiff_t>(std::min(n, Heard().size()))}; }

    ScratchDir dir{"varnox_scan_panel"};
    std::unique_ptr<WindowRig> main = WindowRig::Started();
    NoScheduleChooser chooser;
    std::unique_ptr<StationsWindow> stations;
    ScanPanel* panel = nullptr;
    StandInEngine engine{main->session};
    std::unique_ptr<Announcements> told;
};

TEST(ScanPanel, ScansTheMemoriesStopsWhereASignalIsSaysEachStopAndEscapeStops)
{
    ScanRig rig;
    rig.engine.carriers = {{6075, -63}, {7205, -80}};
    rig.Listen(0.5f);
    rig.Choose(0, 1, 1);  // the memories; stay on a signal for 1 s
    // From the keyboard: the button, Enter.
    rig.panel->ScanButton->setFocus();
    QTest::keyClick(rig.panel->ScanButton, Qt::Key_Return);
    ASSERT_TRUE(rig.HeardAtLeast(3)) << rig.Heard().size();
    const std::vector<QString> said = {"Scanning 4 memories", "Stopped on 6075 kHz, Kappa Relay Eins, S9+10",
                                       "Stopped on 7205 kHz, Far one, S7"};
    EXPECT_EQ(rig.FirstHeard(3), said);
    EXPECT_EQ(rig.panel->ScanButton->accessibleName(), "Stop scan");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(rig.HeardAtLeast(4));
    EXPECT_EQ(rig.Heard().back(), "Scan stopped");
    const double dial = rig.main->session.DialHz();
    QTest::qWait(300);
    EXPECT_EQ(rig.main->session.DialHz(), dial) << "the receiver stays where the scan stopped";
    EXPECT_EQ(rig.panel->ScanButton->accessibleName(), "Scan");
    EXPECT_FALSE(rig.panel->SkipButton->isEnabled());
}

// A range's stops are named by the memory there, the stations on the air by the schedule;
// Skip (Alt+K) leaves a signal that is still there.
TEST(ScanPanel, ARangeAndTheStationsOnTheAirAreScannedAndSkipGoesOn)
{
    struct Case {
        int what;
        const char* from;
        const char* to;
        const char* step;
        std::vector<QString> said;
    };
    const Case cases[] = {
        {2, "6070", "6080", "5",
         {"Scanning 6070 to 6080 kHz in steps of 5 kHz", "Stopped on 6075 kHz, Kappa Relay Eins, S9+10",
          "Stopped on 6080 kHz, S9"}},
        {1, "", "", "", {"Scanning 1 station on the air", "Stopped on 9420 kHz, Radio Noon, S9+10",
                         "Stopped on 9420 kHz, Radio Noon, S9+10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said.front().toStdString());
        ScanRig rig;
        rig.engine.carriers = {{6075, -63}, {6080, -73}, {9420, -63}};
        rig.Listen(0.5f);
        rig.Choose(c.what, 0, 60);  // while the signal is there
        if (c.what == 2) {
            rig.panel->ScanFromEdit->setText(c.from);
            rig.panel->ScanToEdit->setText(c.to);
            rig.panel->ScanStepEdit->setText(c.step);
        }
        rig.panel->ScanClick();
        ASSERT_TRUE(rig.HeardAtLeast(2));
        QTest::keyClick(rig.stations.get(), Qt::Key_K, Qt::AltModifier);
        ASSERT_TRUE(rig.HeardAtLeast(3));
        EXPECT_EQ(rig.FirstHeard(3), c.said);
    }
}

// What keeps a scan from running is said, and a rig client's set ends one, as closing the
// window does; the scan's controls are named and reached by Tab after the window's own.
TEST(ScanPanel, SaysWhyItCannotScanARigSetEndsItAndEveryControlIsReached)
{
    ScanRig rig;
    rig.engine.carriers = {{6075, -63}};
    rig.Choose(0, 0, 2);
    rig.panel->ScanClick();
    rig.Listen(0);
    rig.panel->ScanClick();
    rig.Listen(0.5f);
    rig.panel->ScanClick();
    ASSERT_TRUE(rig.HeardAtLeast(4));
    SessionRigTarget target(rig.main->session);
    RigSession client(target);
    rig.main->session.Gate().Post([&] { client.Run("F 7050000"); });
    ASSERT_TRUE(rig.HeardAtLeast(5));
    EXPECT_EQ(rig.Heard(), (std::vector<QString>{QString::fromStdString(EndText(ScanEnd::NotListening)),
                                                 QString::fromStdString(EndText(ScanEnd::NoSquelch)),
                                                 "Scanning 4 memories", "Stopped on 6075 kHz, Kappa Relay Eins, S9+10",
                                                 "Scan stopped by remote control"}));
    QTest::qWait(200);
    EXPECT_EQ(rig.main->session.DialHz(), 7050000);
    EXPECT_FALSE(rig.panel->Scanning());

    // From the last of the window's own controls, Tab goes through the scan's.
    rig.stations->findChild<QWidget*>(QStringLiteral("StartAtLastBox"))->setFocus();
    std::set<QWidget*> reached;
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (QWidget* control : {static_cast<QWidget*>(rig.panel->ScanWhatBox), static_cast<QWidget*>(rig.panel->ScanHoldBox),
                             static_cast<QWidget*>(rig.panel->ScanSecondsBox), static_cast<QWidget*>(rig.panel->ScanButton)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(reached.count(control));
        EXPECT_FALSE(control->accessibleName().isEmpty());
    }
    EXPECT_EQ(rig.panel->ScanSecondsBox->accessibleName(), "Go on after the signal has gone for");

    // Closing the window ends a scan: nothing tunes on behind it.
    rig.panel->ScanClick();
    ASSERT_TRUE(rig.panel->Scanning());
    rig.stations->close();
    EXPECT_FALSE(rig.panel->Scanning());
}

}  // namespace
}  // namespace varnox::test
