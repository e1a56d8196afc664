// Recordings at their time, on a clock the test moves: a plan starts and stops when due,
// tuned through the session; whatever keeps one from being recorded is said, logged and
// dropped once; plans that overlap are refused; the Stations window plans the selected line
// and lists what is planned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>

#include "stations/RecordingFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/window/TestAlarm.h"
#include "tests/window/WindowRig.h"
#include "window/RecordingScheduler.h"
#include "window/ScheduleFileChooser.h"
#include "window/StationsMessages.h"
#include "window/StationsWindow.h"

namespace varnox::test {
namespace {

using namespace std::chrono;

// Monday 5 January 2026.
constexpr sys_days Monday = sys_days(2026y / January / 5);
// At(12, 31) is exactly 60 s after At(12, 30). Whole seconds on one fixed day let the expectations
// compare wake times with == and spell out dates in full.
sys_seconds At(int hour, int minute = 0) { return Monday + hours(hour) + minutes(minute); }

// Listening as the scheduler sees it: what it was asked, and news it is told to give.
class StandInRecorder final : public BroadcastRecorder {
public:
    // Keeps the order and the callback and starts nothing. A test decides when, or whether,
    // Started or Stopped follows by calling Tell, so it can look at the scheduler between being
    // asked to record and the recording being under way.
    void BeginRecording(const RecordingOrder& order, std::function<void(const RecordingNews&)> tell) override
    {
        begun.push_back(order);
        news = std::move(tell);
    }
    RecordingResult EndRecording() override
    {
        ++ended;
        // From here Tell must not be called until another BeginRecording: calling an empty
        // std::function throws std::bad_function_call.
        news = nullptr;
        return result;
    }
    // As listening tells it: an event of its own.
    void Tell(RecordingNews::Kind kind, const std::string& why = {})
    {
        // The news goes out first, then the event loop runs, so whatever was posted by then, the
        // tuning included, is done before Tell returns and the caller can check the dial straight
        // away.
        news({kind, why});
        QApplication::processEvents();
    }

    std::vector<RecordingOrder> begun;
    std::function<void(const RecordingNews&)> news;
    int ended = 0;
    // 48000 * 60 frames at 48000 per second make 60 s, which the messages give as "1 min 0 s". The
    // plan that ends early below spans 30 minutes and still reads 1 min 0 s, so the length said
    // comes from this result and not from the planned times.
    RecordingResult result{48000 * 60, 0, 48000};
};

// Everything one scheduler needs, in a scratch directory of its own. Making the rig starts no
// scheduler: a test first sets the clock, the folder, the listening error or the plans file, then
// calls Make.
struct SchedulerRig {
    explicit SchedulerRig(sys_seconds start = At(12, 30)) : alarm(start) {}
    // A recording under way ends with it, and says so to what is still here.
    ~SchedulerRig() { scheduler.reset(); }

    void Make()
    {
        // Hands over plansFile and folder, so changes to them belong before this call. The lambda
        // reads listeningError each time it is asked for a recorder, and a null recorder with the
        // error text filled in is how it says that listening cannot start.
        scheduler = std::make_unique<RecordingScheduler>(main->session, alarm, plansFile, folder, [this](QString* error) {
            if (!listeningError.isEmpty()) {
                *error = listeningError;
                // Both returns are cast to the base pointer because a lambda without a stated
                // return type must return the same type on every path.
                return static_cast<BroadcastRecorder*>(nullptr);
            }
            return static_cast<BroadcastRecorder*>(&recorder);
        });
        // Connected before Start, since Start itself can already report a missed plan or begin one
        // that is due; a later connection would lose those messages.
        QObject::connect(scheduler.get(), &RecordingScheduler::said, [this](const QString& text, bool trouble) {
            said << text;
            troubles += trouble ? 1 : 0;
        });
        scheduler->Start();
    }
    // Reads the file afresh at each call, so the expectations see what was really saved and not
    // the scheduler's own idea of it.
    std::vector<RecordingPlan> InFile() const { return ReadRecordingFile(plansFile.toStdString()).book.Plans(); }
    // The log lies in the recordings' folder itself, so when that folder cannot be made there is
    // no log to find the message in.
    std::string Log() const { return ScratchDir::Contents(folder.toStdString() + "/recordings.log"); }

    // Comes before plansFile and folder because members are initialised in the order of
    // declaration and both paths are built from it.
    ScratchDir dir{"varnox_recordings"};
    std::unique_ptr<WindowRig> main = WindowRig::Started();
    TestAlarm alarm;
    QString plansFile = QString::fromStdString((dir.Path() / "data/VarnoxSDR/recordings.csv").string());
    QString folder = QString::fromStdString((dir.Path() / "recordings").string());
    StandInRecorder recorder;
    QString listeningError;
    // Declared ahead of said and troubles, which would therefore be destroyed before it if the
    // order of members alone decided. The signal handler writes to both, hence the reset in the
    // destructor.
    std::unique_ptr<RecordingScheduler> scheduler;
    QStringList said;
    int troubles = 0;
};

// Mode and format keep the defaults of RecordingPlan; a test that cares about them sets them on
// the returned plan.
RecordingPlan Plan(sys_seconds start, sys_seconds end, double kHz = 9410, const std::string& station = "BBC")
{
    RecordingPlan plan;
    plan.start = start;
    plan.end = end;
    plan.kHz = kHz;
    plan.station = station;
    return plan;
}

TEST(RecordingScheduler, APlanAMinuteAheadStartsAndStopsOnTime)
{
    SchedulerRig rig;
    rig.Make();
    EXPECT_FALSE(rig.alarm.wake) << "nothing planned, nothing to wake for";
    RecordingPlan plan = Plan(At(12, 31), At(12, 32));
    plan.mode = Mode::Usb;
    plan.format = RecordingFormat::OggVorbis;
    ASSERT_TRUE(rig.scheduler->Plan(plan));
    EXPECT_EQ(rig.said.back(), "Planned: BBC, 9410 kHz, 2026-01-05 12:31 to 12:32 UTC");
    EXPECT_EQ(rig.InFile(), std::vector<RecordingPlan>{plan});
    EXPECT_EQ(rig.alarm.wake, At(12, 31)) << "the timer wakes at the start, not before";
    EXPECT_TRUE(rig.recorder.begun.empty());

    // The first ring is the start. The recorder now has its order, but "Recording ..." is not
    // expected until Started arrives.
    rig.alarm.Ring();
    ASSERT_EQ(rig.recorder.begun.size(), 1u);
    // A reference into the vector: it holds as long as no second BeginRecording makes the vector
    // grow, and this test has one recording.
    const RecordingOrder& order = rig.recorder.begun[0];
    // The name is made from the planned start (12:31 becomes 1231Z), the frequency and the
    // station, and its ending follows the plan's format, here Ogg Vorbis.
    EXPECT_EQ(order.path, rig.folder.toStdString() + "/VarnoxSDR-20260105-1231Z-9410kHz-BBC.ogg");
    EXPECT_EQ(order.format, RecordingFormat::OggVorbis);
    EXPECT_EQ(order.tags.title, "BBC, 9410 kHz, 2026-01-05 12:31 UTC");
    EXPECT_EQ(rig.alarm.wake, At(12, 32)) << "and wakes again at the end";
    rig.recorder.Tell(RecordingNews::Kind::Started);
    EXPECT_EQ(rig.main->session.DialHz(), 9410000) << "tuned through the session's gate";
    EXPECT_EQ(rig.main->session.Settings().mode, Mode::Usb);
    EXPECT_EQ(rig.said.back().toStdString(), "Recording BBC, 9410 kHz, 2026-01-05 12:31 to 12:32 UTC into " + order.path);
    EXPECT_EQ(rig.scheduler->Recording(), plan);

    // The second ring is the end. The log line checked below is stamped 12:32:00Z, the planned
    // end.
    rig.alarm.Ring();
    EXPECT_EQ(rig.recorder.ended, 1);
    EXPECT_EQ(rig.said.back().toStdString(),
              "Recorded BBC, 9410 kHz, 2026-01-05 12:31 to 12:32 UTC into " + order.path + " (1 min 0 s)");
    EXPECT_EQ(rig.troubles, 0);
    EXPECT_TRUE(rig.InFile().empty()) << "done with";
    EXPECT_FALSE(rig.alarm.wake);
    EXPECT_NE(rig.Log().find("2026-01-05T12:32:00Z Recorded BBC"), std::string::npos) << rig.Log();
}

TEST(RecordingScheduler, WhatIsNotRecordedIsSaidLoggedAndDroppedOnce)
{
    const std::string what = "BBC, 9410 kHz, 2026-01-05 12:30 to 13:00 UTC";
    // Known only once the rig is made: the recording's file, the recordings' folder.
    const std::string File = "FILE";
    const std::string Folder = "FOLDER";
    // Each case is a plan from 12:30 to 13:00 that goes wrong in its own way. In the first the
    // clock stands at 13:01, a minute past the end. In "listening never starts" no news is told,
    // so the ring that follows is the one for the end. With a receiver kept at 6070 kHz, the
    // planned 9410 kHz is 3340 kHz away and cannot share its passband.
    const struct {
        const char* name;
        std::function<void(SchedulerRig&)> before;  // before the scheduler starts
        std::function<void(SchedulerRig&)> after;   // once it has started the plan at 12:30
        std::string said;
        // False for the case without a folder, as the log would have to lie in that very folder.
        bool logged = true;
    } cases[] = {
        {"over while the program was not running",
         [](SchedulerRig& rig) { rig.alarm.now = At(13, 1); }, {},
         "Missed: " + what + ". It was over before it could be recorded: VarnoxSDR was not running at its time"},
        {"no listening module",
         [](SchedulerRig& rig) { rig.listeningError = "the listening module is not installed"; }, {},
         "Not recorded: " + what + ": listening cannot start: the listening module is not installed"},
        {"no folder for it",
         [](SchedulerRig& rig) {
             // A plain file takes the name "recordings", and the folder asked for is then moved
             // beneath it. No directory can be made under a file, so creating it fails whatever
             // rights the user running the test has.
             rig.dir.File("recordings", "a file where the folder should be");
             rig.folder += "/VarnoxSDR";
         }, {},
         "Not recorded: " + what + ": the folder FOLDER cannot be made", false},
        {"listening fails to start",
         {}, [](SchedulerRig& rig) { rig.recorder.Tell(RecordingNews::Kind::Stopped, "listening stopped: no sound server"); },
         "Not recorded: " + what + ": listening stopped: no sound server"},
        {"listening never starts",
         {}, [](SchedulerRig& rig) { rig.alarm.Ring(); },
         "Not recorded: " + what + ": listening had not started by its end"},
        {"the receivers beside the first keep the local oscillator",
         [](SchedulerRig& rig) { ASSERT_TRUE(rig.main->session.Side().Add(6070000)); },
         [](SchedulerRig&) { QApplication::processEvents(); },  // the tuning, posted
         "Not recorded: " + what + ": its frequency is outside the passband the receivers in the Listen window "
         "share (remove receivers 2 to 4 there)"},
        {"the disk fills",
         {}, [](SchedulerRig& rig) {
             // Started has to come first: Stopped after it reads "stopped early" and names the
             // file, while Stopped without it, as in "listening fails to start", reads "Not
             // recorded".
             rig.recorder.Tell(RecordingNews::Kind::Started);
             rig.recorder.Tell(RecordingNews::Kind::Stopped, "writing the recording failed: No space left on device");
         },
         "The recording of " + what + " stopped early: writing the recording failed: No space left on device. "
         "FILE holds what came before (1 min 0 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no plan, message or log line left by one can satisfy the
        // next.
        SchedulerRig rig;
        // In the file before the start, as a plan made in an earlier run.
        const RecordingPlan plan = Plan(At(12, 30), At(13));
        std::filesystem::create_directories(rig.dir.Path() / "data/VarnoxSDR");
        // Written straight to the file because the scheduler's own Plan refuses what is already
        // over, which the first case needs. The clock of the other cases stands at 12:30, the
        // plan's start, so Make finds it due at once.
        ASSERT_EQ(ChangeRecordingFile(rig.plansFile.toStdString(), [&](RecordingBook& book) {
                      book.Add(plan);
                      return std::string();
                  }).error, "");
        // Several cases leave before or after empty, and calling an empty std::function would
        // throw.
        if (c.before)
            c.before(rig);
        rig.Make();
        if (c.after)
            c.after(rig);
        std::string expected = c.said;
        // Replaces one occurrence, which is enough as no text holds the word twice. The path is
        // looked up only for a text that has it; at(0) throws if the recorder was never asked,
        // where [0] would be undefined.
        if (const auto at = expected.find(File); at != std::string::npos)
            expected.replace(at, File.size(), rig.recorder.begun.at(0).path);
        if (const auto at = expected.find(Folder); at != std::string::npos)
            expected.replace(at, Folder.size(), rig.folder.toStdString());
        EXPECT_TRUE(rig.said.contains(QString::fromStdString(expected))) << rig.said.join('\n').toStdString();
        EXPECT_GE(rig.troubles, 1) << "trouble: the Stations window opens for it";
        EXPECT_TRUE(rig.InFile().empty()) << "dropped from the plans";
        // Checks both ways: the text must be in the log when logged is true and must be absent
        // when it is false.
        EXPECT_EQ(rig.Log().find(expected) != std::string::npos, c.logged) << rig.Log();
        const QStringList before = rig.said;
        // Starting again goes over the plans once more; a plan that had been reported but not
        // dropped would be said a second time.
        rig.scheduler->Start();
        EXPECT_EQ(rig.said, before) << "said once";
    }
}

TEST(RecordingScheduler, OneReceiverOneRecordingAtATime)
{
    // The cases share this rig and build on each other, so their order matters: the plan from
    // 13:00 to 14:00 is what the second overlaps at 13:30 and the third merely touches at 14:00.
    // An end equal to the next start is no overlap. The clock stays at 12:30, which makes 11:00 to
    // 12:00 already over.
    SchedulerRig rig;
    rig.Make();
    const struct {
        RecordingPlan plan;
        std::string said;
    } cases[] = {
        {Plan(At(13), At(14)), "Planned: BBC, 9410 kHz, 2026-01-05 13:00 to 14:00 UTC"},
        {Plan(At(13, 30), At(15), 6075, "DW"),
         "Not planned: DW, 6075 kHz, 2026-01-05 13:30 to 15:00 UTC: it overlaps BBC, 9410 kHz, 2026-01-05 13:00 to "
         "14:00 UTC; the receiver records one at a time"},
        {Plan(At(14), At(15), 6075, "DW"), "Planned: DW, 6075 kHz, 2026-01-05 14:00 to 15:00 UTC"},  // as it ends
        {Plan(At(11), At(12), 6075, "DW"), "Not planned: DW, 6075 kHz, 2026-01-05 11:00 to 12:00 UTC: it is over already"},
        {Plan(At(16), At(15), 6075, "DW"), "Not planned: DW, 6075 kHz, 2026-01-05 16:00 to 15:00 UTC: it ends before it begins"},
        {Plan(At(16), At(17), 31000, "DW"),
         "Not planned: DW, 31000 kHz, 2026-01-05 16:00 to 17:00 UTC: the frequency is outside the receiver's range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        rig.scheduler->Plan(c.plan);
        EXPECT_EQ(rig.said.back().toStdString(), c.said);
    }
    // The refused plans have left nothing in the file.
    EXPECT_EQ(rig.InFile(), (std::vector<RecordingPlan>{cases[0].plan, cases[2].plan}));
    // The earliest start is the one to wake for, though a plan for 14:00 was added after it.
    EXPECT_EQ(rig.alarm.wake, At(13));
}

// The window over the scheduler: Record plans the selected line at the times shown (a
// schedule's entry fills in its next broadcast), the list shows what is planned cell by cell
// for a screen reader, and Delete cancels.
TEST(RecordingScheduler, TheStationsWindowPlansTheSelectedLineAndListsIt)
{
    SchedulerRig rig;
    // Written before the window is made, which lists both lines without being told to load them.
    // At 12:30 on the Monday the first is off the air until 23:00 and the second is on the air
    // until 13:00.
    rig.dir.File("data/VarnoxSDR/schedules/sked.csv",
                 "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n"
                 "6075;2300-0100;Mo;D;Deutsche Welle;E;Eu;;1;;\n"
                 "6080;1200-1300;;D;Utility;;;USB;1;;\n");
    rig.Make();
    class NoChooser final : public ScheduleFileChooser {
        QString ChooseScheduleFile(QWidget*) override { return {}; }
    } chooser;
    // Declared after the rig and the chooser, so it is destroyed before the scheduler and the
    // session it points to.
    StationsWindow window(rig.main->session, rig.main->form, chooser, [&] { return rig.alarm.Now(); },
                          StationsPlaces::Under(QString::fromStdString(rig.dir.Path().string())), nullptr,
                          rig.scheduler.get());
    // Both lines have to be in the list, including the one that is off the air at 12:30.
    window.findChild<QCheckBox*>("AllTimesBox")->setChecked(true);
    auto* list = window.findChild<QTreeWidget*>("StationList");
    auto* from = window.findChild<QDateTimeEdit*>("RecordFromEdit");
    auto* to = window.findChild<QDateTimeEdit*>("RecordToEdit");
    auto* record = window.findChild<QPushButton*>("RecordButton");
    auto* planned = window.findChild<QTreeWidget*>("PlannedList");
    // Asserted, not expected: findChild returns null when no child has that name and type, and
    // every pointer here is used below.
    ASSERT_TRUE(list && from && to && record && planned);
    EXPECT_EQ(record->accessibleName(), "Record the selected station at its time");
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // Tonight's broadcast, across midnight UTC, as Ogg Vorbis.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(from->dateTime().toString("yyyy-MM-dd HH:mm"), "2026-01-05 23:00");
    EXPECT_EQ(to->dateTime().toString("yyyy-MM-dd HH:mm"), "2026-01-06 01:00");
    window.findChild<QComboBox*>("RecordFormatBox")->setCurrentText("Audio, Ogg Vorbis");
    record->setFocus();
    // Return on the focused button is the keyboard's way to plan; the second plan below goes
    // through a click instead.
    QTest::keyClick(record, Qt::Key_Return);
    const QString said = window.findChild<StationsMessages*>("StationsMessages")->All().front();
    EXPECT_EQ(said, "Planned: Deutsche Welle, 6075 kHz, 2026-01-05 23:00 to 2026-01-06 01:00 UTC");
    // The other, on now, shortened by hand; its Remarks name its mode.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(from->dateTime().toString("HH:mm"), "12:00");
    // 900 s off the broadcast's end at 13:00 leaves 12:45, still ahead of the clock, so the plan
    // is not over. Its start at 12:00 has passed, which makes it due as soon as it is planned.
    to->setDateTime(to->dateTime().addSecs(-900));
    record->click();
    ASSERT_EQ(rig.recorder.begun.size(), 1u) << "on the air now: due at once; " << rig.said.join(QChar(10)).toStdString();
    QApplication::processEvents();  // the tuning, an action of its own
    EXPECT_EQ(rig.main->session.Settings().mode, Mode::Usb);

    // The rows stand in the order of planning, not of time: 23:00 is row 0 and the one from 12:00
    // is row 1. The deletions below rely on that.
    ASSERT_EQ(planned->topLevelItemCount(), 2);
    QTreeWidgetItem* row = planned->topLevelItem(0);
    const QStringList cells = {row->text(0), row->text(1), row->text(2), row->text(3), row->text(4), row->text(5),
                               row->text(6)};
    // AM comes from a schedule line whose Remarks are empty.
    EXPECT_EQ(cells.join('|'), "2026-01-05 23:00|2026-01-06 01:00|6075|AM|Deutsche Welle|Audio, Ogg Vorbis|Planned");
    // The visible cell is bare; the text for a screen reader adds the column's heading or the
    // unit, so that a cell makes sense when read alone.
    EXPECT_EQ(row->data(0, Qt::AccessibleTextRole).toString(), "From (UTC): 2026-01-05 23:00");
    EXPECT_EQ(row->data(2, Qt::AccessibleTextRole).toString(), "6075 kHz");
    EXPECT_EQ(planned->topLevelItem(1)->text(6), "Recording");
    EXPECT_EQ(planned->accessibleName(), "Planned recordings, 2");

    // Every control of it named and reached with Tab, after the rest of the window.
    window.OpenOrRaise();
    // Without an active window QApplication::focusWidget() is null, and the key clicks below would
    // have no widget to go to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The scan's controls come between; the panel's are reached in their own order.
    window.findChild<QWidget*>("StartAtLastBox")->setFocus();
    const QWidget* panel = window.findChild<QWidget*>("RecordFromEdit")->parentWidget();
    QStringList reached;
    // At most 30 Tabs, so a control that cannot be reached fails the test instead of looping for
    // ever. A QDateTimeEdit moves through its sections on Tab before it lets the focus go, which
    // is why a name already reached is not added again.
    for (int i = 0; i < 30 && reached.size() < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus->parentWidget() == panel && !reached.contains(focus->objectName())) {
            reached << focus->objectName();
            EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->objectName().toStdString();
        }
    }
    EXPECT_EQ(reached.join(' '), "RecordFromEdit RecordToEdit RecordFormatBox RecordButton PlannedList CancelRecordingButton");

    // Delete on the one under way stops it; on the other cancels it.
    planned->setFocus();
    // The last row goes first, so the other keeps index 0. This row is being recorded, and
    // deleting it must reach EndRecording.
    planned->setCurrentItem(planned->topLevelItem(1));
    QTest::keyClick(planned, Qt::Key_Delete);
    EXPECT_EQ(rig.recorder.ended, 1);
    planned->setCurrentItem(planned->topLevelItem(0));
    QTest::keyClick(planned, Qt::Key_Delete);
    EXPECT_EQ(planned->topLevelItemCount(), 0);
    EXPECT_EQ(window.findChild<StationsMessages*>("StationsMessages")->All().front(),
              "Cancelled: Deutsche Welle, 6075 kHz, 2026-01-05 23:00 to 2026-01-06 01:00 UTC");
    EXPECT_TRUE(rig.InFile().empty());
}

// The real alarm's timer counts elapsed time, which a sleeping computer or a clock set does
// not follow: it rings when the UTC clock says, however long it has waited.
TEST(QtUtcAlarm, RingsWhenTheUtcClockSaysNotWhenTheTimeIsWaited)
{
    // The alarm reads this variable through the lambda, so assigning to it sets the UTC clock
    // while real time runs on by itself.
    sys_seconds clock = At(12, 30);
    QtUtcAlarm alarm([&] { return clock; });
    int rung = 0;
    alarm.WakeAt(At(12, 30) + seconds(1), [&] { ++rung; });
    // Longer than the one second to the wake time, so an alarm that merely counted elapsed time
    // would have rung by now.
    QTest::qWait(1500);
    EXPECT_EQ(rung, 0) << "a second has gone by, but not on the UTC clock";
    clock = At(12, 31);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rung == 1; }, 3000)) << "looked at again within the second";
    // No event loop runs between this call and the check, so the callback has to be called from
    // within WakeAt itself.
    alarm.WakeAt(At(12, 0), [&] { ++rung; });
    EXPECT_EQ(rung, 2) << "a time gone by rings at once";
    alarm.WakeAt(At(12, 31) + seconds(1), [&] { ++rung; });
    alarm.Cancel();
    clock = At(13, 0);
    // The clock is now well past 12:31:01, and 1200 ms is longer than the second within which a
    // waiting alarm looks again, so one that had not been cancelled would ring here.
    QTest::qWait(1200);
    EXPECT_EQ(rung, 2) << "cancelled";
}

}  // namespace
}  // namespace varnox::test
