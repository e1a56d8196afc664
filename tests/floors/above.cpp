// The receiver sits below the window: the window's headers are out of its reach.
#include "window/SDRvarnox.h"

int FloorProbeAbove() { return 0; }
