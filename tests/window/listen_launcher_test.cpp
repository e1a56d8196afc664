// The Listen window is made once, on the first ask, by whatever the program hands the
// launcher; a maker that fails is told in a box, and asking again tries again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>

#include "tests/window/WindowRig.h"
#include "window/BroadcastRecorder.h"
#include "window/ListenLauncher.h"

namespace varnox {
namespace {

using test::WindowRig;

// Counts how often it is opened. The launcher receives it as a plain QWidget, which has no such
// function, so the slot's name and Q_OBJECT matter: they make it reachable through Qt's
// meta-object.
class StandInListenWindow final : public QWidget {
    Q_OBJECT

public:
    int opened = 0;

public slots:
    void OpenOrRaise()
    {
        ++opened;
        show();
    }
};

// Q_INTERFACES lets qobject_cast find the recorder side of a widget. The recording calls do
// nothing, because only finding the window is tested.
class RecordingListenWindow final : public QWidget, public BroadcastRecorder {
    Q_OBJECT
    Q_INTERFACES(varnox::BroadcastRecorder)

public:
    void BeginRecording(const RecordingOrder&, std::function<void(const RecordingNews&)>) override {}
    RecordingResult EndRecording() override { return {}; }
};

TEST(ListenLauncher, MakesTheWindowOnceAndOpensItOnEveryAsk)
{
    auto rig = WindowRig::Started();
    int made = 0;
    ListenOptions seen;
    ListenLauncher launcher(rig->session, rig->form, {"settings.ini", "band.wav", {}},
                            [&](Session&, QWidget&, const ListenOptions& options, QString*) {
                                ++made;
                                seen = options;
                                return std::make_unique<StandInListenWindow>();
                            });
    EXPECT_EQ(launcher.Window(), nullptr) << "nothing is made before it is asked for";

    auto* shortcut = rig->form.findChild<QShortcut*>(QStringLiteral("ListenShortcut"));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The signal is emitted directly, so the test does not depend on which window has the
    // keyboard. This is the first ask and the call below the second, hence one window made and two
    // openings.
    emit shortcut->activated();
    launcher.OpenOrRaise();

    EXPECT_EQ(made, 1);
    EXPECT_EQ(seen.iqFile, "band.wav");
    auto* window = static_cast<StandInListenWindow*>(launcher.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->opened, 2);
    EXPECT_TRUE(window->isVisible());
}

TEST(ListenLauncher, AMakerThatFailsIsToldAndTriedAgain)
{
    auto rig = WindowRig::Started();
    int made = 0;
    ListenLauncher launcher(rig->session, rig->form, {}, [&](Session&, QWidget&, const ListenOptions&, QString* error) {
        ++made;
        *error = QStringLiteral("the listening module is not installed");
        return std::unique_ptr<QWidget>();
    });
    for (int ask = 1; ask <= 2; ++ask) {
        QString shown;
        // The box runs its own event loop and blocks the call below, so the timer is set
        // beforehand: it fires inside that loop, reads the text and closes the box. Without it the
        // test would hang.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        launcher.OpenOrRaise();
        EXPECT_EQ(shown, "The Listen window cannot be opened: the listening module is not installed");
        // The count rises with each ask, so a failure is not remembered as the final answer.
        EXPECT_EQ(made, ask);
        EXPECT_EQ(launcher.Window(), nullptr);
    }
    EXPECT_TRUE(rig->DecodedWrites().empty()) << "nothing reaches the adapter";
}

// A recording at night finds the window through the launcher, made and shown there; what
// keeps it from recording is given back in words, never put in a box nobody closes.
TEST(ListenLauncher, ARecordingFindsTheWindowOrIsToldWhyNot)
{
    auto rig = WindowRig::Started();
    const struct {
        const char* name;
        ListenWindowMaker maker;
        bool records;
        const char* error;
    } cases[] = {
        {"a window that records", [](Session&, QWidget&, const ListenOptions&, QString*) {
             return std::unique_ptr<QWidget>(std::make_unique<RecordingListenWindow>());
         }, true, ""},
        {"one that cannot", [](Session&, QWidget&, const ListenOptions&, QString*) {
             return std::unique_ptr<QWidget>(std::make_unique<StandInListenWindow>());
         }, false, "the Listen window cannot record"},
        {"no module", [](Session&, QWidget&, const ListenOptions&, QString* error) {
             *error = QStringLiteral("the listening module is not installed");
             return std::unique_ptr<QWidget>();
         }, false, "the listening module is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new launcher for each case, since one that has made its window keeps it.
        ListenLauncher launcher(rig->session, rig->form, {}, c.maker);
        QString error;
        BroadcastRecorder* recorder = launcher.ForRecording(&error);
        EXPECT_EQ(recorder != nullptr, c.records);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box";
        if (c.records) {
            // The recorder is the widget's second base, so its pointer is first cast down to the
            // full class and then up to QWidget; only then can the two be compared as the same
            // object.
            EXPECT_EQ(static_cast<QWidget*>(static_cast<RecordingListenWindow*>(recorder)), launcher.Window());
            EXPECT_TRUE(launcher.Window()->isVisible());
            EXPECT_EQ(launcher.ForRecording(&error), recorder) << "made once";
        }
    }
}

}  // namespace
}  // namespace varnox

#include "listen_launcher_test.moc"
