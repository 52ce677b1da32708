#pragma once
// The generated published-output classes of subcompositions, `zel.out.<N>.<names>.<types>`.
// The composition handles its published outputs itself; these event functions only complete
// the classes and do nothing. Arguments: per input its value (for a data port) and event flag,
// then gather's event flag.
#include "node/ZelNodeClass.h"
#include "type/ZelLayer.h"
#include "type/ZelText.h"

ZEL_NODE_FUNCTION void zel_out_2_Increment_Decrement_event_event__nodeEvent(bool IncrementEvent, bool DecrementEvent,
                                                                            bool gatherEvent);
ZEL_NODE_FUNCTION void zel_out_2_Text_Layer_ZelText_ZelLayer__nodeEvent(ZelText Text, bool TextEvent, ZelLayer Layer,
                                                                        bool LayerEvent, bool gatherEvent);
