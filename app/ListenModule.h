// What the program and its listening module agree on. The Listen window brings the sound
// server's client library, liquid-dsp and FFTW3 with it; only opening the window loads the
// module, and with it those.
#pragma once

#include <QString>
#include <QWidget>

#include "window/ListenLauncher.h"

namespace varnox {

class Session;

// Makes the Listen window, a front end of `session` (the caller owns it, and keeps the
// module loaded while it lives), or returns nullptr with `error` saying why.
using MakeListenWindowFunction = QWidget* (*)(Session& session, const ListenOptions& options, QString* error);
inline constexpr char MakeListenWindowName[] = "VarnoxMakeListenWindow";

inline constexpr char ListenModuleName[] = "varnox_listen.so";

}  // namespace varnox
