/*
 * Tries two places in turn for a module file, then looks up its entry symbol and words the error
 * if either step fails.
 */
#include "Modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace varnox {

QFunctionPointer LoadModuleEntry(QLibrary& module, const char* fileName, const char* symbol, const QString& what,
                                 QString* error)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString name = QString::fromLatin1(fileName);
    const QStringList places{programDir.filePath(name),
                             QDir::cleanPath(programDir.filePath(QStringLiteral(VARNOX_MODULES_FROM_PROGRAM "/") + name))};
    bool found = false;
    for (const QString& path : places) {
        if (!QFileInfo::exists(path))
            continue;
        // Set before loading, so a file that exists but does not load is reported as unusable, not
        // as missing; the loop still goes on to the next place.
        found = true;
        module.setFileName(path);
        if (module.load())
            break;
    }
    // resolve() would try to load the library itself, hence the check first.
    const QFunctionPointer entry = module.isLoaded() ? module.resolve(symbol) : nullptr;
    if (entry == nullptr) {
        *error = found ? QStringLiteral("%1 cannot be used (%2)").arg(what, module.errorString())
                       : QStringLiteral("%1 is not installed (looked for %2)").arg(what, places.join(QStringLiteral(" and ")));
    }
    return entry;
}

}  // namespace varnox
