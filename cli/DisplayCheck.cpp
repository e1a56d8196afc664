/*
 * Decides before Qt starts whether the window could have any display, and words the message if
 * not. The command line and the environment are gathered into one DisplaySetting, which is then
 * judged without reading the environment again. An X server is contacted only when no other
 * platform could serve.
 */
#include "cli/DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <xcb/xcb.h>

namespace varnox {

namespace {

const QString X11 = QStringLiteral("xcb");

// "xcb:option=value;wayland" -> {"xcb", "wayland"}: the plugins Qt tries, in order.
QStringList PlatformNames(const QString& platform)
{
    QStringList names;
    for (const QString& entry : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << entry.section(QLatin1Char(':'), 0, 0).trimmed();
    return names;
}

// libwayland-client's own rule: WAYLAND_DISPLAY, else "wayland-0", in XDG_RUNTIME_DIR
// unless it is an absolute path.
bool WaylandSocketExists()
{
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    if (!QDir::isAbsolutePath(name))
        name = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
    return QFileInfo::exists(name);
}

bool XServerAnswers(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    // A null name makes xcb read DISPLAY itself. The byte array stays in a variable so that its
    // characters outlive the call.
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object is released in both cases.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

DisplaySetting CurrentDisplaySetting(const QString& qtPlatform, const QString& qtDisplay)
{
    DisplaySetting setting;
    // An option on the command line wins over its environment variable.
    setting.platform = qtPlatform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : qtPlatform;
    setting.xDisplay = qtDisplay.isEmpty() ? qEnvironmentVariable("DISPLAY") : qtDisplay;
    setting.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                             qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
    setting.waylandSocket = WaylandSocketExists();
    return setting;
}

bool OnlyAnXServerWillDo(const DisplaySetting& setting)
{
    const bool waylandCanTakeIt = setting.waylandSession && setting.waylandSocket;
    const QStringList names = PlatformNames(setting.platform);
    // Qt's default here is X11, with Wayland tried first inside a Wayland session.
    if (names.isEmpty())
        return !waylandCanTakeIt;
    if (!names.contains(X11))
        return false;
    // Any plugin that could run without X ends the search: "xcb;offscreen" gives false.
    // "wayland;xcb" gives true only while there is no Wayland socket.
    for (const QString& name : names) {
        if (name == X11)
            continue;
        if (!name.startsWith(QStringLiteral("wayland")) || setting.waylandSocket)
            return false;
    }
    return true;
}

QString NoDisplayMessage(const DisplaySetting& setting)
{
    // An empty message means start-up can go on. The order matters: the connection is tried only
    // if X is the sole way.
    if (!OnlyAnXServerWillDo(setting) || XServerAnswers(setting.xDisplay))
        return {};
    const QString how = QStringLiteral("start VarnoxSDR from a desktop session, or set DISPLAY to "
                                       "a running X server (for example DISPLAY=:0).");
    if (setting.xDisplay.isEmpty())
        return QStringLiteral("VarnoxSDR: no display to show the window on (DISPLAY is not set); ") + how;
    return QStringLiteral("VarnoxSDR: cannot open the display \"%1\" (no X server answers there, "
                          "or it refused the connection); ")
               .arg(setting.xDisplay) + how;
}

}  // namespace varnox
