// Finds and loads one of the program's own modules: beside the program in a build tree,
// in the package's library folder once installed.
#pragma once

#include <QLibrary>
#include <QString>

namespace varnox {

// Loads `fileName` into `module` and returns the address of `symbol`, or null with `error`
// saying why, in terms of `what` ("the remote-control module").
QFunctionPointer LoadModuleEntry(QLibrary& module, const char* fileName, const char* symbol, const QString& what,
                                 QString* error);

}  // namespace varnox
