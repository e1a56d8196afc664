// Close requests that the window manager sends while a box of an action is up.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace varnox {

// Qt drops a close request for a window that a modal box blocks, so closing the main
// window while an action's error boxes are up would be lost. This filter sees the X11
// request first and hands it to `remember` while `blocked` says the window is busy; any
// other time Qt delivers it as an ordinary close event.
class CloseRequests final : public QAbstractNativeEventFilter {
public:
    CloseRequests(std::uintptr_t window, std::function<bool()> blocked, std::function<void()> remember);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uintptr_t window_;
    std::function<bool()> blocked_;
    std::function<void()> remember_;
    std::uint32_t protocolsAtom_ = 0;
    std::uint32_t deleteAtom_ = 0;
};

}  // namespace varnox
