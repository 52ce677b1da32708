#pragma once
// The generated published-output classes of subcompositions, `zel.out.<N>.<names>.<types>`.
// The composition handles its published outputs itself; these event functions only complete
// the classes and do nothing. Arguments: per input its value (for a data port) and event flag,
// then gather's event flag.
#include "node/ZelNodeClass.h"

ZEL_NODE_FUNCTION void zel_out_2_Increment_Decrement_event_event__nodeEvent(bool IncrementEvent, bool DecrementEvent,
                                                                            bool gatherEvent);
