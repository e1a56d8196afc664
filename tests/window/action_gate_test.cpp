// The action gate on its own: what waits behind a box, and an action that throws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "session/ActionGate.h"
#include "window/QtEventLoop.h"

namespace varnox {
namespace {

void SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(ActionGate, AnActionThatThrowsStillEndsAndWhatWaitsStillRuns)
{
    QtEventLoop loop;
    ActionGate gate{loop};
    std::vector<std::string> ran;
    int ended = 0;
    gate.OnActionEnded([&] { ++ended; });

    EXPECT_THROW(gate.Run([&] {
        // A command posted while the action runs waits for it.
        gate.Post([&] { ran.push_back("posted"); });
        throw std::runtime_error("fault inside an action");
    }),
                 std::runtime_error);
    EXPECT_FALSE(gate.Running());

    SpinUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<std::string>{"posted"});
    EXPECT_EQ(gate.Waiting(), 0u);
    // Later actions run at once again, as after any action.
    gate.Run([&] { ran.push_back("click"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "click"}));
    EXPECT_GE(ended, 2);
}

TEST(ActionGate, AThrowInsideABoxLeavesNoBoxBehind)
{
    QtEventLoop loop;
    ActionGate gate{loop};
    std::vector<std::string> ran;
    EXPECT_THROW(gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        // Delivered by the box's loop: waits for the action.
        gate.Run([&] { ran.push_back("click in the box"); });
        throw std::runtime_error("fault while a box is open");
    }),
                 std::runtime_error);
    EXPECT_FALSE(gate.Running());
    SpinUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<std::string>{"click in the box"});
    // The box is gone with the action: the next click runs at once, not behind it.
    gate.Run([&] { ran.push_back("next click"); });
    EXPECT_EQ(ran.back(), "next click");
}

// Whatever a modal loop delivers (a click, a timer's step, a posted remote command) waits
// while any nested loop is open, whoever opened it, and runs whole once the loop and any
// action under way have ended; with no loop open, Run runs at once and Post on the next turn.
TEST(ActionGate, NothingWaitingRunsInsideAnyNestedLoop)
{
    enum class Loop { None, ActionsBox, BoxOutsideAnAction, ActionsFileDialog };
    struct Case {
        const char* name;
        Loop loop;
    };
    const Case cases[] = {
        {"no loop open", Loop::None},
        {"a box of the action under way", Loop::ActionsBox},
        {"a box opened outside any action", Loop::BoxOutsideAnAction},
        {"the file dialog of the action under way", Loop::ActionsFileDialog},
    };
    for (const Case& c : cases) {
        for (const bool post : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (post ? ", Post" : ", Run"));
            QtEventLoop loop;
    ActionGate gate{loop};
            std::vector<std::string> ran;
            std::size_t ranInsideLoop = 0;
            const auto deliver = [&] {
                if (post)
                    gate.Post([&] { ran.push_back("delivered"); });
                else
                    gate.Run([&] { ran.push_back("delivered"); });
            };
            // A modal loop that delivers one action while it is open, as a box's loop delivers
            // a click, and looks at what ran before it closes.
            const auto modalLoop = [&] {
                ActionGate::NestedLoop open(gate);
                if (c.loop == Loop::ActionsFileDialog) {
                    QFileDialog dialog;
                    dialog.setOption(QFileDialog::DontUseNativeDialog);
                    QTimer::singleShot(0, &dialog, deliver);
                    QTimer::singleShot(100, &dialog, [&] {
                        ranInsideLoop = ran.size();
                        dialog.reject();
                    });
                    dialog.exec();
                } else {
                    QEventLoop loop;
                    QTimer::singleShot(0, &loop, deliver);
                    QTimer::singleShot(100, &loop, [&] {
                        ranInsideLoop = ran.size();
                        loop.quit();
                    });
                    loop.exec();
                }
            };
            switch (c.loop) {
            case Loop::None:
                deliver();
                EXPECT_EQ(ran.size(), post ? 0u : 1u) << "Run goes at once, Post on the next turn";
                break;
            case Loop::BoxOutsideAnAction: modalLoop(); break;
            case Loop::ActionsBox:
            case Loop::ActionsFileDialog:
                gate.Run([&] {
                    modalLoop();
                    ran.push_back("the action's end");
                });
                break;
            }
            EXPECT_EQ(ranInsideLoop, 0u) << "nothing ran inside the loop";
            SpinUntil([&] { return ran.size() == (c.loop == Loop::None || c.loop == Loop::BoxOutsideAnAction ? 1u : 2u); });
            EXPECT_EQ(ran.back(), "delivered");
            EXPECT_EQ(gate.Waiting(), 0u);
        }
    }
}

}  // namespace
}  // namespace varnox
