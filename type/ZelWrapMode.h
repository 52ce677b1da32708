#pragma once
// ZelWrapMode: what a counter does when it passes its range.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelWrapMode : uint32_t
{
    ZelWrapMode_Wrap = 0,
    ZelWrapMode_Saturate = 1,
};
ZEL_LIST_TYPE(ZelWrapMode)

ZelWrapMode ZelWrapMode_makeFromJson(struct json_object *js);
struct json_object *ZelWrapMode_getJson(ZelWrapMode value);
char *ZelWrapMode_getSummary(ZelWrapMode value);
char *ZelWrapMode_getString(ZelWrapMode value);
/// Every value, in ascending order.
ZelList_ZelWrapMode ZelWrapMode_getAllowedValues(void);
inline void ZelWrapMode_retain(ZelWrapMode) {}
inline void ZelWrapMode_release(ZelWrapMode) {}
