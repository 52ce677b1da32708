#pragma once
// Application node classes.
#include "node/ZelNodeClass.h"

/// When `stop` received the event, asks the application to stop the composition (the call
/// returns at once; the stop happens later). An event at refresh alone does nothing.
ZEL_NODE_FUNCTION void zel_app_stopComposition__nodeEvent(bool stopEvent);
