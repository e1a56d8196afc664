// What the program and its remote-control module agree on. The server needs Qt's network
// library, and that library brings Kerberos, GSSAPI and the proxy library with it: some
// 1.5 MB and a dozen libraries to load and relocate on every start. Only a start with
// --rigctl loads the module, and with it all of those.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "remote/RigTarget.h"

namespace varnox {

struct RigctlStart {
    // Hands one command to the window, to run as one action in turn with the user's clicks.
    std::function<void(std::function<void()> command)> post;
    std::unique_ptr<RigTarget> target;
    QString address;
    quint16 port = 0;
};

// Makes the server and starts it listening. Returns it (the caller owns it, and keeps the
// module loaded while it lives), or nullptr with `error` saying why.
using StartRigctlFunction = QObject* (*)(RigctlStart& start, QString* error);
inline constexpr char StartRigctlName[] = "VarnoxStartRigctl";

// The module's file name, looked for beside the program (the build tree) and then where
// the program installs it.
inline constexpr char RigctlModuleName[] = "varnox_rigctl.so";

}  // namespace varnox
