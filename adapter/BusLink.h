// What a routine needs to put streams on the wire: the stream, the adapter, the pause.
#pragma once

#include "adapter/D2XXUnit.h"
#include "adapter/Pause.h"
#include "bus/SampleStream.h"

namespace varnox {

// Every device on the bus (clock generator, preselector converter, the image pages) builds
// its stream in Stream, sends it through Adapter and waits with Delay where the chip needs
// time.
struct BusLink {
    SampleStream& Stream;
    D2XXUnit& Adapter;
    Pause& Delay;
};

}  // namespace varnox
