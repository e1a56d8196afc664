// The listening module: the one entry point the program looks up when the Listen window is
// first asked for.
#include "ListenModule.h"

#include "listen/ListenWindow.h"

extern "C" Q_DECL_EXPORT QWidget* VarnoxMakeListenWindow(varnox::Session& session, const varnox::ListenOptions& options,
                                                        QString* /*error*/)
{
    return new varnox::ListenWindow(session, options);
}

// The type the program casts the symbol to must be the one defined here.
static_assert(std::is_same_v<decltype(&VarnoxMakeListenWindow), varnox::MakeListenWindowFunction>);
