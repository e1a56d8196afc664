// The Stations window over the real main window: typed frequencies and list entries tune as
// the band buttons and the tuning bar do; the list follows the tuning and the UTC clock.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <QTimer>

#include "stations/MemoryBook.h"
#include "tests/support/ScratchDir.h"
#include "tests/window/WindowRig.h"
#include "tuning/BandPlan.h"
#include "window/ScheduleFileChooser.h"
#include "window/StationsMessages.h"
#include "window/StationsWindow.h"

namespace varnox::test {
namespace {

using namespace std::chrono;

// Stands in for the file dialog: a test sets path before it clicks the open button, and the parent
// widget passed in is ignored.
class FixedScheduleChooser final : public ScheduleFileChooser {
public:
    QString ChooseScheduleFile(QWidget*) override { return path; }
    QString path;
};

// Sets the default QLocale for one scope. Declare it before the rig, so the window is built under
// that locale and is gone again before the old one returns.
class LocaleScope {
public:
    // QLocale() yields the default in force, and the member is initialised before the body
    // replaces it.
    explicit LocaleScope(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

const std::string Header =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n";

// Monday 5 January 2026, 12:30 UTC.
sys_seconds Noon() { return sys_days(2026y / January / 5) + hours(12) + minutes(30); }

// The main window started up, and a Stations window over it with its own folders.
struct StationsRig {
    explicit StationsRig(const std::string& schedule = Header)
    {
        dir.File("data/VarnoxSDR/schedules/sked-test.csv", schedule);
        Open();
    }
    void Open()
    {
        stations = std::make_unique<StationsWindow>(
            main->session, main->form, chooser, [this] { return now; }, StationsPlaces::Under(QString::fromStdString(dir.Path().string())));
    }
    template <typename T>
    T* Get(const char* name)
    {
        T* widget = stations->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return widget;
    }
    QLineEdit* Field() { return Get<QLineEdit>("FrequencyEdit"); }
    QTreeWidget* List() { return Get<QTreeWidget>("StationList"); }
    QString Message() { return Get<QLabel>("FrequencyMessage")->text(); }
    void Type(const QString& text)
    {
        Field()->setFocus();
        Field()->selectAll();
        QTest::keyClicks(Field(), text);
        QTest::keyClick(Field(), Qt::Key_Return);
    }
    // Column texts of the list, "kHz Station From" a row.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            rows.push_back((item->text(0) + " " + item->text(3) + " " + item->text(8)).toStdString());
        }
        return rows;
    }

    // Members are destroyed in reverse order: the window goes first, then the clock, the chooser
    // and the main window it refers to, and the folder last.
    ScratchDir dir{"varnox_stations_window"};
    std::unique_ptr<WindowRig> main = WindowRig::Started();
    FixedScheduleChooser chooser;
    sys_seconds now = Noon();
    std::unique_ptr<StationsWindow> stations;
};

// What a user's band click and drag to the planned count send, on a window of its own.
std::vector<std::string> ClickAndDragWrites(double hz)
{
    auto rig = WindowRig::Started();
    const auto plan = PlanFrequency(hz, rig->form.Rx().BandInForce(), rig->form.Rx().OffsetKhz());
    // No stream decodes to this text, so a frequency that cannot be planned fails the comparison
    // instead of matching an empty list.
    if (!plan)
        return {"no plan"};
    // The button is clicked on a change of band alone; setting the bar to the count it already has
    // sends nothing. So 6075 kHz, count 1212, yields an empty list.
    if (plan->row != rig->form.Rx().BandInForce())
        rig->Button(BandTable[plan->row].Button)->click();
    rig->Bar("ScrollBar1")->setValue(plan->count);
    return rig->DecodedWrites();
}

TEST(StationsWindow, EnterTunesExactlyAsTheBandClickAndTheDrag)
{
    struct Case {
        const char* typed;
        QLocale locale;
        double hz;
        const char* said;  // the frequency tuned, and the one typed where they differ
    };
    // The texts follow from count and offset. 12120 kHz gives (12120 - 15) / 10 = 1210.5, rounded
    // up to 1211, so 12125 kHz. 130 kHz would need 230 half-kilohertz counts, is held at the
    // lowest, 260, and so becomes 145 kHz. In the German locale a comma and a point both serve as
    // decimal sign, and the answer is written with a comma.
    const Case cases[] = {
        {"7050", QLocale::c(), 7050e3, "Tuned to 7050 kHz"},    // same band: the drag alone
        {"12120", QLocale::c(), 12120e3, "Tuned to 12125 kHz, the nearest to 12120 kHz"},  // 4...20 MHz
        {"9410.0", QLocale::c(), 9410e3, "Tuned to 9410 kHz"},
        {"7050,5", QLocale(QLocale::German), 7050.5e3, "Tuned to 7050 kHz, the nearest to 7050,5 kHz"},
        {"7050.5", QLocale(QLocale::German), 7050.5e3, "Tuned to 7050 kHz, the nearest to 7050,5 kHz"},
        {" 250 ", QLocale::c(), 250e3, "Tuned to 250 kHz"},      // 0.13...0,8 MHz
        {"29000", QLocale::c(), 29000e3, "Tuned to 28990 kHz, the nearest to 29000 kHz"},  // 10...30 MHz
        {"130", QLocale::c(), 130e3, "Tuned to 145 kHz, the nearest to 130 kHz"},  // the band's lowest count
        {"30000", QLocale::c(), 30000e3, "Tuned to 29990 kHz, the nearest to 30000 kHz"},
        {"6075", QLocale::c(), 6075e3, "Tuned to 6075 kHz"},     // where it is already: nothing sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const LocaleScope locale(c.locale);
        StationsRig rig;
        rig.Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(rig.main->DecodedWrites(), ClickAndDragWrites(c.hz));
        EXPECT_EQ(rig.Message().toStdString(), c.said);
        EXPECT_EQ(rig.Field()->selectedText(), rig.Field()->text()) << "selected, to be typed over";
        EXPECT_FALSE(rig.Field()->text().isEmpty());
        EXPECT_TRUE(rig.main->reporter.reports.empty());
    }
    // The loop compares two streams and would accept a needless one on both sides; this states
    // outright that nothing is sent.
    StationsRig rig;
    rig.Type("6075");
    EXPECT_TRUE(rig.main->DecodedWrites().empty());
}

// While receivers beside the first share its local oscillator, a frequency that would move
// it is held: said so, instead of "Tuned to", and nothing sent.
TEST(StationsWindow, AFrequencyTheReceiversBesideTheFirstHoldIsSaidAndNotTuned)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    ASSERT_TRUE(rig.main->session.Side().Add(6070000));
    rig.main->ClearRecords();
    rig.Type("9410");
    EXPECT_TRUE(rig.main->driver.Writes().empty());
    EXPECT_EQ(rig.Message(), "Not tuned to 9410 kHz: it is outside the passband the receivers in the Listen window "
                             "share. Remove receivers 2 to 4 there to tune to it; still at 6075 kHz");
    EXPECT_EQ(rig.main->Text("Freq"), "6075 kHz");
    rig.main->session.Side().Remove(2);
    rig.Type("9410");
    EXPECT_EQ(rig.Message(), "Tuned to 9410 kHz");
}

TEST(StationsWindow, WhatIsNoFrequencyInRangeSendsNothingAndSaysWhy)
{
    struct Case {
        const char* typed;
        const char* message;
    };
    // Two kinds of refusal: text that is no plain decimal number in the locale, with exponents, a
    // minus sign and grouping refused as well, and numbers outside the receiver's range. The long
    // row of nines exceeds a 64-bit integer yet still counts as a number, so it belongs to the
    // second kind.
    const Case cases[] = {
        {"", "Not a frequency in kHz"},
        {"abc", "Not a frequency in kHz"},
        {"7050,5", "Not a frequency in kHz"},  // a comma where the locale writes a point
        {"7.050.5", "Not a frequency in kHz"},
        {"7 050", "Not a frequency in kHz"},
        {"-7050", "Not a frequency in kHz"},
        {"1e4", "Not a frequency in kHz"},
        {"nan", "Not a frequency in kHz"},
        {"inf", "Not a frequency in kHz"},
        {"50", "Out of the receiver's range"},
        {"40000", "Out of the receiver's range"},
        {"99999999999999999999999", "Out of the receiver's range"},
    };
    const LocaleScope locale(QLocale::c());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        StationsRig rig;
        rig.Type(QString::fromLatin1(c.typed));
        EXPECT_TRUE(rig.main->driver.Writes().empty());
        EXPECT_EQ(rig.Message(), c.message);
        EXPECT_EQ(rig.main->Text("Freq"), "6075 kHz");
        // A good frequency afterwards says what was tuned instead.
        rig.Type("7050");
        EXPECT_EQ(rig.Message(), "Tuned to 7050 kHz");
    }
}

const std::string Schedule = Header +
                             "6075;0000-2400;;D;Deutsche Welle;G;Eu;;1;;\n"
                             "6080;1200-1300;;AUS;Noon Radio;E;Pac;;1;;\n"
                             "6080;0000-0100;;AUS;Night Radio;E;Pac;;1;;\n"
                             "6070;1200-1300;irr;CAN;Maybe Radio;E;NAm;;1;;\n"
                             "6085;0000-2400;;CHN;Radio Beyond;C;As;;1;;\n"
                             "6095;0000-2400;;CHN;Too Far;C;As;;1;;\n"
                             "9410;0000-2400;;G;BBC;E;Eu;;1;;\n"
                             "broken line\n"
                             "7350;2300-0100;Mo-Fr;E;R.Nacional de Espa\xF1" "a;S;Eu;n;1;;\n";

TEST(StationsWindow, ListsWhatIsOnTheAirNearTheReadoutAndFollowsTheTuningBar)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig(Schedule);
    // Nearest first, and at equal distance the lower frequency first: 6070 and 6080 are both 5 kHz
    // off. An entry marked irr is listed like the others.
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Deutsche Welle sked-test.csv",
                                                    "6070 Maybe Radio sked-test.csv",
                                                    "6080 Noon Radio sked-test.csv"}));
    EXPECT_EQ(rig.Get<QLabel>("ListCaption")->text(), "Within 5 kHz of 6075 kHz, on the air at 1230 UTC: 3 entries");
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "sked-test.csv: 1 line not read, at line 9");

    // One step of the tuning bar's arrow: 5 kHz up.
    rig.main->Bar("ScrollBar1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rig.main->Text("Freq"), "6080 kHz");
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6080 Noon Radio sked-test.csv",
                                                    "6075 Deutsche Welle sked-test.csv",
                                                    "6085 Radio Beyond sked-test.csv"}));

    rig.Get<QCheckBox>("AllTimesBox")->setChecked(true);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6080 Noon Radio sked-test.csv",
                                                    "6080 Night Radio sked-test.csv",
                                                    "6075 Deutsche Welle sked-test.csv",
                                                    "6085 Radio Beyond sked-test.csv"}));
    EXPECT_EQ(rig.List()->topLevelItem(1)->text(1), "0000-0100");
    rig.Get<QSpinBox>("WidthBox")->setValue(15);
    // 6065 to 6095 kHz, both ends counted: six entries, with Too Far exactly on the upper edge.
    EXPECT_EQ(rig.Rows().size(), 6u);

    rig.Get<QLineEdit>("SearchEdit")->setText("espa");
    // A search looks beyond the width: 7350 kHz is far outside 15 kHz and still found. It ignores
    // case, and the Latin-1 byte of the file arrives as ñ.
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"7350 R.Nacional de España sked-test.csv"}));
    EXPECT_EQ(rig.List()->topLevelItem(0)->text(2), "Mo-Fr");
}

// The clock runs only while someone can read the list: hidden, the window does nothing at
// all; shown again, it lists what is on the air by then.
TEST(StationsWindow, TheClockRunsOnlyWhileShownAndTheListCatchesUpOnShow)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig(Schedule);
    auto* clock = rig.stations->findChild<QTimer*>("ClockTimer");
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isActive()) << "never shown";
    rig.stations->OpenOrRaise();
    EXPECT_TRUE(clock->isActive());
    rig.stations->hide();
    EXPECT_FALSE(clock->isActive());

    // Noon Radio and Maybe Radio go off the air at 1300 while the window is hidden.
    ASSERT_EQ(rig.Rows().size(), 3u);
    rig.now = Noon() + minutes(45);
    rig.stations->show();
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Deutsche Welle sked-test.csv"}));
}

TEST(StationsWindow, DoubleClickOrEnterOnAnEntryTunesToIt)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig(Schedule);
    rig.stations->show();
    rig.Get<QLineEdit>("SearchEdit")->setText("BBC");
    ASSERT_EQ(rig.Rows(), (std::vector<std::string>{"9410 BBC sked-test.csv"}));
    QTreeWidget* list = rig.List();
    // Mouse events of an item view go to its viewport, and visualItemRect() gives viewport
    // coordinates.
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    // A double click as the mouse gives it: press, release, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(rig.main->DecodedWrites(), ClickAndDragWrites(9410e3));
    EXPECT_EQ(rig.main->Text("Freq"), "9410 kHz");

    rig.Get<QLineEdit>("SearchEdit")->setText("Welle");
    // Without this the writes of the double click would satisfy the last check.
    rig.main->ClearRecords();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(rig.main->Text("Freq"), "6075 kHz");
    EXPECT_FALSE(rig.main->DecodedWrites().empty());
}

TEST(StationsWindow, MemoriesAreAddedRenamedDeletedAndKeptInTheirFile)
{
    const LocaleScope locale(QLocale::c());
    auto rig = std::make_unique<StationsRig>(Schedule);
    // 6080 kHz is where Noon Radio transmits, so the memory and a schedule entry compete for the
    // first row; the memory wins.
    rig->Type("6080");
    rig->Get<QLineEdit>("MemoryNameEdit")->setText("Evening news");
    rig->Get<QPushButton>("AddMemoryButton")->click();
    EXPECT_EQ(rig->Rows().front(), "6080 Evening news My memory");
    const std::string file = rig->dir.Path() / "data/VarnoxSDR/memories.csv";
    // The new memory takes the tuned frequency and runs the whole day; apart from the name its
    // other fields stay empty.
    EXPECT_EQ(ScratchDir::Contents(file), Header + "6080;0000-2400;;;Evening news;;;;;;;\n");

    // A new window, as at the next start, reads it back.
    rig->Open();
    ASSERT_EQ(rig->Rows().front(), "6080 Evening news My memory");
    rig->List()->setCurrentItem(rig->List()->topLevelItem(0));
    rig->Get<QLineEdit>("MemoryNameEdit")->setText("News");
    rig->Get<QPushButton>("RenameMemoryButton")->click();
    EXPECT_EQ(rig->Rows().front(), "6080 News My memory");
    // Schedule entries are not the user's to rename.
    rig->List()->setCurrentItem(rig->List()->topLevelItem(1));
    rig->Get<QPushButton>("RenameMemoryButton")->click();
    EXPECT_EQ(rig->Rows()[1], "6080 Noon Radio sked-test.csv");
    rig->List()->setCurrentItem(rig->List()->topLevelItem(0));
    rig->Get<QPushButton>("DeleteMemoryButton")->click();
    EXPECT_EQ(rig->Rows().front(), "6080 Noon Radio sked-test.csv");
    EXPECT_EQ(ScratchDir::Contents(file), Header);
    EXPECT_TRUE(rig->main->reporter.reports.empty());
}

// While listening the dial may sit between whole kHz: a memory added then keeps it to the
// Hz, written with a dot in its file and shown with the locale's decimal point.
TEST(StationsWindow, AMemoryAddedWhileListeningKeepsTheDial)
{
    const LocaleScope locale(QLocale(QLocale::German));
    StationsRig rig;
    Session& session = rig.main->session;
    session.SetListening(true);
    ASSERT_TRUE(session.TuneToHz(6075300));
    ASSERT_EQ(rig.main->Text("Freq"), "6075 kHz");
    rig.Get<QLineEdit>("MemoryNameEdit")->setText("Between");
    rig.Get<QPushButton>("AddMemoryButton")->click();
    EXPECT_EQ(ScratchDir::Contents(rig.dir.Path() / "data/VarnoxSDR/memories.csv"),
              Header + "6075.3;0000-2400;;;Between;;;;;;;\n");
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text().toStdString(), "Memory Between added at 6075,3 kHz");
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075,3 Between My memory"}));
    EXPECT_EQ(rig.List()->topLevelItem(0)->data(0, Qt::AccessibleTextRole).toString(), "6075,3 kHz");
    rig.Open();
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075,3 Between My memory"}));
}

TEST(StationsWindow, OpenedSchedulesAreRememberedAndBadFilesSaidOnce)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    const QString extra = QString::fromStdString(rig.dir.File("elsewhere/extra.csv", Header + "6075;0000-2400;;D;Extra;;;\nx\ny\n"));
    rig.chooser.path = extra;
    rig.Get<QPushButton>("OpenScheduleButton")->click();
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Extra extra.csv"}));
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "extra.csv: 1 entries");
    EXPECT_EQ(rig.Get<StationsMessages>("StationsMessages")->All(),
              (QStringList{"extra.csv: 1 entries", "extra.csv: 2 lines not read, first at line 3"}));

    // A pipe picked in the dialog is refused, and the list stays.
    const std::string fifo = (rig.dir.Path() / "pipe.csv").string();
    // A plain open of a pipe for reading waits for a writer, and there is none here, so the file
    // type has to be found out without one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    rig.chooser.path = QString::fromStdString(fifo);
    rig.Get<QPushButton>("OpenScheduleButton")->click();
    EXPECT_TRUE(rig.Get<QLabel>("StationsStatus")->text().endsWith(
        QString::fromStdString("Cannot read " + fifo + ": not a regular file")));
    EXPECT_EQ(rig.Rows().size(), 1u);

    // Next start: the remembered file is read again; once it has gone, that is said.
    rig.Open();
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Extra extra.csv"}));
    std::filesystem::remove(extra.toStdString());
    rig.Open();
    // The rig's own schedule holds nothing but the header, so with the extra file gone the list is
    // empty.
    EXPECT_TRUE(rig.Rows().empty());
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "Cannot open " + extra + ": No such file or directory");
}

TEST(StationsWindow, RemembersItsSizeAndPlace)
{
    StationsRig rig;
    rig.stations->show();
    rig.stations->setGeometry(40, 50, 610, 330);
    const QRect placed = rig.stations->geometry();
    // Closing comes before Open(), because the old window is still alive while the new one reads
    // the settings.
    rig.stations->close();
    rig.Open();
    EXPECT_EQ(rig.stations->geometry(), placed);
}

TEST(StationsWindow, EveryControlIsNamedAndReachedByTab)
{
    StationsRig rig;
    rig.stations->OpenOrRaise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.stations.get()));
    EXPECT_EQ(QApplication::focusWidget(), rig.Field());

    std::set<QWidget*> reached;
    // Twenty Tabs, with second visits absorbed by the set. A window with more Tab stops than that
    // would need a longer loop, or its last ones would count as unreached.
    for (int i = 0; i < 20; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* control : rig.stations->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(control) != nullptr || control->objectName().isEmpty() ||
            control->parentWidget() != rig.stations.get())
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        // A control with a focus proxy passes its focus on, so focusWidget() never names it.
        EXPECT_TRUE(reached.count(control) == 1 || control->focusProxy() != nullptr);
    }
    // A label is read by its text, a message too: no fixed name stands in for it.
    for (QLabel* label : rig.stations->findChildren<QLabel*>())
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
                  label->accessibleName().isEmpty() ? label->text() : label->accessibleName())
            << label->objectName().toStdString();

    EXPECT_FALSE(rig.Get<QCheckBox>("StartAtLastBox")->isChecked());
    rig.Get<QCheckBox>("StartAtLastBox")->setChecked(true);
    EXPECT_TRUE(StationsWindow::StartAtLastFrequency(
        QString::fromStdString((rig.dir.Path() / "config/VarnoxSDR/VarnoxSDR.conf").string())));
}

// A memory file the window could not read is not written over by an Add: the reason is said,
// with the file as it was.
TEST(StationsWindow, AMemoryFileThatCannotBeReadIsNotWrittenOver)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    const std::string file = rig.dir.File("data/VarnoxSDR/memories.csv", Header + "6075;0000-2400;;;DW;;;;;;;\n");
    // truncate() lengthens the file with zero bytes to 33 MB, one more than the limit in the
    // message, without the test writing that much.
    ASSERT_EQ(::truncate(file.c_str(), 33 * 1024 * 1024), 0);
    // The rig opened its window before this file existed, so it is opened anew to meet it.
    rig.Open();
    const QString tooLarge = QString::fromStdString("Cannot read " + file + ": larger than 32 MB");
    EXPECT_TRUE(rig.Get<QLabel>("StationsStatus")->text().startsWith(tooLarge));
    rig.Get<QLineEdit>("MemoryNameEdit")->setText("One more");
    rig.Get<QPushButton>("AddMemoryButton")->click();
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "Memory not added: " + tooLarge);
    // An Add that wrote its list out would have left a file of a few bytes; the unchanged size
    // shows it did not.
    EXPECT_EQ(std::filesystem::file_size(file), 33u * 1024 * 1024);
}

// Two windows on one memory file, as two running programs: neither loses the other's
// memory, and each lists the file as it is after its own change.
TEST(StationsWindow, TwoInstancesKeepEachOthersMemories)
{
    const LocaleScope locale(QLocale::c());
    StationsRig a;
    auto b = std::make_unique<StationsWindow>(a.main->session, a.main->form, a.chooser, [&a] { return a.now; },
                                              StationsPlaces::Under(QString::fromStdString(a.dir.Path().string())));
    a.Get<QLineEdit>("MemoryNameEdit")->setText("From A");
    a.Get<QPushButton>("AddMemoryButton")->click();
    b->findChild<QLineEdit*>("MemoryNameEdit")->setText("From B");
    b->findChild<QPushButton*>("AddMemoryButton")->click();
    EXPECT_EQ(ScratchDir::Contents(a.dir.Path() / "data/VarnoxSDR/memories.csv"),
              Header + "6075;0000-2400;;;From A;;;;;;;\n6075;0000-2400;;;From B;;;;;;;\n");
    QTreeWidget* listB = b->findChild<QTreeWidget*>("StationList");
    ASSERT_EQ(listB->topLevelItemCount(), 2);
    EXPECT_EQ(listB->topLevelItem(0)->text(3), "From A");

    // A renames its memory after B deleted it: refused, and A's list shows the file.
    listB->setCurrentItem(listB->topLevelItem(0));
    b->findChild<QPushButton*>("DeleteMemoryButton")->click();
    a.List()->setCurrentItem(a.List()->topLevelItem(0));
    a.Get<QLineEdit>("MemoryNameEdit")->setText("Renamed");
    a.Get<QPushButton>("RenameMemoryButton")->click();
    EXPECT_TRUE(a.Get<QLabel>("StationsStatus")->text().startsWith("Memory not renamed: that memory was changed"));
    EXPECT_EQ(a.Rows(), (std::vector<std::string>{"6075 From B My memory"}));
}

// Enter presses the focused button; Delete on the list deletes, Ctrl+Z and Undo bring the
// memory back, line and place as they were.
TEST(StationsWindow, DeleteIsUndoneAndEnterPressesButtons)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    // A file unlike the ones the window writes: no header, CRLF line ends, a comment line and a
    // Latin-1 byte. An undo that rebuilt the line from its parsed fields could lose some of that,
    // so the bytes are compared.
    const std::string file = rig.dir.File("data/VarnoxSDR/memories.csv",
                                          "6075;0000-2400;;;K\xE4rnten;;;;;;;\r\n# note\r\n6076;0000-2400;;;B;;;;;;;\r\n");
    const std::string before = ScratchDir::Contents(file);
    rig.Open();
    rig.stations->OpenOrRaise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.stations.get()));
    EXPECT_EQ(rig.Rows().front(), "6075 Kärnten My memory");

    // The second round needs the first one's undo, since both delete the same top row.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Delete and Ctrl+Z" : "the buttons, pressed with Enter");
        rig.List()->setFocus();
        rig.List()->setCurrentItem(rig.List()->topLevelItem(0));
        if (byKey) {
            QTest::keyClick(rig.List(), Qt::Key_Delete);
        } else {
            rig.Get<QPushButton>("DeleteMemoryButton")->setFocus();
            QTest::keyClick(rig.Get<QPushButton>("DeleteMemoryButton"), Qt::Key_Return);
        }
        EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6076 B My memory"}));
        EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "Memory Kärnten deleted; Undo or Ctrl+Z brings it back");
        if (byKey) {
            QTest::keyClick(rig.List(), Qt::Key_Z, Qt::ControlModifier);
        } else {
            rig.Get<QPushButton>("UndoDeleteButton")->setFocus();
            QTest::keyClick(rig.Get<QPushButton>("UndoDeleteButton"), Qt::Key_Return);
        }
        EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "Memory Kärnten is back");
        EXPECT_EQ(ScratchDir::Contents(file), before);
    }
}

// Undo says what became of the memory: not back while its file cannot be read (and still
// to be had afterwards), back once it can, the file as it was, its byte-order mark too.
TEST(StationsWindow, UndoSaysWhetherTheMemoryCameBack)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    const std::string file = rig.dir.File("data/VarnoxSDR/memories.csv", "\xEF\xBB\xBF"
                                          "6075;0000-2400;;;K\xC3\xA4rnten;;;;;;;\n6076;0000-2400;;;B;;;;;;;\n");
    const std::string before = ScratchDir::Contents(file);
    rig.Open();
    ASSERT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Kärnten My memory", "6076 B My memory"}));
    rig.List()->setCurrentItem(rig.List()->topLevelItem(0));
    rig.Get<QPushButton>("DeleteMemoryButton")->click();
    ASSERT_EQ(rig.Rows(), (std::vector<std::string>{"6076 B My memory"}));

    const std::string aside = file + ".aside";
    std::filesystem::rename(file, aside);
    std::filesystem::create_directory(file);
    rig.Get<QPushButton>("UndoDeleteButton")->click();
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text().toStdString(),
              "Memory Kärnten not brought back: Cannot read " + file + ": not a regular file");
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6076 B My memory"}));

    std::filesystem::remove(file);
    std::filesystem::rename(aside, file);
    rig.Get<QPushButton>("UndoDeleteButton")->click();
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->text(), "Memory Kärnten is back");
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 Kärnten My memory", "6076 B My memory"}));
    EXPECT_EQ(ScratchDir::Contents(file), before);
}

// Every file in the schedules folder that cannot be read is said, each once, none dropped,
// in plain text; the window opened again reads the folder as it is then.
TEST(StationsWindow, EveryFileNotReadIsSaidAndReopeningReadsTheFolderAgain)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    const auto folder = rig.dir.Path() / "data/VarnoxSDR/schedules";
    std::filesystem::create_directory(folder / "folder.csv");
    ASSERT_EQ(::mkfifo((folder / "pipe.csv").c_str(), 0600), 0);
    // The link itself exists while its target does not, so the message has to name the target and
    // not just a missing file.
    std::filesystem::create_symlink(folder / "gone" / "x.csv", folder / "broken.csv");
    // The name is 300 letters and an é in UTF-8, two bytes but one character. The file name looks
    // like markup, to show that messages are displayed literally.
    rig.dir.File("data/VarnoxSDR/schedules/<h1>Big.csv",
                 Header + "6075;0000-2400;;D;" + std::string(300, 'n') + "\xC3\xA9;;;\nbad\n");
    QStringList remembered;
    for (int i = 0; i < 6; ++i)
        remembered << QString::fromStdString((rig.dir.Path() / ("missing" + std::to_string(i) + ".csv")).string());
    {
        // The block ends the QSettings object, whose destructor writes the pending changes, before
        // Open() reads them.
        QSettings settings(QString::fromStdString((rig.dir.Path() / "config/VarnoxSDR/VarnoxSDR.conf").string()),
                           QSettings::IniFormat);
        settings.setValue("Stations/scheduleFiles", remembered);
    }
    rig.Open();
    const QStringList said = rig.Get<StationsMessages>("StationsMessages")->All();
    // Six missing files plus four from the folder: the directory, the pipe, the broken link and
    // the one bad line.
    EXPECT_EQ(said.size(), 6 + 4) << said.join("\n").toStdString();
    for (const QString& missing : remembered)
        EXPECT_TRUE(said.contains("Cannot open " + missing + ": No such file or directory"));
    for (const char* name : {"folder.csv", "pipe.csv"})
        EXPECT_TRUE(said.contains(QString::fromStdString("Cannot read " + (folder / name).string() + ": not a regular file")));
    EXPECT_TRUE(said.contains(QString::fromStdString("Cannot read " + (folder / "broken.csv").string() + ": it links to " +
                                                     (folder / "gone" / "x.csv").string() + ", which does not exist")));
    EXPECT_TRUE(said.contains("<h1>Big.csv: 1 line not read, at line 3"));
    EXPECT_EQ(rig.Get<QLabel>("StationsStatus")->textFormat(), Qt::PlainText);
    // A name of 301 characters, shown as its first 200 and an ellipsis.
    ASSERT_EQ(rig.List()->topLevelItemCount(), 1);
    EXPECT_EQ(rig.List()->topLevelItem(0)->text(3), QString(200, 'n') + QChar(0x2026));
    EXPECT_EQ(rig.List()->topLevelItem(0)->text(8), "<h1>Big.csv");

    rig.stations->OpenOrRaise();
    rig.dir.File("data/VarnoxSDR/schedules/new.csv", Header + "6076;0000-2400;;D;New;;;\n");
    // The window is already open here, so this call brings it forward without reading; after
    // close() the same call reads the folder, and 6076 kHz is within 5 kHz of 6075.
    rig.stations->OpenOrRaise();
    EXPECT_EQ(rig.List()->topLevelItemCount(), 1) << "raised only: not read again";
    rig.stations->close();
    rig.stations->OpenOrRaise();
    EXPECT_EQ(rig.List()->topLevelItemCount(), 2);
}

// A schedule opened again stands for its newer state: its old entries go.
TEST(StationsWindow, OpeningASchedueAgainReplacesItsEntries)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig;
    const std::string extra = rig.dir.File("elsewhere/extra.csv", Header + "6075;0000-2400;;D;Old;;;\n");
    rig.chooser.path = QString::fromStdString(extra);
    rig.Get<QPushButton>("OpenScheduleButton")->click();
    // Same path, new content: the entries are replaced by file, or Old would be listed beside New.
    rig.dir.File("elsewhere/extra.csv", Header + "6075;0000-2400;;D;New;;;\n");
    rig.Get<QPushButton>("OpenScheduleButton")->click();
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"6075 New extra.csv"}));
}

// Settings that cannot be written (the file is a folder): said once, not on every change.
TEST(StationsWindow, SettingsThatCannotBeSavedAreSaidOnce)
{
    StationsRig rig;
    // A directory at the path of the settings file makes each attempt to write it fail, whatever
    // the user's rights.
    std::filesystem::create_directories(rig.dir.Path() / "config/VarnoxSDR/VarnoxSDR.conf");
    rig.Open();
    rig.Get<QCheckBox>("StartAtLastBox")->setChecked(true);
    rig.Get<QCheckBox>("StartAtLastBox")->setChecked(false);
    rig.Get<QCheckBox>("StartAtLastBox")->setChecked(true);
    const QStringList said = rig.Get<StationsMessages>("StationsMessages")->All();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().startsWith("Cannot save the settings in "));
}

// What a screen reader gets of the window: messages as notifications read by their text,
// the width by its label and unit, the list with its count and a current row, cells with
// their column's name.
TEST(StationsWindow, ScreenReaderGetsMessagesListCountAndCells)
{
    const LocaleScope locale(QLocale::c());
    StationsRig rig(Schedule);
    rig.stations->show();
    rig.Type("abc");
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(rig.Get<QLabel>("FrequencyMessage"));
    EXPECT_EQ(message->role(), QAccessible::Notification);
    EXPECT_EQ(message->text(QAccessible::Name), "Not a frequency in kHz");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rig.Get<QLabel>("StationsStatus"))->role(),
              QAccessible::Notification);
    QAccessibleInterface* width = QAccessible::queryAccessibleInterface(rig.Get<QSpinBox>("WidthBox"));
    EXPECT_EQ(width->text(QAccessible::Name), "Within");
    EXPECT_EQ(width->text(QAccessible::Value), "5 kHz");

    rig.Get<QLineEdit>("SearchEdit")->setText("BBC");
    EXPECT_EQ(rig.List()->accessibleName(), "Stations, 1 entry");
    ASSERT_NE(rig.List()->currentItem(), nullptr) << "a single match is the current row";
    // The frequency cell is read with its unit and the station cell with its column's name in
    // front; both come from the accessible role, as the shown texts have neither.
    EXPECT_EQ(rig.List()->currentItem()->data(0, Qt::AccessibleTextRole).toString(), "9410 kHz");
    EXPECT_EQ(rig.List()->currentItem()->data(3, Qt::AccessibleTextRole).toString(), "Station: BBC");
    rig.Get<QLineEdit>("SearchEdit")->clear();
    EXPECT_EQ(rig.List()->accessibleName(), "Stations, 3 entries");
}

}  // namespace
}  // namespace varnox::test
