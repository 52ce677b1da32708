#pragma once
// ZelInteractionType: what the last update of a pointer interaction did.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelInteractionType : uint32_t
{
    ZelInteractionType_None,
    ZelInteractionType_Move,
    ZelInteractionType_Press,
    ZelInteractionType_Release,
    ZelInteractionType_Click,
    ZelInteractionType_DragStart,
    ZelInteractionType_Drag,
    ZelInteractionType_DragFinish,
    ZelInteractionType_Canceled,
};
ZEL_LIST_TYPE(ZelInteractionType)

/// The type whose text the JSON string is (exact, case-sensitive); anything else is none.
ZelInteractionType ZelInteractionType_makeFromJson(struct json_object *js);
/// The type's text; "none" outside the table.
struct json_object *ZelInteractionType_getJson(ZelInteractionType value);
/// The type's name ("DragStart"); the empty text outside the table.
char *ZelInteractionType_getSummary(ZelInteractionType value);
char *ZelInteractionType_getString(ZelInteractionType value);
/// The nine types, none to canceled.
ZelList_ZelInteractionType ZelInteractionType_getAllowedValues(void);
bool ZelInteractionType_areEqual(ZelInteractionType a, ZelInteractionType b);
inline void ZelInteractionType_retain(ZelInteractionType) {}
inline void ZelInteractionType_release(ZelInteractionType) {}
