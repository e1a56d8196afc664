// Whether the window has a display to come up on, asked before QApplication, which would
// abort with a message about its plugins instead.
#pragma once

#include <QString>

namespace varnox {

// What decides where Qt puts the window.
struct DisplaySetting {
    QString platform;            // -platform, else QT_QPA_PLATFORM; empty: Qt's default
    QString xDisplay;            // -display, else DISPLAY; empty: none
    bool waylandSession = false; // WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland
    bool waylandSocket = false;  // the socket a Wayland client would connect to exists
};

// The setting of this process: the given Qt options, then the environment.
DisplaySetting CurrentDisplaySetting(const QString& qtPlatform, const QString& qtDisplay);

// True when Qt can only show the window through an X server: the platform is X11 (by
// choice or by default) and no Wayland compositor could take it first. Any other
// platform (offscreen, wayland, vnc, ...) is left to Qt.
bool OnlyAnXServerWillDo(const DisplaySetting& setting);

// One line saying why the window cannot come up and what to do; empty when it can, or
// when that is Qt's own business. Tries the X server where only an X server will do.
QString NoDisplayMessage(const DisplaySetting& setting);

}  // namespace varnox
