// Runs the event loop until a condition holds, without the 10 ms naps of QTest::qWaitFor:
// the server's commands run one gate event each, and a flood of them must not crawl.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace varnox::test {

template <typename Condition>
bool WaitUntil(Condition done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the loop so that the condition is looked at
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets the loop run for a while with nothing to wait for.
inline void Spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    WaitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

}  // namespace varnox::test
