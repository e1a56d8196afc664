// Tuning links the adapter floor, not the libftdi1 backend nested in its folder.
#include "adapter/libftdi/LibFtdiDriver.h"

int FloorProbeNested() { return 0; }
