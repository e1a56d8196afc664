/*
 * Picks the window manager's close requests for one window out of the raw X11 events. The
 * constructor looks up the two atoms that mark such a request, and the filter compares client
 * messages with them. A match calls remember_ and is swallowed while blocked_ returns true; other
 * events go on to Qt. Without an X11 connection the atoms stay 0 and the filter lets everything
 * through.
 */
#include "window/CloseRequests.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace varnox {

namespace {

std::uint32_t Atom(xcb_connection_t* connection, const char* name)
{
    // The 1 means "only if it exists": the server then answers 0 for an unknown name and creates
    // nothing.
    const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

CloseRequests::CloseRequests(std::uintptr_t window, std::function<bool()> blocked,
                             std::function<void()> remember)
    : window_(window), blocked_(std::move(blocked)), remember_(std::move(remember))
{
    // Not on X11 (offscreen, Wayland): nothing to look for.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    protocolsAtom_ = Atom(x11->connection(), "WM_PROTOCOLS");
    deleteAtom_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
}

bool CloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (deleteAtom_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xA1 masked is 0x21, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // blocked_ comes last, so it is asked only about a real close request for this window.
    if (client->window != window_ || client->type != protocolsAtom_ || client->format != 32 ||
        client->data.data32[0] != deleteAtom_ || !blocked_())
        return false;
    remember_();
    return true;
}

}  // namespace varnox
