#pragma once
// The generated published-input classes of subcompositions, `zel.in.<N>.<names>.<types>`. Each
// input is a door: an input that received the event copies its value to its "Out" output and
// sets that output's flag; the others leave their outputs and flags alone. Arguments: per
// input its value and event flag, then per output its slot and flag pointer, in port order.
#include "node/ZelNodeClass.h"
#include "type/ZelInteger.h"
#include "type/ZelKey.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

ZEL_NODE_FUNCTION void zel_in_1_Key_ZelKey__nodeEvent(ZelKey Key, bool KeyEvent, ZelKey *KeyOut, bool *KeyOutEvent);

ZEL_NODE_FUNCTION void
zel_in_5_Position_Initialvalue_Title_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelInteger_ZelInteger__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelInteger Increment, bool IncrementEvent, ZelInteger Decrement, bool DecrementEvent,
    ZelPoint2d *PositionOut, bool *PositionOutEvent, ZelReal *InitialvalueOut, bool *InitialvalueOutEvent,
    ZelText *TitleOut, bool *TitleOutEvent, ZelInteger *IncrementOut, bool *IncrementOutEvent, ZelInteger *DecrementOut,
    bool *DecrementOutEvent);

ZEL_NODE_FUNCTION void
zel_in_7_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelReal Minimum, bool MinimumEvent, ZelReal Maximum, bool MaximumEvent, ZelReal Increment,
    bool IncrementEvent, ZelReal Decrement, bool DecrementEvent, ZelPoint2d *PositionOut, bool *PositionOutEvent,
    ZelReal *InitialvalueOut, bool *InitialvalueOutEvent, ZelText *TitleOut, bool *TitleOutEvent, ZelReal *MinimumOut,
    bool *MinimumOutEvent, ZelReal *MaximumOut, bool *MaximumOutEvent, ZelReal *IncrementOut, bool *IncrementOutEvent,
    ZelReal *DecrementOut, bool *DecrementOutEvent);

ZEL_NODE_FUNCTION void
zel_in_8_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_Scale_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelReal Minimum, bool MinimumEvent, ZelReal Maximum, bool MaximumEvent, ZelReal Increment,
    bool IncrementEvent, ZelReal Decrement, bool DecrementEvent, ZelReal Scale, bool ScaleEvent,
    ZelPoint2d *PositionOut, bool *PositionOutEvent, ZelReal *InitialvalueOut, bool *InitialvalueOutEvent,
    ZelText *TitleOut, bool *TitleOutEvent, ZelReal *MinimumOut, bool *MinimumOutEvent, ZelReal *MaximumOut,
    bool *MaximumOutEvent, ZelReal *IncrementOut, bool *IncrementOutEvent, ZelReal *DecrementOut,
    bool *DecrementOutEvent, ZelReal *ScaleOut, bool *ScaleOutEvent);
