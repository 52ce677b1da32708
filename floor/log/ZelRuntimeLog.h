#pragma once
// The runtime's log services beside ZelLog: the debug flag that gates extra diagnostics and
// the two log clocks.

extern "C" {

/// Whether extra diagnostic lines are wanted. Off until the runtime turns it on.
bool ZelIsDebugEnabled(void);
void ZelSetDebugEnabled(bool enabled);

/// Seconds on the monotonic clock; only the difference of two readings means anything.
double ZelLogGetTime(void);

/// Seconds since the program was loaded (monotonic).
double ZelLogGetElapsedTime(void);
}
