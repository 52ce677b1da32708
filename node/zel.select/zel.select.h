#pragma once
// Selection node classes: one of two inputs to an output, or an input to one of two outputs.
// Their inputs are doors (except select-in's which): an event leaves through the outputs whose
// flags the class sets.
#include "node/ZelNodeClass.h"
#include "type/ZelImage.h"
#include "type/ZelInteger.h"
#include "type/ZelText.h"

/// which <= 1: out = option1 and out's flag = option1's event; otherwise option2 and its event.
ZEL_NODE_FUNCTION void zel_select_in_2_ZelText__nodeEvent(ZelInteger which, ZelText option1, bool option1Event,
                                                          ZelText option2, bool option2Event, ZelText *out,
                                                          bool *outEvent);

/// which <= 1: option1 = in and option1's flag set; otherwise option2 = in and its flag set.
/// The other output is left as it was.
ZEL_NODE_FUNCTION void zel_select_out_2_ZelText__nodeEvent(ZelInteger which, bool whichEvent, ZelText in, bool inEvent,
                                                           ZelText *option1, bool *option1Event, ZelText *option2,
                                                           bool *option2Event);
ZEL_NODE_FUNCTION void zel_select_out_2_ZelImage__nodeEvent(ZelInteger which, bool whichEvent, ZelImage in,
                                                            bool inEvent, ZelImage *option1, bool *option1Event,
                                                            ZelImage *option2, bool *option2Event);

/// What every select-out class does: which <= 1 sends `in` to option1, anything greater to
/// option2, setting that output's flag; the other output keeps its value and gets no event.
template <class T>
inline void ZelSelect_routeOut(ZelInteger which, T in, T *option1, bool *option1Event, T *option2, bool *option2Event)
{
    if (which <= 1)
    {
        *option1 = in;
        *option1Event = true;
    }
    else
    {
        *option2 = in;
        *option2Event = true;
    }
}
