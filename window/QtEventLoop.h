// The session's event loop on Qt's: a task for later is a zero-time timer of this object.
#pragma once

#include <QObject>
#include <QTimer>

#include "session/EventLoop.h"

namespace varnox {

class QtEventLoop final : public QObject, public EventLoop {
public:
    using QObject::QObject;
    // Behind the events already queued; dropped with this object.
    void Later(std::function<void()> task) override { QTimer::singleShot(0, this, std::move(task)); }
};

}  // namespace varnox
