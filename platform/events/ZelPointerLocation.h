#pragma once
// Where the pointer is now, asked of the X server: its global position in points from the
// top-left corner of the X screen, and the modifier flags (ZelEventModifier_*) held with it.
#include <cstdint>

/// False, with nothing written, when there is no X server.
bool ZelPointerLocation_get(double *x, double *y, uint64_t *modifierFlags);
