// The remote-control module: the one entry point the program looks up once --rigctl asks.
#include "RigctlModule.h"

#include <QHostAddress>

#include "server/RigServer.h"

extern "C" Q_DECL_EXPORT QObject* VarnoxStartRigctl(varnox::RigctlStart& start, QString* error)
{
    auto server = std::make_unique<varnox::RigServer>(std::move(start.post), std::move(start.target));
    if (!server->Listen(QHostAddress(start.address), start.port, error))
        return nullptr;
    return server.release();
}

// The type the program casts the symbol to must be the one defined here.
static_assert(std::is_same_v<decltype(&VarnoxStartRigctl), varnox::StartRigctlFunction>);
