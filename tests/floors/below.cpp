// Tuning links the adapter floor: its headers are in reach.
#include "adapter/D2XXUnit.h"

int FloorProbeBelow() { return sizeof(varnox::D2XXUnit) > 0 ? 0 : 1; }
